#include "sim/series_plan.hpp"

#include <algorithm>
#include <cmath>

#include "sim/count_table.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_fast.hpp"

namespace kiraso {

namespace {

// Complete runs. Handing a run over wakes two threads and moves its curves
// between cores: a run quicker to compute than that is quicker on the
// caller's own thread.
constexpr double kHandOverSeconds = 20e-6;

// Seconds to compute one complete run, about, as this machine's AVX2 kernel
// takes them: each of the first 30000 throws is a sample, the rest are
// counted in long stretches. The 128-bit kernels take about twice as long.
double CompleteRunSeconds(std::int32_t throwCount) {
  const double throws = throwCount;
  const double seconds = 0.18e-9 * std::min<double>(throws, kMaxSamples) + 0.032e-9 * throws +
                         (throwCount > kMaxSamples ? 20e-6 : 0.0);
  return SelectedThrowKernel() == ThrowKernel::Avx2 ? seconds : 2 * seconds;
}

// Sampled runs: costs in seconds per step of the generator, as this
// machine's kernels run (AVX2 here; 128-bit vectors in the browser page; the
// portable kernel steps one throw at a time).
struct StepCosts {
  double Stepping;  // per throw of a run counted by stepping
  double Lookup;    // per throw stepped from a table position (short stretches cost more each)
  double PerEntry;  // the percentages and bookkeeping of one entry
};

StepCosts CostsFor(CountKernel kernel) {
  if (kernel == CountKernel::Avx2) return {0.03e-9, 0.07e-9, 2.5e-9};
  if (kernel == CountKernel::Vector128) return {0.15e-9, 0.3e-9, 4e-9};  // as WebAssembly runs them
  return {1.3e-9, 1.3e-9, 4e-9};
}

double SteppedRunSeconds(const SamplePoints& points, const StepCosts& costs) {
  return static_cast<double>(points.ThrowCount) * costs.Stepping +
         static_cast<double>(points.Entries.size()) * costs.PerEntry;
}

double TableRunSeconds(const SamplePoints& points, const StepCosts& costs) {
  // Each count steps up to half a table block, a quarter on average, plus a
  // word's worth of lanes.
  const double stepsPerCount = CountTable::kBlock / 4.0 + 32.0;
  return static_cast<double>(points.CountAt.size() + 1) * (stepsPerCount * costs.Lookup + costs.PerEntry);
}

// The table pays when the time it saves the series is more than building
// it costs (2^32 steps), both as work on one core: the building is shared
// by the cores as the runs are.
bool TableRepays(const SamplePoints& points, std::uint32_t runs, CountKernel kernel) {
  const StepCosts costs = CostsFor(kernel);
  const double saving = static_cast<double>(runs) * (SteppedRunSeconds(points, costs) - TableRunSeconds(points, costs));
  const double build = 4294967296.0 * costs.Stepping;
  return saving > build;
}

// Building the table holds up the series, and with it the chart waiting for
// its next runs, for 2^32 steps spread over the cores. Past this pause the
// screen would sit still too long (one thread of the portable kernel, as in
// the browser page, would build for seconds), and the runs step instead.
constexpr double kMaxTableBuildPause = 1.0;

bool TableBuildsQuickly(CountKernel kernel, unsigned cores) {
  return 4294967296.0 * CostsFor(kernel).Stepping / std::max(1u, cores) <= kMaxTableBuildPause;
}

}  // namespace

SeriesPlan::SeriesPlan(std::int32_t throwCount, std::uint32_t runs, SeriesRequest request, unsigned cores)
    : throwCount_(throwCount), runs_(runs), request_(request), cores_(std::max(1u, cores)) {}

int SeriesPlan::CompleteRunThreads() const {
  if (throwCount_ < 1) return 1;
  if (request_.Threads > 0) {
    return static_cast<int>(std::min<std::uint64_t>(
        {static_cast<std::uint64_t>(request_.Threads), std::max(runs_, 1u), kMaxThreads}));
  }
  const double perRun = CompleteRunSeconds(throwCount_) + request_.AheadSeconds;
  if (perRun < kHandOverSeconds) return 1;
  const double byWork = std::floor(perRun * runs_ / kMinSecondsPerWorker);
  // The caller copies and plots each run, a small part of computing it: on
  // two cores it shares one with a worker, on more it keeps one of its own.
  const unsigned cores = cores_ <= 2 ? cores_ : cores_ - 1;
  const double threads = std::min<double>({byWork, static_cast<double>(cores), static_cast<double>(runs_), kMaxThreads});
  return threads < 2 ? 1 : static_cast<int>(threads);
}

bool SeriesPlan::UseTable(const SamplePoints& points, CountKernel kernel, bool built) const {
  if (request_.UseTable >= 0) return request_.UseTable == 1;
  const unsigned cores = request_.Threads > 0 ? static_cast<unsigned>(request_.Threads) : cores_;
  return TableRepays(points, runs_, kernel) &&
         (built || TableBuildsQuickly(kernel, std::min<unsigned>(cores, kMaxThreads)));
}

double SeriesPlan::ModelledRunSeconds(const SamplePoints& points, bool table, CountKernel kernel) {
  const StepCosts costs = CostsFor(kernel);
  return table ? TableRunSeconds(points, costs) : SteppedRunSeconds(points, costs);
}

SeriesPlan::Workers SeriesPlan::SampledWorkers(double computeSeconds) const {
  if (request_.Threads > 0) {
    const int fixed = std::clamp(request_.Threads - 1, 0, kMaxThreads - 1);
    return {fixed, fixed};
  }
  const int workers = ThreadsWorthStarting(computeSeconds + kDrawSecondsPerRun, runs_) - 1;
  return {workers, workers};
}

int SeriesPlan::ThreadsWorthStarting(double secondsPerRun, std::uint32_t runs) const {
  const double worthIt = std::floor(secondsPerRun * runs / kMinSecondsPerWorker);
  return 1 + static_cast<int>(std::min<double>({worthIt, static_cast<double>(cores_ - 1), kMaxThreads - 1.0}));
}

void SeriesPlan::NoteThreads(int threads) { decided_.Threads = std::max(decided_.Threads, threads); }

}  // namespace kiraso
