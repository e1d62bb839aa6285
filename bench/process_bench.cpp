// The real program in a pseudo-terminal: time to the first prompt, the peak
// memory of a whole session in the terminal chart modes, and the time and
// memory of the longest raw list, which the session's history keeps cut.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace kiraso {
namespace {

struct Child {
  pid_t Pid = -1;
  int Master = -1;
  std::string Output;
};

Child Spawn(const std::vector<std::string>& args) {
  Child child;
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 30;
  ws.ws_xpixel = 1000;
  ws.ws_ypixel = 600;
  child.Pid = forkpty(&child.Master, nullptr, nullptr, &ws);
  if (child.Pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("TMUX");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Reads until `text` has appeared in the output (answering nothing), or the time is up.
bool ReadUntil(Child& child, const std::string& text, int seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buffer[65536];
  while (child.Output.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{child.Master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(child.Master, buffer, sizeof buffer);
    if (n <= 0) return false;
    child.Output.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void Send(Child& child, const std::string& bytes) {
  if (write(child.Master, bytes.data(), bytes.size()) < 0) std::abort();
}

// Waits for the end; peak resident memory in KB.
long Finish(Child& child) {
  int status = 0;
  rusage usage{};
  char buffer[4096];
  for (;;) {
    const pid_t r = wait4(child.Pid, &status, WNOHANG, &usage);
    if (r == child.Pid) break;
    pollfd p{child.Master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0 && read(child.Master, buffer, sizeof buffer) <= 0) {
      wait4(child.Pid, &status, 0, &usage);
      break;
    }
  }
  close(child.Master);
  return usage.ru_maxrss;
}

void BM_TimeToFirstPrompt(benchmark::State& bench) {
  for (auto _ : bench) {
    Child child = Spawn({KIRASO_BINARY});
    if (!ReadUntil(child, "n = ")) bench.SkipWithError("no prompt");
    bench.PauseTiming();
    kill(child.Pid, SIGTERM);
    Finish(child);
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_TimeToFirstPrompt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A whole session of N = 20 runs of the largest n, the chart shown as nothing, symbols or an
// iTerm2 image.
void BM_PeakMemory(benchmark::State& bench) {
  const char* modes[] = {"--chart=none", "--chart=symbols", "--chart=iterm"};
  const char* mode = modes[bench.range(0)];
  long peak = 0;
  for (auto _ : bench) {
    Child child = Spawn({KIRASO_BINARY, mode});
    ReadUntil(child, "n = ");
    Send(child, "7649999\r20\rn\r");
    ReadUntil(child, "TASTE");
    Send(child, " ");
    usleep(300000);
    Send(child, " ");
    peak = std::max(peak, Finish(child));
  }
  bench.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_PeakMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The raw list of the largest n (764,999 series lines) to the key prompt,
// and the whole session's peak memory: the lines kept for the scrollback stay
// a few thousand however long the list.
void BM_LongestRawList(benchmark::State& bench) {
  long peak = 0;
  for (auto _ : bench) {
    Child child = Spawn({KIRASO_BINARY, "--chart=none"});
    ReadUntil(child, "n = ");
    Send(child, "7649999\r1\rj\r");
    if (!ReadUntil(child, "TASTE", 300)) bench.SkipWithError("no key prompt");
    bench.PauseTiming();
    Send(child, " ");
    usleep(300000);
    Send(child, " ");
    peak = std::max(peak, Finish(child));
    bench.ResumeTiming();
  }
  bench.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_LongestRawList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace kiraso
