#pragma once
// Runs the real program in a pseudo-terminal and reads its screen through
// libvterm, as a user's terminal would show it.

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kiraso::e2e {

class PtySession {
 public:
  struct Setup {
    std::vector<std::string> Args;               // program and arguments
    std::map<std::string, std::string> Env;      // added to (or replacing) the environment
    std::vector<std::string> Unset;              // removed from the environment
    int Columns = 80;
    int Rows = 25;
    std::string FakeTime;                         // "2026-01-01 12:34:56.78": the clock frozen there
  };

  explicit PtySession(const Setup& setup);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(const std::string& bytes);
  // Reads output until `text` shows on the screen (UTF-8), or the time runs out.
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads output until the screen has not changed for `quiet`.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
              std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits for the program to end; its exit code, 128 + signal, or -1 on timeout.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Signal(int signo);
  void Resize(int columns, int rows);

  std::vector<std::string> Rows() const;   // UTF-8, trailing blanks removed
  std::string Row(int y) const;
  std::string ScreenText() const;          // rows joined by '\n'
  int CursorRow() const;
  int CursorColumn() const;
  // The foreground / background colour of a cell as 0xRRGGBB.
  unsigned Foreground(int x, int y) const;
  unsigned Background(int x, int y) const;
  // The palette index a cell's colour was set with, or -1 for the default or a direct colour.
  int ForegroundIndex(int x, int y) const;
  int BackgroundIndex(int x, int y) const;
  const std::string& RawOutput() const { return Raw; }

  // The terminal settings of the pseudo-terminal as `stty -g` would show them.
  std::string TerminalSettings() const;
  // The same, taken before the program started.
  const std::string& InitialSettings() const { return Initial; }

  pid_t Pid() const { return Child; }

 private:
  // Feeds what the program wrote to the screen; waits up to `wait` for it.
  bool Pump(std::chrono::milliseconds wait);
  void ReadOutput();
  int Master = -1;
  int SlaveCopy = -1;  // kept open to read the settings the program leaves
  pid_t Child = -1;
  int ExitStatus = -1;
  bool Exited = false;
  VTerm* Vt = nullptr;
  VTermScreen* Screen = nullptr;
  std::string Raw;
  std::string Initial;
  // A thread drains the program's output at once, so that a program never
  // blocks on a full terminal while a test waits for something else.
  std::thread Reader;
  std::atomic<bool> StopReading{false};
  std::mutex Lock;
  std::condition_variable Arrived;
  std::string Unread;
};

// A program started on a fresh pseudo-terminal as its controlling terminal,
// with the test environment (TERM xterm-256color, C.UTF-8, TZ UTC, no tmux,
// screen or display; the clock frozen when `fakeTime` is set).
struct PtyChild {
  int Master = -1;     // non-blocking
  int SlaveCopy = -1;  // kept open to read the settings the program leaves
  pid_t Pid = -1;
  std::string Initial; // the terminal settings before the program started
};
PtyChild StartInPty(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                    const std::vector<std::string>& unset, const std::string& fakeTime, int columns, int rows,
                    int pixelWidth = 0, int pixelHeight = 0);
// The terminal settings of `fd` as one comparable string.
std::string TerminalSettingsOf(int fd);

// The built program.
const char* ProgramPath();
// The library that freezes the clock (Debian's libfaketime).
extern const char* const FakeTimeLibrary;

}  // namespace kiraso::e2e
