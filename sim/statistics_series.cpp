#include "sim/statistics_series.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>

#include "sim/sampled_series.hpp"
#include "sim/worker_pool.hpp"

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
  std::int32_t throwCount_ = 0;
  std::uint32_t firstSeed_ = 0;
  std::uint32_t runs_ = 0;
  std::uint64_t threshold_ = kFairThreshold;
  std::uint32_t batchRuns_ = 1;
  std::uint32_t batchCount_ = 0;
  std::vector<RunStatistics> results_;

  std::mutex lock_;
  std::condition_variable done_;
  std::vector<bool> ready_;         // per batch, under lock_
  std::atomic<std::uint32_t> nextToCompute_{0};
  std::atomic<bool> stop_{false};
  std::uint32_t given_ = 0;         // batches handed out
  int helpers_ = 0;                 // workers computing beside the caller
  std::unique_ptr<WorkerPool> pool_;  // last: stopped before the results go

  void Compute(std::uint32_t b) {
    const std::uint32_t first = b * batchRuns_;
    const std::uint32_t last = std::min(runs_, first + batchRuns_);
    std::uint32_t seed = JumpAhead::Steps(std::uint64_t{first} * static_cast<std::uint64_t>(throwCount_)).Apply(firstSeed_);
    const JumpAhead run = JumpAhead::Steps(static_cast<std::uint64_t>(throwCount_));
    for (std::uint32_t r = first; r < last; ++r) {
      results_[r] = FastStatistics(seed, throwCount_, threshold_);
      seed = run.Apply(seed);
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      ready_[b] = true;
    }
    done_.notify_all();
  }

  // Claims and computes one batch; false when none is left.
  bool ComputeOne() {
    const std::uint32_t b = nextToCompute_.fetch_add(1);
    if (b >= batchCount_) return false;
    Compute(b);
    return true;
  }

  void Work() {
    while (!stop_.load(std::memory_order_relaxed) && ComputeOne()) {
    }
  }

  void WaitFor(std::uint32_t b) {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        if (ready_[b]) return;
      }
      // Rather than wait, compute a batch still due; when none is, wait.
      if (!ComputeOne()) {
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [&] { return static_cast<bool>(ready_[b]); });
        return;
      }
    }
  }
};

StatisticsSeries::StatisticsSeries(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs,
                                   std::uint64_t threshold, int threads)
    : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  p.throwCount_ = std::max(0, throwCount);
  p.firstSeed_ = seed;
  p.runs_ = runs;
  p.threshold_ = threshold;
  p.results_.resize(runs);
  const double runSeconds = std::max(1e-7, p.throwCount_ * kSecondsPerThrow);
  p.batchRuns_ = static_cast<std::uint32_t>(std::clamp(kBatchSeconds / runSeconds, 1.0, 4096.0));
  const unsigned cores = threads > 0 ? static_cast<unsigned>(threads) : UsableCores();
  // Enough batches for every thread to have some.
  if (cores > 1) p.batchRuns_ = std::max(1u, std::min(p.batchRuns_, runs / (4 * cores)));
  p.batchCount_ = runs == 0 ? 0 : (runs + p.batchRuns_ - 1) / p.batchRuns_;
  p.ready_.assign(p.batchCount_, false);
  int workers = static_cast<int>(std::min<unsigned>(cores, kMaxThreads)) - 1;
  if (threads <= 0) {
    const double worthIt = std::floor(runSeconds * runs / kMinSecondsPerWorker);
    workers = static_cast<int>(std::min<double>(workers, worthIt));
  }
  workers = std::min<int>(workers, static_cast<int>(p.batchCount_));
  if (workers <= 0) return;
  // Each worker claims batches until none is left; the threads the pool
  // could start, or the caller's alone.
  try {
    p.pool_ = MakeWorkerPool();
    workers = p.pool_->Grow(workers);
    for (; p.helpers_ < workers; ++p.helpers_) p.pool_->Post([&p] { p.Work(); });
  } catch (const std::bad_alloc&) {
    if (p.helpers_ == 0) p.pool_.reset();
  }
}

StatisticsSeries::~StatisticsSeries() {
  impl_->stop_ = true;
  if (impl_->pool_) impl_->pool_->Stop();
}

std::span<const RunStatistics> StatisticsSeries::Next() {
  Impl& p = *impl_;
  if (p.given_ >= p.batchCount_) return {};
  const std::uint32_t b = p.given_++;
  p.WaitFor(b);
  const std::uint32_t first = b * p.batchRuns_;
  return {p.results_.data() + first, std::min(p.runs_, first + p.batchRuns_) - first};
}

const std::vector<RunStatistics>& StatisticsSeries::All() {
  while (!Next().empty()) {
  }
  return impl_->results_;
}

int StatisticsSeries::Threads() const { return 1 + impl_->helpers_; }

}  // namespace kiraso
