#include "sim/series.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "sim/throw_fast.hpp"
#include "sim/worker_pool.hpp"

namespace kiraso {

namespace {

// Runs computed ahead per thread, enough to ride out a late caller; each slot
// holds one state (about 60 kB), so the look-ahead stays below 16 MB even at
// the most threads.
constexpr std::uint32_t kSlotsPerThread = 4;

// One run as RunThrows computes it silently, into `state`, from `seed`.
std::uint32_t ComputeRun(SimulationState& state, std::int32_t throwCount, std::uint32_t seed,
                         std::uint32_t threshold) {
  const std::int32_t savedCount = state.ThrowCount;
  state.ThrowCount = throwCount;
  RandomSource random(seed, threshold);
  RunThrowsSilent(state, random);
  state.ThrowCount = savedCount;
  return random.Seed;
}

}  // namespace

struct SeriesRunner::Impl {
  struct Slot {
    std::unique_ptr<SimulationState> State;
    std::uint32_t Run = 0;        // the run it holds, when Ready
    std::uint32_t FinalSeed = 0;  // the seed after that run
    std::string Ahead;            // what the ahead function made of it
    bool Ready = false;
  };

  std::int32_t throwCount_ = 0;
  std::uint32_t firstSeed_ = 0;
  std::uint32_t runs_ = 0;
  std::uint32_t threshold_ = kFairThreshold;  // the coin
  std::uint32_t seed_ = 0;    // the seed after the runs handed out so far
  std::uint32_t handed_ = 0;  // runs handed out
  std::uint32_t posted_ = 0;  // runs handed to the pool
  int threadCount_ = 1;
  AheadFunction ahead_;

  // Shared with the workers, under lock_.
  std::mutex lock_;
  std::condition_variable runReady_;  // a slot was filled
  std::vector<Slot> slots_;
  std::unique_ptr<WorkerPool> pool_;  // last: stopped before the slots go

  bool HasWorkers() const { return pool_ != nullptr && pool_->Workers() > 0; }

  void ComputeTask(std::uint32_t run) {
    // The slot of run j was last used by run j - capacity, already handed out.
    Slot& slot = slots_[run % slots_.size()];
    const std::uint64_t before = static_cast<std::uint64_t>(run) * static_cast<std::uint64_t>(throwCount_);
    const std::uint32_t startSeed = JumpAhead::Steps(before).Apply(firstSeed_);
    const std::uint32_t finalSeed = ComputeRun(*slot.State, throwCount_, startSeed, threshold_);
    slot.Ahead.clear();
    if (ahead_) ahead_(run, startSeed, *slot.State, slot.Ahead);
    {
      std::lock_guard<std::mutex> hold(lock_);
      slot.Run = run;
      slot.FinalSeed = finalSeed;
      slot.Ready = true;
    }
    runReady_.notify_one();
  }

  // Hands the pool every run whose slot is free.
  void PostFree() {
    const std::uint32_t end = std::min<std::uint64_t>(runs_, std::uint64_t{handed_} + slots_.size());
    for (; posted_ < end; ++posted_) {
      const std::uint32_t run = posted_;
      pool_->Post([this, run] { ComputeTask(run); });
    }
  }

  void StartWorkers() {
    // Short of memory (a limit on the address space), fewer threads with
    // fewer slots, down to none: the caller then computes every run itself.
    for (;;) {
      try {
        slots_.resize(static_cast<std::size_t>(threadCount_) * kSlotsPerThread);
        for (Slot& slot : slots_) {
          slot.State = std::make_unique<SimulationState>();
          slot.State->ThrowCount = throwCount_;  // the ahead function reads the run's length off it
        }
        break;
      } catch (const std::bad_alloc&) {
        slots_.clear();
        slots_.shrink_to_fit();
        threadCount_ /= 2;
        if (threadCount_ < 2) {
          threadCount_ = 1;
          return;
        }
      }
    }
    // Fewer threads than planned still work; none means on demand.
    pool_ = MakeWorkerPool(threadCount_);
    threadCount_ = std::max(1, pool_->Workers());
    if (!HasWorkers()) {
      pool_.reset();
      slots_.clear();
      return;
    }
    PostFree();
  }

  // Copies what the run wrote: counts, step, and curve entries 0..n div step.
  void HandOut(const Slot& slot, SimulationState& state) const {
    const SimulationState& from = *slot.State;
    state.FaceCount = from.FaceCount;
    state.BlockCount = from.BlockCount;
    state.SampleStep = from.SampleStep;
    const std::size_t written = static_cast<std::size_t>(throwCount_ / from.SampleStep) + 1;
    std::memcpy(state.KopfCurve.data(), from.KopfCurve.data(), written);
    std::memcpy(state.ZahlCurve.data(), from.ZahlCurve.data(), written);
  }
};

SeriesRunner::SeriesRunner(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs, int threads,
                           std::uint32_t threshold)
    : SeriesRunner(throwCount, seed, runs, SeriesPlan(throwCount, runs, SeriesRequest{threads}), threshold) {}

SeriesRunner::SeriesRunner(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs, SeriesPlan&& plan,
                           std::uint32_t threshold)
    : SeriesRunner(throwCount, seed, runs, plan, threshold) {}

SeriesRunner::SeriesRunner(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs, SeriesPlan& plan,
                           std::uint32_t threshold, AheadFunction ahead)
    : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  p.ahead_ = std::move(ahead);
  p.throwCount_ = throwCount;
  p.threshold_ = threshold;
  p.firstSeed_ = seed;
  p.seed_ = seed;
  p.runs_ = runs;
  p.threadCount_ = plan.CompleteRunThreads();
  if (p.threadCount_ > 1) p.StartWorkers();
  plan.NoteThreads(p.threadCount_);
}

SeriesRunner::~SeriesRunner() {
  if (impl_->pool_) impl_->pool_->Stop();
}

void SeriesRunner::NextRun(SimulationState& state, RandomSource& random, std::string* ahead) {
  Impl& p = *impl_;
  const std::uint32_t run = p.handed_;
  if (ahead != nullptr) ahead->clear();
  if (!p.HasWorkers() || run >= p.runs_) {
    // On the caller's thread: one thread, or runs beyond the planned ones.
    p.seed_ = ComputeRun(state, p.throwCount_, p.seed_, p.threshold_);
  } else {
    Impl::Slot& slot = p.slots_[run % p.slots_.size()];
    {
      std::unique_lock<std::mutex> hold(p.lock_);
      while (!(slot.Ready && slot.Run == run)) {
        // Rather than wait, compute the next run due, if one waits.
        hold.unlock();
        const bool ran = p.pool_->RunOne();
        hold.lock();
        if (!ran && !(slot.Ready && slot.Run == run)) p.runReady_.wait(hold);
      }
    }
    // The workers leave a ready slot alone until it is released below.
    p.HandOut(slot, state);
    if (ahead != nullptr) ahead->swap(slot.Ahead);
    p.seed_ = slot.FinalSeed;
    {
      std::lock_guard<std::mutex> hold(p.lock_);
      slot.Ready = false;
    }
    p.handed_ = run + 1;
    p.PostFree();  // one slot freed: one more run to compute
    random.Seed = p.seed_;
    return;
  }
  ++p.handed_;
  random.Seed = p.seed_;
}

int SeriesRunner::Threads() const { return impl_->threadCount_; }

}  // namespace kiraso
