// The chart half of the real program: the saved picture, the graphics
// failure, and the dialogue going on after the chart.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "testing/memory_backend.hpp"
#include "sim/random_source.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/support/tmux_pane.hpp"

namespace kiraso::e2e {
namespace {

// Checks the chart end to end. One test saves it from the real program and compares it, pixel by
// pixel, with the chart RunProgram draws inside the test process for the same answers. The two
// agree only because both see the same time of day: the program through a faked clock, the test
// through FixedClock. The others refuse a chart mode the terminal lacks and follow the symbols
// chart in a tmux pane up to the closing lines.
const char* const kFrozenTime = "2026-01-01 12:34:56.78";
// The same moment as kFrozenTime, with 78 hundredths. No seed is given in these tests, so it comes
// from the clock: change one of the two constants without the other and the pictures differ.
const TimeOfDay kFrozenTimeOfDay{12, 34, 56, 78};

// The PNG as 0xRRGGBB pixels, empty when it cannot be read.
std::vector<std::uint32_t> ReadRgb(const std::string& path, int* width, int* height) {
  png_image image{};
  // libpng's simplified reader wants the version set before the first call. The format is set
  // between the two read calls: the first fills in the size, and the second converts the file's
  // palette to three bytes a pixel. The buffer's size depends on both, so it is computed last.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  std::vector<std::uint32_t> rgb(bytes.size() / 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    // Red goes highest: the bytes 00 00 AA become 0x0000AA, the form in which kEgaPalette holds
    // its colours.
    rgb[i] = (std::uint32_t(bytes[3 * i]) << 16) | (std::uint32_t(bytes[3 * i + 1]) << 8) | bytes[3 * i + 2];
  }
  return rgb;
}

// The chart the dialogue draws for these answers, computed in this process.
Framebuffer ExpectedChart(const std::string& typed) {
  // Everything the program talks to is replaced by an object in memory, and the keys are typed in
  // advance. `typed` therefore has to hold the whole dialogue, including the keys at the key
  // prompt and at the chart. Graphics draws into `picture`, which still holds the chart when
  // RunProgram returns.
  auto state = std::make_unique<SimulationState>();
  TextScreen screen;
  ScriptedKeyboard keyboard;
  keyboard.Type(typed);
  MemoryDisplay display;
  Console console(screen, keyboard, display);
  Framebuffer picture;
  Graphics graphics(picture, console);
  MemoryGraphicsScreen chartScreen;
  FixedClock clock(kFrozenTimeOfDay);
  Settings settings;
  const DialogueOutcome outcome = RunProgram(*state, console, graphics, &chartScreen, clock, settings);
  EXPECT_EQ(outcome.ExitCode, 0);
  return picture;
}

std::string TempPath(const std::string& name) {
  // The process number keeps test programs that run at the same time from using each other's
  // files.
  return ::testing::TempDir() + "kiraso_" + std::to_string(getpid()) + "_" + name;
}

PtySession::Setup ChartSetup(std::vector<std::string> args) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath()};
  setup.Args.insert(setup.Args.end(), args.begin(), args.end());
  setup.FakeTime = kFrozenTime;
  return setup;
}

// Returns nothing because the ASSERT macros need a void function. A failed one leaves only this
// function, and the calling test goes on. The prompts awaited are the German ones.
void Answer(PtySession& session, int n, int runs) {
  ASSERT_TRUE(session.WaitForText("    n = "));
  session.Send(std::to_string(n) + "\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
  session.Send(std::to_string(runs) + "\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? "));
  session.Send("n\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
}

TEST(ChartE2E, SavedChartEqualsTheChartDrawnForTheSameClock) {
  const std::string path = TempPath("chart.png");
  // A picture left by an earlier run must not pass for the one this run saves.
  std::remove(path.c_str());
  PtySession session(ChartSetup({"--chart=none", "--save-chart=" + path}));
  Answer(session, 500, 3);
  session.Send(" ");
  session.Settle();
  session.Send(" ");
  // The file is read only after the program has ended, when it is complete.
  ASSERT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Row(1), "  More programs by KiraSoft in the KiraSoft Mailbox: 01632 960418, 24 h, 8N1.");

  int width = 0, height = 0;
  const std::vector<std::uint32_t> rgb = ReadRgb(path, &width, &height);
  // A picture that could not be read leaves both sizes at 0, so the test stops here before rgb is
  // indexed.
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  const Framebuffer expected = ExpectedChart("500\r3\rn\r  ");
  int differing = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The counter goes up only for pixels that differ. The first five are named, and the rest
      // are only counted, so a wholly different picture does not print 307200 failures.
      if (rgb[static_cast<size_t>(y) * 640 + x] != kEgaPalette[expected.At(x, y)] && differing++ < 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(differing, 0);
  // Three runs of Kopf and Zahl left blue and cyan curves, over the green frame.
  int blue = 0, cyan = 0;
  for (std::uint32_t pixel : rgb) {
    blue += pixel == 0x0000AA;
    cyan += pixel == 0x00AAAA;
  }
  // Two charts without curves would also be equal; these limits make sure that something was
  // drawn.
  EXPECT_GT(blue, 600);
  EXPECT_GT(cyan, 600);
  std::remove(path.c_str());
}

// The pseudo-terminal answers device attributes without sixel support: a
// mode asked for by name that the terminal lacks is said before the first
// question, in one line, exit code 1.
TEST(ChartE2E, ANamedModeTheTerminalLacksIsSaidBeforeTheDialogue) {
  const struct {
    const char* Lang;
    const char* Line;
  } cases[] = {
      {"de", "kiraso: die Grafikart sixels geht hier nicht: das Terminal zeigt keine Sixel-Grafik"},
      {"en", "kiraso: the chart mode sixels cannot be had here: the terminal does not show sixel graphics"},
  };
  for (const auto& c : cases) {
    PtySession::Setup setup = ChartSetup({"--chart=sixels", std::string("--lang=") + c.Lang});
    setup.Columns = 200;  // the line in one row
    PtySession session(setup);
    EXPECT_EQ(session.WaitExit(), 1);
    std::string screen = session.ScreenText();
    while (!screen.empty() && screen.back() == '\n') screen.pop_back();
    EXPECT_EQ(screen, c.Line);
    // The raw output is searched because it keeps what was shown and then wiped, which the final
    // screen does not.
    EXPECT_EQ(session.RawOutput().find("n = "), std::string::npos) << "the dialogue began";
    EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
  }
}

TEST(ChartE2E, SymbolsChartInTmuxWithItsLabelsThenTheClosingLines) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane(TempPath(""));
  ASSERT_TRUE(pane.Start(90, 30,
                         {"LC_ALL=C.UTF-8", std::string("LD_PRELOAD=") + kFakeTimeLibrary,
                          std::string("FAKETIME=") + kFrozenTime, "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC"},
                         ProgramPath()));
  auto capture = [&] { return pane.Capture(); };
  auto waitFor = [&](const std::string& text) { return pane.WaitFor(text); };
  auto keys = [&](const std::string& k) { EXPECT_TRUE(pane.Keys(k)) << k; };

  ASSERT_TRUE(waitFor("    n =")) << capture();
  keys("1000 Enter");
  ASSERT_TRUE(waitFor("Durchl\u00e4ufe =")) << capture();
  keys("4 Enter");
  ASSERT_TRUE(waitFor("(j/n) ?")) << capture();
  keys("n Enter");
  ASSERT_TRUE(waitFor("- TASTE -")) << capture();
  keys("Space");
  // The chart is drawn in block symbols over the whole pane; the text is gone.
  bool drawn = false;
  for (int i = 0; i < 100 && !drawn; ++i) {
    const std::string screen = capture();
    // The text must be gone and the block symbols must be there: either alone could be true of a
    // pane caught halfway. With 100 tries of 50 ms the chart has at least 5 seconds to appear.
    drawn = screen.find("TASTE") == std::string::npos && screen.find("\u2580") != std::string::npos;
    if (!drawn) usleep(50000);
  }
  EXPECT_TRUE(drawn) << capture();
  // Its legend and labels are text, readable in the pane.
  EXPECT_TRUE(waitFor("(max: 1000)")) << capture();
  for (const char* text : {"\u2588\u2588: Kopf", "\u2588\u2588: Zahl", "\u25b2 Relative H\u00e4ufigkeit",
                           "Anzahl der W\u00fcrfe", "0,5"}) {
    EXPECT_NE(capture().find(text), std::string::npos) << text << "\n" << capture();
  }
  keys("Space");
  EXPECT_TRUE(waitFor("KiraSoft Mailbox")) << capture();
  EXPECT_EQ(pane.WaitExitStatus(), "0\n");
}

}  // namespace
}  // namespace kiraso::e2e
