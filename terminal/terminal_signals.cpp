// The signal policy and its handlers. With the terminal open, SIGINT sets
// the break flag, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE give the terminal
// back and end the program, SIGTSTP stops it with the terminal restored,
// SIGWINCH and SIGCONT mark a repaint. Every other signal whose default ends
// the program (a crash, an abort, a limit, a stray SIGUSR1), and an exception
// nobody catches, gives the terminal back first and then ends the program as
// it would have ended, so that the exit status still tells why. In a batch
// run every signal that would end it removes the unfinished files first.

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>

#include "terminal/device_io.hpp"
#include "terminal/signal_policy.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_shared.hpp"

namespace kiraso {
namespace terminal_detail {

SharedState Shared;
Terminal* LiveTerminal = nullptr;

namespace {

bool ExitHookInstalled = false;

// The ending paths run in handlers, on the alternate stack, in the middle of
// whatever the program was doing. Built with AddressSanitizer, a call that
// does not return (_exit, RaiseAsBefore) first has the sanitizer look up
// the bounds of the thread's stack, which allocates; when the signal came
// while the allocator was held, the program hung there for good instead of
// ending. These functions are left uninstrumented; other builds are alike.
#define KIRASO_ENDING_PATH [[gnu::no_sanitize_address]]

// Set by the first path that ends the program; any other thread that gets
// there meanwhile waits for it to finish.
std::atomic<bool> Ending{false};
std::atomic<FatalCleanup> Cleanup{nullptr};

char OutOfMemoryWords[128] = "out of memory";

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
  if (Shared.Left.load()) {
    // The end is being written already: what has not reached the terminal
    // is dropped rather than written twice or waited for.
    tcflush(fd, TCOFLUSH);
  } else {
    WriteAll(fd, Shared.Leave, Shared.LeaveLength, 0);
    if (Shared.AltScreen) {
      const int index = Shared.TextIndex.load();
      WriteAll(fd, Shared.Text[index], Shared.TextLength[index], 0);
    }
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

KIRASO_ENDING_PATH void OnTerminateSignal(int signo) {
  BeginEnding();
  _exit(128 + signo);
}

// Ends the program with the signal's default action, so that the exit
// status tells the signal (and a core is dumped where one would have been).
[[noreturn]] KIRASO_ENDING_PATH void RaiseAsBefore(int signo) {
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

KIRASO_ENDING_PATH void OnFatalSignal(int signo) {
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
      std::snprintf(what, sizeof what, "kiraso: %s", OutOfMemoryWords);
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

// ---------------------------------------------------------------- the policy

enum class SignalAction {
  Untouched,  // left as the program found it
  Flag,       // noted for the program to act on: the break key, a resize, a repaint after a continue
  Stop,       // the terminal given back, the program stopped, the terminal taken again when continued
  End,        // the terminal given back, the unfinished files removed, exit with 128 + the signal
  Fatal,      // the same, then the signal's own default action, so that the exit status still tells it
};

struct SignalRule {
  int Signal;
  SignalAction WithTerminal;
  SignalAction InBatch;
  bool HeldWhileWriting;  // ignored while a file is written: a file size limit fails the write instead
};

using enum SignalAction;
// Every signal the program handles. The faults (SEGV to SYS) come from an
// instruction; the rest of the fatal ones end the program by default.
constexpr SignalRule kSignalPolicy[] = {
    {SIGINT, Flag, Fatal, false},       {SIGWINCH, Flag, Untouched, false}, {SIGCONT, Flag, Untouched, false},
    {SIGTSTP, Stop, Untouched, false},  {SIGTERM, End, Fatal, false},       {SIGHUP, End, Fatal, false},
    {SIGQUIT, End, Fatal, false},       {SIGPIPE, End, Fatal, false},       {SIGSEGV, Fatal, Fatal, false},
    {SIGBUS, Fatal, Fatal, false},      {SIGFPE, Fatal, Fatal, false},      {SIGILL, Fatal, Fatal, false},
    {SIGTRAP, Fatal, Fatal, false},     {SIGSYS, Fatal, Fatal, false},      {SIGABRT, Fatal, Fatal, false},
    {SIGALRM, Fatal, Fatal, false},     {SIGVTALRM, Fatal, Fatal, false},   {SIGPROF, Fatal, Fatal, false},
    {SIGXCPU, Fatal, Fatal, false},     {SIGXFSZ, Fatal, Fatal, true},      {SIGUSR1, Fatal, Fatal, false},
    {SIGUSR2, Fatal, Fatal, false},     {SIGIO, Fatal, Fatal, false},       {SIGPWR, Fatal, Fatal, false},
    {SIGSTKFLT, Fatal, Fatal, false},
};
// The realtime signals (their numbers are known only at run time).
constexpr SignalAction kRealtimeWithTerminal = Fatal;
constexpr SignalAction kRealtimeInBatch = Untouched;

SignalAction ActionIn(SignalContext context, const SignalRule& rule) {
  return context == SignalContext::Terminal ? rule.WithTerminal : rule.InBatch;
}

// Whether a signal found ignored or handled (nohup, a parent's choice) is
// left so: in a batch run it is; with the terminal open every ending must
// give the terminal back.
bool KeepsInherited(SignalContext context, int signo) {
  if (context == SignalContext::Terminal) return false;
  struct sigaction now {};
  return sigaction(signo, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL;
}

void Install(SignalContext context, int signo, SignalAction action, const sigset_t& ending) {
  if (action == Untouched || KeepsInherited(context, signo)) return;
  struct sigaction handler {};
  sigemptyset(&handler.sa_mask);
  switch (action) {
    case Flag:
      handler.sa_handler = &OnFlagSignal;
      handler.sa_flags = SA_RESTART;
      break;
    case Stop:
      handler.sa_handler = &OnStopSignal;
      handler.sa_flags = SA_RESTART;
      break;
    case End:
      handler.sa_handler = &OnTerminateSignal;
      handler.sa_mask = ending;
      break;
    case Fatal:
      handler.sa_handler = &OnFatalSignal;
      handler.sa_mask = ending;
      handler.sa_flags = SA_ONSTACK;  // a crash from running out of stack still finds room for its handler
      break;
    case Untouched: return;
  }
  sigaction(signo, &handler, nullptr);
}

// While files are written (several may be at once, the tables of a series).
std::mutex WritingLock;
int Writers = 0;
struct HeldAction {
  int Signal;
  struct sigaction Before;
};
HeldAction Held[std::size(kSignalPolicy)] = {};
std::size_t HeldCount = 0;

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

bool TakeSigint() { return Shared.Sigint.exchange(false); }

KIRASO_ENDING_PATH void EndAtOnce(int code) {
  BeginEnding();
  _exit(code);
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
  std::string rows[TextScreen::kHeight];
  for (int y = 0; y < TextScreen::kHeight; ++y) {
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
  CopyInto(Shared.Text[next], kTextCapacity, &Shared.TextLength[next], text);
  Shared.TextIndex.store(next);
}

}  // namespace terminal_detail

using namespace terminal_detail;

void InstallSignalPolicy(SignalContext context) {
  static bool installed = false;
  if (installed) return;
  installed = true;

  // One ending at a time: while one gives the terminal back or removes the
  // files, every other ending signal waits, and a fault then ends the
  // program at once by its default action rather than entering it again.
  sigset_t ending;
  sigemptyset(&ending);
  for (const SignalRule& rule : kSignalPolicy) {
    const SignalAction action = ActionIn(context, rule);
    if (action == Stop || action == End || action == Fatal) sigaddset(&ending, rule.Signal);
  }
  const SignalAction realtime = context == SignalContext::Terminal ? kRealtimeWithTerminal : kRealtimeInBatch;
  if (realtime != Untouched) {
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) sigaddset(&ending, signo);
  }

  stack_t alternate{};
  alternate.ss_sp = AlternateStack;
  alternate.ss_size = sizeof AlternateStack;
  sigaltstack(&alternate, nullptr);
  for (const SignalRule& rule : kSignalPolicy) Install(context, rule.Signal, ActionIn(context, rule), ending);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) Install(context, signo, realtime, ending);
  if (context == SignalContext::Terminal) std::set_terminate(&OnUncaughtException);
}

void HoldWritingSignals() {
  std::lock_guard<std::mutex> hold(WritingLock);
  if (Writers++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  HeldCount = 0;
  for (const SignalRule& rule : kSignalPolicy) {
    if (!rule.HeldWhileWriting) continue;
    Held[HeldCount].Signal = rule.Signal;
    sigaction(rule.Signal, &ignore, &Held[HeldCount].Before);
    ++HeldCount;
  }
}

void ReleaseWritingSignals() {
  std::lock_guard<std::mutex> hold(WritingLock);
  if (Writers == 0 || --Writers > 0) return;
  for (std::size_t i = 0; i < HeldCount; ++i) sigaction(Held[i].Signal, &Held[i].Before, nullptr);
  HeldCount = 0;
}

void SetOutOfMemoryWords(std::string_view words) {
  std::snprintf(OutOfMemoryWords, sizeof OutOfMemoryWords, "%.*s", static_cast<int>(words.size()), words.data());
}

void SetFatalCleanup(FatalCleanup cleanup) { Cleanup.store(cleanup); }


}  // namespace kiraso
