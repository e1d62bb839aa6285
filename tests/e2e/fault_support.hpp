#pragma once
// Helpers of the fault tests: a bare pseudo-terminal whose far end answers
// the terminal's queries only as told (or never), and the dialogue typed up
// to a chosen point.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {

// A terminal without a screen: it keeps what the program writes as bytes.
// A device attributes query (ESC [ c) gets `Da1Reply`, or nothing when empty,
// like a terminal that never answers.
class BareTerminal {
 public:
  struct Setup {
    std::vector<std::string> Args;
    std::map<std::string, std::string> Env;
    std::string Da1Reply;
    std::string FakeTime;
  };

  explicit BareTerminal(const Setup& setup);
  ~BareTerminal();
  BareTerminal(const BareTerminal&) = delete;
  BareTerminal& operator=(const BareTerminal&) = delete;

  void Send(const std::string& bytes);
  // Reads until the output since the start holds `text`, or the time runs out.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until nothing has come for `quiet`.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Signal(int signo);

  const std::string& Output() const { return Raw; }
  std::string TerminalSettings() const;
  const std::string& InitialSettings() const { return Initial; }

 private:
  bool Pump(std::chrono::milliseconds wait);
  int Master = -1;
  int SlaveCopy = -1;
  pid_t Child = -1;
  bool Exited = false;
  int ExitStatus = -1;
  std::string Da1Reply;
  std::size_t SearchFrom = 0;  // where an unanswered query may start
  std::string Raw;
  std::string Initial;
};

// Types n, N and the raw-list answer, waiting for each prompt.
void AnswerDialogue(PtySession& session, const std::string& n, const std::string& runs, const std::string& rawList);

}  // namespace kiraso::e2e
