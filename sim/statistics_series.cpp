#include "sim/statistics_series.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "sim/sampled_series.hpp"

namespace kiraso {

namespace {

// About this much work a batch, and a worker only for at least this much
// of the series (as the kernel runs here, about 0.1 ns a throw).
constexpr double kSecondsPerThrow = 0.1e-9;
constexpr double kBatchSeconds = 0.002;
constexpr double kMinSecondsPerWorker = 0.005;
constexpr int kMaxThreads = 64;

}  // namespace

struct StatisticsSeries::Impl {
  std::int32_t ThrowCount = 0;
  std::uint32_t FirstSeed = 0;
  std::uint32_t Runs = 0;
  std::uint64_t Threshold = kFairThreshold;
  std::uint32_t BatchRuns = 1;
  std::uint32_t BatchCount = 0;
  std::vector<RunStatistics> Results;

  std::mutex Lock;
  std::condition_variable Done;
  std::vector<bool> Ready;         // per batch, under Lock
  std::atomic<std::uint32_t> NextToCompute{0};
  std::atomic<bool> Stop{false};
  std::uint32_t Given = 0;         // batches handed out
  std::vector<std::thread> Workers;

  void Compute(std::uint32_t b) {
    const std::uint32_t first = b * BatchRuns;
    const std::uint32_t last = std::min(Runs, first + BatchRuns);
    std::uint32_t seed = JumpAhead::Steps(std::uint64_t{first} * static_cast<std::uint64_t>(ThrowCount)).Apply(FirstSeed);
    const JumpAhead run = JumpAhead::Steps(static_cast<std::uint64_t>(ThrowCount));
    for (std::uint32_t r = first; r < last; ++r) {
      Results[r] = FastStatistics(seed, ThrowCount, Threshold);
      seed = run.Apply(seed);
    }
    {
      std::lock_guard<std::mutex> hold(Lock);
      Ready[b] = true;
    }
    Done.notify_all();
  }

  // Claims and computes one batch; false when none is left.
  bool ComputeOne() {
    const std::uint32_t b = NextToCompute.fetch_add(1);
    if (b >= BatchCount) return false;
    Compute(b);
    return true;
  }

  void Work() {
    while (!Stop.load(std::memory_order_relaxed) && ComputeOne()) {
    }
  }

  void WaitFor(std::uint32_t b) {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(Lock);
        if (Ready[b]) return;
      }
      // Rather than wait, compute a batch still due; when none is, wait.
      if (!ComputeOne()) {
        std::unique_lock<std::mutex> hold(Lock);
        Done.wait(hold, [&] { return static_cast<bool>(Ready[b]); });
        return;
      }
    }
  }
};

StatisticsSeries::StatisticsSeries(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs,
                                   std::uint64_t threshold, int threads)
    : P(std::make_unique<Impl>()) {
  Impl& p = *P;
  p.ThrowCount = std::max(0, throwCount);
  p.FirstSeed = seed;
  p.Runs = runs;
  p.Threshold = threshold;
  p.Results.resize(runs);
  const double runSeconds = std::max(1e-7, p.ThrowCount * kSecondsPerThrow);
  p.BatchRuns = static_cast<std::uint32_t>(std::clamp(kBatchSeconds / runSeconds, 1.0, 4096.0));
  const unsigned cores = threads > 0 ? static_cast<unsigned>(threads) : UsableCores();
  // Enough batches for every thread to have some.
  if (cores > 1) p.BatchRuns = std::max(1u, std::min(p.BatchRuns, runs / (4 * cores)));
  p.BatchCount = runs == 0 ? 0 : (runs + p.BatchRuns - 1) / p.BatchRuns;
  p.Ready.assign(p.BatchCount, false);
  int workers = static_cast<int>(std::min<unsigned>(cores, kMaxThreads)) - 1;
  if (threads <= 0) {
    const double worthIt = std::floor(runSeconds * runs / kMinSecondsPerWorker);
    workers = static_cast<int>(std::min<double>(workers, worthIt));
  }
  workers = std::min<int>(workers, static_cast<int>(p.BatchCount));
  for (int t = 0; t < workers; ++t) {
    try {
      p.Workers.emplace_back([&p] { p.Work(); });
    } catch (const std::exception&) {
      break;  // the threads there are, or the caller's alone
    }
  }
}

StatisticsSeries::~StatisticsSeries() {
  P->Stop = true;
  for (std::thread& worker : P->Workers) worker.join();
}

std::span<const RunStatistics> StatisticsSeries::Next() {
  Impl& p = *P;
  if (p.Given >= p.BatchCount) return {};
  const std::uint32_t b = p.Given++;
  p.WaitFor(b);
  const std::uint32_t first = b * p.BatchRuns;
  return {p.Results.data() + first, std::min(p.Runs, first + p.BatchRuns) - first};
}

const std::vector<RunStatistics>& StatisticsSeries::All() {
  while (!Next().empty()) {
  }
  return P->Results;
}

int StatisticsSeries::Threads() const { return 1 + static_cast<int>(P->Workers.size()); }

}  // namespace kiraso
