// Throw-run speed: the fast path against the plain baseline and the bare
// generator ceiling, and the series runner at one thread and at all cores.
// Ends with a table of the ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/plain_loop_baseline.hpp"
#include "sim/random_source.hpp"
#include "sim/series.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

constexpr std::uint32_t kBenchSeed = 0x2A2A2A2Au;
constexpr std::int32_t kSeriesThrows = kMaxThrowCount;
constexpr std::uint32_t kSeriesRuns = 2000;

// Wall time per throw in nanoseconds, from the clock around the timed loop.
class ThrowClock {
 public:
  ThrowClock() : Start(std::chrono::steady_clock::now()) {}
  // Call it straight after the timed loop, since the interval runs from the constructor to this
  // call. For example, 1000 iterations of 30000 throws in 0.03 s are 3e7 ns over 3e7 throws, or 1
  // ns/throw. With no iterations there is nothing to divide by, and the counter is left out.
  void Report(benchmark::State& bench, double throwsPerIteration) const {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
    const auto iterations = static_cast<double>(bench.iterations());
    if (iterations > 0) bench.counters["ns/throw"] = ns / (iterations * throwsPerIteration);
  }

 private:
  std::chrono::steady_clock::time_point Start;
};

// Sets only the throw count and leaves the other fields at their defaults. The state lives on the
// heap because it is large.
std::unique_ptr<SimulationState> SilentState(std::int32_t n) {
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = n;
  return state;
}

void BM_FastPath(benchmark::State& bench) {
  const auto n = static_cast<std::int32_t>(bench.range(0));
  auto state = SilentState(n);
  // Created once, outside the loop, so each run carries on from the generator state the previous
  // one left.
  RandomSource random(kBenchSeed);
  NullRawListSink sink;
  const ThrowClock clock;
  for (auto _ : bench) {
    RunThrows(*state, random, sink);
    benchmark::DoNotOptimize(state->KopfCurve.data());
  }
  clock.Report(bench, n);
}
BENCHMARK(BM_FastPath)->Arg(1000)->Arg(30000)->Arg(kMaxThrowCount);

void BM_PlainBaseline(benchmark::State& bench) {
  const auto n = static_cast<std::int32_t>(bench.range(0));
  auto state = SilentState(n);
  // Same seed, throw counts and sink as BM_FastPath, so that the two times can be divided by each
  // other.
  RandomSource random(kBenchSeed);
  NullRawListSink sink;
  const ThrowClock clock;
  for (auto _ : bench) {
    RunThrowsPlainBaseline(*state, random, sink);
    benchmark::DoNotOptimize(state->KopfCurve.data());
  }
  clock.Report(bench, n);
}
BENCHMARK(BM_PlainBaseline)->Arg(1000)->Arg(30000)->Arg(kMaxThrowCount);

void BM_BareKernel(benchmark::State& bench) {
  const auto n = static_cast<std::int32_t>(bench.range(0));
  // The ceiling must count what the fast path counts.
  auto state = SilentState(n);
  RandomSource random(kBenchSeed);
  NullRawListSink sink;
  RunThrows(*state, random, sink);
  // Compares both Zahl counts for the same seed and n before the clock starts, so neither the
  // check nor its RunThrows call enters the ns/throw figure. A mismatch marks the benchmark as
  // failed, and RatioReporter then records no time for it.
  if (BareKernelZahlCount(kBenchSeed, n) != state->FaceCount[1]) bench.SkipWithError("bare kernel miscounts");
  std::uint32_t seed = kBenchSeed;
  const ThrowClock clock;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(BareKernelZahlCount(seed, n));
    // Moves to another seed so that successive passes do not repeat the same count.
    ++seed;
  }
  clock.Report(bench, n);
}
BENCHMARK(BM_BareKernel)->Arg(kMaxThrowCount);

// The chart loop's simulation: every run of a series handed out in order.
// Argument: threads, 0 for the runner's own choice (all cores).
void BM_Series(benchmark::State& bench) {
  const int threads = static_cast<int>(bench.range(0));
  auto state = SilentState(kSeriesThrows);
  RandomSource random(kBenchSeed);
  int used = 0;
  const ThrowClock clock;
  for (auto _ : bench) {
    // The runner is built and destroyed in every iteration, so its setup and teardown are part of
    // the measured time.
    SeriesRunner runner(kSeriesThrows, random.Seed, kSeriesRuns, threads);
    used = runner.Threads();
    for (std::uint32_t run = 0; run < kSeriesRuns; ++run) runner.NextRun(*state, random);
    benchmark::DoNotOptimize(state->KopfCurve.data());
  }
  // One iteration covers all the runs. The cast comes before the multiplication because the
  // product, about 1.5e10 throws, does not fit in 32 bits.
  clock.Report(bench, static_cast<double>(kSeriesThrows) * kSeriesRuns);
  bench.counters["threads"] = used;
}
// MinTime and UseRealTime become part of the benchmark's name, as in
// BM_Series/1/min_time:2.000/real_time. PrintRatios looks up exactly that text, so a change here
// needs the same change there.
BENCHMARK(BM_Series)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Console output as usual; then, from every repetition of each benchmark
// (run interleaved at random with the others' when asked), the median
// seconds per iteration, its spread, and the ratios of the medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Failed runs and the library's own aggregates (mean, median and so on) are left out, so
      // that only real repetitions reach the median.
      if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration) {
        // The accumulated time covers all iterations of the repetition: 0.5 s over 1000 iterations
        // is stored as 0.0005. Appending by name gathers the repetitions even when they arrive in
        // separate calls.
        Seconds[run.run_name.str()].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Needs the finished runs, since it reads what ReportRuns has collected. The names must match
  // the registered ones letter for letter, arguments and suffixes included; a name without a
  // recorded time gives a "(not run)" line, so a filtered run still prints the whole table.
  void PrintRatios() const {
    const std::string max = std::to_string(kMaxThrowCount);
    std::printf("\nRatios of the medians (time of the first / time of the second), each median's spread\n"
                "as min..max over its repetitions:\n");
    Ratio("plain baseline / fast path, n = 1000", "BM_PlainBaseline/1000", "BM_FastPath/1000");
    Ratio("plain baseline / fast path, n = 30000", "BM_PlainBaseline/30000", "BM_FastPath/30000");
    Ratio("plain baseline / fast path, n = " + max, "BM_PlainBaseline/" + max, "BM_FastPath/" + max);
    Ratio("fast path / bare kernel,    n = " + max, "BM_FastPath/" + max, "BM_BareKernel/" + max);
    Ratio("fast path / sampled run,    n = 1000", "BM_FastPath/1000", "BM_SampledByStepping/1000");
    Ratio("fast path / sampled run,    n = 30000", "BM_FastPath/30000", "BM_SampledByStepping/30000");
    Ratio("stepped / counted by table, n = " + max, "BM_SampledByStepping/" + max, "BM_SampledByTable/" + max);
    Ratio("series of " + std::to_string(kSeriesRuns) + ", 1 thread / all cores", "BM_Series/1/min_time:2.000/real_time",
          "BM_Series/0/min_time:2.000/real_time");
    Ratio("chart phase of 2000, 1 thread / all cores", "BM_ChartPhase/1/min_time:2.000/real_time",
          "BM_ChartPhase/0/min_time:2.000/real_time");
    Ratio("all segments / last places drawn, n = 1000", "BM_PlotBatch/1000/0", "BM_PlotBatch/1000/2");
    Ratio("all segments / last places drawn, n = 30000", "BM_PlotBatch/30000/0", "BM_PlotBatch/30000/2");
    // Each of the six lines divides the run with last argument 1 by the one with 0, for example
    // BM_CoinSilentRun/1/1000/1 by BM_CoinSilentRun/1/1000/0.
    for (const char* kernel : {"1", "2"}) {
      for (const std::string& n : {std::string("1000"), std::string("30000"), max}) {
        const std::string run = std::string("BM_CoinSilentRun/") + kernel + "/" + n + "/";
        Ratio(std::string("P = 0,3 / one half, ") + (kernel[0] == '1' ? "avx2" : "vector128") + ", n = " + n,
              run + "1", run + "0");
      }
    }
    Ratio("P = 0,3 / one half, sampled, n = 30000", "BM_CoinSampled/30000/1", "BM_CoinSampled/30000/0");
    Ratio("P = 0,3 / one half, sampled, n = " + max, "BM_CoinSampled/" + max + "/1", "BM_CoinSampled/" + max + "/0");
    Ratio("P = 0,3 / one half, by the table, n = " + max, "BM_CoinTableCount/1", "BM_CoinTableCount/0");
    Ratio("P = 0,3 / one half, table build", "BM_CoinTableBuild/1/real_time", "BM_CoinTableBuild/0/real_time");
  }

 private:
  struct Summary {
    double Median, Min, Max;
  };
  // Takes a copy, so sorting leaves the stored order alone. The list must not be empty. An even
  // count averages the middle two: 1, 2, 4, 9 gives m = 2 and a median of (2 + 4) / 2 = 3.
  static Summary Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return {v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2, v.front(), v.back()};
  }

  // A result above 1 means the first benchmark is the slower one: medians of 0.006 s and 0.002 s
  // print 3.00x.
  void Ratio(const std::string& label, const std::string& first, const std::string& second) const {
    const auto a = Seconds.find(first), b = Seconds.find(second);
    if (a == Seconds.end() || b == Seconds.end()) {
      std::printf("  %-48s  (not run)\n", label.c_str());
      return;
    }
    const Summary x = Summarise(a->second), y = Summarise(b->second);
    // Avoids dividing by a zero median; such a pair prints no line at all.
    if (y.Median <= 0) return;
    std::printf("  %-48s %8.2fx   (%.3g..%.3g s / %.3g..%.3g s)\n", label.c_str(), x.Median / y.Median, x.Min, x.Max,
                y.Min, y.Max);
  }

  // Seconds per iteration, one value per repetition, keyed by full benchmark name. A key is
  // created only together with its first value, so no list here is empty, as Summarise requires.
  std::map<std::string, std::vector<double>> Seconds;
};

}  // namespace
}  // namespace kiraso

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken the library's own flags out of argv, so whatever remains is
  // unknown and ends the program before anything is timed.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kiraso::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
