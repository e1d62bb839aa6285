// The real terminal in a pseudo-terminal: a child process opens it on its
// controlling tty, the test plays the user's terminal through libvterm.

#include "terminal/terminal.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/text_screen.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso {
namespace {

using SteadyClock = std::chrono::steady_clock;
using e2e::ChildBody;
using e2e::ChildLink;
using e2e::PtySession;

// The defaults are exactly the 80 x 25 that the notice for small terminals asks for, so a test
// sets only the fields it is about.
struct ChildSetup {
  int Columns = 80;
  int Rows = 25;
  const char* Term = "xterm-256color";  // null: unset
  // Runs the body in a process group of its own under a tiny job-control
  // shell, so that a stop signal really stops it.
  bool Stoppable = false;
};

// The rows of a small sample screen.
TextScreen SampleScreen() {
  TextScreen screen;
  screen.SetColours(7, 0);
  screen.Clear();
  // The bytes are code page 437 and have to reach the terminal as Unicode: the tests look for 254
  // as ■ and 129 as ü.
  screen.Write("\xFE Kiraso 1.oo M\x81" "nze");  // 254, ue = 129
  screen.LineEnd();
  screen.Write("Zweite Zeile");
  // Leaves the cursor at the start of row 2, the first free row. The restore and SIGTERM tests
  // rely on that when they check the cursor.
  screen.LineEnd();
  return screen;
}

std::unique_ptr<Terminal> OpenOrExit() {
  std::string error;
  std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
  // _exit skips exit handlers and destructors. The code 96 differs from the 0 and 1 that the
  // bodies return, so WaitExit tells a failed open from a failed body.
  if (!terminal) _exit(96);
  return terminal;
}

// A child body on its own pseudo-terminal, whose far end answers nothing:
// every byte the terminal gets is what the test types.
class TerminalTest : public ::testing::Test {
 protected:
  void Start(ChildBody body, ChildSetup child = {}) {
    PtySession::Setup setup;
    setup.Body = std::move(body);
    setup.Columns = child.Columns;
    setup.Rows = child.Rows;
    // An unset TERM and an empty one are different cases: null removes the variable, while "" goes
    // into the environment as an empty value.
    if (child.Term == nullptr) {
      setup.Unset = {"TERM"};
    } else {
      setup.Env = {{"TERM", child.Term}};
    }
    setup.Stoppable = child.Stoppable;
    Begin(setup);
  }

  // A child without any controlling terminal.
  void StartDetached(ChildBody body) {
    PtySession::Setup setup;
    setup.Body = std::move(body);
    // Opening /dev/tty fails in a process that has no controlling terminal, and that is the
    // failure the last test needs.
    setup.Detached = true;
    Begin(setup);
  }

  void Type(const std::string& bytes) { Pty->Send(bytes); }
  // Travels over the link to the child's Await, not through the terminal, so it never turns up
  // among the keys of the child.
  void Tell(const std::string& line) { Pty->Tell(line); }
  std::string NextReport() { return Pty->NextReport(); }
  bool WaitForRow(int row, const std::string& text) { return Pty->WaitForRow(row, text); }
  bool WaitForOutput(const std::string& bytes) { return Pty->WaitForOutput(bytes); }
  int WaitExit() { return Pty->WaitExit(); }
  std::string Row(int y) const { return Pty->Row(y); }
  std::string SlaveSettings() const { return Pty->TerminalSettings(); }
  bool SlaveIsRaw() const { return Pty->TerminalIsRaw(); }

  std::unique_ptr<PtySession> Pty;
  pid_t Child = -1;
  pid_t Job = -1;       // the stoppable body's process
  std::string Initial;  // the terminal's settings before the child touched it

 private:
  void Begin(PtySession::Setup& setup) {
    // Drops the previous session before the next one is built. A test may call Start several
    // times, as the loop over the terminal types does.
    Pty.reset();
    setup.AnswerOnly = true;
    Pty = std::make_unique<PtySession>(setup);
    Child = Pty->Pid();
    Job = Pty->JobPid();
    Initial = Pty->InitialSettings();
    if (setup.Stoppable) {
      ASSERT_GT(Job, 0) << "the job did not start";
    }
  }
};

TEST_F(TerminalTest, PresentShowsTheScreenAtTheTopLeftInItsColours) {
  struct Colour {
    // Low four bits foreground, high four background. PC and ANSI order swap blue with red and
    // cyan with brown. 0x1E is yellow on blue: foreground 14 is 8 + 6, so bold ANSI 3, and
    // background 1 becomes ANSI 4.
    std::uint8_t Attr;
    int Foreground;  // the ANSI colour the terminal is told
    bool Bold;
    int Background;
  };
  // PC colour order: 1 blue, 2 green, 3 cyan, 4 red, 6 brown; 8 and up bright.
  const std::vector<Colour> colours = {
      {0x07, 7, false, 0}, {0x1E, 3, true, 4}, {0x4F, 7, true, 1},
      {0x21, 4, false, 2}, {0x63, 6, false, 3}, {0x58, 0, true, 5},
  };
  TextScreen screen = SampleScreen();
  for (std::size_t i = 0; i < colours.size(); ++i) screen.At(static_cast<int>(i), 2) = Cell{'X', colours[i].Attr};
  screen.At(79, 24) = Cell{'Z', 0x07};  // the corner a terminal scrolls at so easily
  // Column first, then row. Nothing was written at this place, so the cursor checks below pass
  // only if Present sends the position itself.
  screen.MoveTo(7, 3);
  Start([screen](ChildLink& link) {
    auto terminal = OpenOrExit();
    terminal->Present(screen);
    link.Report("shown");
    // Keeps the terminal open while the test looks at it. Once the body returns, the terminal
    // object is destroyed.
    link.Await();
    return 0;
  });
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  ASSERT_TRUE(WaitForRow(24, std::string(79, ' ') + "Z")) << Row(24);
  // Read only after the corner has arrived. If writing the Z had scrolled the screen, the X cells
  // of row 2 would stand here.
  EXPECT_EQ(Row(1), "Zweite Zeile");
  EXPECT_EQ(Pty->CursorRow(), 3);
  EXPECT_EQ(Pty->CursorColumn(), 7);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const int x = static_cast<int>(i);
    EXPECT_EQ(Pty->ForegroundIndex(x, 2), colours[i].Foreground) << "attribute " << int(colours[i].Attr);
    EXPECT_EQ(Pty->BackgroundIndex(x, 2), colours[i].Background) << "attribute " << int(colours[i].Attr);
    EXPECT_EQ(Pty->Bold(x, 2), colours[i].Bold) << "attribute " << int(colours[i].Attr);
  }
  Tell("end");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, AnyTerminalTypeGetsAUsableScreen) {
  const char* const types[] = {"xterm-256color", nullptr, "", "no-such-terminal", "dumb", "vt100"};
  // The far end is the same emulator each time and only the name in the environment changes, so
  // even "dumb" has to give the full screen and not a refusal.
  for (const char* type : types) {
    SCOPED_TRACE(type == nullptr ? "TERM unset" : std::string("TERM=") + type);
    ChildSetup setup;
    setup.Term = type;
    Start([](ChildLink& link) {
      auto terminal = OpenOrExit();
      terminal->Present(SampleScreen());
      link.Report("shown");
      link.Await();
      return 0;
    }, setup);
    ASSERT_EQ(NextReport(), "shown");
    EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
    EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << Row(1);
    Tell("end");
    EXPECT_EQ(WaitExit(), 0);
    // The body never calls Restore, so the settings have to come back through its normal end
    // alone.
    EXPECT_EQ(SlaveSettings(), Initial);
  }
}

TEST_F(TerminalTest, RestoreGivesTheSettingsBackAndLeavesTheTextReadable) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    link.Report("open");
    // Holds the child between opening and restoring, so that the test can see raw mode before it
    // is gone.
    link.Await();
    TextScreen screen = SampleScreen();
    terminal->Present(screen);
    terminal->Restore();
    terminal->Restore();  // twice is harmless
    link.Report("restored");
    link.Await();
    return 0;
  });
  ASSERT_EQ(NextReport(), "open");
  EXPECT_TRUE(SlaveIsRaw());
  EXPECT_NE(SlaveSettings(), Initial);
  Tell("present");
  ASSERT_EQ(NextReport(), "restored");
  EXPECT_EQ(SlaveSettings(), Initial);
  // Back on the normal screen, the text stays and the shell continues below it.
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_EQ(Row(1), "Zweite Zeile");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Pty->CursorRow(), 2);
  EXPECT_EQ(Pty->CursorColumn(), 0);
  Tell("end");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, TypedBytesArriveAsKeys) {
  struct Step {
    const char* Name;
    std::string Bytes;
    std::vector<Key> Keys;
  };
  const std::vector<Step> steps = {
      {"letter", "a", {'a'}},
      {"umlaut from UTF-8", "\xC3\xA4", {132}},
      {"Enter", "\r", {KeyEnter}},
      {"lone Esc after its timeout", "\x1B", {KeyEscape}},
      {"cursor key", "\x1B[A", {KeyIgnored}},
      {"Ctrl-Z and Ctrl-\\ are plain bytes in raw mode", "\x1A\x1C", {26, 28}},
      {"several at once", "x\xC3\xB6y", {'x', 148, 'y'}},
  };
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    terminal->Present(SampleScreen());
    link.Report("ready");
    for (;;) {
      // The limit turns a lost key into a KeyNone report and the end of the body, where a wait
      // without limit would hang the test.
      const Key key = terminal->WaitKey(2000);
      link.Report(std::to_string(key));
      if (key == KeyNone || key == 'q') return 0;
    }
  });
  ASSERT_EQ(NextReport(), "ready");
  for (const Step& step : steps) {
    Type(step.Bytes);
    // All keys of a step are collected before the next bytes are sent. Bytes following the lone
    // Esc at once could be read with it as a sequence, and its timeout would go untested. The
    // three bytes of the cursor key give one report, not three.
    for (Key key : step.Keys) EXPECT_EQ(NextReport(), std::to_string(key)) << step.Name;
  }
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, BreaksComeFromCtrlCAndSigintWithoutLosingKeys) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    link.Report(terminal->TakeBreak() ? "break" : "no break");
    link.Await();
    // Everything typed has been sent; wait until the break is among it.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
    // Polls before any WaitKey has run, so TakeBreak has to find the Ctrl-C by itself although
    // "ab" was typed ahead of it and is still unread.
    while (!terminal->TakeBreak()) {
      if (SteadyClock::now() > deadline) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string keys;
    // A timeout of 0 takes only what is already there and ends with KeyNone. The four letters must
    // come out in order, with no entry for the break, which was taken above.
    for (Key key = terminal->WaitKey(0); key != KeyNone; key = terminal->WaitKey(0)) keys += std::to_string(key) + " ";
    link.Report(keys);
    link.Report("waiting");
    // Waits without a limit, so only the SIGINT can end it.
    link.Report(std::to_string(terminal->WaitKey()));
    link.Await();
    while (!terminal->TakeBreak()) {
      // Counted from the first deadline, so this loop may run until four seconds after that clock
      // was started.
      if (SteadyClock::now() > deadline + std::chrono::seconds(2)) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop has just taken the break. A second call must find none, even though Ctrl-C and
    // SIGINT both raised breaks before.
    link.Report(terminal->TakeBreak() ? "again" : "once");
    return 0;
  });
  EXPECT_EQ(NextReport(), "no break");
  // The literal is split because c and d are hex digits: unsplit, the escape would run on as
  // \x03cd.
  Type("ab\x03" "cd");
  Tell("typed");
  EXPECT_EQ(NextReport(), "97 98 99 100 ");
  ASSERT_EQ(NextReport(), "waiting");
  // "waiting" is reported just before WaitKey is entered, so the signal may land shortly before
  // the wait or inside it. Both must give KeyBreak.
  kill(Child, SIGINT);
  EXPECT_EQ(NextReport(), std::to_string(KeyBreak));
  kill(Child, SIGINT);
  Tell("signalled");
  EXPECT_EQ(NextReport(), "once");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, SigtermDuringAWaitRestoresAndExits143) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    terminal->Present(SampleScreen());
    link.Report("waiting");
    // Must not return: if it did, the body would end with 0 and the exit check would fail.
    terminal->WaitKey();
    return 0;
  });
  ASSERT_EQ(NextReport(), "waiting");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  kill(Child, SIGTERM);
  // 143 is 128 + 15, the shell's convention for a process ended by SIGTERM.
  EXPECT_EQ(WaitExit(), 143);
  EXPECT_EQ(SlaveSettings(), Initial);
  EXPECT_EQ(Row(0), "■ Kiraso 1.oo Münze");  // on the normal screen now
  EXPECT_EQ(Pty->CursorRow(), 2);
}

TEST_F(TerminalTest, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  ChildSetup setup;
  setup.Stoppable = true;
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    terminal->Present(SampleScreen());
    link.Report("shown");
    for (;;) {
      const Key key = terminal->WaitKey();
      link.Report(std::to_string(key));
      if (key == 'q') return 0;
    }
  }, setup);
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  kill(Job, SIGTSTP);
  // The body never reports this word. It comes from the session around it, so it can arrive while
  // the body is stopped.
  ASSERT_EQ(NextReport(), "stopped");
  EXPECT_EQ(SlaveSettings(), Initial);
  // Unlike after Restore, the text does not stay behind: row 1 of the normal screen is blank.
  EXPECT_TRUE(WaitForRow(1, "")) << "still on the program's screen";
  kill(Job, SIGCONT);
  // The body is still inside WaitKey and does not call Present again, so the terminal has to
  // repaint from what it was last given.
  EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << "not repainted";
  EXPECT_TRUE(SlaveIsRaw());
  Type("k");  // arrives without Enter only in raw mode
  EXPECT_EQ(NextReport(), "107");
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(SlaveSettings(), Initial);
}

TEST_F(TerminalTest, ASmallTerminalShowsANoticeUntilItIsLargeEnough) {
  ChildSetup setup;
  setup.Columns = 70;
  setup.Rows = 20;
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    // Present is given the full screen even at 70 x 20. The notice takes its place, and the screen
    // must be kept for later.
    terminal->Present(SampleScreen());
    link.Report("shown");
    for (;;) {
      const Key key = terminal->WaitKey();
      link.Report(std::to_string(key));
      if (key == 'q') return 0;
    }
  }, setup);
  ASSERT_EQ(NextReport(), "shown");
  EXPECT_TRUE(WaitForRow(0, "Kiraso braucht ein Terminal von mindestens 80 x 25 Zeichen.")) << Row(0);
  EXPECT_TRUE(WaitForRow(1, "Jetzt: 70 x 20.")) << Row(1);
  Type("x");  // typing goes on meanwhile
  EXPECT_EQ(NextReport(), "120");
  // Again no new Present: the waiting terminal has to notice the new size and replace the notice
  // with the kept screen.
  Pty->Resize(100, 30);
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << Row(1);
  // Beyond the 80 x 25 the terminal is black, not its own default colour.
  EXPECT_EQ(Pty->BackgroundIndex(90, 28), 0);
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, RawAccessForPictures) {
  ChildSetup setup;
  setup.Columns = 100;
  setup.Rows = 30;
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    const TerminalSize size = terminal->Size();
    link.Report(std::to_string(size.Columns) + "x" + std::to_string(size.Rows));
    const TextScreen screen = SampleScreen();
    terminal->Present(screen);
    link.Report("shown");
    link.Await();
    terminal->BeginRawScreen();
    // Cursor addresses count from 1, so 5;10 is row 4, column 9 here, which is why nine spaces are
    // expected before "Bild".
    terminal->WriteRaw("\x1B[5;10HBild\r\nzweite");
    link.Report("drawn");
    link.Await();
    terminal->EndRawScreen();
    terminal->Present(screen);  // the same screen: it must come back all the same
    // The size found at opening is not a resize, so the first question must be answered with no.
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    link.Await();
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    return 0;
  }, setup);
  EXPECT_EQ(NextReport(), "100x30");
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  Tell("draw");
  ASSERT_EQ(NextReport(), "drawn");
  EXPECT_TRUE(WaitForRow(4, "         Bild")) << Row(4);
  EXPECT_EQ(Row(5), "zweite");  // rows of raw output end with "\r\n"
  EXPECT_EQ(Row(0), "");        // the text screen is gone meanwhile
  Tell("back");
  ASSERT_EQ(NextReport(), "same size");
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_TRUE(WaitForRow(4, "")) << Row(4);
  Pty->Resize(90, 28);
  Tell("resize");
  // The resize may still be on its way when asked the first time.
  const std::string first = NextReport();
  const std::string second = NextReport();
  EXPECT_TRUE(first == "resized" || second == "resized") << first << ", " << second;
  // Taking a resize clears it, so one change may be reported by either call but not by both.
  EXPECT_FALSE(first == "resized" && second == "resized");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, QueryTakesTheReplyAndKeepsWhatWasTypedBeforeIt) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    std::string reply = terminal->Query("\x1B[c", ReplyKind::DeviceAttributes, 2000);
    // Makes the escape character visible, so the expected reply begins with "E[".
    for (char& c : reply) c = c == '\x1B' ? 'E' : c;  // printable for the report
    link.Report("reply " + reply);
    link.Report(std::to_string(terminal->WaitKey(1000)));
    link.Report(std::to_string(terminal->WaitKey(1000)));
    // Nobody answers this one. After 100 ms the result is empty, and the report ends right after
    // the space.
    link.Report("unanswered " + terminal->Query("\x1B[18t", ReplyKind::WindowReport, 100));
    return 0;
  });
  // The reply is typed only once the request is seen, so it meets a Query that has already been
  // sent.
  ASSERT_TRUE(WaitForOutput("\x1B[c"));
  // One write with a key on either side of the reply. Query must cut out exactly the middle, and x
  // and y must come later as 120 and 121, in that order.
  Type("x\x1B[?62;4cy");
  EXPECT_EQ(NextReport(), "reply E[?62;4c");
  EXPECT_EQ(NextReport(), "120");
  EXPECT_EQ(NextReport(), "121");
  EXPECT_EQ(NextReport(), "unanswered ");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, WithoutATerminalOpenGivesNullAndAMessage) {
  StartDetached([](ChildLink& link) {
    std::string error;
    const std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
    link.Report(terminal ? "opened" : error);
    return 0;
  });
  const std::string report = NextReport();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // reason after it is the system's own wording, so only its presence is checked.
  EXPECT_EQ(report.rfind("kiraso: no terminal (/dev/tty): ", 0), 0u) << report;
  EXPECT_GT(report.size(), std::strlen("kiraso: no terminal (/dev/tty): "));
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace kiraso
