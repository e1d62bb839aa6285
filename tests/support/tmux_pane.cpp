/*
 * Drives tmux through shell commands that all name one socket, which keeps them off the user's
 * other sessions. Start has to succeed before there is a pane to read or type into. The program's
 * end is learned from a status file that WaitExitStatus polls.
 */
#include "tests/support/tmux_pane.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kiraso::e2e {

TmuxPane::TmuxPane(const std::string& stem)
    : socket_(stem + "tmux"), done_(stem + "exit"), tmux_("tmux -S " + socket_ + " ") {
  // A status file left by an earlier run would pass for this program's result.
  std::remove(done_.c_str());
}

TmuxPane::~TmuxPane() {
  // The server may be gone already, with the program's session.
  [[maybe_unused]] const int killed = std::system((tmux_ + "kill-server 2>/dev/null").c_str());
  std::remove(done_.c_str());
  std::remove(socket_.c_str());
}

bool TmuxPane::Start(int columns, int rows, const std::vector<std::string>& environment,
                     const std::string& commandLine) {
  std::string command =
      tmux_ + "new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " ";
  for (const std::string& setting : environment) command += "-e '" + setting + "' ";
  // The backslash keeps `$?` from the shell that system() runs, so the pane's shell expands it
  // once the program ends.
  command += "\"" + commandLine + "; echo \\$? > " + done_ + "; sleep 30\"";
  return std::system(command.c_str()) == 0;
}

std::string TmuxPane::Capture() const {
  std::string text;
  if (FILE* pipe = popen((tmux_ + "capture-pane -p").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  return text;
}

bool TmuxPane::WaitFor(const std::string& text) const {
  for (int i = 0; i < 200; ++i) {
    if (Capture().find(text) != std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

bool TmuxPane::Keys(const std::string& keys) const { return std::system((tmux_ + "send-keys " + keys).c_str()) == 0; }

std::string TmuxPane::WaitExitStatus() const {
  std::string code;
  // The redirection creates the file before echo fills it, so an empty read means "not yet" and is
  // tried again.
  for (int i = 0; i < 100 && code.empty(); ++i) {
    if (FILE* f = std::fopen(done_.c_str(), "r")) {
      char buffer[16] = {};
      if (std::fgets(buffer, sizeof buffer, f)) code = buffer;
      std::fclose(f);
    }
    if (code.empty()) usleep(50000);
  }
  return code;
}

}  // namespace kiraso::e2e
