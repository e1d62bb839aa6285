#include "screens/chart_screens.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "screens/chafa_screen.hpp"
#include "screens/chart_probe.hpp"
#include "picture/resample.hpp"
#include "picture/framebuffer.hpp"
#include "testing/memory_backend.hpp"
#include "screens/sdl_window.hpp"

namespace kiraso {
namespace {

// Escapes control bytes so that failures print readably.
std::string Visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\x1b') out += "\\e";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// A picture with the chart's own colours: axes in green, a blue and a cyan
// curve, and a green block big enough to fill whole symbol cells.
Framebuffer SamplePicture() {
  Framebuffer picture;
  picture.SetColor(2);
  picture.Line(30, 100, 30, 380);
  picture.Line(28, 240, 639, 240);
  picture.Line(28, 380, 639, 380);
  picture.OutTextXY(500, 390, "Anzahl der W\x81rfe");
  for (int y = 0; y < 48; ++y) picture.Line(100, 20 + y, 300, 20 + y);
  picture.SetColor(1);
  picture.Line(31, 300, 639, 200);
  picture.SetColor(3);
  picture.Line(31, 180, 639, 280);
  return picture;
}

// Just enough of a sixel decoder to read chafa's output back: colour
// registers in percent, repeats, carriage returns and band feeds.
struct SixelImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;  // 0xRRGGBB, black where nothing was painted
  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

SixelImage DecodeSixel(std::string_view data) {
  SixelImage image;
  std::size_t at = data.find('q');
  if (!data.starts_with("\x1bP") || at == std::string_view::npos) return image;
  ++at;
  auto number = [&] {
    int value = 0;
    while (at < data.size() && data[at] >= '0' && data[at] <= '9') value = value * 10 + (data[at++] - '0');
    return value;
  };
  auto skip = [&](char c) {
    if (at < data.size() && data[at] == c) ++at;
  };
  if (at < data.size() && data[at] == '"') {
    ++at;
    number(), skip(';'), number(), skip(';');
    image.Width = number();
    skip(';');
    image.Height = number();
  }
  image.Pixels.assign(static_cast<std::size_t>(image.Width) * image.Height, 0);
  std::map<int, std::uint32_t> palette;
  std::uint32_t colour = 0;
  int x = 0, band = 0;
  auto paint = [&](char c, int count) {
    int bits = c - '?';
    for (int i = 0; i < count; ++i, ++x) {
      for (int b = 0; b < 6; ++b) {
        int y = band * 6 + b;
        if ((bits >> b & 1) && x < image.Width && y < image.Height) image.Pixels[y * image.Width + x] = colour;
      }
    }
  };
  while (at < data.size() && data[at] != '\x1b') {
    char c = data[at++];
    if (c == '#') {
      int index = number();
      if (at < data.size() && data[at] == ';') {
        ++at;
        number(), skip(';');
        int r = number();
        skip(';');
        int g = number();
        skip(';');
        int b = number();
        auto level = [](int percent) { return static_cast<std::uint32_t>((percent * 255 + 50) / 100); };
        palette[index] = level(r) << 16 | level(g) << 8 | level(b);
      }
      colour = palette[index];
    } else if (c == '!') {
      int count = number();
      if (at < data.size()) paint(data[at++], count);
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else if (c >= '?' && c <= '~') {
      paint(c, 1);
    }
  }
  return image;
}

// Sixel colours are whole percentages: #AA is 67 %, which reads back as #AB.
bool CloseColour(std::uint32_t a, std::uint32_t b, int tolerance = 1) {
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// The first pixel where the decoded image differs from the picture (black
// outside it), or an empty string when all agree.
std::string FirstDifference(const SixelImage& image, const Framebuffer& picture) {
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      std::uint32_t want = x < Framebuffer::Width && y < Framebuffer::Height ? EgaPalette[picture.At(x, y)] : 0;
      if (!CloseColour(image.At(x, y), want)) {
        char text[80];
        std::snprintf(text, sizeof text, "(%d,%d) is %06X, wanted %06X", x, y, image.At(x, y), want);
        return text;
      }
    }
  }
  return {};
}

// ---------------------------------------------------------------- modes

TEST(ChartModeTest, ParsesEveryNameAndGivesItBack) {
  const struct {
    const char* Text;
    ChartMode Mode;
  } cases[] = {{"auto", ChartMode::Auto},       {"kitty", ChartMode::Kitty},   {"sixels", ChartMode::Sixels},
               {"iterm", ChartMode::Iterm},     {"symbols", ChartMode::Symbols}, {"window", ChartMode::Window},
               {"none", ChartMode::None},       {"SIXELS", ChartMode::Sixels}, {"sixel", ChartMode::Sixels},
               {"Window", ChartMode::Window}};
  for (const auto& c : cases) {
    ChartMode mode = ChartMode::Auto;
    ASSERT_TRUE(ParseChartMode(c.Text, &mode)) << c.Text;
    EXPECT_EQ(mode, c.Mode) << c.Text;
  }
  for (ChartMode mode : {ChartMode::Auto, ChartMode::Kitty, ChartMode::Sixels, ChartMode::Iterm, ChartMode::Symbols,
                         ChartMode::Window, ChartMode::None}) {
    ChartMode back = ChartMode::None;
    ASSERT_TRUE(ParseChartMode(ChartModeName(mode), &back)) << ChartModeName(mode);
    EXPECT_EQ(back, mode);
  }
}

TEST(ChartModeTest, RejectsOtherWordsAndLeavesTheModeAlone) {
  for (const char* text : {"", "pixels", "auto ", " kitty", "sixelss", "x11", "iterm2"}) {
    ChartMode mode = ChartMode::Symbols;
    EXPECT_FALSE(ParseChartMode(text, &mode)) << '"' << text << '"';
    EXPECT_EQ(mode, ChartMode::Symbols) << text;
  }
}

// ---------------------------------------------------------------- terminal answers

TEST(TerminalAnswersTest, ReadsDa1KittyAndCellSizeReplies) {
  const struct {
    const char* Reply;
    bool Answered, Sixel, KittyOk;
    int CellWidth, CellHeight;
  } cases[] = {
      {"", false, false, false, 0, 0},
      {"\x1b[?62;22c", true, false, false, 0, 0},
      {"\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, false, 0, 0},  // xterm -ti vt340
      {"\x1b[?62;4c", true, true, false, 0, 0},
      {"\x1b[?62;14;44c", true, false, false, 0, 0},   // 14 and 44 are not 4
      {"\x1b[?4;62c", true, false, false, 0, 0},       // the first number is the class, not an attribute
      {"\x1b[?62;4", false, false, false, 0, 0},       // cut off
      {"\x1b[62;4c", false, false, false, 0, 0},       // not a DA1 reply
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, false, true, 0, 0},
      {"\x1b_Gi=31;ENOENT:no such image\x1b\\\x1b[?62c", true, false, false, 0, 0},
      {"\x1b_Gi=7;OK\x1b\\\x1b[?62c", true, false, false, 0, 0},  // someone else's image
      {"\x1b[6;20;10t\x1b[?62;4c", true, true, false, 10, 20},
      {"\x1b[6;0;0t\x1b[?62c", true, false, false, 0, 0},
      {"\x1b[6;17t\x1b[?1;2c", true, false, false, 0, 0},
      {"\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?65;1;4;9c", true, true, true, 8, 16},
      {"abc\x1b[?", false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    TerminalAnswers a = ParseAnswers(c.Reply);
    SCOPED_TRACE(Visible(c.Reply));
    EXPECT_EQ(a.Answered, c.Answered);
    EXPECT_EQ(a.Sixel, c.Sixel);
    EXPECT_EQ(a.KittyOk, c.KittyOk);
    EXPECT_EQ(a.CellWidth, c.CellWidth);
    EXPECT_EQ(a.CellHeight, c.CellHeight);
  }
}

TEST(TerminalAnswersTest, ProbeAsksDa1LastSoEveryTerminalEndsTheReply) {
  EXPECT_EQ(ProbeRequest(false, false), "\x1b[c");
  EXPECT_EQ(ProbeRequest(false, true), "\x1b[16t\x1b[c");
  EXPECT_EQ(ProbeRequest(true, true), std::string(KittyQuery) + "\x1b[16t\x1b[c");
}

TEST(TerminalAnswersTest, PixelModeNeedsTheTerminalsWordForKittyAndSixel) {
  TerminalAnswers none;
  TerminalAnswers sixel;
  sixel.Answered = sixel.Sixel = true;
  TerminalAnswers kitty;
  kitty.Answered = kitty.KittyOk = true;
  const struct {
    ChartMode Environment;
    TerminalAnswers Answers;
    ChartMode Expected;
  } cases[] = {
      {ChartMode::None, none, ChartMode::None},     {ChartMode::None, sixel, ChartMode::Sixels},
      {ChartMode::None, kitty, ChartMode::None},    {ChartMode::Kitty, kitty, ChartMode::Kitty},
      {ChartMode::Kitty, none, ChartMode::None},    {ChartMode::Kitty, sixel, ChartMode::Sixels},
      {ChartMode::Sixels, none, ChartMode::None},   {ChartMode::Sixels, sixel, ChartMode::Sixels},
      {ChartMode::Iterm, none, ChartMode::Iterm},   {ChartMode::Iterm, sixel, ChartMode::Iterm},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PickPixelMode(c.Environment, c.Answers), c.Expected)
        << ChartModeName(c.Environment) << " sixel=" << c.Answers.Sixel << " kitty=" << c.Answers.KittyOk;
  }
}

// ---------------------------------------------------------------- environment

TEST(ChartEnvironmentTest, PlansTheAutomaticChoice) {
  const struct {
    Environment Env;
    bool Multiplexer, Display;
    AutoPlan Plan;
  } cases[] = {
      {{{"TERM", "xterm-256color"}}, false, false, {true, false}},
      {{{"TERM", "xterm"}, {"DISPLAY", ":0"}}, false, true, {true, true}},
      {{{"TERM", "xterm"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false, true, {true, true}},
      {{{"TERM", "xterm"}, {"DISPLAY", ""}}, false, false, {true, false}},
      {{{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}, {"DISPLAY", ":0"}}, true, true, {false, false}},
      {{{"TERM", "screen.xterm-256color"}}, true, false, {false, false}},
      {{{"TERM", "xterm"}, {"STY", "1234.pts-0.host"}}, true, false, {false, false}},
      {{{"TERM", "xterm"}, {"TMUX", ""}}, false, false, {true, false}},
      {{}, false, false, {true, false}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& [k, v] : c.Env) label += k + "=" + v + " ";
    EXPECT_EQ(InsideMultiplexer(c.Env), c.Multiplexer) << label;
    EXPECT_EQ(HasDisplay(c.Env), c.Display) << label;
    EXPECT_EQ(PlanAuto(c.Env), c.Plan) << label;
  }
}

TEST(ChartEnvironmentTest, KnowsPixelTerminalsFromChafasDatabase) {
  const struct {
    Environment Env;
    ChartMode Expected;
  } cases[] = {
      {{{"TERM", "xterm-kitty"}}, ChartMode::Kitty},
      {{{"TERM", "xterm-256color"}, {"KITTY_WINDOW_ID", "1"}}, ChartMode::Kitty},
      {{{"TERM", "foot"}}, ChartMode::Sixels},
      {{{"TERM", "xterm-256color"}, {"LC_TERMINAL", "iTerm2"}}, ChartMode::Iterm},
      {{{"TERM", "xterm"}}, ChartMode::None},  // an xterm with sixel only says so when asked
      {{{"TERM", "linux"}}, ChartMode::None},
      {{}, ChartMode::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnvironmentPixelMode(c.Env), c.Expected) << EnvironmentBlock(c.Env).Envp()[0];
  }
  EXPECT_TRUE(EnvironmentHasTrueColor({{"TERM", "xterm"}, {"COLORTERM", "truecolor"}}));
  EXPECT_FALSE(EnvironmentHasTrueColor({{"TERM", "linux"}}));
}

// ---------------------------------------------------------------- layout

TEST(ChartLayoutTest, CellSizeFromWindowSizeThenAnswerThenDefault) {
  TerminalAnswers answered;
  answered.CellWidth = 9;
  answered.CellHeight = 18;
  const struct {
    TerminalSize Size;
    TerminalAnswers Answers;
    int Width, Height;
  } cases[] = {
      {{80, 24, 800, 480}, answered, 10, 20},
      {{80, 24, 0, 0}, answered, 9, 18},
      {{80, 24, 0, 0}, {}, 10, 20},
      {{0, 0, 800, 480}, {}, 10, 20},
      {{120, 40, 1080, 680}, {}, 9, 17},
  };
  for (const auto& c : cases) {
    CellSize cell = PickCellSize(c.Size, c.Answers);
    EXPECT_EQ(cell.Width, c.Width) << c.Size.Columns << "x" << c.Size.Rows << " " << c.Size.PixelWidth;
    EXPECT_EQ(cell.Height, c.Height) << c.Size.Columns << "x" << c.Size.Rows << " " << c.Size.PixelHeight;
  }
}

TEST(ChartLayoutTest, PixelPictureKeepsItsSizeUnlessTheTerminalIsSmaller) {
  const struct {
    TerminalSize Size;
    CellSize Cell;
    PixelLayout Expected;
  } cases[] = {
      {{200, 60}, {10, 20}, {640, 480, 64, 24}},
      {{64, 25}, {10, 20}, {640, 480, 64, 24}},        // exactly enough, last row free
      {{64, 24}, {10, 20}, {613, 460, 62, 23}},        // one row short: height decides
      {{120, 45}, {9, 17}, {640, 480, 72, 29}},        // cells need not divide the picture
      {{80, 24}, {6, 13}, {398, 299, 67, 23}},
      {{40, 100}, {10, 20}, {400, 300, 40, 15}},       // narrow: width decides
      {{0, 0}, {10, 20}, {613, 460, 62, 23}},          // unknown size: 80 x 24
      {{1, 1}, {10, 20}, {10, 7, 1, 1}},
  };
  for (const auto& c : cases) {
    PixelLayout l = PlanPixelLayout(c.Size, c.Cell);
    SCOPED_TRACE(std::to_string(c.Size.Columns) + "x" + std::to_string(c.Size.Rows) + " cells of " +
                 std::to_string(c.Cell.Width) + "x" + std::to_string(c.Cell.Height));
    EXPECT_EQ(l.ImageWidth, c.Expected.ImageWidth);
    EXPECT_EQ(l.ImageHeight, c.Expected.ImageHeight);
    EXPECT_EQ(l.Columns, c.Expected.Columns);
    EXPECT_EQ(l.Rows, c.Expected.Rows);
    EXPECT_LE(l.Rows, std::max(1, (c.Size.Rows > 0 ? c.Size.Rows : 24) - 1));
  }
}

TEST(ChartLayoutTest, SymbolsFillTheTerminalKeepingFourToThree) {
  const struct {
    TerminalSize Size;
    double FontRatio;
  } cases[] = {{{80, 25}, 0.5}, {{200, 50}, 0.5}, {{100, 80}, 0.5}, {{160, 45}, 0.45}, {{0, 0}, 0.5}, {{80, 25}, 0}};
  for (const auto& c : cases) {
    SymbolLayout l = PlanSymbolLayout(c.Size, c.FontRatio);
    int columns = c.Size.Columns > 0 ? c.Size.Columns : 80;
    int rows = (c.Size.Rows > 0 ? c.Size.Rows : 24) - 1;
    double ratio = c.FontRatio > 0 ? c.FontRatio : 0.5;
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows) + " gave " + std::to_string(l.Columns) + "x" +
                 std::to_string(l.Rows));
    EXPECT_LE(l.Columns, columns);
    EXPECT_LE(l.Rows, rows);
    EXPECT_TRUE(l.Columns >= columns - 1 || l.Rows >= rows - 1);  // fills one way
    double aspect = l.Columns * ratio / l.Rows;
    EXPECT_NEAR(aspect, 4.0 / 3.0, 0.1);
  }
}

// ---------------------------------------------------------------- picture to pixels

TEST(ChartPixelsTest, RgbaKeepsEverySixteenColoursExactly) {
  std::vector<std::uint8_t> indices(16);
  for (int i = 0; i < 16; ++i) indices[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> rgba = IndicesToRgba(indices);
  ASSERT_EQ(rgba.size(), 64u);
  for (int i = 0; i < 16; ++i) {
    std::uint32_t rgb = (rgba[i * 4] << 16) | (rgba[i * 4 + 1] << 8) | rgba[i * 4 + 2];
    EXPECT_EQ(rgb, EgaPalette[i]) << "colour " << i;
    EXPECT_EQ(rgba[i * 4 + 3], 0xFF) << "colour " << i;
  }
}

class ResampleTest : public ::testing::Test {
 protected:
  // A 8 x 4 source, colour 0 everywhere but what a case sets.
  std::vector<std::uint8_t> Source = std::vector<std::uint8_t>(32, 0);
  void Set(int x, int y, std::uint8_t c) { Source[y * 8 + x] = c; }
  std::string Rows(const std::vector<std::uint8_t>& pixels, int width) {
    std::string out;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      out += "0123456789ABCDEF"[pixels[i]];
      if ((i + 1) % width == 0) out += '/';
    }
    return out;
  }
};

TEST_F(ResampleTest, SameSizeCopiesAndPadsWithBlack) {
  Set(0, 0, 1);
  Set(7, 3, 15);
  EXPECT_EQ(Rows(ResamplePicture(Source, 8, 4, 8, 4, 10, 5), 10),
            "1000000000/0000000000/0000000000/0000000F00/0000000000/");
}

TEST_F(ResampleTest, ShrinkingKeepsOnePixelLinesAndTheMostFrequentColour) {
  for (int x = 0; x < 8; ++x) Set(x, 1, 2);  // a green line on one row only
  Set(4, 2, 1);
  Set(5, 2, 3);
  Set(5, 3, 3);
  EXPECT_EQ(Rows(ResamplePicture(Source, 8, 4, 4, 2, 4, 2), 4), "2222/0030/");
}

TEST_F(ResampleTest, GrowingRepeatsPixels) {
  std::vector<std::uint8_t> two = {1, 3};
  EXPECT_EQ(Rows(ResamplePicture(two, 2, 1, 4, 2, 4, 2), 4), "1133/1133/");
}

// ---------------------------------------------------------------- chafa output

const Environment TrueColorXterm = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};

TEST(ChafaRendererTest, SymbolsCarryColoursAndEndRowsWithCarriageReturns) {
  ChafaRenderer renderer(ChartMode::Symbols, TrueColorXterm);
  std::string out = renderer.Render(SamplePicture(), {40, 16, 0, 0}, {});
  ASSERT_FALSE(out.empty());
  // 24-bit SGR with the palette's green exactly: the colours are not blended.
  EXPECT_NE(out.find(";2;0;170;0m"), std::string::npos) << Visible(out.substr(0, 400));
  std::size_t rows = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\n') continue;
    ++rows;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(out[i - 1], '\r') << "bare line feed at " << i;
  }
  SymbolLayout layout = PlanSymbolLayout({40, 16, 0, 0}, 0.5);
  EXPECT_GE(rows + 1, static_cast<std::size_t>(layout.Rows));
}

TEST(ChafaRendererTest, SymbolsUseTheSixteenColourSgrWithoutTrueColour) {
  ChafaRenderer renderer(ChartMode::Symbols, {{"TERM", "linux"}});
  std::string out = renderer.Render(SamplePicture(), {40, 16, 0, 0}, {});
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  EXPECT_NE(out.find("\x1b["), std::string::npos);
  // The green block: ANSI green, as foreground (32) or background (42).
  EXPECT_TRUE(out.find("32m") != std::string::npos || out.find("42m") != std::string::npos ||
              out.find(";32") != std::string::npos || out.find(";42") != std::string::npos)
      << Visible(out.substr(0, 400));
}

TEST(ChafaRendererTest, SixelForAnXtermChafaDoesNotKnow) {
  // chafa's entry for a plain xterm has no sixel sequences: the fallback supplies them.
  ChafaRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  std::string out = renderer.Render(SamplePicture(), {100, 40, 1000, 800}, {10, 20});
  ASSERT_GT(out.size(), 1000u);
  EXPECT_EQ(out.substr(0, 2), "\x1bP") << Visible(out.substr(0, 40));
  EXPECT_NE(out.find("\"1;1;640;480"), std::string::npos) << Visible(out.substr(0, 40));
  EXPECT_EQ(out.substr(out.size() - 2), "\x1b\\");
  // Pixel for pixel the picture: no resampling blurred the one-pixel lines.
  SixelImage image = DecodeSixel(out);
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 480);
  Framebuffer picture = SamplePicture();
  EXPECT_EQ(FirstDifference(image, picture), "");
  EXPECT_TRUE(CloseColour(image.At(30, 150), 0x00AA00));
  EXPECT_TRUE(CloseColour(image.At(31, 300), 0x0000AA)) << std::hex << image.At(31, 300);
}

TEST(ChafaRendererTest, SixelKeepsAllSixteenColoursExact) {
  // Bands of every colour with the chart's lines over them, in the amounts
  // that made chafa's own palette drift.
  Framebuffer picture;
  for (int c = 0; c < 16; ++c) {
    picture.SetColor(static_cast<std::uint8_t>(c));
    for (int y = c * 30; y < c * 30 + 30; ++y) picture.Line(0, y, 639, y);
  }
  picture.SetColor(2);
  picture.Line(30, 0, 30, 479);
  picture.SetColor(1);
  for (int x = 40; x < 640; x += 7) picture.Line(x, 0, x - 40, 479);
  picture.SetColor(3);
  for (int x = 43; x < 640; x += 11) picture.Line(x - 43, 0, x, 479);
  ChafaRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  SixelImage image = DecodeSixel(renderer.Render(picture, {100, 40, 1000, 800}, {10, 20}));
  ASSERT_EQ(image.Width, 640);
  EXPECT_EQ(FirstDifference(image, picture), "");
}

TEST(ChafaRendererTest, SixelPaletteIsSnappedToThePalette) {
  const struct {
    const char* Before;
    const char* After;
  } cases[] = {
      {"\x1bP0;1;0q\"1;1;2;2#1;2;0;0;63#1!2~\x1b\\", "\x1bP0;1;0q\"1;1;2;2#1;2;0;0;67#1!2~\x1b\\"},
      {"\x1bPq#0;2;0;0;0#3;2;0;65;0#4;2;0;66;0#5;2;93;93;93#3~",
       "\x1bPq#0;2;0;0;0#3;2;0;67;0#4;2;0;67;0#5;2;100;100;100#3~"},
      {"\x1bPq#12;2;31;35;98#13;2;70;31;29", "\x1bPq#12;2;33;33;100#13;2;67;33;0"},
      {"\x1bPq#7;1;120;50;100#7~", "\x1bPq#7;1;120;50;100#7~"},  // HLS is left alone
      {"\x1bPq#7;2;66;66", "\x1bPq#7;2;66;66"},                    // cut off
      {"#1;2;0;0;63", "#1;2;0;0;63"},                              // no sixel data
  };
  for (const auto& c : cases) {
    std::string sixel = c.Before;
    SnapSixelPalette(&sixel);
    EXPECT_EQ(Visible(sixel), Visible(c.After));
  }
}

TEST(ChafaRendererTest, SixelPaddedToWholeCellsKeepsThePictureExact) {
  ChafaRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  SixelImage image = DecodeSixel(renderer.Render(SamplePicture(), {120, 45, 0, 0}, {9, 17}));
  ASSERT_EQ(image.Width, 648);
  ASSERT_EQ(image.Height, 492);
  EXPECT_EQ(FirstDifference(image, SamplePicture()), "");
}

TEST(ChafaRendererTest, PixelProtocolsGetThePictureAtItsCellRoundedSize) {
  const struct {
    ChartMode Mode;
    const char* Start;
    const char* Size;
  } cases[] = {
      {ChartMode::Sixels, "\x1bP", "\"1;1;648;492"},  // whole sixel bands
      {ChartMode::Kitty, "\x1b_G", "s=648,v=493"},
      {ChartMode::Iterm, "\x1b]1337;File=", "width=72;height=29"},
  };
  for (const auto& c : cases) {
    ChafaRenderer renderer(c.Mode, {{"TERM", "xterm"}});
    std::string out = renderer.Render(SamplePicture(), {120, 45, 0, 0}, {9, 17});
    SCOPED_TRACE(ChartModeName(c.Mode));
    EXPECT_TRUE(out.starts_with(c.Start)) << Visible(out.substr(0, 60));
    EXPECT_NE(out.find(c.Size), std::string::npos) << Visible(out.substr(0, 80));
  }
}

// ---------------------------------------------------------------- screens over a stand-in terminal

class FakeTerminal final : public RawTerminal {
 public:
  TerminalSize Dimensions{100, 40, 1000, 800};
  std::deque<std::string> Replies;  // one per query, in order
  std::vector<std::string> Requests;
  std::vector<std::string> Writes;
  int Begins = 0, Ends = 0, PendingResizes = 0;

  TerminalSize Size() override { return Dimensions; }
  void WriteRaw(std::string_view bytes) override { Writes.emplace_back(bytes); }
  std::string Query(std::string_view request, ReplyKind until, int timeoutMs) override {
    EXPECT_EQ(until, ReplyKind::DeviceAttributes);
    EXPECT_GT(timeoutMs, 0);
    EXPECT_LE(timeoutMs, 500);
    Requests.emplace_back(request);
    if (Replies.empty()) return {};
    std::string reply = Replies.front();
    Replies.pop_front();
    return reply;
  }
  void BeginRawScreen() override { ++Begins; }
  void EndRawScreen() override { ++Ends; }
  bool TakeResize() override {
    if (PendingResizes == 0) return false;
    --PendingResizes;
    return true;
  }
};

class TerminalScreenTest : public ::testing::Test {
 protected:
  FakeTerminal Terminal;
  Environment Env = {{"TERM", "xterm"}};
};

TEST_F(TerminalScreenTest, ExplicitPixelModesOpenOnlyWhenTheTerminalConfirms) {
  const struct {
    ChartMode Mode;
    const char* Reply;
    bool Opens;
    bool AsksKitty;
  } cases[] = {
      {ChartMode::Sixels, "\x1b[?62;22c", false, false},
      {ChartMode::Sixels, "", false, false},
      {ChartMode::Sixels, "\x1b[?63;1;2;4;6c", true, false},
      {ChartMode::Kitty, "\x1b[?62;22c", false, true},
      {ChartMode::Kitty, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, true},
  };
  for (const auto& c : cases) {
    FakeTerminal terminal;
    terminal.Replies.push_back(c.Reply);
    auto screen = MakeChafaScreen(terminal, c.Mode, Env);
    SCOPED_TRACE(std::string(ChartModeName(c.Mode)) + " " + Visible(c.Reply));
    EXPECT_EQ(screen->Open(), c.Opens);
    EXPECT_EQ(terminal.Begins, c.Opens ? 1 : 0);
    ASSERT_EQ(terminal.Requests.size(), 1u);
    EXPECT_TRUE(terminal.Requests[0].ends_with(Da1Query));
    EXPECT_EQ(terminal.Requests[0].find(KittyQuery) != std::string::npos, c.AsksKitty);
    EXPECT_EQ(terminal.Requests[0].find(CellSizeQuery), std::string::npos);  // the window size told it
    EXPECT_STREQ(screen->Name(), ChartModeName(c.Mode));
  }
}

TEST_F(TerminalScreenTest, ItermAndSymbolsOpenWithoutAsking) {
  for (ChartMode mode : {ChartMode::Iterm, ChartMode::Symbols}) {
    FakeTerminal terminal;
    auto screen = MakeChafaScreen(terminal, mode, Env);
    EXPECT_TRUE(screen->Open()) << ChartModeName(mode);
    EXPECT_TRUE(terminal.Requests.empty()) << ChartModeName(mode);
    EXPECT_EQ(terminal.Begins, 1);
    EXPECT_DOUBLE_EQ(screen->PresentInterval(), 0.2);
  }
}

TEST_F(TerminalScreenTest, AsksForTheCellSizeWhenTheWindowSizeHasNoPixels) {
  Terminal.Dimensions = {120, 45, 0, 0};
  Terminal.Replies.push_back("\x1b[6;17;9t\x1b[?63;4c");
  auto screen = MakeChafaScreen(Terminal, ChartMode::Sixels, Env);
  ASSERT_TRUE(screen->Open());
  ASSERT_EQ(Terminal.Requests.size(), 1u);
  EXPECT_EQ(Terminal.Requests[0], "\x1b[16t\x1b[c");
  screen->Present(SamplePicture());
  ASSERT_EQ(Terminal.Writes.size(), 1u);
  EXPECT_NE(Terminal.Writes[0].find("\"1;1;648;492"), std::string::npos);  // 72 x 29 cells of 9 x 17
}

TEST_F(TerminalScreenTest, KittyErrorTextRefusesTheKittyScreenInOneQuery) {
  Terminal.Replies = {"\x1b_Gi=31;EINVAL:bad chunk\x1b\\\x1b[?62;4c"};
  auto screen = MakeChafaScreen(Terminal, ChartMode::Kitty, Env);
  EXPECT_FALSE(screen->Open());
  EXPECT_EQ(Terminal.Requests.size(), 1u);
}

TEST_F(TerminalScreenTest, PresentsEachNewPictureInOneWriteAndSkipsUnchangedOnes) {
  auto screen = MakeChafaScreen(Terminal, ChartMode::Symbols, Env);
  ASSERT_TRUE(screen->Open());
  Framebuffer picture = SamplePicture();
  screen->Present(picture);
  ASSERT_EQ(Terminal.Writes.size(), 1u);
  EXPECT_TRUE(Terminal.Writes[0].starts_with("\x1b[H\x1b[0m")) << Visible(Terminal.Writes[0].substr(0, 20));
  screen->Present(picture);
  EXPECT_EQ(Terminal.Writes.size(), 1u);
  picture.PutPixel(5, 5);
  screen->Present(picture);
  ASSERT_EQ(Terminal.Writes.size(), 2u);
  // A resize redraws the same picture on a cleared screen.
  Terminal.PendingResizes = 1;
  Terminal.Dimensions = {60, 20, 600, 400};
  screen->Present(picture);
  ASSERT_EQ(Terminal.Writes.size(), 3u);
  EXPECT_TRUE(Terminal.Writes[2].starts_with("\x1b[H\x1b[2J\x1b[H")) << Visible(Terminal.Writes[2].substr(0, 20));
  EXPECT_NE(Terminal.Writes[2], Terminal.Writes[1]);
}

TEST_F(TerminalScreenTest, WaitRedrawsOnResizeAndReturnsTheFirstKey) {
  auto screen = MakeChafaScreen(Terminal, ChartMode::Symbols, Env);
  ASSERT_TRUE(screen->Open());
  screen->Present(SamplePicture());
  ASSERT_EQ(Terminal.Writes.size(), 1u);
  ScriptedKeyboard keyboard{KeyNone, KeyNone, 'x', 'y'};
  Terminal.PendingResizes = 1;
  EXPECT_EQ(screen->WaitKey(keyboard), 'x');
  EXPECT_EQ(Terminal.Writes.size(), 2u);
  ScriptedKeyboard breaking{KeyBreak};
  EXPECT_EQ(screen->WaitKey(breaking), KeyBreak);
}

TEST_F(TerminalScreenTest, CloseClearsTheScreenAndHandsItBack) {
  const struct {
    ChartMode Mode;
    const char* Reply;
    const char* Bytes;
  } cases[] = {
      {ChartMode::Symbols, "", "\x1b[H\x1b[2J"},
      {ChartMode::Sixels, "\x1b[?62;4c", "\x1b[H\x1b[2J"},
      {ChartMode::Kitty, "\x1b_Gi=31;OK\x1b\\\x1b[?62c", "\x1b_Ga=d\x1b\\\x1b[H\x1b[2J"},
  };
  for (const auto& c : cases) {
    FakeTerminal terminal;
    terminal.Replies.push_back(c.Reply);
    auto screen = MakeChafaScreen(terminal, c.Mode, Env);
    ASSERT_TRUE(screen->Open());
    screen->Close();
    screen->Close();  // a second close does nothing
    SCOPED_TRACE(ChartModeName(c.Mode));
    ASSERT_EQ(terminal.Writes.size(), 1u);
    EXPECT_EQ(terminal.Writes[0], c.Bytes);
    EXPECT_EQ(terminal.Ends, 1);
  }
}

// ---------------------------------------------------------------- the automatic choice

class AutoScreenTest : public ::testing::Test {
 protected:
  FakeTerminal Terminal;
  int WindowsMade = 0;
  bool WindowOpens = true;
  std::function<std::unique_ptr<GraphicsScreen>()> Window() {
    return [this] {
      ++WindowsMade;
      return std::make_unique<MemoryGraphicsScreen>(WindowOpens);
    };
  }
  std::string Choose(const Environment& env, const char* reply) {
    if (reply) Terminal.Replies.push_back(reply);
    auto screen = MakeAutoScreen(Terminal, env, Window());
    EXPECT_STREQ(screen->Name(), "auto");  // nothing is probed before Open()
    EXPECT_TRUE(Terminal.Requests.empty());
    EXPECT_TRUE(screen->Open());
    return screen->Name();
  }
};

TEST_F(AutoScreenTest, SixelWhenTheTerminalSaysSo) {
  EXPECT_EQ(Choose({{"TERM", "xterm"}, {"DISPLAY", ":0"}}, "\x1b[?63;1;2;4;6c"), "sixels");
  EXPECT_EQ(WindowsMade, 0);
  ASSERT_EQ(Terminal.Requests.size(), 1u);
  EXPECT_EQ(Terminal.Requests[0], "\x1b[c");
}

TEST_F(AutoScreenTest, KittyOnlyWhenTheEnvironmentAndTheTerminalAgree) {
  EXPECT_EQ(Choose({{"TERM", "xterm-kitty"}}, "\x1b_Gi=31;OK\x1b\\\x1b[?62;c"), "kitty");
  ASSERT_EQ(Terminal.Requests.size(), 1u);
  EXPECT_TRUE(Terminal.Requests[0].starts_with(KittyQuery));
}

TEST_F(AutoScreenTest, ItermOnTheEnvironmentsWord) {
  EXPECT_EQ(Choose({{"TERM", "xterm-256color"}, {"LC_TERMINAL", "iTerm2"}}, "\x1b[?62;22c"), "iterm");
}

TEST_F(AutoScreenTest, WindowWhenThereArePixelsNowhereButADisplay) {
  EXPECT_EQ(Choose({{"TERM", "xterm"}, {"DISPLAY", ":0"}}, "\x1b[?62;22c"), "memory");
  EXPECT_EQ(WindowsMade, 1);
  EXPECT_EQ(Terminal.Begins, 0);  // the terminal screen stays with the text
}

TEST_F(AutoScreenTest, SymbolsWhenTheWindowFails) {
  WindowOpens = false;
  EXPECT_EQ(Choose({{"TERM", "xterm"}, {"DISPLAY", ":0"}}, nullptr), "symbols");
  EXPECT_EQ(WindowsMade, 1);
  EXPECT_EQ(Terminal.Begins, 1);
}

TEST_F(AutoScreenTest, SymbolsWithoutDisplayOrPixels) {
  EXPECT_EQ(Choose({{"TERM", "xterm"}}, "\x1b[?62;22c"), "symbols");
  EXPECT_EQ(WindowsMade, 0);
}

TEST_F(AutoScreenTest, InsideTmuxOnlySymbolsAndNothingAsked) {
  EXPECT_EQ(Choose({{"TERM", "tmux-256color"}, {"TMUX", "/tmp/t,1,0"}, {"DISPLAY", ":0"}}, nullptr), "symbols");
  EXPECT_TRUE(Terminal.Requests.empty());
  EXPECT_EQ(WindowsMade, 0);
}

TEST_F(AutoScreenTest, ForwardsToTheScreenItOpened) {
  Terminal.Replies.push_back("\x1b[?62;22c");
  auto screen = MakeAutoScreen(Terminal, {{"TERM", "xterm"}, {"DISPLAY", ":0"}}, [] {
    return std::make_unique<MemoryGraphicsScreen>(true);
  });
  ASSERT_TRUE(screen->Open());
  EXPECT_DOUBLE_EQ(screen->PresentInterval(), 0);  // the memory screen's
  ScriptedKeyboard keyboard{'k'};
  EXPECT_EQ(screen->WaitKey(keyboard), 'k');
  screen->Present(SamplePicture());
  screen->Close();
  EXPECT_TRUE(Terminal.Writes.empty());
}

// ---------------------------------------------------------------- window keys

TEST(WindowKeyTest, MapsKeyPressesLikeTheTerminalKeyboard) {
  const struct {
    int Sym;
    unsigned Mod;
    Key Expected;
  } cases[] = {
      {'a', KMOD_NONE, 'a'},
      {'a', KMOD_LSHIFT, 'A'},
      {'a', KMOD_CAPS, 'A'},
      {'a', KMOD_CAPS | KMOD_RSHIFT, 'a'},
      {'7', KMOD_NONE, '7'},
      {' ', KMOD_NONE, ' '},
      {SDLK_RETURN, KMOD_NONE, KeyEnter},
      {SDLK_KP_ENTER, KMOD_NONE, KeyEnter},
      {SDLK_ESCAPE, KMOD_NONE, KeyEscape},
      {SDLK_BACKSPACE, KMOD_NONE, KeyBackspace},
      {'c', KMOD_LCTRL, KeyBreak},
      {'a', KMOD_RCTRL, KeyCtrlA},
      {'x', KMOD_LALT, KeyIgnored},
      {SDLK_LEFT, KMOD_NONE, KeyIgnored},
      {SDLK_F1, KMOD_NONE, KeyIgnored},
      {SDLK_DELETE, KMOD_NONE, KeyIgnored},
      {SDLK_KP_5, KMOD_NUM, '5'},
      {SDLK_KP_5, KMOD_NONE, KeyIgnored},
      {SDLK_LSHIFT, KMOD_LSHIFT, KeyNone},
      {SDLK_RCTRL, KMOD_RCTRL, KeyNone},
      {SDLK_CAPSLOCK, KMOD_NONE, KeyNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowKey(c.Sym, c.Mod), c.Expected) << "sym " << c.Sym << " mod " << c.Mod;
  }
}

// Sets or removes environment variables for one test, and puts them back.
class ScopedEnvironment {
 public:
  void Set(const char* name, const char* value) {
    if (!Saved.count(name)) {
      const char* old = std::getenv(name);
      Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : Saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> Saved;
};

TEST(WindowScreenTest, FailsWithoutAUsableDisplay) {
  const struct {
    const char* Display;
    const char* Wayland;
    const char* Driver;
  } cases[] = {
      {nullptr, nullptr, nullptr},  // no display: SDL is not even started
      {"", "", nullptr},
      {":9999", nullptr, nullptr},  // nobody there
      {":0", nullptr, "offscreen"},  // SDL starts, but its window would be invisible
      {":0", nullptr, "dummy"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env;
    env.Set("DISPLAY", c.Display);
    env.Set("WAYLAND_DISPLAY", c.Wayland);
    env.Set("SDL_VIDEODRIVER", c.Driver);
    auto screen = MakeWindowChartScreen();
    if (screen->Open()) {
      ADD_FAILURE() << "opened with DISPLAY " << (c.Display ? c.Display : "(unset)") << " and SDL driver "
                    << (c.Driver ? c.Driver : "(default)");
      screen->Close();
      continue;
    }
    EXPECT_STREQ(screen->Name(), "window");
    ScriptedKeyboard keyboard;
    EXPECT_EQ(screen->WaitKey(keyboard), KeyClose);  // nothing to wait in
    screen->Present(SamplePicture());
    screen->Close();
  }
}

}  // namespace
}  // namespace kiraso
