#include "terminal/terminal.hpp"

// Function forms only: curses' macros (clear, erase, move, timeout...) would
// collide with ordinary C++ names.
#define NCURSES_NOMACROS
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <vector>

#include "console/cp437.hpp"

namespace kiraso {
namespace {

// ---------------------------------------------------------------------------
// State the signal handlers read. Handlers may only use async-signal-safe
// calls, so everything they write is rendered beforehand.

constexpr std::size_t TextCapacity = 8192;  // 25 rows of 80 three-byte glyphs fit easily

struct SharedState {
  std::atomic<bool> Sigint{false};
  std::atomic<bool> Winch{false};
  std::atomic<bool> Continued{false};
  std::atomic<int> Device{-1};  // the terminal in raw mode, -1 when none is
  int WakeRead = -1;            // self-pipe: a signal wakes a waiting poll()
  int WakeWrite = -1;
  bool Installed = false;
  termios Saved{};  // as the terminal was found
  termios Raw{};    // as we run it
  bool AltScreen = false;
  // Leaves the alternate screen, resets attributes and shows the cursor.
  char Leave[256] = {};
  std::size_t LeaveLength = 0;
  // Enters the alternate screen again after a stop.
  char Enter[128] = {};
  std::size_t EnterLength = 0;
  // The last text screen as lines, double-buffered: Present fills the buffer
  // not in use and then flips the index.
  char Text[2][TextCapacity] = {};
  std::size_t TextLength[2] = {0, 0};
  std::atomic<int> TextIndex{0};
};

SharedState Shared;
Terminal* LiveTerminal = nullptr;
bool ExitHookInstalled = false;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers need lock-free flags");

void WriteAllSafe(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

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
  WriteAllSafe(fd, Shared.Leave, Shared.LeaveLength);
  // Without an alternate screen the text stays where it is; nothing to reprint.
  if (withText && Shared.AltScreen) {
    const int index = Shared.TextIndex.load();
    WriteAllSafe(fd, Shared.Text[index], Shared.TextLength[index]);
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
    WriteAllSafe(fd, Shared.Enter, Shared.EnterLength);
  }
  Shared.Continued.store(true);
  Wake();
  errno = savedErrno;
}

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

void RestoreAtExit() {
  if (LiveTerminal != nullptr) LiveTerminal->Restore();
}

// ---------------------------------------------------------------------------
// Small helpers.

double MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int ToMilliseconds(double seconds) {
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 1e9));
}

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

void CopyInto(char* target, std::size_t capacity, std::size_t* length, const std::string& bytes) {
  *length = std::min(bytes.size(), capacity);
  std::memcpy(target, bytes.data(), *length);
}

// The screen's text as the normal screen should keep it: every row up to the
// last written one or the cursor's, trailing blanks cut.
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

void PublishText(const TextScreen& screen) {
  const std::string text = RenderText(screen);
  const int next = 1 - Shared.TextIndex.load();
  CopyInto(Shared.Text[next], TextCapacity, &Shared.TextLength[next], text);
  Shared.TextIndex.store(next);
}

// Whether terminfo knows the type (defined at the end of the file, after
// <term.h>, whose capability macros must not reach the code above).
bool TerminalTypeKnown(const std::string& name, int fd);

// Ncursesw draws non-ASCII glyphs only under a UTF-8 character type.
void EnsureUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// PC colour numbers (blue is 1, red 4) to curses' ANSI order.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr const char* NoticeLine = "Kiraso braucht ein Terminal von mindestens 80 x 25 Zeichen.";

}  // namespace

// ---------------------------------------------------------------------------

struct Terminal::Impl {
  int Fd = -1;
  FILE* In = nullptr;
  FILE* Out = nullptr;
  SCREEN* Screen = nullptr;
  bool Active = false;  // curses mode on and not yet restored
  bool Colour = false;
  short Pairs[8][8] = {};  // allocated colour pairs by PC foreground and background
  short NextPair = 2;

  KeyDecoder Decoder;
  std::deque<Key> Queue;  // decoded keys not yet taken
  bool DeviceLost = false;
  // Seconds on a clock that never stands still: a frozen system clock must
  // not keep a lone Esc or a timed wait from ending.
  double Clock = 0;

  TextScreen Last;    // as presented
  bool HasLast = false;
  TextScreen Drawn;   // as handed to curses
  bool FullRedraw = true;
  bool TooSmall = false;
  bool RawScreen = false;       // a chart screen owns the display
  bool ResizeSeen = false;      // for TakeResize
  bool WakeForResize = false;   // ends a timed key wait during a chart
  std::string ResetBytes;       // plain attributes, visible cursor

  double Now() {
    Clock = std::max(Clock, MonotonicNow());
    return Clock;
  }

  void Drain() {
    while (Decoder.HasKey()) {
      Key key = Decoder.NextKey();
      if (key == KeyCtrlC) key = KeyBreak;
      Queue.push_back(key);
    }
  }

  void FeedBytes(const unsigned char* bytes, std::size_t count) {
    const double now = Now();
    for (std::size_t i = 0; i < count; ++i) Decoder.Feed(bytes[i], now);
    Drain();
  }

  // Reads one chunk from the device; false when it is gone.
  bool ReadChunk() {
    unsigned char buffer[512];
    const ssize_t n = read(Fd, buffer, sizeof buffer);
    if (n > 0) {
      FeedBytes(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    DeviceLost = true;
    return false;
  }

  // Waits up to waitMs (forever when negative) for input or a signal and
  // decodes whatever arrives.
  void Pump(int waitMs) {
    pollfd fds[2] = {{Fd, POLLIN, 0}, {Shared.WakeRead, POLLIN, 0}};
    const double before = Now();
    const int ready = poll(fds, Shared.WakeRead >= 0 ? 2 : 1, waitMs);
    if (ready < 0) {
      if (errno != EINTR && errno != EAGAIN) DeviceLost = true;
      return;
    }
    if (ready == 0) {
      if (waitMs > 0) Clock = std::max(Clock, before + waitMs / 1000.0);
    } else {
      if (fds[1].revents != 0) DrainWakePipe();
      if ((fds[0].revents & POLLNVAL) != 0) DeviceLost = true;
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadChunk();
    }
    Decoder.Tick(Now());
    Drain();
  }

  // Everything that has arrived, without waiting.
  void ReadAvailable() {
    for (int chunk = 0; chunk < 64 && !DeviceLost; ++chunk) {
      pollfd fd{Fd, POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
      if (!ReadChunk()) break;
    }
    Decoder.Tick(Now());
    Drain();
  }

  short PairFor(int foreground, int background) {
    short& pair = Pairs[foreground][background];
    if (pair != 0) return pair;
    if (NextPair >= COLOR_PAIRS) return 1;  // out of pairs: grey on black
    init_pair(NextPair, CursesColour[foreground], CursesColour[background]);
    pair = NextPair++;
    return pair;
  }

  void PutCell(int x, int y, Cell cell) {
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.Char)), 0};
    if (glyph[0] == 0 || wcwidth(glyph[0]) != 1) glyph[0] = L' ';  // one cell each, always
    const int foreground = cell.Attr & 0x0F;
    const int background = (cell.Attr >> 4) & 0x07;
    attr_t attrs = (foreground & 8) != 0 ? A_BOLD : A_NORMAL;
    short pair = 0;
    if (Colour) {
      pair = PairFor(foreground & 7, background);
    } else if (background != 0) {
      attrs |= A_REVERSE;
    }
    cchar_t ch{};
    setcchar(&ch, glyph, attrs, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &ch);  // ERR at the bottom right corner, drawn all the same
  }

  void ShowNotice() {
    werase(stdscr);
    mvwaddstr(stdscr, 0, 0, NoticeLine);
    char size[64];
    std::snprintf(size, sizeof size, "Jetzt: %d x %d.", COLS, LINES);
    const int row = std::min(LINES - 1, static_cast<int>(std::strlen(NoticeLine)) / std::max(COLS, 1) + 1);
    mvwaddstr(stdscr, row, 0, size);
    wnoutrefresh(stdscr);
    doupdate();
  }

  // Puts the last presented screen on the display.
  void Draw() {
    if (LINES < TextScreen::Height || COLS < TextScreen::Width) {
      TooSmall = true;
      ShowNotice();
      return;
    }
    if (TooSmall) {
      TooSmall = false;
      werase(stdscr);
      FullRedraw = true;
    }
    if (HasLast) {
      for (int y = 0; y < TextScreen::Height; ++y) {
        for (int x = 0; x < TextScreen::Width; ++x) {
          const Cell& cell = Last.At(x, y);
          if (FullRedraw || !(cell == Drawn.At(x, y))) PutCell(x, y, cell);
        }
      }
      Drawn = Last;
      FullRedraw = false;
      wmove(stdscr, std::clamp(Last.CursorY(), 0, TextScreen::Height - 1),
            std::clamp(Last.CursorX(), 0, TextScreen::Width - 1));
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  void ShowCursor(bool visible) {
    // Sent twice over so that curses emits it even when it believes the
    // terminal already shows it that way (after a stop, for instance).
    curs_set(visible ? 0 : 1);
    curs_set(visible ? 1 : 0);
  }

  // Acts on a resize or a continue after a stop.
  void Service() {
    if (!Active) return;
    const bool continued = Shared.Continued.exchange(false);
    const bool resized = Shared.Winch.exchange(false);
    if (!continued && !resized) return;
    if (continued) {
      tcsetattr(Fd, TCSADRAIN, &Shared.Raw);
      ShowCursor(!RawScreen);
    }
    winsize size{};
    if (ioctl(Fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS)) {
      resizeterm(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    FullRedraw = true;
    ResizeSeen = true;
    if (RawScreen) {
      WakeForResize = true;
    } else {
      Draw();
    }
  }
};

Terminal::Terminal() : P(std::make_unique<Impl>()) {}

Terminal::~Terminal() {
  Restore();
  if (P->Fd >= 0) close(P->Fd);
  if (LiveTerminal == this) LiveTerminal = nullptr;
}

std::unique_ptr<Terminal> Terminal::Open(std::string* error) {
  const auto fail = [error](const std::string& message) {
    if (error != nullptr) *error = message;
    return std::unique_ptr<Terminal>();
  };
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::string("kiraso: no terminal (/dev/tty): ") + std::strerror(errno));
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    const int cause = errno;
    close(fd);
    return fail(std::string("kiraso: no terminal (/dev/tty): ") + std::strerror(cause));
  }
  EnsureUtf8Locale();

  // Curses gets FILEs of its own on the same device; closing them later
  // leaves our descriptor open.
  const int inFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const int outFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  FILE* out = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  if (in == nullptr || out == nullptr) {
    const int cause = errno;
    if (in != nullptr) std::fclose(in); else if (inFd >= 0) close(inFd);
    if (out != nullptr) std::fclose(out); else if (outFd >= 0) close(outFd);
    close(fd);
    return fail(std::string("kiraso: cannot use the terminal: ") + std::strerror(cause));
  }

  // The user's terminal type first, then common ones that nearly every
  // terminal understands. A type without cursor addressing is no use.
  std::vector<std::string> candidates;
  const char* userType = std::getenv("TERM");
  if (userType != nullptr && *userType != 0) candidates.emplace_back(userType);
  for (const char* fallback : {"xterm-256color", "xterm", "vt100", "ansi"}) {
    if (std::find(candidates.begin(), candidates.end(), fallback) == candidates.end()) candidates.emplace_back(fallback);
  }
  SCREEN* screen = nullptr;
  for (const std::string& name : candidates) {
    // newterm keeps memory it allocated for a type it cannot find: ask first.
    if (!TerminalTypeKnown(name, outFd)) continue;
    screen = newterm(name.c_str(), out, in);
    if (screen != nullptr && Capability("cup").empty()) {
      endwin();
      delscreen(screen);
      screen = nullptr;
    }
    if (screen != nullptr) break;
  }
  if (screen == nullptr) {
    std::fclose(in);
    std::fclose(out);
    close(fd);
    return fail(std::string("kiraso: the terminal type is unknown (TERM=") + (userType ? userType : "") + ")");
  }
  set_term(screen);

  std::unique_ptr<Terminal> terminal(new Terminal());
  Impl& p = *terminal->P;
  p.Fd = fd;
  p.In = in;
  p.Out = out;
  p.Screen = screen;
  p.Active = true;
  p.Clock = MonotonicNow();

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
  termios raw{};
  tcgetattr(fd, &raw);
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL);
  tcsetattr(fd, TCSADRAIN, &raw);
  def_prog_mode();

  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
  }

  // What the signal handlers need, rendered now.
  {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    Shared.Saved = saved;
    Shared.Raw = raw;
    const std::string enter = Capability("smcup");
    const std::string cursor = Capability("cnorm");
    p.ResetBytes = Capability("sgr0") + (cursor.empty() ? "\x1b[?25h" : cursor);
    // CAN first: it cancels a sequence that curses or a picture left unfinished.
    // Built piecewise: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
    std::string leave(1, '\x18');
    leave += Capability("rmcup");
    leave += p.ResetBytes;
    Shared.AltScreen = !enter.empty();
    CopyInto(Shared.Enter, sizeof Shared.Enter, &Shared.EnterLength, enter);
    CopyInto(Shared.Leave, sizeof Shared.Leave, &Shared.LeaveLength,
             Shared.AltScreen ? leave : leave + "\r\n");
    Shared.TextLength[0] = Shared.TextLength[1] = 0;
    Shared.Device.store(fd);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  LiveTerminal = terminal.get();
  if (!ExitHookInstalled) {
    ExitHookInstalled = std::atexit(&RestoreAtExit) == 0;
  }
  if (!Shared.Installed) InstallSignalHandlers(terminal.get());

  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  return terminal;
}

void Terminal::Restore() {
  Impl& p = *P;
  if (!p.Active) return;
  // A signal now must not restore a second time.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  p.Active = false;
  Shared.Device.store(-1);

  endwin();
  std::string after = p.ResetBytes;
  // Curses drew on the alternate screen: the last text goes onto the normal one.
  if (Shared.AltScreen && p.HasLast) after += RenderText(p.Last);
  WriteAllSafe(p.Fd, after.data(), after.size());
  tcsetattr(p.Fd, TCSADRAIN, &Shared.Saved);
  delscreen(p.Screen);
  p.Screen = nullptr;
  std::fclose(p.In);
  std::fclose(p.Out);
  p.In = p.Out = nullptr;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Key Terminal::WaitKey(int timeoutMs) {
  Impl& p = *P;
  const double deadline = p.Now() + std::max(timeoutMs, 0) / 1000.0;
  bool looked = false;  // even a wait of 0 ms takes what has arrived
  for (;;) {
    p.Service();
    if (TakeSigint()) return KeyBreak;
    p.Drain();
    if (!p.Queue.empty()) {
      const Key key = p.Queue.front();
      p.Queue.pop_front();
      return key;
    }
    if (p.DeviceLost) return KeyBreak;  // nobody can type any more: end as on a break
    // A chart waiting with a timeout redraws at once after a resize.
    if (timeoutMs >= 0 && p.WakeForResize) {
      p.WakeForResize = false;
      return KeyNone;
    }
    int waitMs = -1;
    if (timeoutMs >= 0) {
      const double left = deadline - p.Now();
      if (left <= 0) {
        if (looked) return KeyNone;
        looked = true;
        p.ReadAvailable();
        continue;
      }
      waitMs = ToMilliseconds(left);
    }
    const double escape = p.Decoder.PendingTimeout(p.Now());
    if (escape >= 0) {
      const int escapeMs = std::max(1, ToMilliseconds(escape));
      waitMs = waitMs < 0 ? escapeMs : std::min(waitMs, escapeMs);
    }
    p.Pump(waitMs);
  }
}

bool Terminal::TakeBreak() {
  Impl& p = *P;
  p.Service();
  p.ReadAvailable();
  if (TakeSigint()) return true;
  const auto found = std::find(p.Queue.begin(), p.Queue.end(), KeyBreak);
  if (found != p.Queue.end()) {
    p.Queue.erase(found);
    return true;
  }
  return p.DeviceLost;
}

void Terminal::Present(const TextScreen& screen) {
  Impl& p = *P;
  p.Last = screen;
  p.HasLast = true;
  PublishText(screen);
  if (!p.Active) return;
  p.Service();
  if (!p.RawScreen) p.Draw();
}

TerminalSize Terminal::Size() {
  winsize size{};
  if (ioctl(P->Fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return TerminalSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
  }
  if (P->Active) return TerminalSize{COLS, LINES, 0, 0};
  return TerminalSize{TextScreen::Width, TextScreen::Height, 0, 0};
}

void Terminal::WriteRaw(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(P->Fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{P->Fd, POLLOUT, 0};
      poll(&fd, 1, 100);
    } else {
      return;  // the device is gone; the next read notices
    }
  }
}

std::string Terminal::Query(std::string_view request, char terminator, int timeoutMs) {
  Impl& p = *P;
  WriteRaw(request);
  std::string reply;  // from the first Esc on
  const double deadline = p.Now() + std::max(timeoutMs, 0) / 1000.0;
  for (;;) {
    const double before = p.Now();
    const double left = deadline - before;
    if (left <= 0) break;
    pollfd fd{p.Fd, POLLIN, 0};
    const int waitMs = ToMilliseconds(left);
    const int ready = poll(&fd, 1, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      p.Clock = std::max(p.Clock, before + waitMs / 1000.0);
      continue;
    }
    unsigned char buffer[512];
    const ssize_t n = read(p.Fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      p.DeviceLost = true;
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (reply.empty()) {
        if (buffer[i] == 0x1B) {
          reply += static_cast<char>(buffer[i]);
        } else {
          p.FeedBytes(buffer + i, 1);  // typed before the answer came
        }
        continue;
      }
      reply += static_cast<char>(buffer[i]);
      if (buffer[i] == static_cast<unsigned char>(terminator)) {
        p.FeedBytes(buffer + i + 1, static_cast<std::size_t>(n - i - 1));
        return reply;
      }
    }
  }
  // No complete answer: whatever came counts as typed.
  p.FeedBytes(reinterpret_cast<const unsigned char*>(reply.data()), reply.size());
  return {};
}

void Terminal::BeginRawScreen() {
  Impl& p = *P;
  if (!p.Active) return;
  p.Service();
  p.RawScreen = true;
  curs_set(0);
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  p.FullRedraw = true;
}

void Terminal::EndRawScreen() {
  Impl& p = *P;
  if (!p.Active) return;
  p.RawScreen = false;
  p.WakeForResize = false;
  p.FullRedraw = true;
  clearok(curscr, TRUE);
  curs_set(1);
}

bool Terminal::TakeResize() {
  P->Service();
  const bool resized = P->ResizeSeen;
  P->ResizeSeen = false;
  return resized;
}

int Terminal::DeviceFd() const { return P->Fd; }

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
