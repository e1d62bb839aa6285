/*
 * Runs programs on a private X server and looks at the pixels they draw. The constructor starts
 * Xvfb and learns its display number through a pipe, and Environment hands that number to the
 * programs started later. Start leaves a program running and notes its pid for the destructor,
 * while Run waits for the end and collects the output; window searches, typing and screenshots all
 * go through Run. A server that failed to start shows only in Running, so callers have to ask.
 */
#include "tests/display/x_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "screens/chart_probe.hpp"

namespace kiraso::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> CurrentEnvironment() {
  const kiraso::Environment env = ProcessEnvironment();
  return {env.begin(), env.end()};
}

// fork + exec in a process group of its own, so that ending it ends its
// children too (xterm and the program inside it). `outputFd` becomes the
// child's standard output (else /dev/null); `keepFd` stays open across exec.
pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int outputFd,
            int keepFd) {
  // The environment and argument arrays are built before fork, because allocating memory in the
  // child of a process with several threads could deadlock.
  EnvironmentBlock envp(kiraso::Environment(env.begin(), env.end()));
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  const int devNull = open("/dev/null", O_RDWR);
  dup2(devNull, STDIN_FILENO);
  // dup2 gives the copy no close-on-exec flag, so standard output survives exec while the pipe's
  // own descriptors close.
  dup2(outputFd >= 0 ? outputFd : devNull, STDOUT_FILENO);
  dup2(devNull, STDERR_FILENO);
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  execvpe(argv[0], argv.data(), envp.Envp());
  // _exit skips the exit handlers and stdio buffers inherited from the parent; 127 is the shell's
  // code for a command that was not found.
  _exit(127);
}

// Polls every 10 ms, since waitpid has no timeout. A program killed by signal 9 gives 128 + 9 =
// 137. -1 stands for a timeout, but also for a pid that cannot be waited for, such as one already
// reaped.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (done < 0) return -1;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The guard matters because kill with 0 would signal our own group, and a pid of -1 from a failed
// fork would turn into process 1.
void EndGroup(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  if (WaitFor(pid, std::chrono::seconds(2)) == -1) {
    kill(-pid, SIGKILL);
    WaitFor(pid, std::chrono::seconds(2));
  }
}

// Reads a binary PPM, header tokens first and then three bytes per pixel; shot is written only
// once the header and the data length have passed.
bool ParsePpm(const std::string& data, Screenshot* shot) {
  std::size_t at = 0;
  auto token = [&]() -> std::string {
    for (;;) {
      while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
      if (at < data.size() && data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
        continue;
      }
      break;
    }
    std::size_t start = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(start, at - start);
  };
  if (token() != "P6") return false;
  const int width = std::atoi(token().c_str());
  const int height = std::atoi(token().c_str());
  if (std::atoi(token().c_str()) != 255 || width <= 0 || height <= 0) return false;
  ++at;  // the single whitespace before the pixels
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  if (data.size() < at + size) return false;
  shot->Width = width;
  shot->Height = height;
  shot->Rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + size));
  return true;
}

}  // namespace

std::string SdlLeakOptions() { return "suppressions=" KIRASO_SOURCE_DIR "/tests/e2e/sdl_leaks.supp"; }

bool HaveTools(const std::vector<std::string>& tools) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  for (const std::string& tool : tools) {
    bool found = false;
    std::string dirs = path;
    std::size_t start = 0;
    while (!found && start <= dirs.size()) {
      std::size_t stop = dirs.find(':', start);
      if (stop == std::string::npos) stop = dirs.size();
      const std::string candidate = dirs.substr(start, stop - start) + "/" + tool;
      found = access(candidate.c_str(), X_OK) == 0;
      start = stop + 1;
    }
    if (!found) return false;
  }
  return true;
}

// x and y must lie inside the picture, as nothing checks them here.
std::uint32_t Screenshot::At(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 3;
  return static_cast<std::uint32_t>(Rgb[i]) << 16 | static_cast<std::uint32_t>(Rgb[i + 1]) << 8 | Rgb[i + 2];
}

bool NearColour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// Takes the first row from the top that has a run of the right length and a vertical axis at the
// matching place. The search starts at y = 380, because a higher axis would put the picture's top
// edge off the screen.
ChartOrigin FindChart(const Screenshot& shot, std::uint32_t colour, int tolerance) {
  ChartOrigin origin;
  for (int y = 380; y < shot.Height; ++y) {
    int run = 0;
    // x goes one past the last column, so that a run touching the right edge is closed and
    // examined too.
    for (int x = 0; x <= shot.Width; ++x) {
      if (x < shot.Width && NearColour(shot.At(x, y), colour, tolerance)) {
        ++run;
        continue;
      }
      // The horizontal axis runs from x = 28 to 639; the first curve segments
      // may cross its left end, so it is placed by its right end.
      if (run >= 560 && run <= 612) {
        // x - 1 is the last pixel of the run and stands for x = 639 of the picture: a run ending
        // at 739 puts the left edge at 100.
        const int left = x - 1 - 639;
        const int top = y - 380;
        bool vertical = left + 30 < shot.Width && top >= 0;
        for (int v = 100; vertical && v <= 380; ++v) vertical = NearColour(shot.At(left + 30, top + v), colour, tolerance);
        if (vertical) {
          origin.Found = true;
          origin.X = left;
          origin.Y = top;
          return origin;
        }
      }
      run = 0;
    }
  }
  return origin;
}

XDisplay::XDisplay() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // -noreset: by default the server resets whenever its last client leaves,
  // and a client connecting just then (xterm, while an xdotool search ends)
  // is dropped with "Can't open display": on a loaded machine, about one
  // xterm start in six.
  Server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  "-noreset"},
                 CurrentEnvironment(), -1, fds[1]);
  // Our own write end would keep the pipe open, and the read below would then never see its end if
  // the server died.
  close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) Name = ":" + number;
}

XDisplay::~XDisplay() {
  for (pid_t pid : Started) EndGroup(pid);
  EndGroup(Server);
}

std::map<std::string, std::string> XDisplay::Environment() const {
  std::map<std::string, std::string> env = CurrentEnvironment();
  env["DISPLAY"] = Name;
  env["LSAN_OPTIONS"] = SdlLeakOptions();
  for (const char* name : {"TMUX", "STY", "WAYLAND_DISPLAY", "KIRASO_CHART", "XAUTHORITY"}) env.erase(name);
  return env;
}

pid_t XDisplay::Start(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args, Environment(), -1, -1);
  if (pid > 0) Started.push_back(pid);
  return pid;
}

int XDisplay::Wait(pid_t pid, std::chrono::milliseconds timeout) {
  const int code = WaitFor(pid, timeout);
  // The pid is reaped now and may be given to another process, so the destructor must not signal
  // it.
  if (code != -1) std::erase(Started, pid);
  return code;
}

// Reads the output to its end before waiting, because a child that fills the pipe blocks until
// somebody reads it. On failure output still receives whatever had arrived.
int XDisplay::Run(const std::vector<std::string>& args, std::string* output, std::chrono::milliseconds timeout) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(args, Environment(), fds[1], -1);
  close(fds[1]);
  std::string text;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Even when reading has used up the time, the program gets 100 ms to exit before its group is
  // ended.
  int code = WaitFor(pid, std::max(left, std::chrono::milliseconds(100)));
  if (code == -1) EndGroup(pid);
  if (output) *output = std::move(text);
  return code;
}

std::string XDisplay::FindWindow(const std::string& className) {
  std::string out;
  // Only mapped windows: keys typed at one not yet shown would be lost.
  if (Run({"xdotool", "search", "--onlyvisible", "--classname", className}, &out) != 0) return {};
  return out.substr(0, out.find('\n'));
}

// The deadline is checked only between searches, so a slow search can make the call last longer
// than timeout.
bool XDisplay::WaitForWindow(const std::string& className, std::chrono::milliseconds timeout, std::string* id) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    std::string found = FindWindow(className);
    if (!found.empty()) {
      if (id) *id = found;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Run waits for xdotool to end, so inputs sent one after another keep their order. Its exit code
// is dropped, and a failed call goes unnoticed here.
void XDisplay::Type(const std::string& text) { Run({"xdotool", "type", "--delay", "30", text}); }
void XDisplay::Key(const std::string& keyName) { Run({"xdotool", "key", keyName}); }
void XDisplay::MovePointer(int x, int y) { Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }

// -depth 8 gives the maximum value 255 that ParsePpm insists on. If the capture or the parsing
// fails, the screenshot stays empty with Width 0.
Screenshot XDisplay::Shoot() {
  Screenshot shot;
  std::string data;
  if (Run({"import", "-window", "root", "-depth", "8", "ppm:-"}, &data) == 0) ParsePpm(data, &shot);
  return shot;
}

bool XDisplay::SavePng(const std::string& path) { return Run({"import", "-window", "root", "png:" + path}) == 0; }

}  // namespace kiraso::e2e
