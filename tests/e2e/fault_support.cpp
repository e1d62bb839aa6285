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

std::string SettingsOfTerminal(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "error";
  std::ostringstream out;
  out << std::hex << t.c_iflag << ':' << t.c_oflag << ':' << t.c_cflag << ':' << t.c_lflag;
  for (unsigned i = 0; i < NCCS; ++i) out << ':' << static_cast<unsigned>(t.c_cc[i]);
  return out.str();
}

BareTerminal::BareTerminal(const Setup& setup) : Da1Reply(setup.Da1Reply) {
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 40;
  ws.ws_xpixel = 1000;  // a 10 x 20 pixel cell, so that nobody asks for it
  ws.ws_ypixel = 800;
  int slave = -1;
  if (openpty(&Master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    std::abort();
  }
  SlaveCopy = open(ttyname(slave), O_RDWR | O_NOCTTY | O_CLOEXEC);
  Initial = SettingsOfTerminal(SlaveCopy);
  std::vector<std::string> args = setup.Args;
  Child = fork();
  if (Child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(Master);
    setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"TMUX", "STY", "DISPLAY", "WAYLAND_DISPLAY", "KIRASO_CHART", "LC_TERMINAL"}) {
      unsetenv(name);
    }
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    if (!setup.FakeTime.empty()) {
      setenv("LD_PRELOAD", FakeTimeLibrary, 1);
      setenv("FAKETIME", setup.FakeTime.c_str(), 1);
      setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    }
    for (const auto& [name, value] : setup.Env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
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

std::string BareTerminal::TerminalSettings() const { return SettingsOfTerminal(SlaveCopy); }

void AnswerDialogue(PtySession& session, const std::string& n, const std::string& runs, const std::string& rawList) {
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send(n + "\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = ")) << session.ScreenText();
  session.Send(runs + "\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? ")) << session.ScreenText();
  session.Send(rawList + "\r");
}

}  // namespace kiraso::e2e
