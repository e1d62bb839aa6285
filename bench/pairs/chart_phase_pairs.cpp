// The whole chart phase of the real program, timed from outside in a
// pseudo-terminal as a user starts it (--chart=none, N runs), on all cores
// and restricted to one CPU (as taskset -c K does), against a plain program
// doing the same work in this process: the plain throw loop and a plain
// Bresenham plot of every run, built at -O2.
//
// The three are run in interleaved rounds, so that a machine whose speed
// drifts slows all three alike; each is reported as the median of its
// rounds with the fastest and slowest, and the ratios are taken round by
// round, their median reported. The plain program, far slower at large n,
// runs as many of the N runs as fit in about a second and is scaled to N
// (its cost per run does not change from run to run).
//
// Then the time to the first prompt against a trivial program that prints
// the same prompt, started the same way, in interleaved pairs.
//
// Usage: kiraso_chart_pairs PATH/TO/kiraso PATH/TO/trivial_prompt [ROUNDS] [N] [n ...]
// (N = 0: the first prompt alone)

#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/plain_loop_baseline.hpp"
#include "picture/framebuffer.hpp"
#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_run.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kiraso;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The plain program: every run by the plain loop, each curve as 608 general
// lines whose columns are found in double precision. Seconds for `runs` runs,
// scaled from as many as fit in about `budget` seconds.
double PlainChartPhase(std::int32_t n, std::uint32_t runs, double budget) {
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = n;
  RandomSource random(0x2A2A2A2Au);
  NullRawListSink sink;
  Framebuffer picture;
  const Clock::time_point start = Clock::now();
  std::uint32_t done = 0;
  while (done < runs) {
    RunThrowsPlainBaseline(*state, random, sink);
    const double ratio = n / 610.0 / state->SampleStep;
    const std::array<const std::array<std::uint8_t, kCurveLength>*, 2> curves = {&state->KopfCurve,
                                                                                 &state->ZahlCurve};
    for (int face = 0; face < 2; ++face) {
      picture.SetColor(face == 0 ? 1 : 3);
      int previous = (*curves[face])[0];
      for (int x = 32; x <= 639; ++x) {
        const int percent = (*curves[face])[static_cast<std::size_t>(std::lround((x - 30) * ratio))];
        picture.Line(x - 1, 390 - 3 * previous, x, 390 - 3 * percent);
        previous = percent;
      }
    }
    ++done;
    if (Seconds(start) > budget) break;
  }
  return Seconds(start) * runs / done;
}

struct Session {
  pid_t Pid = -1;
  int Master = -1;
  std::string Output;
};

Session Start(const std::string& binary, int cpu, bool chartNone = true) {
  Session s;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  s.Pid = forkpty(&s.Master, nullptr, nullptr, &ws);
  if (s.Pid == 0) {
    if (cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    setenv("TERM", "xterm-256color", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (chartNone) {
      execl(binary.c_str(), binary.c_str(), "--chart=none", static_cast<char*>(nullptr));
    } else {
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  return s;
}

bool WaitFor(Session& s, const std::string& text, double timeout) {
  const Clock::time_point start = Clock::now();
  char buffer[65536];
  while (s.Output.find(text) == std::string::npos) {
    if (Seconds(start) > timeout) return false;
    pollfd p{s.Master, POLLIN, 0};
    if (poll(&p, 1, 5) <= 0) continue;
    const ssize_t got = read(s.Master, buffer, sizeof buffer);
    if (got <= 0) return false;
    s.Output.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

void Type(Session& s, const std::string& bytes) {
  if (write(s.Master, bytes.data(), bytes.size()) < 0) std::perror("write");
}

// Ends the program; its peak resident memory in MB.
double End(Session& s) {
  kill(s.Pid, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(s.Pid, &status, 0, &usage);
  close(s.Master);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Seconds from starting `binary` to its first prompt.
double FirstPrompt(const std::string& binary) {
  const Clock::time_point start = Clock::now();
  Session s = Start(binary, -1, false);
  const double seconds = WaitFor(s, "n =", 10) ? Seconds(start) : -1;  // curses may move the cursor over the last blank
  End(s);
  return seconds;
}

// Seconds from the key that starts the chart to the closing lines, the
// closing key typed ahead. Negative on failure.
double ProgramChartPhase(const std::string& binary, int cpu, std::int32_t n, std::uint32_t runs, double* peakMB) {
  Session s = Start(binary, cpu);
  double seconds = -1;
  if (WaitFor(s, "n = ", 10)) {
    Type(s, std::to_string(n) + "\r" + std::to_string(runs) + "\rn\r");
    if (WaitFor(s, "TASTE", 60)) {
      const Clock::time_point start = Clock::now();
      Type(s, "  ");
      if (WaitFor(s, "KiraSoft Mailbox", 600)) seconds = Seconds(start);
    }
  }
  *peakMB = End(s);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void Print(const char* label, const std::vector<double>& v, const char* unit) {
  std::printf("  %-28s median %9.3f %s   [%.3f .. %.3f]\n", label, Median(v), unit,
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PATH/TO/kiraso PATH/TO/trivial_prompt [ROUNDS] [N] [n ...]\n", argv[0]);
    return 2;
  }
  const std::string binary = argv[1];
  const std::string trivial = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const auto runs = static_cast<std::uint32_t>(argc > 4 ? std::atoi(argv[4]) : 65535);
  std::vector<std::int32_t> counts;
  for (int i = 5; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1000, 30000, kMaxThrowCount};

  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  int lastCpu = 0;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) lastCpu = c;
  }
  std::printf("Chart phase, N = %u, --chart=none in a pseudo-terminal; %d rounds of plain, one core (CPU %d), "
              "all %d cores, interleaved\n",
              runs, rounds, lastCpu, CPU_COUNT(&set));
  if (runs == 0) counts.clear();
  for (const std::int32_t n : counts) {
    std::vector<double> plain, one, all, oneOverAll, plainOverAll, plainOverOne, peak;
    for (int r = 0; r < rounds; ++r) {
      double peakOne = 0, peakAll = 0;
      const double p = PlainChartPhase(n, runs, 1.0);
      const double o = ProgramChartPhase(binary, lastCpu, n, runs, &peakOne);
      const double a = ProgramChartPhase(binary, -1, n, runs, &peakAll);
      peak.push_back(std::max(peakOne, peakAll));
      if (o <= 0 || a <= 0) {
        std::printf("  n = %d: the program did not finish its chart\n", n);
        return 1;
      }
      plain.push_back(p);
      one.push_back(o);
      all.push_back(a);
      oneOverAll.push_back(o / a);
      plainOverAll.push_back(p / a);
      plainOverOne.push_back(p / o);
    }
    std::printf("n = %d\n", n);
    Print("plain program (scaled)", plain, "s");
    Print("one core", one, "s");
    Print("all cores", all, "s");
    Print("one core / all cores", oneOverAll, "x");
    Print("plain / all cores", plainOverAll, "x");
    Print("plain / one core", plainOverOne, "x");
    Print("peak resident memory", peak, "MB");
    std::fflush(stdout);
  }

  std::vector<double> program, plainPrompt, ratio;
  for (int r = 0; r < 4 * rounds; ++r) {
    const double t = FirstPrompt(trivial);
    const double k = FirstPrompt(binary);
    if (t <= 0 || k <= 0) {
      std::printf("first prompt: a program did not prompt\n");
      return 1;
    }
    plainPrompt.push_back(1000 * t);
    program.push_back(1000 * k);
    ratio.push_back(k / t);
  }
  std::printf("first prompt in a pseudo-terminal, %d pairs\n", 4 * rounds);
  Print("trivial program", plainPrompt, "ms");
  Print("kiraso", program, "ms");
  Print("kiraso / trivial", ratio, "x");
  return 0;
}
