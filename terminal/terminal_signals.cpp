// Signals: SIGINT sets the break flag, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
// give the terminal back and end the program, SIGTSTP stops it with the
// terminal restored, SIGWINCH and SIGCONT mark a repaint. Every other signal
// whose default ends the program (a crash, an abort, a limit, a stray
// SIGUSR1), and an exception nobody catches, gives the terminal back first
// and then ends the program as it would have ended, so that the exit status
// still tells why.

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "terminal/device_io.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_shared.hpp"

namespace kiraso {
namespace terminal_detail {

SharedState Shared;
Terminal* LiveTerminal = nullptr;

namespace {

bool ExitHookInstalled = false;

// Set by the first path that ends the program; any other thread that gets
// there meanwhile waits for it to finish.
std::atomic<bool> Ending{false};
std::atomic<FatalCleanup> Cleanup{nullptr};

// The signals whose default action ends the program, beyond the ones with
// handlers of their own. The faults among them come from an instruction.
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr int OtherFatalSignals[] = {SIGABRT, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGUSR1,
                                     SIGUSR2, SIGIO,   SIGPWR,    SIGSTKFLT};
// A crash from running out of stack still finds room for its handler.
alignas(16) char AlternateStack[64 * 1024];

void Wake() {
  if (Shared.WakeWrite >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(Shared.WakeWrite, &byte, 1);
  }
}

// Gives the terminal back on the way out: every byte written without waiting
// (a terminal that does not read, an ssh link gone dead, drops what it cannot
// take), the settings restored at once rather than after the output drained.
void LeaveForGood() {
  const int fd = Shared.Device.load();
  if (fd < 0) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  WriteAll(fd, Shared.Leave, Shared.LeaveLength, 0);
  if (Shared.AltScreen) {
    const int index = Shared.TextIndex.load();
    WriteAll(fd, Shared.Text[index], Shared.TextLength[index], 0);
  }
  tcsetattr(fd, TCSANOW, &Shared.Saved);
  Shared.Device.store(-1);
}

// The one way every ending path begins: the terminal back, the files being
// written removed. Only async-signal-safe calls.
void BeginEnding() {
  if (Ending.exchange(true)) {
    for (;;) pause();  // another thread is ending the program and will take this one along
  }
  LeaveForGood();
  if (FatalCleanup cleanup = Cleanup.load()) cleanup();
}

// Gives the terminal back from inside a handler, for a stop the program
// comes back from.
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
  BeginEnding();
  _exit(128 + signo);
}

// Ends the program with the signal's default action, so that the exit
// status tells the signal (and a core is dumped where one would have been).
[[noreturn]] void RaiseAsBefore(int signo) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signo, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signo);
  _exit(128 + signo);  // not reached
}

void OnFatalSignal(int signo) {
  BeginEnding();
  RaiseAsBefore(signo);
}

// An exception nobody caught: the terminal back, then what it was on
// standard error, then the abort the runtime would have made.
[[noreturn]] void OnUncaughtException() {
  BeginEnding();
  // No allocation here: memory may be what ran out.
  char what[512] = "kiraso: internal error";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      std::strcpy(what, "kiraso: out of memory");
    } catch (const std::exception& e) {
      std::strncat(what, ": ", sizeof what - std::strlen(what) - 1);
      std::strncat(what, e.what(), sizeof what - std::strlen(what) - 2);
    } catch (...) {
    }
  }
  std::strcat(what, "\n");
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, what, std::strlen(what));
  RaiseAsBefore(SIGABRT);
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
  // A fault while the terminal is given back then ends the program at once
  // by its default action, rather than entering the ending a second time.
  for (int signo : FaultSignals) sigaddset(&ending.sa_mask, signo);
  for (int signo : OtherFatalSignals) sigaddset(&ending.sa_mask, signo);
  for (int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(signo, &ending, nullptr);

  struct sigaction stop {};
  stop.sa_handler = &OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &stop, nullptr);

  // Every other signal that would end the program, blocking the ending ones
  // while it restores. The faults run on a stack of their own.
  static bool fatalInstalled = false;
  if (!fatalInstalled) {
    fatalInstalled = true;
    stack_t alternate{};
    alternate.ss_sp = AlternateStack;
    alternate.ss_size = sizeof AlternateStack;
    sigaltstack(&alternate, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = &OnFatalSignal;
    fatal.sa_mask = ending.sa_mask;
    fatal.sa_flags = SA_ONSTACK;
    auto install = [&](int signo) {
      sigaddset(&fatal.sa_mask, signo);
      sigaction(signo, &fatal, nullptr);
    };
    for (int signo : FaultSignals) install(signo);
    for (int signo : OtherFatalSignals) install(signo);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) install(signo);
    std::set_terminate(&OnUncaughtException);
  }

  Shared.Installed = true;
}

void SetFatalCleanup(FatalCleanup cleanup) { Cleanup.store(cleanup); }

bool TakeSigint() { return Shared.Sigint.exchange(false); }

}  // namespace kiraso
