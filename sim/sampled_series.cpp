#include "sim/sampled_series.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "sim/count_table.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

namespace {

// Batches aim at this much work each: long enough that handing one over
// costs nothing worth counting, short enough for the chart to show progress.
constexpr double kBatchSeconds = 0.002;
constexpr std::uint32_t kMaxBatchRuns = 1024;
// All batches in flight together stay below this.
constexpr std::size_t kMaxBatchBytes = std::size_t{8} << 20;

}  // namespace

struct SampledSeries::Impl {
  struct Slot {
    std::vector<std::uint8_t> Values;
    std::vector<RunTotals> Totals;
    std::vector<std::int32_t> Counts;  // with KeepCounts
    std::vector<std::uint32_t> Derived;
    std::uint32_t Batch = 0;  // the batch it holds, when Ready
    bool Ready = false;
    bool Failed = false;      // Ready, but a worker ran out of memory computing it
  };

  Impl(const SamplePoints& points, SeriesPlan& plan, FinishFunction finish)
      : points_(points), plan_(plan), finish_(std::move(finish)) {}
  bool keepCounts_ = false;  // batches hand out the counts too

  const SamplePoints& points_;
  SeriesPlan& plan_;
  FinishFunction finish_;
  std::unique_ptr<SeriesPlan> ownPlan_;  // when the caller gave none
  std::uint32_t firstSeed_ = 0;
  std::uint32_t firstPosition_ = 0;  // of firstSeed_ in the generator's cycle, for the table
  std::uint32_t runs_ = 0;
  std::shared_ptr<const CountTable> table_;  // built for this series, or provided ahead
  std::unique_ptr<TableCounting> counting_;
  CountKernel kernel_ = SelectedCountKernel();
  std::thread::id caller_ = std::this_thread::get_id();

  // Batch 0 holds runs 0..firstBatchRuns_-1, every later one batchRuns_ runs.
  std::uint32_t firstBatchRuns_ = 1;
  std::uint32_t batchRuns_ = 1;
  std::uint32_t batchCount_ = 0;
  int maxWorkers_ = 0;        // workers there may be
  double modelledSeconds_ = 0;  // computing one run, as modelled

  // The caller's side.
  std::uint32_t given_ = 0;  // batches handed to the caller
  bool holding_ = false;     // the caller holds batch given_ - 1
  SampledBatch view_;
  std::uint32_t posted_ = 0;  // batches handed to the pool

  // Shared with the workers, under lock_.
  std::mutex lock_;
  std::condition_variable batchReady_;  // a slot was filled
  std::vector<Slot> slots_;
  std::uint32_t released_ = 0;   // batches the caller is done with
  bool workersFailed_ = false;   // a worker ran out of memory: no more are started, the rest hand their work back
  std::unique_ptr<WorkerPool> pool_;  // last: stopped before the slots go

  std::uint32_t BatchStart(std::uint32_t b) const { return b == 0 ? 0 : firstBatchRuns_ + (b - 1) * batchRuns_; }
  std::uint32_t BatchSize(std::uint32_t b) const {
    const std::uint32_t start = BatchStart(b);
    return std::min(b == 0 ? firstBatchRuns_ : batchRuns_, runs_ - start);
  }
  std::size_t RunBytes() const { return 2 * points_.Entries.size(); }
  bool HasWorkers() const { return pool_ != nullptr && pool_->Workers() > 0; }

  // What a slot holds per run, the counts included.
  std::size_t RunMemory() const {
    return RunBytes() + (keepCounts_ ? points_.Entries.size() * sizeof(std::int32_t) : 0);
  }

  void Allocate(Slot& slot, std::uint32_t runs) const {
    slot.Values.resize(RunBytes() * runs);
    slot.Totals.resize(runs);
    if (keepCounts_) slot.Counts.resize(points_.Entries.size() * runs);
  }

  SampledBatch ViewOf(std::uint32_t b, const Slot& slot) const {
    SampledBatch view;
    view.FirstRun = BatchStart(b);
    view.Runs = BatchSize(b);
    view.EntryCount = points_.Entries.size();
    view.Values = slot.Values.data();
    view.Totals = slot.Totals.data();
    view.Derived = &slot.Derived;
    view.ZahlCounts = keepCounts_ ? slot.Counts.data() : nullptr;
    return view;
  }

  void Compute(std::uint32_t b, Slot& slot) const {
    const std::uint32_t first = BatchStart(b);
    const std::uint32_t runs = BatchSize(b);
    const std::uint64_t before = std::uint64_t{first} * static_cast<std::uint64_t>(points_.ThrowCount);
    std::uint32_t seed = JumpAhead::Steps(before).Apply(firstSeed_);
    std::uint32_t position = firstPosition_ + static_cast<std::uint32_t>(before);
    const std::size_t entries = points_.Entries.size();
    thread_local std::vector<std::int32_t> counts;
    counts.resize(points_.CountAt.size());
    for (std::uint32_t r = 0; r < runs; ++r) {
      std::uint8_t* kopf = slot.Values.data() + RunBytes() * r;
      RunTotals& totals = slot.Totals[r];
      if (table_) {
        CountByTable(kernel_, *table_, *counting_, seed, position, counts.data());
        FinishSampledRun(points_, seed, counts.data(), kopf, kopf + entries, totals);
      } else if (keepCounts_) {
        CountByStepping(kernel_, points_, seed, counts.data());
        FinishSampledRun(points_, seed, counts.data(), kopf, kopf + entries, totals);
      } else {
        RunSampled(points_, seed, kopf, kopf + entries, totals);
      }
      // Slots 0 .. entries - 1 are the entries' counts, in their order.
      if (keepCounts_) std::copy_n(counts.data(), entries, slot.Counts.data() + entries * r);
      seed = totals.FinalSeed;
      position += static_cast<std::uint32_t>(points_.ThrowCount);
    }
    if (finish_) finish_(ViewOf(b, slot), slot.Derived);
  }

  // The pool's task for batch b, on a worker or on the caller (who takes it
  // rather than wait). Out of memory on a worker (its scratch, the caller's
  // finish), the batch goes back to the caller and the workers compute no
  // more; on the caller a failure is the caller's.
  void ComputeTask(std::uint32_t b) {
    Slot& slot = slots_[b % slots_.size()];
    const bool onCaller = std::this_thread::get_id() == caller_;
    bool computed = true;
    if (onCaller) {
      Compute(b, slot);
    } else {
      bool failed = false;
      {
        std::lock_guard<std::mutex> hold(lock_);
        failed = workersFailed_;
      }
      try {
        if (!failed) Compute(b, slot);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      computed = !failed;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      slot.Batch = b;
      slot.Ready = true;
      slot.Failed = !computed;
      if (!computed) workersFailed_ = true;
    }
    batchReady_.notify_one();
  }

  // Hands the pool every batch whose slot is free.
  void PostFree() {
    const auto capacity = static_cast<std::uint32_t>(slots_.size());
    const std::uint32_t end = std::min(batchCount_, released_ + capacity);
    for (; posted_ < end; ++posted_) {
      const std::uint32_t b = posted_;
      pool_->Post([this, b] { ComputeTask(b); });
    }
  }

  // Settles the workers and the batch size from the costs per run, computing
  // and the caller's own work.
  void Decide(SeriesPlan::Workers workers, double computeSeconds, double callerSeconds, bool batch0Pending) {
    std::uint32_t remaining = runs_ - firstBatchRuns_;
    maxWorkers_ = workers.Most;
    const double perRun = std::max({computeSeconds, callerSeconds, 1e-9});
    std::uint32_t batch = static_cast<std::uint32_t>(std::clamp(kBatchSeconds / perRun, 1.0, double{kMaxBatchRuns}));
    // A slot for every worker there may come to be, the one the caller holds
    // and two ready ahead of it, within the memory.
    const std::size_t slots = maxWorkers_ == 0 ? 1 : static_cast<std::size_t>(maxWorkers_) + 3;
    batch = static_cast<std::uint32_t>(std::clamp<std::size_t>(kMaxBatchBytes / (slots * std::max<std::size_t>(1, RunMemory())), 1, batch));
    if (maxWorkers_ > 0) {
      // More batches than threads, so that all of them have work.
      const std::uint32_t perThread = std::max(1u, remaining / (4u * static_cast<std::uint32_t>(maxWorkers_ + 1)));
      batch = std::min(batch, perThread);
    }
    if (plan_.Request().MostBatchRuns > 0) batch = std::min(batch, plan_.Request().MostBatchRuns);
    batchRuns_ = std::max(1u, batch);
    // Short of memory, fewer slots and smaller batches, down to one slot of
    // one run on the caller's thread; only when not even that fits does the
    // shortage reach the caller.
    std::size_t slotCount = slots;
    for (;;) {
      try {
        slots_.clear();
        slots_.resize(slotCount);
        for (Slot& slot : slots_) Allocate(slot, std::max(batch0Pending ? firstBatchRuns_ : 1u, batchRuns_));
        break;
      } catch (const std::bad_alloc&) {
        slots_.clear();
        slots_.shrink_to_fit();
        if (slotCount == 1 && batchRuns_ == 1 && (!batch0Pending || firstBatchRuns_ == 1)) throw;
        if (slotCount > 1) {
          slotCount = slotCount / 2;
        } else {
          batchRuns_ = std::max(1u, batchRuns_ / 2);
          if (batch0Pending) firstBatchRuns_ = std::max(1u, firstBatchRuns_ / 2);
        }
      }
    }
    // A worker needs a slot of its own beside the one the caller holds and one ready.
    const int fit = slotCount >= 3 ? static_cast<int>(slotCount) - 2 : 0;
    const int start = std::min(workers.Start, fit);
    maxWorkers_ = std::min(maxWorkers_, fit);
    remaining = runs_ - firstBatchRuns_;
    batchCount_ = 1 + (remaining + batchRuns_ - 1) / batchRuns_;
    if (start > 0) {
      pool_ = MakeWorkerPool();
      if (pool_->Grow(start) < start) maxWorkers_ = pool_->Workers();  // the limit is reached: keep what there is
    }
    posted_ = batch0Pending ? 0 : 1;
    if (HasWorkers()) PostFree();
    plan_.NoteThreads(1 + (pool_ ? pool_->Workers() : 0));
  }
};

SampledSeries::SampledSeries(const SamplePoints& points, std::uint32_t seed, std::uint32_t runs, SeriesChoices choices)
    : SampledSeries(points, seed, runs, nullptr, choices) {}

SampledSeries::SampledSeries(const SamplePoints& points, std::uint32_t seed, std::uint32_t runs, SeriesPlan& plan,
                             FinishFunction finish)
    : SampledSeries(points, seed, runs, &plan, SeriesChoices{0, -1, std::move(finish)}) {}

SampledSeries::SampledSeries(const SamplePoints& points, std::uint32_t seed, std::uint32_t runs, SeriesPlan* plan,
                             SeriesChoices choices) {
  std::unique_ptr<SeriesPlan> own;
  if (plan == nullptr) {
    SeriesRequest request;
    request.Threads = choices.Threads;
    request.UseTable = choices.UseTable;
    own = std::make_unique<SeriesPlan>(points.ThrowCount, runs, request);
    plan = own.get();
  }
  impl_ = std::make_unique<Impl>(points, *plan, std::move(choices.Finish));
  Impl& p = *impl_;
  p.keepCounts_ = choices.KeepCounts;
  p.ownPlan_ = std::move(own);
  p.firstSeed_ = seed;
  p.runs_ = runs;
  if (runs == 0) return;
  const int requested = plan->Request().Threads;
  std::shared_ptr<const CountTable> provided =
      plan->Request().UseTable != 0 ? ProvidedCountTable(points.Threshold) : nullptr;
  if (plan->UseTable(points, p.kernel_, provided != nullptr)) {
    const unsigned cores = requested > 0 ? static_cast<unsigned>(requested) : plan->Cores();
    p.table_ = provided ? std::move(provided)
                        : std::shared_ptr<const CountTable>(CountTable::Build(
                              static_cast<int>(std::min<unsigned>(cores, SeriesPlan::kMaxThreads)), points.Threshold));
    if (p.table_) {
      p.counting_ = std::make_unique<TableCounting>(points);
      p.firstPosition_ = CyclePosition(seed);
    }
  }
  plan->NoteTable(p.table_ != nullptr);
  const double modelled = SeriesPlan::ModelledRunSeconds(points, p.table_ != nullptr, p.kernel_);
  p.modelledSeconds_ = modelled;
  p.firstBatchRuns_ = std::min(runs, static_cast<std::uint32_t>(std::clamp(kBatchSeconds / 4 / modelled, 1.0, 256.0)));
  if (plan->Request().MostBatchRuns > 0) p.firstBatchRuns_ = std::min(p.firstBatchRuns_, plan->Request().MostBatchRuns);
  p.batchCount_ = 1;
  p.slots_.resize(1);
  for (;;) {
    try {
      p.Allocate(p.slots_[0], p.firstBatchRuns_);
      break;
    } catch (const std::bad_alloc&) {
      if (p.firstBatchRuns_ == 1) throw;
      p.firstBatchRuns_ /= 2;
    }
  }
  // The caller's share of drawing a run, in strips on every thread.
  const SeriesPlan::Workers workers = runs <= p.firstBatchRuns_ && requested <= 0
                                          ? SeriesPlan::Workers{0, 0}  // one batch in all
                                          : plan->SampledWorkers(modelled);
  p.Decide(workers, modelled, SeriesPlan::kDrawSecondsPerRun / (workers.Start + 1), true);
}

SampledSeries::~SampledSeries() {
  if (impl_->pool_) impl_->pool_->Stop();
}

const SampledBatch* SampledSeries::Next() {
  Impl& p = *impl_;
  if (p.holding_) {
    {
      std::lock_guard<std::mutex> hold(p.lock_);
      p.slots_[(p.given_ - 1) % p.slots_.size()].Ready = false;
      p.released_ = p.given_;
    }
    if (p.HasWorkers()) p.PostFree();
    p.holding_ = false;
  }
  if (p.given_ >= p.batchCount_) return nullptr;
  const std::uint32_t b = p.given_;
  Impl::Slot& slot = p.slots_[b % p.slots_.size()];
  if (!p.HasWorkers()) {
    p.Compute(b, slot);
  } else {
    std::unique_lock<std::mutex> hold(p.lock_);
    while (!(slot.Ready && slot.Batch == b)) {
      // Rather than wait, compute the next batch due, if one waits.
      hold.unlock();
      const bool ran = p.pool_->RunOne();
      hold.lock();
      if (!ran && !(slot.Ready && slot.Batch == b)) p.batchReady_.wait(hold);
    }
    if (slot.Failed) {
      hold.unlock();
      p.Compute(b, slot);
      hold.lock();
      slot.Failed = false;
    }
  }
  ++p.given_;
  p.holding_ = true;
  p.view_ = p.ViewOf(b, slot);
  return &p.view_;
}

WorkerPool* SampledSeries::Pool() const { return impl_->HasWorkers() ? impl_->pool_.get() : nullptr; }

int SampledSeries::Threads() const { return 1 + (impl_->pool_ ? impl_->pool_->Workers() : 0); }

bool SampledSeries::UsesTable() const { return impl_->table_ != nullptr; }

double SampledSeries::ModelledRunSeconds() const { return impl_->modelledSeconds_; }

}  // namespace kiraso
