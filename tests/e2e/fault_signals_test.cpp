// Signals at every stage of the real program: SIGINT acts as the break key
// (^C, exit 255), SIGTERM and SIGHUP end it with 128 + the signal; in every
// case the terminal's settings are left as they were found.

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fault_support.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/display/x_display.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";

struct Stage {
  const char* Name;
  const char* Chart;                          // --chart=...
  std::function<void(PtySession&)> Reach;     // types up to the stage and waits there
};

void ChartShown(PtySession& session, const std::string& n, const std::string& runs) {
  AnswerDialogue(session, n, runs, "n");
  ASSERT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
  session.Send(" ");
  session.Settle(milliseconds(300), seconds(1));
}

const Stage kStages[] = {
    {"Prompt", "none", [](PtySession& s) {
       ASSERT_TRUE(s.WaitForText("    n = "));
       s.Send("12");
       s.Settle();
     }},
    {"RawList", "none", [](PtySession& s) {
       // 7,649,999 throws listed: the list runs far longer than the test.
       AnswerDialogue(s, "7649999", "1", "j");
       ASSERT_TRUE(s.WaitForText("    Serie ")) << s.ScreenText();
     }},
    {"LongSilentSeries", "none", [](PtySession& s) {
       // 65,535 runs of the largest n: computing takes minutes.
       ChartShown(s, "7649999", "-1");
     }},
    {"ChartNone", "none", [](PtySession& s) { ChartShown(s, "500", "3"); }},
    {"ChartSymbols", "symbols", [](PtySession& s) {
       ChartShown(s, "500", "3");
       ASSERT_EQ(s.ScreenText().find("TASTE"), std::string::npos) << "no chart on the screen";
     }},
    {"SymbolsDuringTheSeries", "symbols", [](PtySession& s) { ChartShown(s, "7649999", "-1"); }},
};

void PrintTo(const Stage& stage, std::ostream* out) { *out << stage.Name; }

struct Ending {
  const char* Name;
  int Signal;
  int ExitCode;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.Name; }

const Ending kEndings[] = {{"Sigint", SIGINT, 255}, {"Sigterm", SIGTERM, 128 + SIGTERM}, {"Sighup", SIGHUP, 128 + SIGHUP}};

class FaultSignalsTest : public ::testing::TestWithParam<std::tuple<Stage, Ending>> {};

TEST_P(FaultSignalsTest, EndsWithItsExitCodeAndGivesTheTerminalBack) {
  const auto& [stage, ending] = GetParam();
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), std::string("--chart=") + stage.Chart};
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  stage.Reach(session);
  if (::testing::Test::HasFatalFailure()) return;

  session.Signal(ending.Signal);
  EXPECT_EQ(session.WaitExit(seconds(20)), ending.ExitCode) << session.ScreenText();
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
  const std::string screen = session.ScreenText();
  if (ending.Signal == SIGINT) {
    // The break key's own words, and nothing after it.
    EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("KiraSoft Mailbox"), std::string::npos) << screen;
  }
  // The program's last text stays readable, and no picture bytes are left behind.
  EXPECT_EQ(screen.find("\u2580"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("runtime error"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Sanitizer"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(kStages, FaultSignalsTest,
                         ::testing::Combine(::testing::ValuesIn(kStages), ::testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
                         });

// The chart in its own window on a private X server.
class FaultWindowSignalsTest : public ::testing::TestWithParam<Ending> {};

TEST_P(FaultWindowSignalsTest, EndsWithItsExitCodeWhileTheWindowIsShown) {
  if (!HaveTools({"Xvfb", "xdotool"})) GTEST_SKIP() << "needs Xvfb and xdotool";
  XDisplay x;
  ASSERT_TRUE(x.Running());
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=window"};
  setup.Env = {{"DISPLAY", x.DisplayName()}, {"LSAN_OPTIONS", SdlLeakOptions()}};
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  AnswerDialogue(session, "7649999", "-1", "n");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Send(" ");
  ASSERT_TRUE(x.WaitForWindow("kiraso", seconds(30), nullptr)) << session.ScreenText();

  session.Signal(GetParam().Signal);
  EXPECT_EQ(session.WaitExit(seconds(20)), GetParam().ExitCode) << session.ScreenText();
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
  if (GetParam().Signal == SIGINT) {
    EXPECT_NE(session.ScreenText().find("^C"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(kEndings, FaultWindowSignalsTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.Name); });

// Sixel pixels, in a terminal that says it has them.
class FaultSixelSignalsTest : public ::testing::TestWithParam<Ending> {};

TEST_P(FaultSixelSignalsTest, EndsWithItsExitCodeWhileTheSixelChartIsShown) {
  // A VT240-class terminal with sixel graphics.
  PtySession terminal(AnsweringTerminal({ProgramPath(), "--chart=sixels"}, "\x1b[?62;4;22c", kFrozenTime));
  ASSERT_TRUE(terminal.WaitForOutput("n = "));
  terminal.Send("7649999\r-1\rn\r");
  ASSERT_TRUE(terminal.WaitForOutput("- TASTE -"));
  terminal.Send(" ");
  // A device control string holds the sixel picture.
  ASSERT_TRUE(terminal.WaitForOutput("\x1bP")) << "no sixel picture";

  terminal.Signal(GetParam().Signal);
  EXPECT_EQ(terminal.WaitExit(seconds(20)), GetParam().ExitCode);
  EXPECT_EQ(terminal.TerminalSettings(), terminal.InitialSettings());
  if (GetParam().Signal == SIGINT) {
    EXPECT_NE(terminal.RawOutput().rfind("^C"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(kEndings, FaultSixelSignalsTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kiraso::e2e
