// The ways the real program can end at once, driven as a hostile user would:
// every signal whose default ends a program, a terminal that stopped reading
// (an ssh link gone dead), and limits on memory and open files. Each ends
// within seconds, as the signal or limit says, with the terminal as found.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/e2e/fault_support.hpp"
#include "tests/support/detached_run.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's shadow memory does not fit any small limit
#else
constexpr bool kSanitized = false;
#endif

PtySession::Setup Program(std::vector<std::string> args) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath()};
  setup.Args.insert(setup.Args.end(), args.begin(), args.end());
  setup.FakeTime = kFrozenTime;
  return setup;
}

// The program under a shell limit: `ulimit LIMIT && exec kiraso ARGS`.
PtySession::Setup Limited(const std::string& limit, std::vector<std::string> args) {
  PtySession::Setup setup;
  setup.Args = {"sh", "-c", "ulimit " + limit + " && exec \"$@\"", "sh", ProgramPath()};
  setup.Args.insert(setup.Args.end(), args.begin(), args.end());
  setup.FakeTime = kFrozenTime;
  return setup;
}

// Every signal whose default action ends the program, beyond the ones it
// ends on by itself (INT, TERM, HUP, QUIT, PIPE): while the symbols chart is
// shown (alternate screen, cursor hidden) during a long series.
struct FatalCase {
  const char* Name;
  int Signal;
};

void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.Name; }

class FaultFatalSignalTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FaultFatalSignalTest, GivesTheTerminalBackAndEndsByTheSignal) {
  const int signo = GetParam().Signal < 0 ? SIGRTMIN - GetParam().Signal - 1 : GetParam().Signal;
  PtySession session(Program({"--chart=symbols"}));
  AnswerDialogue(session, "7649999", "-1", "n");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Send(" ");
  ASSERT_TRUE(session.WaitForOutput("\u2580", seconds(10))) << "no chart";
  session.Settle(milliseconds(200), seconds(1));
  ASSERT_TRUE(session.AlternateScreen());

  session.Signal(signo);
  EXPECT_EQ(session.WaitExit(seconds(10)), 128 + signo) << session.ScreenText();
  EXPECT_TRUE(session.LeftAsFound());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FaultFatalSignalTest,
    ::testing::Values(FatalCase{"Sigabrt", SIGABRT}, FatalCase{"Sigsegv", SIGSEGV}, FatalCase{"Sigbus", SIGBUS},
                      FatalCase{"Sigfpe", SIGFPE}, FatalCase{"Sigill", SIGILL}, FatalCase{"Sigtrap", SIGTRAP},
                      FatalCase{"Sigsys", SIGSYS}, FatalCase{"Sigxcpu", SIGXCPU}, FatalCase{"Sigxfsz", SIGXFSZ},
                      FatalCase{"Sigusr1", SIGUSR1}, FatalCase{"Sigusr2", SIGUSR2}, FatalCase{"Sigalrm", SIGALRM},
                      FatalCase{"Sigvtalrm", SIGVTALRM}, FatalCase{"Sigprof", SIGPROF},
                      FatalCase{"Sigpwr", SIGPWR}, FatalCase{"Sigio", SIGIO},
                      FatalCase{"Sigrtmin", -1}, FatalCase{"Sigrtmin5", -6}),  // SIGRTMIN + n as -(n + 1)
    [](const auto& info) { return std::string(info.param.Name); });

// A terminal that no longer reads: the program's output fills the pseudo-
// terminal and its next write waits for good. SIGTERM and SIGHUP still end
// it within seconds, with the settings given back; the bytes the terminal
// never reads are lost.
class FaultStalledTerminalTest : public ::testing::TestWithParam<int> {};

TEST_P(FaultStalledTerminalTest, EndsWithinSecondsAndGivesTheSettingsBack) {
  PtySession session(Program({"--chart=none"}));
  AnswerDialogue(session, "7649999", "1", "j");
  ASSERT_TRUE(session.WaitForText("    Serie ")) << session.ScreenText();
  session.StopReadingOutput();
  std::this_thread::sleep_for(milliseconds(500));  // the raw list fills the terminal meanwhile

  session.Signal(GetParam());
  const auto start = std::chrono::steady_clock::now();
  const int status = session.WaitExit(seconds(10));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, 128 + GetParam());
  EXPECT_LT(took, seconds(5));
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
  session.ResumeReadingOutput();
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultStalledTerminalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return info.param == SIGTERM ? "Sigterm" : "Sighup"; });

// A terminal that stops reading while the program ends after the break key,
// with a long session to give back: the end is written for at most 2 s and
// the rest dropped; a second break ends it at once with 255, a signal with
// 128 + its number; the settings are given back every time.
struct StalledEndCase {
  const char* Name;
  std::function<void(PtySession&)> Then;  // after the first break
  int Status;
};

void PrintTo(const StalledEndCase& c, std::ostream* out) { *out << c.Name; }

class FaultStalledEndTest : public ::testing::TestWithParam<StalledEndCase> {};

TEST_P(FaultStalledEndTest, TheEndIsWrittenForAtMostTwoSeconds) {
  PtySession session(Program({"--chart=none"}));
  AnswerDialogue(session, "30000", "1", "j");
  ASSERT_TRUE(session.WaitForText("- TASTE -", seconds(30))) << session.ScreenText();
  session.StopReadingOutput();
  session.Send("\x03");
  std::this_thread::sleep_for(milliseconds(300));  // the end fills the terminal meanwhile
  GetParam().Then(session);
  EXPECT_EQ(session.WaitExit(seconds(10)), GetParam().Status);
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
  session.ResumeReadingOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, FaultStalledEndTest,
    ::testing::Values(StalledEndCase{"Waiting", [](PtySession&) {}, 255},
                      StalledEndCase{"SecondBreak", [](PtySession& s) { s.Send("\x03"); }, 255},
                      StalledEndCase{"Sigint", [](PtySession& s) { s.Signal(SIGINT); }, 255},
                      StalledEndCase{"Sigterm", [](PtySession& s) { s.Signal(SIGTERM); }, 128 + SIGTERM},
                      StalledEndCase{"Sighup", [](PtySession& s) { s.Signal(SIGHUP); }, 128 + SIGHUP}),
    [](const auto& info) { return std::string(info.param.Name); });

// Under a limit on memory the long series falls back to fewer threads and
// still runs; its chart shows, and the break key ends it as always.
TEST(FaultMemoryLimitTest, TheLongSeriesRunsOnFewerThreads) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a memory limit";
  PtySession session(Limited("-v 30000", {"--chart=none"}));
  AnswerDialogue(session, "7649999", "65535", "n");
  ASSERT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
  session.Send(" ");
  session.Settle(milliseconds(300), seconds(2));
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitExit(seconds(20)), 255) << session.ScreenText();
  EXPECT_NE(session.ScreenText().find("^C"), std::string::npos) << session.ScreenText();
  EXPECT_TRUE(session.LeftAsFound());
}

// The same limit on a terminal that shows sixel pixels: the chart is drawn
// (or given up) and the key still ends it; nothing waits for good inside
// the picture library.
struct SixelLimitCase {
  const char* Name;
  const char* Limit;
  const char* Mode;
  const char* Throws;
  const char* Runs;
};

void PrintTo(const SixelLimitCase& c, std::ostream* out) { *out << c.Name; }

class FaultMemoryLimitSixelTest : public ::testing::TestWithParam<SixelLimitCase> {};

TEST_P(FaultMemoryLimitSixelTest, TheChartEndsOnAKey) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a memory limit";
  PtySession::Setup setup = AnsweringTerminal({}, "\x1b[?62;4;22c", kFrozenTime);
  setup.Args = Limited(GetParam().Limit, {std::string("--chart=") + GetParam().Mode}).Args;
  PtySession session(setup);
  AnswerDialogue(session, GetParam().Throws, GetParam().Runs, "n");
  ASSERT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
  session.Send(" ");
  session.Settle(milliseconds(500), seconds(3));
  session.Send(" ");
  const int status = session.WaitExit(seconds(10));
  // Shown and ended by the key, or ended early for want of memory.
  EXPECT_TRUE(status == 0 || status == 1) << status << "\n" << session.ScreenText();
  if (status == 1) {
    EXPECT_NE(session.ScreenText().find("nicht genug Speicher"), std::string::npos) << session.ScreenText();
  }
  EXPECT_TRUE(session.LeftAsFound());
}

// 30 MB of address space: the series' threads and the picture library's
// share what is left. A stack of 4 GB for every new thread within 400 MB of
// memory: no thread starts at all, the picture library's included. Each
// series is one any build finishes in moments (without the counting table,
// which does not fit, and on one thread where none starts): what is tested
// is that the picture is shown, not how fast.
INSTANTIATE_TEST_SUITE_P(
    Limits, FaultMemoryLimitSixelTest,
    ::testing::Values(SixelLimitCase{"Auto", "-v 30000", "auto", "7649999", "300"},
                      SixelLimitCase{"Sixels", "-v 30000", "sixels", "7649999", "300"},
                      SixelLimitCase{"NoThreadStartsAuto", "-s 4000000 && ulimit -v 400000", "auto", "30000", "20"},
                      SixelLimitCase{"NoThreadStartsSixels", "-s 4000000 && ulimit -v 400000", "sixels", "30000",
                                     "20"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Tighter and tighter limits, from the least the program loads with: it
// either runs or says it is out of memory, exit code 1, the terminal as found.
TEST(FaultMemoryLimitTest, UnderAnyLimitItRunsOrSaysItIsOutOfMemory) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a memory limit";
  auto loads = [](int kilobytes) {
    const std::string command = "sh -c 'ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" --version' " +
                                ProgramPath() + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  };
  int least = 2000;  // below what the loader needs for the program and its libraries
  while (least < 200000 && !loads(least)) least += 1000;
  ASSERT_LT(least, 200000) << "the program does not even load";
  bool ran = false, refused = false;
  for (int kilobytes = least - 1000; kilobytes <= least + 5000; kilobytes += 500) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
    PtySession session(Limited("-v " + std::to_string(kilobytes), {"--chart=symbols"}));
    // The first prompt, or the end.
    int status = -1;
    bool prompted = false;
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (!prompted && status < 0 && std::chrono::steady_clock::now() < deadline) {
      prompted = session.WaitForText("    n = ", milliseconds(50));
      if (!prompted) status = session.WaitExit(milliseconds(50));
    }
    if (prompted) {
      ran = true;
      session.Send("100\r2\rn\r");
      ASSERT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
      session.Send(" ");
      session.Settle();
      session.Send(" ");
      // Done, or out of memory on the way (the chart wants more than the dialogue).
      status = session.WaitExit(seconds(10));
      if (status != 0) {
        EXPECT_EQ(status, 1) << session.ScreenText();
        EXPECT_NE(session.ScreenText().find("kiraso: nicht genug Speicher"), std::string::npos) << session.ScreenText();
      }
    } else {
      // 127 or 1 from the loader when the libraries do not fit, SIGABRT from
      // a library that gives up while it is loaded (GLib does), before the
      // program runs at all.
      EXPECT_TRUE(status == 1 || status == 127 || status == 128 + SIGABRT) << status << "\n" << session.ScreenText();
      if (session.ScreenText().find("kiraso: nicht genug Speicher") != std::string::npos) refused = true;
    }
    EXPECT_TRUE(session.LeftAsFound());
  }
  EXPECT_TRUE(ran);
  EXPECT_TRUE(refused);
}

// A batch run under tighter and tighter limits, from the least the program
// loads with: it runs, or ends as the dialogue does for want of memory (one
// line, exit code 1), with whatever lines of the summary were due written.
TEST(FaultMemoryLimitTest, ABatchRunUnderAnyLimitRunsOrSaysItIsOutOfMemory) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a memory limit";
  char folder[] = "/tmp/kiraso-memory-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  auto run = [&](int kilobytes, const std::string& lang) {
    return RunDetached({"sh", "-c",
                        "cd \"$1\" && ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" --lang=" + lang +
                            " --throws=1000 --runs=100 --seed=7 --save-chart=v.png --csv=runs.csv",
                        ProgramPath(), folder});
  };
  const DetachedResult english = run(4000000, "en"), german = run(4000000, "de");
  ASSERT_EQ(english.ExitCode, 0) << english.Err;
  ASSERT_EQ(german.ExitCode, 0) << german.Err;
  int least = 2000;
  while (least < 200000 && run(least, "en").ExitCode == 127) least += 250;
  ASSERT_LT(least, 200000) << "the program does not even load";
  bool refused = false;
  for (int kilobytes = least; kilobytes <= least + 12000; kilobytes += 250) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
    for (const char* lang : {"en", "de"}) {
      const DetachedResult limited = run(kilobytes, lang);
      const DetachedResult& whole = std::string(lang) == "en" ? english : german;
      if (limited.ExitCode == 0) {
        EXPECT_EQ(limited.Out, whole.Out);
        continue;
      }
      EXPECT_EQ(limited.ExitCode, 1) << limited.Err;
      // Out of memory; or the picture library not loaded, for want of
      // memory, which the message says.
      const std::string memory = " (the limit of memory is " + std::to_string(kilobytes) + " kB, see ulimit -v)\n";
      const bool libraryNamed = limited.Err.find("libpng16.so.16") != std::string::npos &&
                                limited.Err.size() > memory.size() &&
                                limited.Err.substr(limited.Err.size() - memory.size()) == memory;
      if (!libraryNamed) {
        EXPECT_EQ(limited.Err, std::string(lang) == "en" ? "kiraso: out of memory\n" : "kiraso: nicht genug Speicher\n");
      }
      EXPECT_EQ(whole.Out.substr(0, limited.Out.size()), limited.Out) << "standard output is the summary's beginning";
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  std::filesystem::remove_all(folder);
}

// A terminal that says it is 10,000 x 10,000 cells: the text screen and
// the chart are built for 1000 x 500 at most, so the program runs as usual
// instead of taking gigabytes for a screen no one has.
class FaultHugeTerminalTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultHugeTerminalTest, RunsAsUsual) {
  PtySession::Setup setup;
  setup.Args = {"sh", "-c", "stty rows 10000 cols 10000 && exec \"$@\"", "sh", ProgramPath(),
                std::string("--chart=") + GetParam()};
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  ASSERT_TRUE(session.WaitForOutput("n = ", seconds(10)));
  session.Send("100\r2\rn\r");
  ASSERT_TRUE(session.WaitForOutput("- TASTE -", seconds(10)));
  session.Send(" ");
  session.Settle(milliseconds(300), seconds(5));
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(seconds(10)), 0);
  EXPECT_NE(session.RawOutput().find("KiraSoft Mailbox"), std::string::npos);
  EXPECT_TRUE(session.LeftAsFound());
}

INSTANTIATE_TEST_SUITE_P(Charts, FaultHugeTerminalTest, ::testing::Values("none", "symbols"),
                         [](const auto& info) { return std::string(info.param); });

// Messages about what came from outside: the file limit named as such, and
// a KIRASO_CHART holding escape sequences shown as text, not obeyed.
TEST(FaultMessagesTest, TooFewFilesIsSaidAsSuch) {
  for (int files : {4, 5, 6}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(files));
    PtySession::Setup setup;
    // Only the standard streams open, whatever the test runner passed on.
    setup.Args = {"sh", "-c",
                  "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ulimit -n " + std::to_string(files) +
                      " && exec \"$@\"",
                  "sh", ProgramPath(), "--chart=none"};
    PtySession session(setup);
    EXPECT_EQ(session.WaitExit(seconds(10)), 1);
    std::string screen = session.ScreenText();
    std::erase(screen, '\n');  // the message is longer than a row
    EXPECT_NE(screen.find("Too many open files (the limit is " + std::to_string(files) + ", see ulimit -n)"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("terminal type is unknown"), std::string::npos) << screen;
    EXPECT_TRUE(session.LeftAsFound());
  }
}

TEST(FaultMessagesTest, EscapesInKiraso_ChartAreShownNotObeyed) {
  PtySession::Setup setup = Program({});
  setup.Env = {{"KIRASO_CHART", "\x1b[2J\x1b]0;owned\x07\x9b" "31m"}};
  PtySession session(setup);
  // Noted and passed over; the dialogue begins, and N = 0 ends it.
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send("1\r0\r");
  EXPECT_EQ(session.WaitExit(seconds(10)), 0);
  // One line before the terminal is taken, with nothing in it obeyed.
  const std::string raw = session.RawOutput();
  const std::string note = "kiraso: KIRASO_CHART: unbekannte Grafikart '\\e[2J\\e]0;owned\\x07\\x9b31m', "
                           "nicht beachtet; es gilt auto\r\n";
  EXPECT_EQ(raw.find(note), 0u) << raw.substr(0, 200);
}

}  // namespace
}  // namespace kiraso::e2e
