#include "sim/sampled_series.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <exception>
#include <system_error>
#include <thread>

#include "sim/count_table.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int MaxThreads = 64;
// Batches aim at this much work each: long enough that handing one over
// costs nothing worth counting, short enough for the chart to show progress.
constexpr double BatchSeconds = 0.002;
constexpr std::uint32_t MaxBatchRuns = 1024;
// All batches in flight together stay below this.
constexpr std::size_t MaxBatchBytes = std::size_t{8} << 20;
// A worker is started only for at least this much of the series' computing:
// starting one, its first touch of its memory and handing batches to it cost
// about a millisecond on a busy machine.
constexpr double MinSecondsPerWorker = 0.005;

// Costs in seconds per step of the generator, as this machine's kernels run
// (AVX2 here; the portable kernel steps one throw at a time). Only batch
// sizes and whether the table is built depend on them, never a result.
struct StepCosts {
  double Stepping;    // per throw of a run counted by stepping
  double Lookup;      // per throw stepped from a table position (short stretches cost more each)
  double PerEntry;    // the percentages and bookkeeping of one entry
};

StepCosts CostsFor(CountKernel kernel) {
  if (kernel == CountKernel::Avx2) return {0.03e-9, 0.07e-9, 2.5e-9};
  return {1.3e-9, 1.3e-9, 4e-9};
}

double SteppedRunSeconds(const SamplePoints& points, const StepCosts& costs) {
  return static_cast<double>(points.ThrowCount) * costs.Stepping +
         static_cast<double>(points.Entries.size()) * costs.PerEntry;
}

double TableRunSeconds(const SamplePoints& points, const StepCosts& costs) {
  // Each count steps up to half a table block, a quarter on average, plus a
  // word's worth of lanes.
  const double stepsPerCount = CountTable::Block / 4.0 + 32.0;
  return static_cast<double>(points.CountAt.size() + 1) * (stepsPerCount * costs.Lookup + costs.PerEntry);
}

// The table pays when the time it saves the series is at least twice what
// building it costs (2^32 steps), both as work on one core.
bool TableRepays(const SamplePoints& points, std::uint32_t runs, CountKernel kernel) {
  const StepCosts costs = CostsFor(kernel);
  const double saving = static_cast<double>(runs) * (SteppedRunSeconds(points, costs) - TableRunSeconds(points, costs));
  const double build = 4294967296.0 * costs.Stepping;
  return saving > 2 * build;
}

// Building the table holds up the series, and with it the chart waiting for
// its next runs, for 2^32 steps spread over the cores. Past this pause the
// screen would sit still too long (one thread of the portable kernel, as in
// the browser page, would build for seconds), and the runs step instead.
constexpr double MaxTableBuildPause = 1.0;

bool TableBuildsQuickly(CountKernel kernel, unsigned cores) {
  return 4294967296.0 * CostsFor(kernel).Stepping / std::max(1u, cores) <= MaxTableBuildPause;
}

}  // namespace

unsigned UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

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

  const SamplePoints& Points;
  std::uint32_t FirstSeed = 0;
  std::uint32_t FirstPosition = 0;  // of FirstSeed in the generator's cycle, for the table
  std::uint32_t Runs = 0;
  SeriesChoices Choices;
  std::unique_ptr<CountTable> Table;
  std::unique_ptr<TableCounting> Counting;
  CountKernel Kernel = SelectedCountKernel();

  // Batch 0 holds runs 0..FirstBatchRuns-1, every later one BatchRuns runs.
  std::uint32_t FirstBatchRuns = 1;
  std::uint32_t BatchRuns = 1;
  std::uint32_t BatchCount = 0;
  bool Decided = false;  // workers and batch sizes settled
  int MaxWorkers = 0;     // workers may be added up to this many
  double ModelledSeconds = 0;  // computing one run, as modelled

  // The caller's side.
  std::uint32_t Given = 0;  // batches handed to the caller
  bool Holding = false;     // the caller holds batch Given - 1
  SampledBatch View;
  double FirstBatchSeconds = 0;
  SteadyClock::time_point FirstBatchGiven;

  // Shared with the workers, under Lock.
  std::mutex Lock;
  std::condition_variable WorkerWake;  // a slot was freed, or Stop
  std::condition_variable BatchReady;  // a slot was filled
  std::vector<Slot> Slots;
  std::uint32_t NextToCompute = 0;  // batches claimed for computing
  std::uint32_t Released = 0;       // batches the caller is done with
  bool Stop = false;
  bool WorkersFailed = false;  // a worker ran out of memory: no more are started, the rest end
  std::vector<std::thread> Workers;

  explicit Impl(const SamplePoints& points) : Points(points) {}

  std::uint32_t BatchStart(std::uint32_t b) const { return b == 0 ? 0 : FirstBatchRuns + (b - 1) * BatchRuns; }
  std::uint32_t BatchSize(std::uint32_t b) const {
    const std::uint32_t start = BatchStart(b);
    return std::min(b == 0 ? FirstBatchRuns : BatchRuns, Runs - start);
  }
  std::size_t RunBytes() const { return 2 * Points.Entries.size(); }
  // What a slot holds per run, the counts included.
  std::size_t RunMemory() const {
    return RunBytes() + (Choices.KeepCounts ? Points.Entries.size() * sizeof(std::int32_t) : 0);
  }

  void Allocate(Slot& slot, std::uint32_t runs) const {
    slot.Values.resize(RunBytes() * runs);
    slot.Totals.resize(runs);
    if (Choices.KeepCounts) slot.Counts.resize(Points.Entries.size() * runs);
  }

  SampledBatch ViewOf(std::uint32_t b, const Slot& slot) const {
    SampledBatch view;
    view.FirstRun = BatchStart(b);
    view.Runs = BatchSize(b);
    view.EntryCount = Points.Entries.size();
    view.Values = slot.Values.data();
    view.Totals = slot.Totals.data();
    view.Derived = &slot.Derived;
    view.ZahlCounts = Choices.KeepCounts ? slot.Counts.data() : nullptr;
    return view;
  }

  void Compute(std::uint32_t b, Slot& slot) const {
    const std::uint32_t first = BatchStart(b);
    const std::uint32_t runs = BatchSize(b);
    const std::uint64_t before = std::uint64_t{first} * static_cast<std::uint64_t>(Points.ThrowCount);
    std::uint32_t seed = JumpAhead::Steps(before).Apply(FirstSeed);
    std::uint32_t position = FirstPosition + static_cast<std::uint32_t>(before);
    const std::size_t entries = Points.Entries.size();
    thread_local std::vector<std::int32_t> counts;
    counts.resize(Points.CountAt.size());
    for (std::uint32_t r = 0; r < runs; ++r) {
      std::uint8_t* kopf = slot.Values.data() + RunBytes() * r;
      RunTotals& totals = slot.Totals[r];
      if (Table) {
        CountByTable(Kernel, *Table, *Counting, seed, position, counts.data());
        FinishSampledRun(Points, seed, counts.data(), kopf, kopf + entries, totals);
      } else if (Choices.KeepCounts) {
        CountByStepping(Kernel, Points, seed, counts.data());
        FinishSampledRun(Points, seed, counts.data(), kopf, kopf + entries, totals);
      } else {
        RunSampled(Points, seed, kopf, kopf + entries, totals);
      }
      // Slots 0 .. entries - 1 are the entries' counts, in their order.
      if (Choices.KeepCounts) std::copy_n(counts.data(), entries, slot.Counts.data() + entries * r);
      seed = totals.FinalSeed;
      position += static_cast<std::uint32_t>(Points.ThrowCount);
    }
    if (Choices.Finish) Choices.Finish(ViewOf(b, slot), slot.Derived);
  }

  // Claims and computes the next batch if its slot is free; false if none.
  // Called with `hold` locked; returns with it locked.
  bool ComputeOne(std::unique_lock<std::mutex>& hold, bool worker) {
    const auto capacity = static_cast<std::uint32_t>(Slots.size());
    if (NextToCompute >= BatchCount || NextToCompute >= Released + capacity) return false;
    const std::uint32_t b = NextToCompute++;
    Slot& slot = Slots[b % capacity];
    hold.unlock();
    bool computed = true;
    if (worker) {
      // Out of memory on a worker (its scratch, the caller's Finish): the
      // batch goes back to the caller, and the worker ends.
      try {
        Compute(b, slot);
      } catch (const std::bad_alloc&) {
        computed = false;
      }
    } else {
      Compute(b, slot);  // the caller's own: a failure is the caller's
    }
    hold.lock();
    slot.Batch = b;
    slot.Ready = true;
    slot.Failed = !computed;
    if (!computed) WorkersFailed = true;
    BatchReady.notify_all();
    return computed;
  }

  void Work() {
    std::unique_lock<std::mutex> hold(Lock);
    while (!Stop && !WorkersFailed) {
      if (!ComputeOne(hold, true)) {
        if (WorkersFailed) return;
        WorkerWake.wait(hold);
      }
    }
  }

  // Settles the workers and the batch size from the costs per run, computing
  // and the caller's own work; `workers` < 0 chooses.
  void Decide(int workers, double computeSeconds, double callerSeconds, bool batch0Pending) {
    std::uint32_t remaining = Runs - FirstBatchRuns;
    const unsigned cores = UsableCores();
    // As many workers as the series' computing gives enough work for.
    const double worthIt = std::floor(computeSeconds * remaining / MinSecondsPerWorker);
    const int mostWorkers = static_cast<int>(std::min<double>({worthIt, static_cast<double>(cores - 1), MaxThreads - 1.0}));
    if (workers < 0) {
      workers = 0;
      if (mostWorkers > 0) {
        // Enough workers that computing keeps up with the caller, with a
        // margin; the caller computes too whenever it would wait.
        const double needed = callerSeconds > 0 ? std::ceil(1.25 * computeSeconds / callerSeconds) : cores;
        workers = static_cast<int>(std::min<double>(needed, mostWorkers));
      }
    }
    workers = std::clamp(workers, 0, MaxThreads - 1);
    // Chosen workers may grow in number while computing lags behind; none
    // chosen, none come.
    MaxWorkers = Choices.Threads > 0 || workers == 0 ? workers : std::max(workers, mostWorkers);
    const double perRun = std::max({computeSeconds, callerSeconds, 1e-9});
    std::uint32_t batch = static_cast<std::uint32_t>(std::clamp(BatchSeconds / perRun, 1.0, double{MaxBatchRuns}));
    // A slot for every worker there may come to be, the one the caller holds
    // and two ready ahead of it, within the memory.
    const std::size_t slots = MaxWorkers == 0 ? 1 : static_cast<std::size_t>(MaxWorkers) + 3;
    batch = static_cast<std::uint32_t>(std::clamp<std::size_t>(MaxBatchBytes / (slots * std::max<std::size_t>(1, RunMemory())), 1, batch));
    if (MaxWorkers > 0) {
      // More batches than threads, so that all of them have work.
      const std::uint32_t perThread = std::max(1u, remaining / (4u * static_cast<std::uint32_t>(MaxWorkers + 1)));
      batch = std::min(batch, perThread);
    }
    BatchRuns = std::max(1u, batch);
    // Short of memory, fewer slots and smaller batches, down to one slot of
    // one run on the caller's thread; only when not even that fits does the
    // shortage reach the caller.
    std::size_t slotCount = slots;
    for (;;) {
      try {
        Slots.clear();
        Slots.resize(slotCount);
        for (Slot& slot : Slots) Allocate(slot, std::max(batch0Pending ? FirstBatchRuns : 1u, BatchRuns));
        break;
      } catch (const std::bad_alloc&) {
        Slots.clear();
        Slots.shrink_to_fit();
        if (slotCount == 1 && BatchRuns == 1 && (!batch0Pending || FirstBatchRuns == 1)) throw;
        if (slotCount > 1) {
          slotCount = slotCount / 2;
        } else {
          BatchRuns = std::max(1u, BatchRuns / 2);
          if (batch0Pending) FirstBatchRuns = std::max(1u, FirstBatchRuns / 2);
        }
      }
    }
    // A worker needs a slot of its own beside the one the caller holds and one ready.
    const int fit = slotCount >= 3 ? static_cast<int>(slotCount) - 2 : 0;
    workers = std::min(workers, fit);
    MaxWorkers = std::min(MaxWorkers, fit);
    remaining = Runs - FirstBatchRuns;
    BatchCount = 1 + (remaining + BatchRuns - 1) / BatchRuns;
    for (int t = 0; t < workers; ++t) AddWorker();
    Decided = true;
  }

  // One more worker, if it can be started; false if not.
  bool AddWorker() {
    try {
      Workers.emplace_back([this] { Work(); });
      return true;
    } catch (const std::exception&) {  // no thread (system_error), or no memory for one (bad_alloc)
      MaxWorkers = static_cast<int>(Workers.size());  // the limit is reached: keep what there is
      return false;
    }
  }

  void StopWorkers() {
    {
      std::lock_guard<std::mutex> hold(Lock);
      Stop = true;
    }
    WorkerWake.notify_all();
    for (std::thread& worker : Workers) worker.join();
    Workers.clear();
  }
};

SampledSeries::SampledSeries(const SamplePoints& points, std::uint32_t seed, std::uint32_t runs, SeriesChoices choices)
    : P(std::make_unique<Impl>(points)) {
  Impl& p = *P;
  p.FirstSeed = seed;
  p.Runs = runs;
  p.Choices = choices;
  if (runs == 0) return;
  const unsigned cores = choices.Threads > 0 ? static_cast<unsigned>(choices.Threads) : UsableCores();
  const bool table = choices.UseTable == 1 ||
                     (choices.UseTable < 0 && TableRepays(points, runs, p.Kernel) &&
                      TableBuildsQuickly(p.Kernel, std::min<unsigned>(cores, MaxThreads)));
  if (table) {
    p.Table = CountTable::Build(static_cast<int>(std::min<unsigned>(cores, MaxThreads)), points.Threshold);
    if (p.Table) {
      p.Counting = std::make_unique<TableCounting>(points);
      p.FirstPosition = CyclePosition(seed);
    }
  }
  const StepCosts costs = CostsFor(p.Kernel);
  const double modelled = p.Table ? TableRunSeconds(points, costs) : SteppedRunSeconds(points, costs);
  p.ModelledSeconds = modelled;
  p.FirstBatchRuns = std::min(runs, static_cast<std::uint32_t>(std::clamp(BatchSeconds / 4 / modelled, 1.0, 256.0)));
  p.BatchCount = 1;
  p.Slots.resize(1);
  for (;;) {
    try {
      p.Allocate(p.Slots[0], p.FirstBatchRuns);
      break;
    } catch (const std::bad_alloc&) {
      if (p.FirstBatchRuns == 1) throw;
      p.FirstBatchRuns /= 2;
    }
  }
  if (choices.Threads > 0 || runs <= p.FirstBatchRuns) {
    // Asked for a number of threads, or one batch in all: settled now.
    p.Decide(choices.Threads > 0 ? choices.Threads - 1 : 0, modelled, 0, true);
  }
}

SampledSeries::~SampledSeries() { P->StopWorkers(); }

const SampledBatch* SampledSeries::Next() {
  Impl& p = *P;
  if (p.Holding) {
    {
      std::lock_guard<std::mutex> hold(p.Lock);
      p.Slots[(p.Given - 1) % p.Slots.size()].Ready = false;
      p.Released = p.Given;
    }
    p.WorkerWake.notify_all();
    p.Holding = false;
  }
  if (!p.Decided && p.Given == 1) {
    const double caller = std::chrono::duration<double>(SteadyClock::now() - p.FirstBatchGiven).count();
    p.Decide(-1, p.FirstBatchSeconds / p.FirstBatchRuns, caller / p.FirstBatchRuns, false);
  }
  if (p.Given >= p.BatchCount) return nullptr;
  const std::uint32_t b = p.Given;
  Impl::Slot& slot = p.Slots[b % p.Slots.size()];
  if (p.Workers.empty()) {
    const SteadyClock::time_point start = SteadyClock::now();
    p.Compute(b, slot);
    if (b == 0) p.FirstBatchSeconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::lock_guard<std::mutex> hold(p.Lock);
    p.NextToCompute = b + 1;  // workers started later go on from here
  } else {
    std::unique_lock<std::mutex> hold(p.Lock);
    if (!(slot.Ready && slot.Batch == b) && static_cast<int>(p.Workers.size()) < p.MaxWorkers && !p.WorkersFailed) {
      // Computing falls behind the caller: one more worker pays.
      hold.unlock();
      p.AddWorker();
      hold.lock();
    }
    while (!(slot.Ready && slot.Batch == b)) {
      // Rather than wait, compute the next batch due, if there is one.
      if (!p.ComputeOne(hold, false)) p.BatchReady.wait(hold);
    }
    if (slot.Failed) {
      hold.unlock();
      p.Compute(b, slot);
      hold.lock();
      slot.Failed = false;
    }
  }
  if (b == 0) p.FirstBatchGiven = SteadyClock::now();
  ++p.Given;
  p.Holding = true;
  p.View = p.ViewOf(b, slot);
  return &p.View;
}

int SampledSeries::Threads() const { return 1 + static_cast<int>(P->Workers.size()); }

bool SampledSeries::UsesTable() const { return P->Table != nullptr; }

double SampledSeries::ModelledRunSeconds() const { return P->ModelledSeconds; }

int SampledSeries::ThreadsWorthStarting(double secondsPerRun, std::uint32_t runs) {
  const double worthIt = std::floor(secondsPerRun * runs / MinSecondsPerWorker);
  return 1 + static_cast<int>(std::min<double>({worthIt, static_cast<double>(UsableCores() - 1), MaxThreads - 1.0}));
}

}  // namespace kiraso
