#pragma once
// The real terminal in a pseudo-terminal: a child process opens it on its
// controlling tty, the test plays the user's terminal through libvterm.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "app/texts.hpp"
#include "console/text_screen.hpp"
#include "terminal/signal_policy.hpp"
#include "terminal/terminal.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso {

using SteadyClock = std::chrono::steady_clock;
using e2e::ChildBody;
using e2e::ChildLink;
using e2e::PtySession;

struct ChildSetup {
  int Columns = 80;
  int Rows = 25;
  const char* Term = "xterm-256color";  // null: unset
  // Runs the body in a process group of its own under a tiny job-control
  // shell, so that a stop signal really stops it.
  bool Stoppable = false;
};

// The rows of a small sample screen.
inline TextScreen SampleScreen() {
  TextScreen screen;
  screen.SetColours(7, 0);
  screen.Clear();
  screen.Write("\xFE Kiraso 1.oo M\x81" "nze");  // 254, ue = 129
  screen.LineEnd();
  screen.Write("Zweite Zeile");
  screen.LineEnd();
  return screen;
}

inline std::unique_ptr<Terminal> OpenOrExit() {
  std::string error;
  std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
  if (!terminal) _exit(96);
  terminal->SetNotice(std::string(MessagesFor(Language::German).Notice));
  return terminal;
}

// A body that shows the sample screen with the signal handlers in place,
// reports "shown", then reports every key (its number) until a 'q'.
inline int ShowAndReportKeys(ChildLink& link) {
  auto terminal = OpenOrExit();
  InstallSignalPolicy(SignalContext::Terminal);
  terminal->Present(SampleScreen());
  link.Report("shown");
  for (;;) {
    const Key key = terminal->WaitKey();
    link.Report(std::to_string(key));
    if (key == 'q') return 0;
  }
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
    setup.Detached = true;
    Begin(setup);
  }

  void Type(const std::string& bytes) { Pty->Send(bytes); }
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

}  // namespace kiraso
