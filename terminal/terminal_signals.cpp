// Signals: SIGINT sets the break flag, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
// give the terminal back and end the program, SIGTSTP stops it with the
// terminal restored, SIGWINCH and SIGCONT mark a repaint.

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "terminal/device_io.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_shared.hpp"

namespace kiraso {
namespace terminal_detail {

SharedState Shared;
Terminal* LiveTerminal = nullptr;

namespace {

bool ExitHookInstalled = false;

void Wake() {
  if (Shared.WakeWrite >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(Shared.WakeWrite, &byte, 1);
  }
}

// Gives the terminal back from inside a handler.
void LeaveFromHandler(bool withText) {
  const int fd = Shared.Device.load();
  if (fd < 0) return;
  WriteAll(fd, Shared.Leave, Shared.LeaveLength, 0);
  // Without an alternate screen the text stays where it is; nothing to reprint.
  if (withText && Shared.AltScreen) {
    const int index = Shared.TextIndex.load();
    WriteAll(fd, Shared.Text[index], Shared.TextLength[index], 0);
  }
  tcsetattr(fd, TCSADRAIN, &Shared.Saved);
}

void OnFlagSignal(int signo) {
  const int savedErrno = errno;
  if (signo == SIGINT) Shared.Sigint.store(true);
  if (signo == SIGWINCH) Shared.Winch.store(true);
  if (signo == SIGCONT) Shared.Continued.store(true);
  Wake();
  errno = savedErrno;
}

void OnTerminateSignal(int signo) {
  LeaveFromHandler(true);
  _exit(128 + signo);
}

void OnStopSignal(int) {
  const int savedErrno = errno;
  LeaveFromHandler(false);
  // Stop the way the shell expects (it reports "Stopped"); in an orphaned
  // process group the kernel ignores this and we simply carry on.
  struct sigaction ours {};
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGTSTP, &fallback, &ours);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the pending stop takes effect here
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued: raw mode at once so that typing does not echo; the repaint
  // happens outside the handler.
  const int fd = Shared.Device.load();
  if (fd >= 0) {
    tcsetattr(fd, TCSADRAIN, &Shared.Raw);
    WriteAll(fd, Shared.Enter, Shared.EnterLength, 0);
  }
  Shared.Continued.store(true);
  Wake();
  errno = savedErrno;
}

void RestoreAtExit() {
  if (LiveTerminal != nullptr) LiveTerminal->Restore();
}

}  // namespace

void EnsureWakePipe() {
  if (Shared.WakeRead >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    Shared.WakeRead = fds[0];
    Shared.WakeWrite = fds[1];
  }
}

void DrainWakePipe() {
  char sink[64];
  while (Shared.WakeRead >= 0 && read(Shared.WakeRead, sink, sizeof sink) > 0) {
  }
}

void InstallExitHook() {
  if (!ExitHookInstalled) ExitHookInstalled = std::atexit(&RestoreAtExit) == 0;
}

void CopyInto(char* target, std::size_t capacity, std::size_t* length, const std::string& bytes) {
  *length = std::min(bytes.size(), capacity);
  std::memcpy(target, bytes.data(), *length);
}

std::string RenderText(const TextScreen& screen) {
  int lastWritten = -1;
  std::string rows[TextScreen::Height];
  for (int y = 0; y < TextScreen::Height; ++y) {
    rows[y] = screen.RowUtf8(y);
    if (!rows[y].empty()) lastWritten = y;
  }
  const int count = std::max(lastWritten + 1, screen.CursorY() + (screen.CursorX() > 0 ? 1 : 0));
  std::string text;
  for (int y = 0; y < count; ++y) text += rows[y] + "\r\n";
  return text;
}

void PublishText(const TextScreen& screen) { PublishRendered(RenderText(screen)); }

void PublishRendered(const std::string& text) {
  const int next = 1 - Shared.TextIndex.load();
  CopyInto(Shared.Text[next], TextCapacity, &Shared.TextLength[next], text);
  Shared.TextIndex.store(next);
}

}  // namespace terminal_detail

using namespace terminal_detail;

void InstallSignalHandlers(Terminal* terminal) {
  EnsureWakePipe();
  if (terminal != nullptr) LiveTerminal = terminal;

  struct sigaction flag {};
  flag.sa_handler = &OnFlagSignal;
  sigemptyset(&flag.sa_mask);
  flag.sa_flags = SA_RESTART;
  for (int signo : {SIGINT, SIGWINCH, SIGCONT}) sigaction(signo, &flag, nullptr);

  // One restore at a time: the ending signals block each other.
  struct sigaction ending {};
  ending.sa_handler = &OnTerminateSignal;
  sigemptyset(&ending.sa_mask);
  for (int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP}) sigaddset(&ending.sa_mask, signo);
  for (int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(signo, &ending, nullptr);

  struct sigaction stop {};
  stop.sa_handler = &OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &stop, nullptr);

  Shared.Installed = true;
}

bool TakeSigint() { return Shared.Sigint.exchange(false); }

}  // namespace kiraso
