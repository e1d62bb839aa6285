#include "tests/support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "console/cp437.hpp"

namespace kiraso::e2e {

namespace {

void ForwardReplies(const char* bytes, size_t len, void* user) {
  // The terminal's answers to queries (e.g. device attributes) go back to the program.
  const int fd = *static_cast<int*>(user);
  while (len > 0) {
    const ssize_t n = write(fd, bytes, len);
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<size_t>(n);
  }
}

std::string SettingsOf(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "error";
  std::ostringstream out;
  out << std::hex << t.c_iflag << ':' << t.c_oflag << ':' << t.c_cflag << ':' << t.c_lflag;
  for (unsigned i = 0; i < NCCS; ++i) out << ':' << static_cast<unsigned>(t.c_cc[i]);
  return out.str();
}

}  // namespace

const char* const FakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

const char* ProgramPath() { return KIRASO_BINARY; }

PtyChild StartInPty(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                    const std::vector<std::string>& unset, const std::string& fakeTime, int columns, int rows,
                    int pixelWidth, int pixelHeight) {
  PtyChild child;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_xpixel = static_cast<unsigned short>(pixelWidth);
  ws.ws_ypixel = static_cast<unsigned short>(pixelHeight);
  int slave = -1;
  if (openpty(&child.Master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    std::abort();
  }
  child.SlaveCopy = open(ttyname(slave), O_RDWR | O_NOCTTY | O_CLOEXEC);
  child.Initial = SettingsOf(child.SlaveCopy);

  std::vector<std::string> argv = args;
  child.Pid = fork();
  if (child.Pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(child.Master);
    setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"TMUX", "STY", "DISPLAY", "WAYLAND_DISPLAY", "KIRASO_CHART", "LC_TERMINAL"}) {
      unsetenv(name);
    }
    // The clock is frozen by preloading libfaketime directly rather than
    // through the faketime wrapper, so that signals reach the program itself.
    if (!fakeTime.empty()) {
      setenv("LD_PRELOAD", FakeTimeLibrary, 1);
      setenv("FAKETIME", fakeTime.c_str(), 1);
      setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    }
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    for (const std::string& name : unset) unsetenv(name.c_str());
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  close(slave);
  fcntl(child.Master, F_SETFL, fcntl(child.Master, F_GETFL) | O_NONBLOCK);
  return child;
}

std::string TerminalSettingsOf(int fd) { return SettingsOf(fd); }

PtySession::PtySession(const Setup& setup) {
  PtyChild child = StartInPty(setup.Args, setup.Env, setup.Unset, setup.FakeTime, setup.Columns, setup.Rows);
  Master = child.Master;
  SlaveCopy = child.SlaveCopy;
  Child = child.Pid;
  Initial = child.Initial;

  Vt = vterm_new(setup.Rows, setup.Columns);
  vterm_set_utf8(Vt, 1);
  vterm_output_set_callback(Vt, &ForwardReplies, &Master);
  Screen = vterm_obtain_screen(Vt);
  vterm_screen_enable_altscreen(Screen, 1);
  vterm_screen_reset(Screen, 1);
  Reader = std::thread([this] { ReadOutput(); });
}

void PtySession::ReadOutput() {
  char buffer[65536];
  while (!StopReading) {
    pollfd p{Master, POLLIN, 0};
    const int ready = poll(&p, 1, 50);
    if (ready <= 0) continue;
    if (!(p.revents & POLLIN)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const ssize_t n = read(Master, buffer, sizeof buffer);
    if (n <= 0) continue;
    {
      std::lock_guard<std::mutex> guard(Lock);
      Unread.append(buffer, static_cast<size_t>(n));
    }
    Arrived.notify_all();
  }
}

PtySession::~PtySession() {
  StopReading = true;
  if (Reader.joinable()) Reader.join();
  if (!Exited && Child > 0) {
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  if (Vt) vterm_free(Vt);
  if (Master >= 0) close(Master);
  if (SlaveCopy >= 0) close(SlaveCopy);
}

bool PtySession::Pump(std::chrono::milliseconds wait) {
  std::string bytes;
  {
    std::unique_lock<std::mutex> guard(Lock);
    Arrived.wait_for(guard, wait, [this] { return !Unread.empty(); });
    bytes.swap(Unread);
  }
  if (bytes.empty()) return false;
  Raw += bytes;
  vterm_input_write(Vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(Screen);
  return true;
}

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
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ScreenText().find(text) != std::string::npos) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    Pump(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                  std::chrono::milliseconds(50)));
  }
}

void PtySession::Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Pump(quiet)) return;
  }
}

int PtySession::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Exited) {
    int status = 0;
    const pid_t r = waitpid(Child, &status, WNOHANG);
    if (r == Child) {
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

void PtySession::Signal(int signo) { kill(Child, signo); }

void PtySession::Resize(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(Master, TIOCSWINSZ, &ws);
  vterm_set_size(Vt, rows, columns);
}

std::vector<std::string> PtySession::Rows() const {
  int rows = 0, cols = 0;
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

static unsigned ToRgb(VTermScreen* screen, VTermColor color) {
  vterm_screen_convert_color_to_rgb(screen, &color);
  return (unsigned(color.rgb.red) << 16) | (unsigned(color.rgb.green) << 8) | color.rgb.blue;
}

unsigned PtySession::Foreground(int x, int y) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(Screen, VTermPos{y, x}, &cell);
  return ToRgb(Screen, cell.fg);
}

unsigned PtySession::Background(int x, int y) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(Screen, VTermPos{y, x}, &cell);
  return ToRgb(Screen, cell.bg);
}

int PtySession::ForegroundIndex(int x, int y) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(Screen, VTermPos{y, x}, &cell);
  return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
}

int PtySession::BackgroundIndex(int x, int y) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(Screen, VTermPos{y, x}, &cell);
  return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
}

std::string PtySession::TerminalSettings() const { return SettingsOf(SlaveCopy); }

}  // namespace kiraso::e2e
