// The chart as a user sees it: sixel pixels in an xterm that emulates a
// VT340, and the SDL window, each on a private X server, checked on
// screenshots. Skipped where Xvfb, xterm, xdotool or ImageMagick are missing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/pty_session.hpp"
#include "tests/display/x_display.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kBlue = 0x0000AA;
constexpr std::uint32_t kGreen = 0x00AA00;
constexpr std::uint32_t kCyan = 0x00AAAA;

// The answers of the dialogue up to the chart, typed ahead in one go:
// n = 1000, five runs, no raw list, and the key that starts the chart.
const char* const kDialogueKeys = "1000\n5\nn\n ";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex(std::uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

class ChartScreensE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools({"Xvfb", "xterm", "xdotool", "import"})) GTEST_SKIP() << "needs Xvfb, xterm, xdotool and import";
    X = std::make_unique<XDisplay>();
    ASSERT_TRUE(X->Running()) << "Xvfb did not start";
    Shots = ::testing::TempDir();
  }

  // Takes screenshots until the chart's axes show, at most `timeout`.
  ChartOrigin WaitForChart(int tolerance, milliseconds timeout, Screenshot* shot) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      *shot = X->Shoot();
      ChartOrigin origin = FindChart(*shot, kGreen, tolerance);
      if (origin.Found) return origin;
      std::this_thread::sleep_for(milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
  }

  // The legend's two blocks, the axes and the background, in the palette's colours.
  void ExpectChartColours(const Screenshot& shot, ChartOrigin at, int tolerance) {
    const struct {
      int X, Y;
      std::uint32_t Colour;
    } probes[] = {
        {30, 150, kGreen}, {30, 379, kGreen}, {300, 380, kGreen}, {600, 380, kGreen},  // axes
        {12, 53, kBlue},   {20, 54, kBlue},                                         // "██: Kopf"
        {12, 73, kCyan},   {20, 74, kCyan},                                         // "██: Zahl"
        {300, 450, kBlack}, {600, 40, kBlack}, {29, 150, kBlack}, {100, 420, kBlack},
    };
    for (const auto& p : probes) {
      const std::uint32_t seen = shot.At(at.X + p.X, at.Y + p.Y);
      EXPECT_TRUE(NearColour(seen, p.Colour, tolerance))
          << "picture (" << p.X << "," << p.Y << ") is " << Hex(seen) << ", wanted " << Hex(p.Colour);
    }
  }

  void SaveShot(const std::string& name) {
    const std::string path = Shots + name;
    if (X->SavePng(path)) std::printf("screenshot: %s\n", path.c_str());
  }

  std::unique_ptr<XDisplay> X;
  std::string Shots;
};

TEST_F(ChartScreensE2E, SixelChartInAVt340Xterm) {
  const std::string status = Shots + "kiraso_sixel_status";
  std::remove(status.c_str());
  // 120 x 45 cells of the 6 x 13 font: room for the whole 640 x 480 picture.
  // The shell stays a while so that the screen after the program can be seen.
  X->Start({"xterm", "-ti", "vt340", "-geometry", "120x45+0+0", "-e", "sh", "-c",
            std::string(KIRASO_BINARY) + " --chart=sixels --seed=1; echo $? > " + status + "; sleep 30"});
  ASSERT_TRUE(X->WaitForWindow("xterm", seconds(30), nullptr));
  X->MovePointer(200, 200);  // no window manager: the focus follows the pointer
  std::this_thread::sleep_for(milliseconds(1000));
  X->Type(kDialogueKeys);

  Screenshot shot;
  const ChartOrigin at = WaitForChart(2, seconds(30), &shot);
  if (!at.Found) SaveShot("kiraso_sixel_missing.png");
  ASSERT_TRUE(at.Found) << "no 640 x 480 chart with green axes on the screen";
  EXPECT_LT(at.X, 20);  // at the top left of the terminal
  EXPECT_LT(at.Y, 20);
  // Sixel colours are whole percentages: #AA is sent as 67 % and shows as #AB.
  ExpectChartColours(shot, at, 2);
  EXPECT_TRUE(X->FindWindow("kiraso").empty()) << "a window opened as well";

  X->Type(" ");
  for (int i = 0; i < 300 && ReadFile(status).empty(); ++i) std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(ReadFile(status), "0\n");
  // The picture is gone from the terminal once the text screen is back.
  EXPECT_FALSE(FindChart(X->Shoot(), kGreen, 8).Found);
}

TEST_F(ChartScreensE2E, AutoInAnXtermWithoutSixelOpensTheWindowAndAKeyThereEndsIt) {
  const std::string status = Shots + "kiraso_window_status";
  std::remove(status.c_str());
  // xterm's own default emulation answers DA1 without sixel.
  X->Start({"xterm", "-geometry", "100x30+0+0", "-e", "sh", "-c",
            std::string(KIRASO_BINARY) + " --chart=auto --seed=1; echo $? > " + status + "; sleep 30"});
  ASSERT_TRUE(X->WaitForWindow("xterm", seconds(30), nullptr));
  X->MovePointer(100, 100);
  std::this_thread::sleep_for(milliseconds(1000));
  X->Type(kDialogueKeys);

  std::string window;
  if (!X->WaitForWindow("kiraso", seconds(30), &window)) SaveShot("kiraso_no_window.png");
  ASSERT_FALSE(window.empty()) << "no chart window";
  Screenshot shot;
  const ChartOrigin at = WaitForChart(0, seconds(30), &shot);
  if (!at.Found) SaveShot("kiraso_window_missing.png");
  ASSERT_TRUE(at.Found);
  ExpectChartColours(shot, at, 0);  // a window shows the palette exactly

  // A key pressed in the window ends the wait.
  X->MovePointer(at.X + 320, at.Y + 240);
  X->Key("space");
  for (int i = 0; i < 300 && ReadFile(status).empty(); ++i) std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(ReadFile(status), "0\n");
  EXPECT_TRUE(X->FindWindow("kiraso").empty()) << "the window is still there";
}

class WindowE2E : public ChartScreensE2E {
 protected:
  std::unique_ptr<PtySession> StartInPty() {
    PtySession::Setup setup;
    setup.Args = {ProgramPath(), "--chart=window", "--seed=1"};
    setup.Env = {{"DISPLAY", X->DisplayName()}, {"LSAN_OPTIONS", SdlLeakOptions()}};
    setup.Unset = {"TMUX", "STY", "WAYLAND_DISPLAY", "KIRASO_CHART"};
    auto session = std::make_unique<PtySession>(setup);
    EXPECT_TRUE(session->WaitForText("n =")) << session->ScreenText();
    session->Send("1000\r5\rn\r ");
    return session;
  }
};

TEST_F(WindowE2E, AKeyOnTheTerminalEndsTheWindowsWait) {
  auto session = StartInPty();
  std::string window;
  ASSERT_TRUE(X->WaitForWindow("kiraso", seconds(30), &window)) << session->ScreenText();
  Screenshot shot;
  ASSERT_TRUE(WaitForChart(0, seconds(30), &shot).Found);
  session->Send("x");
  EXPECT_EQ(session->WaitExit(seconds(10)), 0) << session->ScreenText();
}

TEST_F(WindowE2E, LosingTheDisplayCountsAsTheKeyAndTheProgramEndsNormally) {
  auto session = StartInPty();
  std::string window;
  ASSERT_TRUE(X->WaitForWindow("kiraso", seconds(30), &window)) << session->ScreenText();
  Screenshot shot;
  ASSERT_TRUE(WaitForChart(0, seconds(30), &shot).Found);
  // The server drops the program's connection, as when a display goes away.
  EXPECT_EQ(X->Run({"xdotool", "windowkill", window}), 0);
  EXPECT_EQ(session->WaitExit(seconds(10)), 0) << session->ScreenText();
  EXPECT_EQ(session->ScreenText().find("XIO"), std::string::npos) << session->ScreenText();
}

}  // namespace
}  // namespace kiraso::e2e
