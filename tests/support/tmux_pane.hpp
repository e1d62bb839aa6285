#pragma once
// A program in a detached tmux session on a server of its own, driven with
// send-keys and read with capture-pane, as a user in tmux sees it.

#include <string>
#include <vector>

namespace kiraso::e2e {

class TmuxPane {
 public:
  // The server's socket and the exit-status file are `stem` + "tmux" and
  // `stem` + "exit".
  explicit TmuxPane(const std::string& stem);
  ~TmuxPane();  // ends the server and removes both files
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Starts `commandLine` in a `columns` x `rows` pane with `environment`
  // ("NAME=value" each); afterwards the shell writes the exit status to
  // the status file and keeps the pane 30 s. False if tmux failed.
  bool Start(int columns, int rows, const std::vector<std::string>& environment, const std::string& commandLine);
  std::string Capture() const;
  // Whether `text` shows in the pane within 10 s.
  bool WaitFor(const std::string& text) const;
  // tmux send-keys with `keys` as they are ("1000 Enter", "Space").
  bool Keys(const std::string& keys) const;
  // The status line the shell wrote ("0\n"), or empty after 5 s.
  std::string WaitExitStatus() const;

 private:
  std::string socket_;
  std::string done_;
  std::string tmux_;
};

}  // namespace kiraso::e2e
