// The real terminal in a pseudo-terminal: a child process opens it on its
// controlling tty, the test plays the user's terminal through libvterm.

#include "terminal/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.hpp"
#include "console/text_screen.hpp"

namespace kiraso {
namespace {

using SteadyClock = std::chrono::steady_clock;
// Anything the child does should show long before this.
constexpr auto Patience = std::chrono::seconds(3);

int MillisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::max<long long>(0, std::min<long long>(left, 20)));
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

std::string Settings(const termios& t) {
  std::ostringstream out;
  out << std::hex << t.c_iflag << ':' << t.c_oflag << ':' << t.c_cflag << ':' << t.c_lflag << ':'
      << cfgetispeed(&t) << ':' << cfgetospeed(&t);
  for (unsigned i = 0; i < NCCS; ++i) out << ':' << static_cast<unsigned>(t.c_cc[i]);
  return out.str();
}

// The child's side of the conversation: lines to the test and from it.
class ChildLink {
 public:
  ChildLink(int reportFd, int controlFd) : ReportFd(reportFd), ControlFd(controlFd) {}
  void Report(const std::string& line) { WriteAll(ReportFd, line + "\n"); }
  // The next line from the test; a child left alone ends itself.
  std::string Await() {
    std::string line;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    for (;;) {
      pollfd p{ControlFd, POLLIN, 0};
      if (SteadyClock::now() > deadline) _exit(97);
      if (poll(&p, 1, 50) <= 0) continue;
      char c = 0;
      if (read(ControlFd, &c, 1) != 1) _exit(97);
      if (c == '\n') return line;
      line += c;
    }
  }

 private:
  int ReportFd;
  int ControlFd;
};

using ChildBody = std::function<int(ChildLink&)>;

struct ChildSetup {
  int Columns = 80;
  int Rows = 25;
  const char* Term = "xterm-256color";  // null: unset
  // Runs the body in a process group of its own under a tiny job-control
  // shell, so that a stop signal really stops it.
  bool Stoppable = false;
};

// The rows of a small sample screen.
TextScreen SampleScreen() {
  TextScreen screen;
  screen.SetColours(7, 0);
  screen.Clear();
  screen.Write("\xFE Kiraso 1.oo M\x81" "nze");  // 254, ue = 129
  screen.LineEnd();
  screen.Write("Zweite Zeile");
  screen.LineEnd();
  return screen;
}

std::unique_ptr<Terminal> OpenOrExit() {
  std::string error;
  std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
  if (!terminal) _exit(96);
  return terminal;
}

class TerminalTest : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }

  // Starts `body` in a child whose controlling terminal is a new
  // pseudo-terminal. The child waits until the test has taken the
  // terminal's first settings.
  void Start(ChildBody body, ChildSetup setup = {}) {
    Stop();
    int report[2], control[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(control, O_CLOEXEC), 0);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(setup.Columns);
    size.ws_row = static_cast<unsigned short>(setup.Rows);
    std::fflush(nullptr);
    Child = forkpty(&Master, nullptr, nullptr, &size);
    ASSERT_GE(Child, 0) << "no pseudo-terminal: " << std::strerror(errno);
    if (Child == 0) {
      close(report[0]);
      close(control[1]);
      ChildLink link(report[1], control[0]);
      if (setup.Term == nullptr) {
        unsetenv("TERM");
      } else {
        setenv("TERM", setup.Term, 1);
      }
      setenv("LC_ALL", "C.UTF-8", 1);
      std::setlocale(LC_ALL, "");
      if (link.Await() != "start") _exit(97);
      if (setup.Stoppable) RunAsJob(body, link);
      int code = 98;
      try {
        code = body(link);
      } catch (...) {
      }
      _exit(code);
    }
    close(report[1]);
    close(control[0]);
    ReportFd = report[0];
    ControlFd = control[1];
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    SlaveCopy = open(ptsname(Master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(SlaveCopy, 0);
    Initial = SlaveSettings();

    Vt = vterm_new(setup.Rows, setup.Columns);
    vterm_set_utf8(Vt, 1);
    Screen = vterm_obtain_screen(Vt);
    vterm_screen_enable_altscreen(Screen, 1);
    vterm_screen_reset(Screen, 1);
    Tell("start");
    if (setup.Stoppable) {
      const std::string job = NextReport();
      ASSERT_EQ(job.rfind("job ", 0), 0u) << job;
      Job = std::stoi(job.substr(4));
    }
  }

  // A child without any controlling terminal.
  void StartDetached(ChildBody body) {
    Stop();
    int report[2], control[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(control, O_CLOEXEC), 0);
    std::fflush(nullptr);
    Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      setsid();
      ChildLink link(report[1], control[0]);
      int code = 98;
      try {
        code = body(link);
      } catch (...) {
      }
      _exit(code);
    }
    close(report[1]);
    close(control[0]);
    ReportFd = report[0];
    ControlFd = control[1];
  }

  void Stop() {
    if (Child > 0 && !Exited) {
      if (Job > 0) kill(Job, SIGKILL);
      kill(Child, SIGKILL);
      waitpid(Child, nullptr, 0);
    }
    for (int* fd : {&Master, &SlaveCopy, &ReportFd, &ControlFd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    if (Vt != nullptr) vterm_free(Vt);
    Vt = nullptr;
    Child = Job = -1;
    Exited = false;
    Reports.clear();
    Output.clear();
  }

  void Type(std::string_view bytes) { WriteAll(Master, bytes); }
  void Tell(const std::string& line) { WriteAll(ControlFd, line + "\n"); }

  // Reads what the child sent to its terminal and its reports, waiting up to waitMs.
  void Pump(int waitMs) {
    pollfd fds[2] = {{Master, POLLIN, 0}, {ReportFd, POLLIN, 0}};
    const int count = Master >= 0 ? 2 : 1;
    pollfd* first = Master >= 0 ? fds : fds + 1;
    if (poll(first, static_cast<nfds_t>(count), waitMs) <= 0) return;
    char buffer[65536];
    if (Master >= 0) {
      for (;;) {
        const ssize_t n = read(Master, buffer, sizeof buffer);
        if (n <= 0) break;
        Output.append(buffer, static_cast<std::size_t>(n));
        vterm_input_write(Vt, buffer, static_cast<std::size_t>(n));
      }
      vterm_screen_flush_damage(Screen);
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = read(ReportFd, buffer, sizeof buffer);
      if (n > 0) Reports.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // The child's next report line; empty when none came in time.
  std::string NextReport() {
    const auto deadline = SteadyClock::now() + Patience;
    for (;;) {
      const std::size_t end = Reports.find('\n');
      if (end != std::string::npos) {
        std::string line = Reports.substr(0, end);
        Reports.erase(0, end + 1);
        return line;
      }
      if (SteadyClock::now() >= deadline) return {};
      Pump(MillisecondsUntil(deadline));
    }
  }

  // Waits until `row` of the screen reads `text` (trailing blanks aside).
  bool WaitForRow(int row, const std::string& text) {
    const auto deadline = SteadyClock::now() + Patience;
    while (Row(row) != text) {
      if (SteadyClock::now() >= deadline) return false;
      Pump(MillisecondsUntil(deadline));
    }
    return true;
  }

  bool WaitForOutput(const std::string& bytes) {
    const auto deadline = SteadyClock::now() + Patience;
    while (Output.find(bytes) == std::string::npos) {
      if (SteadyClock::now() >= deadline) return false;
      Pump(MillisecondsUntil(deadline));
    }
    return true;
  }

  // The child's exit code (128 + signal when killed); -1 when it does not end.
  int WaitExit() {
    const auto deadline = SteadyClock::now() + Patience;
    for (;;) {
      int status = 0;
      if (waitpid(Child, &status, WNOHANG) == Child) {
        Exited = true;
        Pump(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (SteadyClock::now() >= deadline) return -1;
      Pump(MillisecondsUntil(deadline));
    }
  }

  std::string Row(int y) const {
    int rows = 0, columns = 0;
    vterm_get_size(Vt, &rows, &columns);
    std::string line;
    for (int x = 0; x < columns; ++x) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(Screen, VTermPos{y, x}, &cell);
      AppendUtf8(line, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }

  VTermScreenCell CellAt(int x, int y) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(Screen, VTermPos{y, x}, &cell);
    return cell;
  }

  VTermPos Cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(Vt), &position);
    return position;
  }

  std::string SlaveSettings() const {
    termios t{};
    if (tcgetattr(SlaveCopy, &t) != 0) return "error";
    return Settings(t);
  }

  bool SlaveIsRaw() const {
    termios t{};
    return tcgetattr(SlaveCopy, &t) == 0 && (t.c_lflag & (ICANON | ECHO | ISIG)) == 0;
  }

  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    vterm_set_size(Vt, rows, columns);
    ioctl(Master, TIOCSWINSZ, &size);
  }

  pid_t Child = -1;
  pid_t Job = -1;  // the stoppable body's process
  bool Exited = false;
  int Master = -1;
  int SlaveCopy = -1;  // kept open so the settings outlive the child
  int ReportFd = -1;
  int ControlFd = -1;
  std::string Initial;  // the terminal's settings before the child touched it
  std::string Reports;
  std::string Output;
  VTerm* Vt = nullptr;
  VTermScreen* Screen = nullptr;

 private:
  // Plays the shell: the body runs as the terminal's foreground job; a stop
  // is reported as "stopped"; the body's exit code becomes ours.
  [[noreturn]] static void RunAsJob(const ChildBody& body, ChildLink& link) {
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
      signal(SIGTTOU, SIG_DFL);
      setpgid(0, 0);
      while (tcgetpgrp(STDIN_FILENO) != getpgrp()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      int code = 98;
      try {
        code = body(link);
      } catch (...) {
      }
      _exit(code);
    }
    setpgid(job, job);
    link.Report("job " + std::to_string(job));  // before the job can report anything
    tcsetpgrp(STDIN_FILENO, job);
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) != job) _exit(95);
      if (WIFSTOPPED(status)) {
        link.Report("stopped");
      } else {
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
    }
  }
};

TEST_F(TerminalTest, PresentShowsTheScreenAtTheTopLeftInItsColours) {
  struct Colour {
    std::uint8_t Attr;
    int Foreground;  // the ANSI colour the terminal is told
    bool Bold;
    int Background;
  };
  // PC colour order: 1 blue, 2 green, 3 cyan, 4 red, 6 brown; 8 and up bright.
  const std::vector<Colour> colours = {
      {0x07, 7, false, 0}, {0x1E, 3, true, 4}, {0x4F, 7, true, 1},
      {0x21, 4, false, 2}, {0x63, 6, false, 3}, {0x58, 0, true, 5},
  };
  TextScreen screen = SampleScreen();
  for (std::size_t i = 0; i < colours.size(); ++i) screen.At(static_cast<int>(i), 2) = Cell{'X', colours[i].Attr};
  screen.At(79, 24) = Cell{'Z', 0x07};  // the corner a terminal scrolls at so easily
  screen.MoveTo(7, 3);
  Start([screen](ChildLink& link) {
    auto terminal = OpenOrExit();
    terminal->Present(screen);
    link.Report("shown");
    link.Await();
    return 0;
  });
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  ASSERT_TRUE(WaitForRow(24, std::string(79, ' ') + "Z")) << Row(24);
  EXPECT_EQ(Row(1), "Zweite Zeile");
  EXPECT_EQ(Cursor().row, 3);
  EXPECT_EQ(Cursor().col, 7);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const VTermScreenCell cell = CellAt(static_cast<int>(i), 2);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg)) << i;
    EXPECT_EQ(cell.fg.indexed.idx, colours[i].Foreground) << "attribute " << int(colours[i].Attr);
    EXPECT_EQ(cell.bg.indexed.idx, colours[i].Background) << "attribute " << int(colours[i].Attr);
    EXPECT_EQ(bool(cell.attrs.bold), colours[i].Bold) << "attribute " << int(colours[i].Attr);
  }
  Tell("end");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, AnyTerminalTypeGetsAUsableScreen) {
  const char* const types[] = {"xterm-256color", nullptr, "", "no-such-terminal", "dumb", "vt100"};
  for (const char* type : types) {
    SCOPED_TRACE(type == nullptr ? "TERM unset" : std::string("TERM=") + type);
    ChildSetup setup;
    setup.Term = type;
    Start([](ChildLink& link) {
      auto terminal = OpenOrExit();
      terminal->Present(SampleScreen());
      link.Report("shown");
      link.Await();
      return 0;
    }, setup);
    ASSERT_EQ(NextReport(), "shown");
    EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
    EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << Row(1);
    Tell("end");
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(SlaveSettings(), Initial);
  }
}

TEST_F(TerminalTest, RestoreGivesTheSettingsBackAndLeavesTheTextReadable) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    link.Report("open");
    link.Await();
    TextScreen screen = SampleScreen();
    terminal->Present(screen);
    terminal->Restore();
    terminal->Restore();  // twice is harmless
    link.Report("restored");
    link.Await();
    return 0;
  });
  ASSERT_EQ(NextReport(), "open");
  EXPECT_TRUE(SlaveIsRaw());
  EXPECT_NE(SlaveSettings(), Initial);
  Tell("present");
  ASSERT_EQ(NextReport(), "restored");
  EXPECT_EQ(SlaveSettings(), Initial);
  // Back on the normal screen, the text stays and the shell continues below it.
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_EQ(Row(1), "Zweite Zeile");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Cursor().row, 2);
  EXPECT_EQ(Cursor().col, 0);
  Tell("end");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, TypedBytesArriveAsKeys) {
  struct Step {
    const char* Name;
    std::string Bytes;
    std::vector<Key> Keys;
  };
  const std::vector<Step> steps = {
      {"letter", "a", {'a'}},
      {"umlaut from UTF-8", "\xC3\xA4", {132}},
      {"Enter", "\r", {KeyEnter}},
      {"lone Esc after its timeout", "\x1B", {KeyEscape}},
      {"cursor key", "\x1B[A", {KeyIgnored}},
      {"Ctrl-Z and Ctrl-\\ are plain bytes in raw mode", "\x1A\x1C", {26, 28}},
      {"several at once", "x\xC3\xB6y", {'x', 148, 'y'}},
  };
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    terminal->Present(SampleScreen());
    link.Report("ready");
    for (;;) {
      const Key key = terminal->WaitKey(2000);
      link.Report(std::to_string(key));
      if (key == KeyNone || key == 'q') return 0;
    }
  });
  ASSERT_EQ(NextReport(), "ready");
  for (const Step& step : steps) {
    Type(step.Bytes);
    for (Key key : step.Keys) EXPECT_EQ(NextReport(), std::to_string(key)) << step.Name;
  }
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, BreaksComeFromCtrlCAndSigintWithoutLosingKeys) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    link.Report(terminal->TakeBreak() ? "break" : "no break");
    link.Await();
    // Everything typed has been sent; wait until the break is among it.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
    while (!terminal->TakeBreak()) {
      if (SteadyClock::now() > deadline) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string keys;
    for (Key key = terminal->WaitKey(0); key != KeyNone; key = terminal->WaitKey(0)) keys += std::to_string(key) + " ";
    link.Report(keys);
    link.Report("waiting");
    link.Report(std::to_string(terminal->WaitKey()));
    link.Await();
    while (!terminal->TakeBreak()) {
      if (SteadyClock::now() > deadline + std::chrono::seconds(2)) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    link.Report(terminal->TakeBreak() ? "again" : "once");
    return 0;
  });
  EXPECT_EQ(NextReport(), "no break");
  Type("ab\x03" "cd");
  Tell("typed");
  EXPECT_EQ(NextReport(), "97 98 99 100 ");
  ASSERT_EQ(NextReport(), "waiting");
  kill(Child, SIGINT);
  EXPECT_EQ(NextReport(), std::to_string(KeyBreak));
  kill(Child, SIGINT);
  Tell("signalled");
  EXPECT_EQ(NextReport(), "once");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, SigtermDuringAWaitRestoresAndExits143) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    terminal->Present(SampleScreen());
    link.Report("waiting");
    terminal->WaitKey();
    return 0;
  });
  ASSERT_EQ(NextReport(), "waiting");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  kill(Child, SIGTERM);
  EXPECT_EQ(WaitExit(), 143);
  EXPECT_EQ(SlaveSettings(), Initial);
  EXPECT_EQ(Row(0), "■ Kiraso 1.oo Münze");  // on the normal screen now
  EXPECT_EQ(Cursor().row, 2);
}

TEST_F(TerminalTest, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  ChildSetup setup;
  setup.Stoppable = true;
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    terminal->Present(SampleScreen());
    link.Report("shown");
    for (;;) {
      const Key key = terminal->WaitKey();
      link.Report(std::to_string(key));
      if (key == 'q') return 0;
    }
  }, setup);
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  kill(Job, SIGTSTP);
  ASSERT_EQ(NextReport(), "stopped");
  EXPECT_EQ(SlaveSettings(), Initial);
  EXPECT_TRUE(WaitForRow(1, "")) << "still on the program's screen";
  kill(Job, SIGCONT);
  EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << "not repainted";
  EXPECT_TRUE(SlaveIsRaw());
  Type("k");  // arrives without Enter only in raw mode
  EXPECT_EQ(NextReport(), "107");
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(SlaveSettings(), Initial);
}

TEST_F(TerminalTest, ASmallTerminalShowsANoticeUntilItIsLargeEnough) {
  ChildSetup setup;
  setup.Columns = 70;
  setup.Rows = 20;
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    terminal->Present(SampleScreen());
    link.Report("shown");
    for (;;) {
      const Key key = terminal->WaitKey();
      link.Report(std::to_string(key));
      if (key == 'q') return 0;
    }
  }, setup);
  ASSERT_EQ(NextReport(), "shown");
  EXPECT_TRUE(WaitForRow(0, "Kiraso braucht ein Terminal von mindestens 80 x 25 Zeichen.")) << Row(0);
  EXPECT_TRUE(WaitForRow(1, "Jetzt: 70 x 20.")) << Row(1);
  Type("x");  // typing goes on meanwhile
  EXPECT_EQ(NextReport(), "120");
  Resize(100, 30);
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << Row(1);
  // Beyond the 80 x 25 the terminal is black, not its own default colour.
  const VTermScreenCell outside = CellAt(90, 28);
  EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&outside.bg) && outside.bg.indexed.idx == 0);
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, RawAccessForPictures) {
  ChildSetup setup;
  setup.Columns = 100;
  setup.Rows = 30;
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalHandlers(terminal.get());
    const TerminalSize size = terminal->Size();
    link.Report(std::to_string(size.Columns) + "x" + std::to_string(size.Rows));
    const TextScreen screen = SampleScreen();
    terminal->Present(screen);
    link.Report("shown");
    link.Await();
    terminal->BeginRawScreen();
    terminal->WriteRaw("\x1B[5;10HBild\r\nzweite");
    link.Report("drawn");
    link.Await();
    terminal->EndRawScreen();
    terminal->Present(screen);  // the same screen: it must come back all the same
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    link.Await();
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    return 0;
  }, setup);
  EXPECT_EQ(NextReport(), "100x30");
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  Tell("draw");
  ASSERT_EQ(NextReport(), "drawn");
  EXPECT_TRUE(WaitForRow(4, "         Bild")) << Row(4);
  EXPECT_EQ(Row(5), "zweite");  // rows of raw output end with "\r\n"
  EXPECT_EQ(Row(0), "");        // the text screen is gone meanwhile
  Tell("back");
  ASSERT_EQ(NextReport(), "same size");
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_TRUE(WaitForRow(4, "")) << Row(4);
  Resize(90, 28);
  Tell("resize");
  // The resize may still be on its way when asked the first time.
  const std::string first = NextReport();
  const std::string second = NextReport();
  EXPECT_TRUE(first == "resized" || second == "resized") << first << ", " << second;
  EXPECT_FALSE(first == "resized" && second == "resized");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, QueryTakesTheReplyAndKeepsWhatWasTypedBeforeIt) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    std::string reply = terminal->Query("\x1B[c", ReplyKind::DeviceAttributes, 2000);
    for (char& c : reply) c = c == '\x1B' ? 'E' : c;  // printable for the report
    link.Report("reply " + reply);
    link.Report(std::to_string(terminal->WaitKey(1000)));
    link.Report(std::to_string(terminal->WaitKey(1000)));
    link.Report("unanswered " + terminal->Query("\x1B[18t", ReplyKind::WindowReport, 100));
    return 0;
  });
  ASSERT_TRUE(WaitForOutput("\x1B[c"));
  Type("x\x1B[?62;4cy");
  EXPECT_EQ(NextReport(), "reply E[?62;4c");
  EXPECT_EQ(NextReport(), "120");
  EXPECT_EQ(NextReport(), "121");
  EXPECT_EQ(NextReport(), "unanswered ");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, WithoutATerminalOpenGivesNullAndAMessage) {
  StartDetached([](ChildLink& link) {
    std::string error;
    const std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
    link.Report(terminal ? "opened" : error);
    return 0;
  });
  const std::string report = NextReport();
  EXPECT_EQ(report.rfind("kiraso: no terminal (/dev/tty): ", 0), 0u) << report;
  EXPECT_GT(report.size(), std::strlen("kiraso: no terminal (/dev/tty): "));
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace kiraso
