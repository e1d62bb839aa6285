#include "tests/e2e/fault_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace kiraso::e2e {

BareTerminal::BareTerminal(const Setup& setup) : Da1Reply(setup.Da1Reply) {
  // A 10 x 20 pixel cell in the window size, so that nobody asks for it.
  PtyChild child = StartInPty(setup.Args, setup.Env, {}, setup.FakeTime, 100, 40, 1000, 800);
  Master = child.Master;
  SlaveCopy = child.SlaveCopy;
  Child = child.Pid;
  Initial = child.Initial;
}

BareTerminal::~BareTerminal() {
  if (!Exited && Child > 0) {
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  if (Master >= 0) close(Master);
  if (SlaveCopy >= 0) close(SlaveCopy);
}

bool BareTerminal::Pump(std::chrono::milliseconds wait) {
  pollfd p{Master, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  bool any = false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(Master, buffer, sizeof buffer);
    if (n <= 0) break;
    Raw.append(buffer, static_cast<std::size_t>(n));
    any = true;
  }
  if (!Da1Reply.empty()) {
    // Only the new output is searched; a query may straddle two reads.
    for (std::size_t at = Raw.find("\x1b[c", SearchFrom); at != std::string::npos; at = Raw.find("\x1b[c", at + 1)) {
      Send(Da1Reply);
      SearchFrom = at + 1;
    }
    SearchFrom = std::max(SearchFrom, Raw.size() < 2 ? 0 : Raw.size() - 2);
  }
  return any;
}

void BareTerminal::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(Master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      pollfd p{Master, POLLOUT, 0};
      poll(&p, 1, 5);
    }
  }
}

bool BareTerminal::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Raw.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(std::chrono::milliseconds(20));
  }
  return true;
}

void BareTerminal::Settle(std::chrono::milliseconds quiet) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline && Pump(quiet)) {
  }
}

int BareTerminal::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Exited) {
    int status = 0;
    if (waitpid(Child, &status, WNOHANG) == Child) {
      Exited = true;
      ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    Pump(std::chrono::milliseconds(20));
  }
  while (Pump(std::chrono::milliseconds(30))) {
  }
  return ExitStatus;
}

void BareTerminal::Signal(int signo) { kill(Child, signo); }

std::string BareTerminal::TerminalSettings() const { return TerminalSettingsOf(SlaveCopy); }

void AnswerDialogue(PtySession& session, const std::string& n, const std::string& runs, const std::string& rawList) {
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send(n + "\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = ")) << session.ScreenText();
  session.Send(runs + "\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? ")) << session.ScreenText();
  session.Send(rawList + "\r");
}

}  // namespace kiraso::e2e
