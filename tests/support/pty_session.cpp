/*
 * Runs a program or a forked body of test code on a pseudo-terminal and replays its output into a
 * libvterm screen that tests can question. A reader thread moves bytes from the master into Unread
 * under Lock; the test's thread takes them out in Pump, which appends them to Raw and feeds the
 * emulator. The screen therefore moves on when a method that pumps is called, such as the waiting
 * ones, and not by itself. A body also trades newline-ended lines with the test over two pipes.
 * The destructor joins the reader before it closes the descriptors.
 */
#include "tests/support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <thread>

#include "console/cp437.hpp"

namespace kiraso::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Retries at once after EINTR, and on a full non-blocking descriptor waits up to 5 ms for room
// before trying again. Any other error drops the rest without telling the caller.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return;
    } else if (errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 5);
    }
  }
}

void ForwardReplies(const char* bytes, size_t len, void* user) {
  // libvterm's answers to queries (e.g. device attributes) go back to the program.
  WriteAll(*static_cast<int*>(user), std::string_view(bytes, len));
}

// Flags, speeds and control characters go into one string, so a single comparison covers them all
// and a failure message can show both sides.
std::string SettingsOf(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "error";
  std::ostringstream out;
  out << std::hex << t.c_iflag << ':' << t.c_oflag << ':' << t.c_cflag << ':' << t.c_lflag << ':' << cfgetispeed(&t)
      << ':' << cfgetospeed(&t);
  for (unsigned i = 0; i < NCCS; ++i) out << ':' << static_cast<unsigned>(t.c_cc[i]);
  return out.str();
}

// Leaves through _exit, so the forked copy of the test process runs no exit handlers and flushes
// no inherited stdio buffers. A body that throws ends with 98.
[[noreturn]] void RunBody(const ChildBody& body, ChildLink& link) {
  int code = 98;
  try {
    code = body(link);
  } catch (...) {
  }
  _exit(code);
}

// Plays the shell: the body runs as the terminal's foreground job; a stop is
// reported as "stopped"; the body's exit code becomes ours.
[[noreturn]] void RunAsJob(const ChildBody& body, ChildLink& link) {
  // tcsetpgrp called from a background process group raises SIGTTOU, which by default stops the
  // caller; the shell must not be stopped that way. The job restores the default below because
  // fork passes the ignored state on.
  signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    signal(SIGTTOU, SIG_DFL);
    // Parent and child both call setpgid, so the group exists whichever runs first. The job then
    // waits until its group is in the foreground, since a background job can be stopped for using
    // the terminal.
    setpgid(0, 0);
    while (tcgetpgrp(STDIN_FILENO) != getpgrp()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RunBody(body, link);
  }
  setpgid(job, job);
  link.Report("job " + std::to_string(job));  // before the job can report anything
  tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int status = 0;
    // WUNTRACED makes waitpid return for a stop as well as for an end. After a stop the loop waits
    // again, so a job that is continued and stopped once more is reported each time.
    if (waitpid(job, &status, WUNTRACED) != job) _exit(95);
    if (WIFSTOPPED(status)) {
      link.Report("stopped");
    } else {
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }
}

// The test environment: TERM xterm-256color, C.UTF-8, TZ UTC, no tmux,
// screen or display, then the setup's own changes.
void PrepareEnvironment(const PtySession::Setup& setup) {
  setenv("TERM", "xterm-256color", 1);
  for (const char* name : {"TMUX", "STY", "DISPLAY", "WAYLAND_DISPLAY", "KIRASO_CHART", "LC_TERMINAL"}) {
    unsetenv(name);
  }
  // The clock is frozen by preloading libfaketime directly rather than
  // through the faketime wrapper, so that signals reach the program itself.
  if (!setup.FakeTime.empty()) {
    // The dynamic loader reads LD_PRELOAD at exec, so this acts on a program started by execvp and
    // not on a body that merely runs in the fork.
    setenv("LD_PRELOAD", kFakeTimeLibrary, 1);
    setenv("FAKETIME", setup.FakeTime.c_str(), 1);
    // The monotonic clock keeps running, so timeouts and sleeps measured by it still end while the
    // date stands still.
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  }
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TZ", "UTC", 1);
  // Both lists come after the defaults and can override them. A name in both ends up set, because
  // Env is applied last.
  for (const std::string& name : setup.Unset) unsetenv(name.c_str());
  for (const auto& [name, value] : setup.Env) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace

void ChildLink::Report(const std::string& line) { WriteAll(ReportFd, line + "\n"); }

// Reads byte by byte so that nothing past the newline is taken from the pipe and lost to the next
// call. The deadline covers the whole line, and end of file on the pipe also ends the child with
// 97.
std::string ChildLink::Await() {
  std::string line;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    pollfd p{ControlFd, POLLIN, 0};
    if (Clock::now() > deadline) _exit(97);
    if (poll(&p, 1, 50) <= 0) continue;
    char c = 0;
    if (read(ControlFd, &c, 1) != 1) _exit(97);
    if (c == '\n') return line;
    line += c;
  }
}

const char* const kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

const char* ProgramPath() { return KIRASO_BINARY; }

PtySession::PtySession(const Setup& setup)
    : AnswerOnly(setup.AnswerOnly), Answers(setup.Answers), AnswerDelayMs(setup.AnswerDelayMs) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(setup.Columns);
  ws.ws_row = static_cast<unsigned short>(setup.Rows);
  ws.ws_xpixel = static_cast<unsigned short>(setup.PixelWidth);
  ws.ws_ypixel = static_cast<unsigned short>(setup.PixelHeight);
  int slave = -1;
  if (openpty(&Master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    std::abort();
  }
  fcntl(Master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  // A slave descriptor held by the test lets the settings be read after the program has gone, and
  // keeps the master from reporting a hangup when the program closes its own. O_NOCTTY keeps it
  // from becoming the test's controlling terminal.
  SlaveCopy = open(ttyname(slave), O_RDWR | O_NOCTTY | O_CLOEXEC);
  Initial = SettingsOf(SlaveCopy);

  int report[2] = {-1, -1}, control[2] = {-1, -1};
  if (setup.Body && (pipe2(report, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0)) {
    std::perror("pipe2");
    std::abort();
  }
  std::vector<std::string> argv = setup.Args;
  // Text still in stdio buffers would be copied by fork and could be written twice.
  std::fflush(nullptr);
  Child = fork();
  if (Child == 0) {
    // TIOCSCTTY needs a session leader that has no controlling terminal yet, so setsid comes
    // first.
    setsid();
    if (!setup.Detached) {
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
    }
    // If openpty returned a descriptor from 0 to 2, closing it would close a standard stream.
    if (slave > 2) close(slave);
    close(Master);
    close(SlaveCopy);
    PrepareEnvironment(setup);
    if (setup.Body) {
      close(report[0]);
      close(control[1]);
      // The fork inherits the test's locale; this picks up the LC_ALL that PrepareEnvironment has
      // just set.
      std::setlocale(LC_ALL, "");
      ChildLink link(report[1], control[0]);
      if (setup.Stoppable) RunAsJob(setup.Body, link);
      RunBody(setup.Body, link);
    }
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  close(slave);
  if (setup.Body) {
    // With the child's ends closed here, ReadReports sees end of file once the body's side is
    // gone.
    close(report[1]);
    close(control[0]);
    ReportFd = report[0];
    ControlFd = control[1];
  }
  // ReadAvailable reads until read has nothing more to give, and does so with Lock held; a
  // blocking master would hang it there.
  fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);

  Vt = vterm_new(setup.Rows, setup.Columns);
  vterm_set_utf8(Vt, 1);
  if (!AnswerOnly) vterm_output_set_callback(Vt, &ForwardReplies, &Master);
  Screen = vterm_obtain_screen(Vt);
  // libvterm keeps the pointer to this table, so it is static and shared by the sessions; the
  // session itself arrives as `user`.
  static const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      auto& self = *static_cast<PtySession*>(user);
      if (prop == VTERM_PROP_ALTSCREEN) self.AltScreen = value->boolean != 0;
      if (prop == VTERM_PROP_CURSORVISIBLE) self.CursorShown = value->boolean != 0;
      return 1;
    };
    callbacks.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
      return PtySession::PushLine(columns, cells, user);
    };
    return callbacks;
  }();
  vterm_screen_set_callbacks(Screen, &kCallbacks, this);
  // Without this libvterm has no second buffer and refuses the switch to the alternate screen.
  vterm_screen_enable_altscreen(Screen, 1);
  vterm_screen_reset(Screen, 1);
  // Started after the fork and once the master is non-blocking.
  Reader = std::thread([this] { ReadOutput(); });
  if (setup.Body && setup.Stoppable) {
    // The shell's first line is its job's number: "job 4711" gives 4711. Reading it here keeps it
    // out of the test's own NextReport calls.
    const std::string job = NextReport();
    if (job.rfind("job ", 0) == 0) Job = std::stoi(job.substr(4));
  }
}

// An empty cell counts as a blank. A wide character fills two cells, so one at column 5 moves x to
// 6 and the loop goes on at 7, past the filler cell.
int PtySession::PushLine(int columns, const void* cells, void* user) {
  const auto* row = static_cast<const VTermScreenCell*>(cells);
  std::string line;
  for (int x = 0; x < columns; ++x) {
    if (row[x].chars[0] == 0) {
      line += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && row[x].chars[i]; ++i) AppendUtf8(line, row[x].chars[i]);
    }
    if (row[x].width > 1) x += row[x].width - 1;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  static_cast<PtySession*>(user)->ScrolledOff.push_back(line);
  return 1;
}

// Lock is released before poll, so Pump can get in while this thread waits. With delayed answers
// pending the wait shrinks from 50 to 5 ms, so that they leave close to their time.
void PtySession::ReadOutput() {
  while (!StopReading) {
    bool answersDue = false;
    {
      std::lock_guard<std::mutex> guard(Lock);
      SendDueAnswers();
      answersDue = !DueAnswers.empty();
    }
    // Only reading is paused; answers that fall due are still sent above.
    if (ReadingPaused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    pollfd p{Master, POLLIN, 0};
    const int ready = poll(&p, 1, answersDue ? 5 : 50);
    if (ready <= 0) continue;
    // A hangup with no data makes poll return at once, so the sleep keeps the loop from spinning.
    if (!(p.revents & POLLIN)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    bool any = false;
    {
      std::lock_guard<std::mutex> guard(Lock);
      any = ReadAvailable();
    }
    if (any) Arrived.notify_all();
  }
}

// Each entry gets the time of its query plus the same delay, so the list is in time order and
// looking at the front is enough.
void PtySession::SendDueAnswers() {
  const auto now = std::chrono::steady_clock::now();
  while (!DueAnswers.empty() && DueAnswers.front().first <= now) {
    WriteAll(Master, DueAnswers.front().second);
    DueAnswers.erase(DueAnswers.begin());
  }
}

void PtySession::StopReadingOutput() { ReadingPaused = true; }
void PtySession::ResumeReadingOutput() { ReadingPaused = false; }

bool PtySession::ReadAvailable() {
  // Pump calls this method too, so the check here holds the pause for both threads.
  if (ReadingPaused) return false;
  char buffer[65536];
  bool any = false;
  for (;;) {
    const ssize_t n = read(Master, buffer, sizeof buffer);
    if (n <= 0) return any;
    const std::string bytes(buffer, static_cast<size_t>(n));
    if (AnswerOnly) AnswerQueries(bytes);
    Unread += bytes;
    any = true;
  }
}

void PtySession::AnswerQueries(const std::string& bytes) {
  // A query may have begun in the bytes read before; one that lies wholly
  // there has been answered already.
  const std::string text = AnswerTail + bytes;
  std::vector<std::pair<std::size_t, const std::string*>> found;
  // Starting at 1 makes the tail below empty when there are no queries.
  std::size_t longest = 1;
  for (const auto& [query, reply] : Answers) {
    longest = std::max(longest, query.size());
    for (std::size_t at = text.find(query); at != std::string::npos; at = text.find(query, at + 1)) {
      // Take queries of 4 and 3 bytes, so the tail holds 3. The 4-byte one cut after its third
      // byte matches at 0, and 0 + 4 > 3 answers it now. The 3-byte one lying wholly in the tail
      // gives 0 + 3 > 3, which is false, so it is not answered twice.
      if (at + query.size() > AnswerTail.size()) found.emplace_back(at, &reply);
    }
  }
  // Matches were collected query by query; sorting by position sends the replies in the order the
  // program asked.
  std::sort(found.begin(), found.end());
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerDelayMs);
  for (const auto& [at, reply] : found) {
    if (AnswerDelayMs > 0) {
      DueAnswers.emplace_back(due, *reply);
    } else {
      WriteAll(Master, *reply);
    }
  }
  AnswerTail = text.substr(text.size() - std::min(text.size(), longest - 1));
}

PtySession::~PtySession() {
  StopReading = true;
  // The reader uses Master and the answer queue, so it must end before anything is torn down.
  if (Reader.joinable()) Reader.join();
  if (!Exited && Child > 0) {
    // The job has a process group of its own and would outlive the shell. Once WaitExit has reaped
    // the child no signal is sent, as its number may belong to another process by then.
    if (Job > 0) kill(Job, SIGKILL);
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  if (Vt) vterm_free(Vt);
  for (int fd : {Master, SlaveCopy, ReportFd, ControlFd}) {
    if (fd >= 0) close(fd);
  }
}

// Returns false when nothing came within `wait`. The emulator is fed after Lock is released, so
// Vt, Raw and the fields set by its callbacks belong to the test's thread and are not guarded.
bool PtySession::Pump(std::chrono::milliseconds wait) {
  std::string bytes;
  {
    std::unique_lock<std::mutex> guard(Lock);
    // Whatever the program wrote before now is read now, so that a
    // report it sent after drawing finds the drawing on the screen.
    ReadAvailable();
    Arrived.wait_for(guard, wait, [this] { return !Unread.empty(); });
    bytes.swap(Unread);
  }
  if (bytes.empty()) return false;
  Raw += bytes;
  vterm_input_write(Vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(Screen);
  return true;
}

// Returning means that the terminal accepted the bytes, not that the program has read them.
void PtySession::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(Master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      Pump(std::chrono::milliseconds(5));  // let the program drain its input
    }
  }
}

bool PtySession::WaitForText(const std::string& wanted, std::chrono::milliseconds timeout) {
  // Rows are compared without their trailing blanks, so a prompt's own are dropped too.
  std::string text = wanted;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The screen is checked before the first wait, so text already showing succeeds even with a
    // timeout of 0.
    if (ScreenText().find(text) != std::string::npos) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    Pump(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                  std::chrono::milliseconds(50)));
  }
}

bool PtySession::WaitForRow(int y, const std::string& wanted, std::chrono::milliseconds timeout) {
  std::string text = wanted;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The whole row must match, unlike WaitForText, which accepts a part; Row throws when y is
    // outside the screen.
    if (Row(y) == text) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    Pump(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                  std::chrono::milliseconds(20)));
  }
}

bool PtySession::WaitForOutput(const std::string& bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Searches from the session's start, so bytes that came before the call count as well.
    if (Raw.find(bytes) != std::string::npos) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    Pump(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                  std::chrono::milliseconds(20)));
  }
}

void PtySession::Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Pump returns as soon as output comes, so each arrival starts a new quiet period. The caller
    // is not told whether quiet or the timeout ended the wait.
    if (!Pump(quiet)) return;
  }
}

int PtySession::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!Exited) {
    int status = 0;
    const pid_t r = waitpid(Child, &status, WNOHANG);
    if (r == Child) {
      Exited = true;
      ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) return -1;
    // Output keeps flowing to the screen while the program is still running.
    Pump(std::chrono::milliseconds(20));
  }
  // Takes the output still on its way, until 30 ms pass without any, so the final screen is
  // complete for the test.
  while (Pump(std::chrono::milliseconds(30))) {
  }
  return ExitStatus;
}

void PtySession::Signal(int signo) { kill(Child, signo); }

void PtySession::Resize(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  // The emulator changes first, because the ioctl signals the foreground job, which may redraw at
  // once. The pixel size is reported as 0 from here on.
  vterm_set_size(Vt, rows, columns);
  ioctl(Master, TIOCSWINSZ, &ws);
}

void PtySession::Tell(const std::string& line) { WriteAll(ControlFd, line + "\n"); }

bool PtySession::ReadReports(std::chrono::milliseconds wait) {
  pollfd p{ReportFd, POLLIN, 0};
  if (ReportFd < 0 || poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(ReportFd, buffer, sizeof buffer);
  if (n <= 0) return false;
  // One read may bring several lines or part of one; Reports holds them until NextReport finds a
  // newline.
  Reports.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string PtySession::NextReport(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::size_t end = Reports.find('\n');
    if (end != std::string::npos) {
      std::string line = Reports.substr(0, end);
      Reports.erase(0, end + 1);
      // Brings in what the body drew before it reported, so the test can look at the screen right
      // away.
      Pump(std::chrono::milliseconds(0));
      return line;
    }
    const auto now = Clock::now();
    if (now >= deadline) return {};
    if (!ReadReports(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                              std::chrono::milliseconds(20)))) {
      Pump(std::chrono::milliseconds(0));
    }
  }
}

std::vector<std::string> PtySession::Rows() const {
  int rows = 0, cols = 0;
  // Asks the emulator for its size, so the result follows Resize.
  vterm_get_size(Vt, &rows, &cols);
  std::vector<std::string> out;
  for (int y = 0; y < rows; ++y) {
    std::string line;
    for (int x = 0; x < cols; ++x) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(Screen, VTermPos{y, x}, &cell);
      if (cell.chars[0] == 0) {
        line += ' ';
      } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(line, cell.chars[i]);
      }
      if (cell.width > 1) x += cell.width - 1;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::string PtySession::Row(int y) const { return Rows().at(static_cast<size_t>(y)); }

std::string PtySession::ScreenText() const {
  std::string text;
  for (const std::string& row : Rows()) text += row + "\n";
  return text;
}

int PtySession::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
  return pos.row;
}

int PtySession::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
  return pos.col;
}

// The colour is a copy because the conversion overwrites it. Red 255, green 128, blue 0 packs to
// 0xFF8000.
static unsigned ToRgb(VTermScreen* screen, VTermColor color) {
  vterm_screen_convert_color_to_rgb(screen, &color);
  return (unsigned(color.rgb.red) << 16) | (unsigned(color.rgb.green) << 8) | color.rgb.blue;
}

static VTermScreenCell CellOf(VTermScreen* screen, int x, int y) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{y, x}, &cell);
  return cell;
}

unsigned PtySession::Foreground(int x, int y) const { return ToRgb(Screen, CellOf(Screen, x, y).fg); }

unsigned PtySession::Background(int x, int y) const { return ToRgb(Screen, CellOf(Screen, x, y).bg); }

int PtySession::ForegroundIndex(int x, int y) const {
  const VTermScreenCell cell = CellOf(Screen, x, y);
  return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
}

int PtySession::BackgroundIndex(int x, int y) const {
  const VTermScreenCell cell = CellOf(Screen, x, y);
  return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
}

bool PtySession::Bold(int x, int y) const { return CellOf(Screen, x, y).attrs.bold != 0; }

std::string PtySession::TerminalSettings() const { return SettingsOf(SlaveCopy); }

bool PtySession::TerminalIsRaw() const {
  termios t{};
  // Raw means that all three flags are off; a failed query counts as not raw.
  return tcgetattr(SlaveCopy, &t) == 0 && (t.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

::testing::AssertionResult PtySession::LeftAsFound() const {
  // Collects each difference, so one failure names them all. The screen and cursor flags are as
  // recent as the last Pump, so call this after WaitExit or Settle.
  std::string faults;
  if (TerminalSettings() != Initial) faults += " settings " + TerminalSettings() + " instead of " + Initial + ";";
  if (AltScreen) faults += " the alternate screen still on;";
  if (!CursorShown) faults += " the cursor hidden;";
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "terminal left with" << faults << "\n" << ScreenText();
}

}  // namespace kiraso::e2e
