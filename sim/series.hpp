#pragma once
// The silent runs of a series, computed ahead of the plot on worker threads
// and handed out strictly in order. Handing out run j gives exactly what
// RunThrows would have left in the state and the random source for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sim/random_source.hpp"
#include "sim/series_plan.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

class SeriesRunner {
 public:
  // `runs` silent runs of `throwCount` throws each, the first starting from
  // `seed` (the seed after the runs before it). threads <= 0: choose from
  // the machine and the workload (one thread for small workloads).
  // `threshold` is the coin (see RandomSource).
  SeriesRunner(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs, int threads = 0,
               std::uint32_t threshold = kFairThreshold);
  // Run on the thread that computed run `run` (counted from 0), from
  // `startSeed`, before it is handed out: work that needs only the run.
  using AheadFunction = std::function<void(std::uint32_t run, std::uint32_t startSeed, const SimulationState& state,
                                           std::string& ahead)>;
  // The same with the threads `plan` decides (it learns what came of its
  // choice), and `ahead` (may be empty) done on the threads.
  SeriesRunner(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs, SeriesPlan& plan,
               std::uint32_t threshold = kFairThreshold, AheadFunction ahead = {});
  ~SeriesRunner();
  SeriesRunner(const SeriesRunner&) = delete;
  SeriesRunner& operator=(const SeriesRunner&) = delete;

  // Waits for the next run and writes it into `state` (FaceCount, BlockCount,
  // SampleStep, the curve entries a run writes) and `random` (its seed after
  // the run), as RunThrows with listing off would.
  // `ahead` (may be null) gets what the ahead function made of the run, or
  // is left empty where the run was computed on the caller's thread.
  void NextRun(SimulationState& state, RandomSource& random, std::string* ahead = nullptr);

  int Threads() const;

 private:
  SeriesRunner(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs, SeriesPlan&& plan,
               std::uint32_t threshold);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiraso
