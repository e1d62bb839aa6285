#include "sim/series.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "sim/throw_fast.hpp"

namespace kiraso {

namespace {

// A worker is started only for at least this much of the series' computing:
// starting one and its first touch of its slots cost about a millisecond.
constexpr double MinSecondsPerWorker = 0.005;
// Handing a run over wakes two threads and moves its curves between cores.
// A run quicker to compute than that is quicker on the caller's own thread.
constexpr double HandOverSeconds = 20e-6;
// Runs computed ahead per thread, enough to ride out a late caller; each slot
// holds one state (about 60 kB), so the look-ahead stays below 16 MB even at
// the most threads.
constexpr std::uint32_t SlotsPerThread = 4;
constexpr int MaxThreads = 64;

// The cores this process may run on (a CPU set or container limit counts).
unsigned UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// Seconds to compute one complete run, about, as this machine's AVX2 kernel
// takes them: each of the first 30000 throws is a sample, the rest are
// counted in long stretches. The 128-bit kernels take about twice as long.
// Only the number of threads depends on it, never a result.
double CompleteRunSeconds(std::int32_t throwCount) {
  const double throws = throwCount;
  const double seconds = 0.18e-9 * std::min<double>(throws, MaxSamples) + 0.032e-9 * throws +
                         (throwCount > MaxSamples ? 20e-6 : 0.0);
  return SelectedThrowKernel() == ThrowKernel::Avx2 ? seconds : 2 * seconds;
}

int ChooseThreads(std::int32_t throwCount, std::uint32_t runs, int requested) {
  if (requested > 0) return static_cast<int>(std::min<std::uint64_t>({static_cast<std::uint64_t>(requested), std::max(runs, 1u), MaxThreads}));
  const double perRun = CompleteRunSeconds(throwCount);
  if (perRun < HandOverSeconds) return 1;
  const double byWork = std::floor(perRun * runs / MinSecondsPerWorker);
  // The caller copies and plots each run, a small part of computing it: on
  // two cores it shares one with a worker, on more it keeps one of its own.
  const unsigned usable = UsableCores();
  const unsigned cores = usable <= 2 ? usable : usable - 1;
  const double threads = std::min<double>({byWork, static_cast<double>(cores), static_cast<double>(runs), MaxThreads});
  return threads < 2 ? 1 : static_cast<int>(threads);
}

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
    bool Ready = false;
  };

  std::int32_t ThrowCount = 0;
  std::uint32_t FirstSeed = 0;
  std::uint32_t Runs = 0;
  std::uint32_t Threshold = kFairThreshold;  // the coin
  std::uint32_t Seed = 0;      // the seed after the runs handed out so far
  std::uint32_t Handed = 0;    // runs handed out
  int ThreadCount = 1;

  // Shared with the workers, under Lock.
  std::mutex Lock;
  std::condition_variable WorkerWake;  // a slot was freed, or Stop
  std::condition_variable RunReady;    // a slot was filled
  std::vector<Slot> Slots;
  std::uint32_t NextToCompute = 0;
  std::uint32_t HandedShared = 0;      // Handed, as the workers see it
  bool Stop = false;
  std::vector<std::thread> Workers;

  void Work() {
    std::unique_lock<std::mutex> hold(Lock);
    const auto capacity = static_cast<std::uint32_t>(Slots.size());
    while (!Stop) {
      if (NextToCompute >= Runs || NextToCompute >= HandedShared + capacity) {
        WorkerWake.wait(hold);
        continue;
      }
      // The slot of run j was last used by run j - capacity, already handed out.
      const std::uint32_t run = NextToCompute++;
      Slot& slot = Slots[run % capacity];
      hold.unlock();
      const std::uint64_t before = static_cast<std::uint64_t>(run) * static_cast<std::uint64_t>(ThrowCount);
      const std::uint32_t finalSeed = ComputeRun(*slot.State, ThrowCount, JumpAhead::Steps(before).Apply(FirstSeed), Threshold);
      hold.lock();
      slot.Run = run;
      slot.FinalSeed = finalSeed;
      slot.Ready = true;
      RunReady.notify_all();
    }
  }

  void StartWorkers() {
    // Short of memory (a limit on the address space), fewer threads with
    // fewer slots, down to none: the caller then computes every run itself.
    for (;;) {
      try {
        Slots.resize(static_cast<std::size_t>(ThreadCount) * SlotsPerThread);
        for (Slot& slot : Slots) slot.State = std::make_unique<SimulationState>();
        break;
      } catch (const std::bad_alloc&) {
        Slots.clear();
        Slots.shrink_to_fit();
        ThreadCount /= 2;
        if (ThreadCount < 2) {
          ThreadCount = 1;
          return;
        }
      }
    }
    for (int t = 0; t < ThreadCount; ++t) {
      // Fewer threads than planned still work; none means on demand.
      try {
        Workers.reserve(static_cast<std::size_t>(ThreadCount));
        Workers.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    ThreadCount = std::max(1, static_cast<int>(Workers.size()));
    if (Workers.empty()) Slots.clear();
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

  // Copies what the run wrote: counts, step, and curve entries 0..n div step.
  void HandOut(const Slot& slot, SimulationState& state) const {
    const SimulationState& from = *slot.State;
    state.FaceCount = from.FaceCount;
    state.BlockCount = from.BlockCount;
    state.SampleStep = from.SampleStep;
    const std::size_t written = static_cast<std::size_t>(ThrowCount / from.SampleStep) + 1;
    std::memcpy(state.KopfCurve.data(), from.KopfCurve.data(), written);
    std::memcpy(state.ZahlCurve.data(), from.ZahlCurve.data(), written);
  }
};

SeriesRunner::SeriesRunner(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs, int threads,
                           std::uint32_t threshold)
    : P(std::make_unique<Impl>()) {
  P->ThrowCount = throwCount;
  P->Threshold = threshold;
  P->FirstSeed = seed;
  P->Seed = seed;
  P->Runs = runs;
  P->ThreadCount = throwCount >= 1 ? ChooseThreads(throwCount, runs, threads) : 1;
  if (P->ThreadCount > 1) P->StartWorkers();
}

SeriesRunner::~SeriesRunner() { P->StopWorkers(); }

void SeriesRunner::NextRun(SimulationState& state, RandomSource& random) {
  Impl& p = *P;
  const std::uint32_t run = p.Handed;
  if (p.Workers.empty() || run >= p.Runs) {
    // On the caller's thread: one thread, or runs beyond the planned ones.
    p.Seed = ComputeRun(state, p.ThrowCount, p.Seed, p.Threshold);
  } else {
    Impl::Slot& slot = p.Slots[run % p.Slots.size()];
    {
      std::unique_lock<std::mutex> hold(p.Lock);
      p.RunReady.wait(hold, [&] { return slot.Ready && slot.Run == run; });
    }
    // The workers leave a ready slot alone until it is released below.
    p.HandOut(slot, state);
    p.Seed = slot.FinalSeed;
    {
      std::lock_guard<std::mutex> hold(p.Lock);
      slot.Ready = false;
      p.HandedShared = run + 1;
    }
    p.WorkerWake.notify_one();  // one slot freed: one more run to compute
  }
  ++p.Handed;
  random.Seed = p.Seed;
}

int SeriesRunner::Threads() const { return P->ThreadCount; }

}  // namespace kiraso
