// The chart as a user reads it in a terminal, from the real program: the
// symbols chart with its labels and legend written as characters, in each
// symbol set and at common sizes, and the sixel chart as large as the
// terminal's pixels allow.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "testing/memory_backend.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/support/sixel_image.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::seconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";
const char* const kSeed = "--seed=1987";
const char* const kAnswers = "1000\r8\rn\r";

// The cell (column) where `text` starts in a row of UTF-8 glyphs, one a cell.
int CellOf(const std::string& row, std::size_t byte) {
  int cells = 0;
  for (std::size_t i = 0; i < byte; ++i) cells += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
  return cells;
}

struct Found {
  int Column = -1;
  int Row = -1;
};

Found Find(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const std::size_t at = rows[y].find(text);
    if (at != std::string::npos) return {CellOf(rows[y], at), static_cast<int>(y)};
  }
  return {};
}

// Whether the cell's foreground is the EGA colour, as an ANSI colour or in 24 bits.
bool ShowsColour(const PtySession& session, Found at, int ega) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int index = session.ForegroundIndex(at.Column, at.Row);
  if (index >= 0) return index == kAnsi[ega & 7] + (ega >= 8 ? 8 : 0);
  return session.Foreground(at.Column, at.Row) == kEgaPalette[static_cast<std::size_t>(ega)];
}

struct SymbolsCase {
  const char* Set;
  int Columns, Rows;
};

void PrintTo(const SymbolsCase& c, std::ostream* out) { *out << c.Set << " " << c.Columns << "x" << c.Rows; }

class SymbolsChartE2E : public ::testing::TestWithParam<SymbolsCase> {};

TEST_P(SymbolsChartE2E, TheChartsTextsAreReadableCharactersInTheirColours) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=symbols", std::string("--symbols=") + GetParam().Set, kSeed};
  setup.Columns = GetParam().Columns;
  setup.Rows = GetParam().Rows;
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send(kAnswers);
  ASSERT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
  session.Send(" ");
  ASSERT_TRUE(session.WaitForText("(max: 1000)")) << session.ScreenText();
  session.Settle();
  const std::vector<std::string> rows = session.Rows();
  SCOPED_TRACE(session.ScreenText());

  const struct {
    const char* Text;
    int Colour;
  } texts[] = {{"\u2588\u2588: Kopf", 1},
               {"\u2588\u2588: Zahl", 3},
               {"\u25b2 Relative H\u00e4ufigkeit", 2},
               {"Anzahl der W\u00fcrfe", 2},
               {"(max: 1000)", 2},
               {"0,5", 2},
               {"\u25ba", 2}};
  for (const auto& t : texts) {
    const Found at = Find(rows, t.Text);
    ASSERT_GE(at.Row, 0) << t.Text;
    EXPECT_TRUE(ShowsColour(session, at, t.Colour)) << t.Text;
    EXPECT_EQ(session.Background(at.Column, at.Row), 0u) << t.Text;
  }
  // Nothing of the dialogue is left, and the labels keep the chart's order:
  // the legend at the top, the caption and the largest n under the axis.
  EXPECT_EQ(session.ScreenText().find("TASTE"), std::string::npos);
  const int axis = Find(rows, "\u25ba").Row;
  EXPECT_LT(Find(rows, "Kopf").Row, Find(rows, "Zahl").Row);
  EXPECT_LT(Find(rows, "Zahl").Row, Find(rows, "Relative").Row);
  EXPECT_LT(Find(rows, "Relative").Row, Find(rows, "0,5").Row);
  EXPECT_LT(Find(rows, "0,5").Row, axis);
  EXPECT_GT(Find(rows, "Anzahl").Row, axis);
  EXPECT_GT(Find(rows, "(max:").Row, Find(rows, "Anzahl").Row);
  // The picture fills the terminal as far as its aspect allows: the arrow
  // head of the horizontal axis sits near the right end of a wide picture.
  EXPECT_GT(Find(rows, "\u25ba").Column, GetParam().Columns * 2 / 3);

  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
}

INSTANTIATE_TEST_SUITE_P(Sets, SymbolsChartE2E,
                         ::testing::Values(SymbolsCase{"quad", 80, 24}, SymbolsCase{"sextant", 80, 24},
                                           SymbolsCase{"braille", 80, 24}, SymbolsCase{"quad", 132, 43}),
                         [](const auto& info) {
                           return std::string(info.param.Set) + "_" + std::to_string(info.param.Columns) + "x" +
                                  std::to_string(info.param.Rows);
                         });

// The chart the program draws for the same answers and seed, computed here.
Framebuffer ExpectedChart() {
  auto state = std::make_unique<SimulationState>();
  TextScreen screen;
  ScriptedKeyboard keyboard;
  keyboard.Type(std::string(kAnswers) + "  ");
  MemoryDisplay display;
  Console console(screen, keyboard, display);
  Framebuffer picture;
  Graphics graphics(picture, console);
  MemoryGraphicsScreen chartScreen;
  FixedClock clock(TimeOfDay{12, 34, 56, 78});
  Settings settings;
  settings.Seed = 1987;
  EXPECT_EQ(RunProgram(*state, console, graphics, &chartScreen, clock, settings).ExitCode, 0);
  return picture;
}

// The last whole sixel picture in the program's output.
SixelImage LastSixel(const std::string& out) {
  const std::size_t end = out.rfind("\x1b\\");
  const std::size_t start = end == std::string::npos ? std::string::npos : out.rfind("\x1bP", end);
  if (start == std::string::npos) return {};
  return DecodeSixel(std::string_view(out).substr(start, end + 2 - start));
}

// A terminal that says it has sixel graphics, of `columns` x `rows` cells
// and `width` x `height` pixels.
std::unique_ptr<PtySession> SixelTerminal(int columns, int rows, int width, int height) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=sixels", kSeed};
  setup.Columns = columns;
  setup.Rows = rows;
  setup.PixelWidth = width;
  setup.PixelHeight = height;
  setup.FakeTime = kFrozenTime;
  setup.AnswerOnly = true;
  setup.Answers = {{"\x1b[c", "\x1b[?63;1;2;4;6;9;15;16;22;28c"}};
  auto session = std::make_unique<PtySession>(setup);
  EXPECT_TRUE(session->WaitForText("    n = ")) << session->ScreenText();
  session->Send(kAnswers);
  EXPECT_TRUE(session->WaitForText("- TASTE -")) << session->ScreenText();
  session->Send(" ");
  session->Settle(std::chrono::milliseconds(500), seconds(20));
  session->Send(" ");
  EXPECT_EQ(session->WaitExit(seconds(20)), 0) << session->ScreenText();
  return session;
}

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

TEST(SixelChartE2E, TwiceTheSizeWhereTheTerminalHasRoomEveryPixelASquare) {
  // 200 x 60 cells of 10 x 20 pixels: room for 1280 x 960 but not for three times.
  const auto session = SixelTerminal(200, 60, 2000, 1200);
  const SixelImage image = LastSixel(session->RawOutput());
  ASSERT_EQ(image.Width, 1280);
  ASSERT_EQ(image.Height, 960);
  const Framebuffer expected = ExpectedChart();
  int differing = 0;
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      const std::uint32_t want = kEgaPalette[expected.At(x / 2, y / 2)];
      if (!Near(image.At(x, y), want) && differing++ < 5) {
        ADD_FAILURE() << "(" << x << "," << y << ") " << std::hex << image.At(x, y) << " wanted " << want;
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(SixelChartE2E, SmallerWhereTheTerminalIsSmallWithEveryAxisWhole) {
  // 80 x 24 cells of 6 x 13 pixels: 480 x 299 for the picture, 391 x 294 in whole sixel bands.
  const auto session = SixelTerminal(80, 24, 480, 312);
  const SixelImage image = LastSixel(session->RawOutput());
  ASSERT_EQ(image.Height, 294);
  ASSERT_LE(image.Width, 480);
  const int width = 391, height = 294;
  auto at = [](int pixel, int to, int from) { return ((pixel + 1) * to - 1) / from; };
  const int axisX = at(30, width, 640), baseY = at(380, height, 480), top = at(100, height, 480);
  // Unbroken: never black along an axis (a curve's colour may win where one crosses it).
  int green = 0, black = 0;
  for (int y = top; y <= baseY; ++y) {
    green += Near(image.At(axisX, y), 0x00AA00);
    black += image.At(axisX, y) == 0;
  }
  EXPECT_EQ(black, 0) << "the vertical axis at x " << axisX;
  EXPECT_GT(green, (baseY - top) * 9 / 10);
  green = black = 0;
  for (int x = at(28, width, 640); x < width; ++x) {
    green += Near(image.At(x, baseY), 0x00AA00);
    black += image.At(x, baseY) == 0;
  }
  EXPECT_EQ(black, 0) << "the horizontal axis at y " << baseY;
  EXPECT_GT(green, width * 9 / 10);
  int blue = 0, cyan = 0;
  for (std::uint32_t pixel : image.Pixels) {
    blue += Near(pixel, 0x0000AA);
    cyan += Near(pixel, 0x00AAAA);
  }
  EXPECT_GT(blue, 400);
  EXPECT_GT(cyan, 400);
}

}  // namespace
}  // namespace kiraso::e2e
