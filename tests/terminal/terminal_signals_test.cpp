// Signals and the break key: Ctrl-C and SIGINT, SIGTERM, and a stop and
// continue from the shell.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/terminal/terminal_fixture.hpp"

namespace kiraso {
namespace {

TEST_F(TerminalTest, BreaksComeFromCtrlCAndSigintWithoutLosingKeys) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalPolicy(SignalContext::Terminal);
    link.Report(terminal->TakeBreak() ? "break" : "no break");
    link.Await();
    // Everything typed has been sent; wait until the break is among it.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
    while (!terminal->TakeBreak()) {
      if (SteadyClock::now() > deadline) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string keys;
    for (Key key = terminal->WaitKey(0); key != kKeyNone; key = terminal->WaitKey(0)) keys += std::to_string(key) + " ";
    link.Report(keys);
    link.Report("waiting");
    link.Report(std::to_string(terminal->WaitKey()));
    link.Await();
    while (!terminal->TakeBreak()) {
      if (SteadyClock::now() > deadline + std::chrono::seconds(2)) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    link.Report(terminal->TakeBreak() ? "again" : "once");
    return 0;
  });
  EXPECT_EQ(NextReport(), "no break");
  Type("ab\x03" "cd");
  Tell("typed");
  EXPECT_EQ(NextReport(), "97 98 99 100 ");
  ASSERT_EQ(NextReport(), "waiting");
  kill(Child, SIGINT);
  EXPECT_EQ(NextReport(), std::to_string(kKeyBreak));
  kill(Child, SIGINT);
  Tell("signalled");
  EXPECT_EQ(NextReport(), "once");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, SigtermDuringAWaitRestoresAndExits143) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalPolicy(SignalContext::Terminal);
    terminal->Present(SampleScreen());
    link.Report("waiting");
    terminal->WaitKey();
    return 0;
  });
  ASSERT_EQ(NextReport(), "waiting");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  kill(Child, SIGTERM);
  EXPECT_EQ(WaitExit(), 143);
  EXPECT_EQ(SlaveSettings(), Initial);
  EXPECT_EQ(Row(0), "■ Kiraso 1.oo Münze");  // on the normal screen now
  EXPECT_EQ(Pty->CursorRow(), 2);
}

TEST_F(TerminalTest, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  ChildSetup setup;
  setup.Stoppable = true;
  Start(&ShowAndReportKeys, setup);
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  kill(Job, SIGTSTP);
  ASSERT_EQ(NextReport(), "stopped");
  EXPECT_EQ(SlaveSettings(), Initial);
  EXPECT_TRUE(WaitForRow(1, "")) << "still on the program's screen";
  kill(Job, SIGCONT);
  EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << "not repainted";
  EXPECT_TRUE(SlaveIsRaw());
  Type("k");  // arrives without Enter only in raw mode
  EXPECT_EQ(NextReport(), "107");
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(SlaveSettings(), Initial);
}

// Files written at once (the tables of a series) each hold the policy: a
// file size limit fails the write until the last of them is done.
TEST(SignalPolicyTest, SigxfszStaysIgnoredWhileAnyFileIsWritten) {
  auto action = [] {
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    return now.sa_handler;
  };
  const auto before = action();
  HoldWritingSignals();
  HoldWritingSignals();
  EXPECT_EQ(action(), SIG_IGN);
  ReleaseWritingSignals();  // the first one done: the second is still being written
  EXPECT_EQ(action(), SIG_IGN);
  ReleaseWritingSignals();
  EXPECT_EQ(action(), before);
}

}  // namespace
}  // namespace kiraso
