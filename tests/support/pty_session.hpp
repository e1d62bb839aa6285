#pragma once
// The one pseudo-terminal driver of the tests. It starts the real program,
// or a body of test code in a forked child, on a fresh pseudo-terminal as
// its controlling terminal, and plays the user's terminal: the screen is
// read through libvterm, and the raw bytes are kept as they came.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kiraso::e2e {

// The child's side of a body's conversation with the test: lines to the test
// (PtySession::NextReport) and from it (PtySession::Tell).
class ChildLink {
 public:
  ChildLink(int reportFd, int controlFd) : ReportFd(reportFd), ControlFd(controlFd) {}
  void Report(const std::string& line);
  // The next line from the test; a child left alone for 10 s ends itself (exit code 97).
  std::string Await();

 private:
  int ReportFd;
  int ControlFd;
};

// Test code run in the child instead of a program; its result is the exit code.
using ChildBody = std::function<int(ChildLink&)>;

class PtySession {
 public:
  struct Setup {
    std::vector<std::string> Args;               // program and arguments
    ChildBody Body;                              // or: code run in the forked child instead of a program
    std::map<std::string, std::string> Env;      // added to (or replacing) the environment
    std::vector<std::string> Unset;              // removed from the environment
    int Columns = 80;
    int Rows = 25;
    // The window size in pixels the terminal reports (TIOCGWINSZ); 0 for none.
    int PixelWidth = 0;
    int PixelHeight = 0;
    std::string FakeTime;                         // "2026-01-01 12:34:56.78": the program's clock frozen there
    // Unless set, libvterm answers the program's queries as a terminal would.
    // When set, only these queries (request bytes, reply bytes) are answered,
    // each time one shows in the output; an empty list is a terminal that
    // never answers anything.
    bool AnswerOnly = false;
    std::vector<std::pair<std::string, std::string>> Answers;
    // How long after its query each answer is sent (a slow link).
    int AnswerDelayMs = 0;
    // A body only: it runs as the foreground job of a tiny job-control shell
    // in a process group of its own, so that a stop signal really stops it
    // (the shell reports the stop as the line "stopped"); see JobPid().
    bool Stoppable = false;
    // A body only: it runs in a session of its own without any controlling
    // terminal, its standard streams the test's.
    bool Detached = false;
  };

  explicit PtySession(const Setup& setup);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(const std::string& bytes);
  // Reads output until `text` shows on the screen (UTF-8), or the time runs out.
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads output until row `y` reads `text` (trailing blanks aside), or the time runs out.
  bool WaitForRow(int y, const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads output until the raw bytes since the start hold `bytes`, or the time runs out.
  bool WaitForOutput(const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads output until the screen has not changed for `quiet`.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
              std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits for the program to end; its exit code, 128 + signal, or -1 on timeout.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Signal(int signo);
  void Resize(int columns, int rows);
  // A terminal that stops reading (an ssh link gone dead): the program's
  // writes fill the pseudo-terminal and then block, until reading resumes.
  void StopReadingOutput();
  void ResumeReadingOutput();

  // A body's conversation: a line to its ChildLink::Await, and its next
  // ChildLink::Report line (empty when none came in time).
  void Tell(const std::string& line);
  std::string NextReport(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  std::vector<std::string> Rows() const;   // UTF-8, trailing blanks removed
  // The lines that scrolled off the top of the terminal's normal screen, oldest
  // first, as a terminal's scrollback keeps them (UTF-8, trailing blanks removed).
  const std::vector<std::string>& Scrollback() const { return ScrolledOff; }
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
  bool Bold(int x, int y) const;
  // Every byte the program wrote so far, as it came.
  const std::string& RawOutput() const { return Raw; }

  // Whether the program left the alternate screen on or the cursor hidden.
  bool AlternateScreen() const { return AltScreen; }
  bool CursorVisible() const { return CursorShown; }
  // Passes when the terminal is as the program found it: the same settings,
  // the normal screen shown and the cursor visible.
  ::testing::AssertionResult LeftAsFound() const;

  // The terminal settings of the pseudo-terminal as one comparable string.
  std::string TerminalSettings() const;
  // The same, taken before the program started.
  const std::string& InitialSettings() const { return Initial; }
  // Whether the terminal is in raw mode now (no line editing, echo or signal keys).
  bool TerminalIsRaw() const;

  pid_t Pid() const { return Child; }
  // A stoppable body's own process (the shell is Pid()).
  pid_t JobPid() const { return Job; }

 private:
  // Feeds what the program wrote to the screen; waits up to `wait` for it.
  bool Pump(std::chrono::milliseconds wait);
  void ReadOutput();
  bool ReadAvailable();  // with Lock held: everything the master has now into Unread
  void AnswerQueries(const std::string& bytes);
  bool ReadReports(std::chrono::milliseconds wait);
  static int PushLine(int columns, const void* cells, void* user);
  int Master = -1;
  int SlaveCopy = -1;  // kept open to read the settings the program leaves
  int ReportFd = -1;   // a body's lines to the test
  int ControlFd = -1;  // the test's lines to a body
  pid_t Child = -1;
  pid_t Job = -1;
  int ExitStatus = -1;
  bool Exited = false;
  VTerm* Vt = nullptr;
  VTermScreen* Screen = nullptr;
  std::vector<std::string> ScrolledOff;
  std::string Raw;
  std::string Initial;
  std::string Reports;
  bool AnswerOnly = false;
  std::vector<std::pair<std::string, std::string>> Answers;
  std::string AnswerTail;  // with Lock held: the end of the output read before, where a query may have begun
  int AnswerDelayMs = 0;
  // With Lock held: answers waiting for their time.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> DueAnswers;
  void SendDueAnswers();
  std::atomic<bool> ReadingPaused{false};
  bool AltScreen = false;
  bool CursorShown = true;
  // A thread drains the program's output at once, so that a program never
  // blocks on a full terminal while a test waits for something else.
  std::thread Reader;
  std::atomic<bool> StopReading{false};
  std::mutex Lock;
  std::condition_variable Arrived;
  std::string Unread;
};

// The built program.
const char* ProgramPath();
// The library that freezes the clock (Debian's libfaketime).
extern const char* const kFakeTimeLibrary;

}  // namespace kiraso::e2e
