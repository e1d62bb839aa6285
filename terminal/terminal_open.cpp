// Opening the terminal (the device, terminfo, curses, the bytes the signal
// handlers will need) and giving it back as it was found.

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "terminal/device_io.hpp"
#include "terminal/system_clock.hpp"
#include "terminal/terminal_impl.hpp"
#include "terminal/terminal_shared.hpp"

namespace kiraso {
namespace {

// A terminfo string without its padding ("$<5>"), which only tputs understands.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p != 0; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Whether terminfo knows the type (defined at the end of the file, after
// <term.h>, whose capability macros must not reach the code above).
bool TerminalTypeKnown(const std::string& name, int fd);

// Why a call failed, naming the limit when it was the number of open files.
std::string Reason(int error) {
  std::string reason = std::strerror(error);
  rlimit limit{};
  if (error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    reason += " (the limit is " + std::to_string(limit.rlim_cur) + ", see ulimit -n)";
  }
  return reason;
}

// Whether one more file could be opened now.
bool FilesLeft(int fd) {
  const int probe = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (probe < 0) return errno != EMFILE;
  close(probe);
  return true;
}

// Ncursesw draws non-ASCII glyphs only under a UTF-8 character type.
void EnsureUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

using namespace terminal_detail;

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {}

Terminal::~Terminal() {
  Restore();
  if (impl_->Fd >= 0) close(impl_->Fd);
  if (LiveTerminal == this) LiveTerminal = nullptr;
}

namespace {

// The terminal device and curses' own FILEs on it; closing those later
// leaves our descriptor open.
struct Device {
  int Fd = -1;
  FILE* In = nullptr;
  FILE* Out = nullptr;
  termios Saved{};
  void Close() {
    if (In != nullptr) std::fclose(In);
    if (Out != nullptr) std::fclose(Out);
    if (Fd >= 0) close(Fd);
    *this = Device{};
  }
};

bool OpenDevice(Device* device, std::string* error) {
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = std::string("kiraso: no terminal (/dev/tty): ") + Reason(errno);
    return false;
  }
  device->Fd = fd;
  if (tcgetattr(fd, &device->Saved) != 0) {
    *error = std::string("kiraso: no terminal (/dev/tty): ") + Reason(errno);
    device->Close();
    return false;
  }
  const int inFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const int outFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  device->In = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  device->Out = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  if (device->In == nullptr || device->Out == nullptr) {
    *error = std::string("kiraso: cannot use the terminal: ") + Reason(errno);
    if (device->In == nullptr && inFd >= 0) close(inFd);
    if (device->Out == nullptr && outFd >= 0) close(outFd);
    device->Close();
    return false;
  }
  return true;
}

// Curses takes the size of a new screen from the device, or from LINES and
// COLUMNS when they are set: a huge terminal is cut down through those, and
// they are put back as they were afterwards.
class BoundedScreenSize {
 public:
  explicit BoundedScreenSize(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return;
    if (size.ws_row <= kMaxTerminalRows && size.ws_col <= kMaxTerminalColumns) return;
    Bounded = true;
    Save("LINES", &Lines);
    Save("COLUMNS", &Columns);
    setenv("LINES", std::to_string(std::clamp<int>(size.ws_row, 1, kMaxTerminalRows)).c_str(), 1);
    setenv("COLUMNS", std::to_string(std::clamp<int>(size.ws_col, 1, kMaxTerminalColumns)).c_str(), 1);
  }
  ~BoundedScreenSize() {
    if (!Bounded) return;
    Put("LINES", Lines);
    Put("COLUMNS", Columns);
  }
  BoundedScreenSize(const BoundedScreenSize&) = delete;
  BoundedScreenSize& operator=(const BoundedScreenSize&) = delete;

 private:
  struct Value {
    bool Set = false;
    std::string Text;
  };
  static void Save(const char* name, Value* value) {
    const char* text = std::getenv(name);
    value->Set = text != nullptr;
    if (text) value->Text = text;
  }
  static void Put(const char* name, const Value& value) {
    if (value.Set) {
      setenv(name, value.Text.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  bool Bounded = false;
  Value Lines, Columns;
};

// A curses screen for the user's terminal type, else for a common one that
// nearly every terminal understands. A type without cursor addressing is no use.
SCREEN* NewScreen(const Device& device) {
  std::vector<std::string> candidates;
  const char* userType = std::getenv("TERM");
  if (userType != nullptr && *userType != 0) candidates.emplace_back(userType);
  for (const char* fallback : {"xterm-256color", "xterm", "vt100", "ansi"}) {
    if (std::find(candidates.begin(), candidates.end(), fallback) == candidates.end()) candidates.emplace_back(fallback);
  }
  const BoundedScreenSize bounded(device.Fd);
  for (const std::string& name : candidates) {
    // newterm keeps memory it allocated for a type it cannot find: ask first.
    if (!TerminalTypeKnown(name, fileno(device.Out))) continue;
    SCREEN* screen = newterm(name.c_str(), device.Out, device.In);
    if (screen == nullptr) continue;
    if (!Capability("cup").empty()) return screen;
    endwin();
    delscreen(screen);
  }
  return nullptr;
}

// Raw input that curses never reads (our decoder does), light grey on black.
void ConfigureCurses(Terminal::Impl& p) {
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // our decoder reads the bytes; curses never reads
  typeahead(-1);          // curses must not look at (or wait for) the input
  set_escdelay(25);
  intrflush(stdscr, FALSE);
  curs_set(1);
  if (has_colors()) {
    start_color();
    p.Colour = true;
    init_pair(1, COLOR_WHITE, COLOR_BLACK);  // light grey on black, not the terminal's own colours
    p.Pairs[7][0] = 1;
  }
  cchar_t blank{};
  const wchar_t space[2] = {L' ', 0};
  setcchar(&blank, space, A_NORMAL, p.Colour ? 1 : 0, nullptr);
  wbkgrnd(stdscr, &blank);

  // Eight clean bits in: umlauts arrive as UTF-8, Enter as 13.
  termios rawMode{};
  tcgetattr(p.Fd, &rawMode);
  rawMode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL);
  tcsetattr(p.Fd, TCSADRAIN, &rawMode);
  def_prog_mode();

  int rows = 0, columns = 0;
  if (CursesSize(p.Fd, &rows, &columns) && (rows != LINES || columns != COLS)) resizeterm(rows, columns);
}

// Renders what the signal handlers will write, with every signal held off.
void PrepareHandlerBytes(Terminal::Impl& p, const termios& saved) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  Shared.Saved = saved;
  tcgetattr(p.Fd, &Shared.Raw);
  const std::string enter = Capability("smcup");
  const std::string cursor = Capability("cnorm");
  p.ResetBytes = Capability("sgr0") + (cursor.empty() ? "\x1b[?25h" : cursor);
  p.EraseLineBytes = Capability("el");
  p.EraseBelowBytes = Capability("ed");
  p.HomeBytes = Capability("home");
  if (p.HomeBytes.empty()) p.HomeBytes = "\x1b[H";
  // CAN first: it cancels a sequence that curses or a picture left unfinished.
  // Built piecewise: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
  std::string leave(1, '\x18');
  leave += Capability("rmcup");
  leave += p.ResetBytes;
  Shared.AltScreen = !enter.empty();
  CopyInto(Shared.Enter, sizeof Shared.Enter, &Shared.EnterLength, enter);
  CopyInto(Shared.Leave, sizeof Shared.Leave, &Shared.LeaveLength, Shared.AltScreen ? leave : leave + "\r\n");
  Shared.TextLength[0] = Shared.TextLength[1] = 0;
  Shared.Left.store(false);
  Shared.Device.store(p.Fd);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// What the terminal's normal screen gets at the end: every line that left
// the console, then its last screen (or the notice, when a break came while
// it was shown), as a terminal's scrollback would hold them had the console
// been the terminal itself. In the terminal's own colours: plain text.
std::string SessionText(const Terminal::Impl& p, int rows) {
  std::string last;
  if (p.TooSmall && p.NoticeBreak) {
    for (const std::string& line : NoticeLines(p.Notice, COLS, LINES)) last += line + "\r\n";
    last += "^C\r\n";
  } else if (p.HasLast) {
    last = RenderText(p.Last);
  }
  const bool history = p.History != nullptr && !p.History->Empty();
  // Without an alternate screen and nothing that left it, the text stays where curses drew it.
  if (!Shared.AltScreen && !history) return {};
  std::string text;
  std::string lineEnd = "\r\n";
  if (!Shared.AltScreen) {
    // Curses' picture on the normal screen is written over line by line: a
    // clear would push it into the scrollback in many terminals.
    text += p.HomeBytes;
    lineEnd = p.EraseLineBytes + lineEnd;
    for (std::size_t at = last.find("\r\n"); at != std::string::npos; at = last.find("\r\n", at + lineEnd.size())) {
      last.replace(at, 2, lineEnd);
    }
    last += p.EraseBelowBytes;
  }
  if (history) {
    const std::vector<std::string> lines = p.History->Lines();
    for (const std::string& line : lines) text += line + lineEnd;
    // The console was cleared after them: they scroll out of view, as a
    // clear pushes a screen into the scrollback, and the last screen begins
    // at the top. That is only sure once they fill the view; fewer lines
    // stay in it above the last screen.
    if (p.History->EndsWithClear() && rows > 1 && lines.size() + 1 >= static_cast<std::size_t>(rows)) {
      text += std::string(static_cast<std::size_t>(rows - 1), '\n');
      text += p.HomeBytes;
    }
  }
  return text + last;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  Device device;
  if (!OpenDevice(&device, error)) return nullptr;
  EnsureUtf8Locale();
  SCREEN* screen = NewScreen(device);
  if (screen == nullptr) {
    const char* userType = std::getenv("TERM");
    // The terminal's description is a file too: with no file left to open,
    // every type looks unknown.
    if (!FilesLeft(device.Fd)) {
      *error = "kiraso: cannot read the terminal's description: " + Reason(EMFILE);
    } else {
      *error = std::string("kiraso: the terminal type is unknown (TERM=") + (userType ? userType : "") + ")";
    }
    device.Close();
    return nullptr;
  }
  set_term(screen);

  std::unique_ptr<Terminal> terminal(new Terminal());
  Impl& p = *terminal->impl_;
  p.Fd = device.Fd;
  p.In = device.In;
  p.Out = device.Out;
  p.Screen = screen;
  p.Active = true;
  p.Clock = SteadySeconds();
  ConfigureCurses(p);
  PrepareHandlerBytes(p, device.Saved);

  LiveTerminal = terminal.get();
  InstallExitHook();
  EnsureWakePipe();  // a signal wakes the terminal's waits through it

  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  return terminal;
}

namespace {

// When the writing at the end must be done: it never keeps the program
// from ending for longer than this, whatever the terminal does.
constexpr double kEndSeconds = 2.0;
std::atomic<double> EndDeadline{0};

int MillisecondsLeft() {
  const double left = EndDeadline.load() - SteadySeconds();
  return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}

// Waits until `fd` takes more bytes, at most until the end's deadline. A
// break typed meanwhile (the terminal is still raw), or SIGINT, ends the
// program at once; other signals end it through their handlers.
bool WaitForRoom(int fd) {
  for (;;) {
    const int left = MillisecondsLeft();
    if (left == 0) return false;
    pollfd ready[2] = {{fd, POLLOUT | POLLIN, 0}, {Shared.WakeRead, POLLIN, 0}};
    const int n = poll(ready, Shared.WakeRead >= 0 ? 2 : 1, left);
    if (n < 0 && errno != EINTR) return false;
    // A terminal that takes the bytes is written to; a break counts only
    // while it keeps the end waiting.
    if (n > 0 && (ready[0].revents & POLLOUT) != 0) return true;
    if (Shared.Sigint.load()) EndAtOnce(255);
    if (n <= 0) continue;
    // Typed while the terminal takes nothing: read only then, so that what
    // is typed ahead otherwise stays for the shell.
    if ((ready[0].revents & POLLIN) != 0) {
      char typed[256];
      const ssize_t count = read(fd, typed, sizeof typed);
      if (count > 0 && std::memchr(typed, 3, static_cast<std::size_t>(count)) != nullptr) EndAtOnce(255);
      if (count == 0) return false;  // the terminal is gone
    }
    if ((ready[1].revents & POLLIN) != 0) DrainWakePipe();
    if ((ready[0].revents & (POLLERR | POLLHUP)) != 0) return false;
  }
}

// Writes as much of `bytes` as the terminal takes before the deadline.
bool WriteBounded(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!WaitForRoom(fd)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void Terminal::Restore() {
  Impl& p = *impl_;
  if (!p.Active) return;
  // A stop or a repaint must not come between; a break, or a signal that
  // ends the program, still ends it at once, the settings given back.
  sigset_t held, old;
  sigemptyset(&held);
  for (int signo : {SIGTSTP, SIGTTOU, SIGTTIN, SIGWINCH, SIGCONT}) sigaddset(&held, signo);
  pthread_sigmask(SIG_BLOCK, &held, &old);
  p.Active = false;
  Shared.Sigint.store(false);  // a break before now was the first one
  EndDeadline.store(SteadySeconds() + kEndSeconds);
  const int flags = fcntl(p.Fd, F_GETFL);
  if (flags >= 0) fcntl(p.Fd, F_SETFL, flags | O_NONBLOCK);

  int rows = 0, columns = 0;
  if (!CursesSize(p.Fd, &rows, &columns)) rows = LINES;
  // Curses writes its few bytes at the end without a limit: where the
  // terminal takes none, they go nowhere (curses would wait for good, or
  // spin), and ours say the same.
  bool takes = WaitForRoom(p.Fd);
  if (!takes) {
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
      dup2(nowhere, fileno(p.Out));
      close(nowhere);
    }
  }
  endwin();
  Shared.Left.store(true);
  std::string after = takes ? p.ResetBytes : std::string(Shared.Leave, Shared.LeaveLength);
  after += SessionText(p, rows);
  // What the terminal has not taken by the deadline is dropped.
  if (!WriteBounded(p.Fd, after)) tcflush(p.Fd, TCOFLUSH);
  tcsetattr(p.Fd, MillisecondsLeft() > 0 ? TCSADRAIN : TCSANOW, &Shared.Saved);
  delscreen(p.Screen);
  p.Screen = nullptr;
  std::fclose(p.In);
  std::fclose(p.Out);
  p.In = p.Out = nullptr;
  if (flags >= 0) fcntl(p.Fd, F_SETFL, flags);
  Shared.Device.store(-1);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void WriteEndLine(std::string_view line) {
  // Within what is left of the end's time when it goes to a terminal.
  if (isatty(STDERR_FILENO) && EndDeadline.load() > 0) {
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (poll(&room, 1, MillisecondsLeft()) <= 0) return;
  }
  WriteAll(STDERR_FILENO, line.data(), line.size(), -1);
}

void Terminal::KeepHistory(const TextHistory* history) { impl_->History = history; }

void Terminal::SetNotice(std::string notice) { impl_->Notice = std::move(notice); }

int Terminal::DeviceFd() const { return impl_->Fd; }

bool CursesSize(int fd, int* rows, int* columns) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  *rows = std::min<int>(size.ws_row, kMaxTerminalRows);
  *columns = std::min<int>(size.ws_col, kMaxTerminalColumns);
  return true;
}

}  // namespace kiraso

#include <term.h>

namespace kiraso {
namespace {

bool TerminalTypeKnown(const std::string& name, int fd) {
  TERMINAL* previous = cur_term;
  int status = 0;
  if (setupterm(name.c_str(), fd, &status) != OK) return false;
  TERMINAL* probe = set_curterm(previous);
  if (probe != previous) del_curterm(probe);
  return true;
}

}  // namespace
}  // namespace kiraso
