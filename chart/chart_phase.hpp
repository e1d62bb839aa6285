#pragma once
// The chart loop: the first run's curves, then every further run computed
// (ahead, on worker threads for large workloads) and drawn over the same
// frame. For each batch of runs: plot, present, check for the break key.

#include <cstdint>
#include <functional>
#include <string>

#include "chart/graphics.hpp"
#include "console/devices.hpp"
#include "sim/random_source.hpp"
#include "sim/series_plan.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// Told of every run of the series in order, the first one included.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // `state` holds the run's FaceCount, and its whole curves when FullCurves().
  virtual void RunDone(const SimulationState& state) = 0;
  // Whether the runs must be computed in full rather than only in the curve
  // entries the plot reads.
  virtual bool FullCurves() const = 0;

  // Work on a whole run that needs nothing but the run, done ahead on the
  // thread that computed it: RunAhead may be called on several threads at
  // once and in any order, reads only `state` and what does not change
  // during the series, and writes only `ahead`. `run` counts the series'
  // runs from 1 (the first run, seen by RunDone alone, is 1); `startSeed` is
  // the seed the run started from. Asked only where FullCurves().
  virtual bool WorksAhead() const { return false; }
  // Seconds RunAhead takes for a run of `throwCount` throws, about (for
  // the plan of the threads).
  virtual double AheadSeconds(std::int32_t /*throwCount*/) const { return 0; }
  virtual void RunAhead(std::uint32_t /*run*/, std::uint32_t /*startSeed*/, const SimulationState& /*state*/,
                        std::string& /*ahead*/) const {}
  // RunDone with what RunAhead made of this run, in order; `ahead` is empty
  // where nothing was made ahead, and may be taken.
  virtual void RunDone(const SimulationState& state, std::string& /*ahead*/) { RunDone(state); }
};

// Where the chart loop stands after plotting a batch.
struct ChartBatch {
  std::uint32_t FirstRun = 0;   // of the series, the first run counted as 0
  std::uint32_t Runs = 0;       // in this batch
  std::uint32_t RunsDrawn = 0;  // so far, this batch's included
  std::uint32_t RunsInAll = 0;  // of the series, the first run included
  // Holds the counts of the batch's last run (and the curve entries the
  // chart reads from it).
  const SimulationState* State = nullptr;
};

// What a caller may add to the chart loop; every part may be left empty.
struct ChartLoopHooks {
  // The series' choices the caller makes itself (threads come from
  // DrawAllRuns' argument). A paced chart asks for MostBatchRuns = 1.
  SeriesRequest Request;
  // After each batch is plotted (the first run included), before it is
  // shown: may draw over the runs, so that what it draws stays on top.
  std::function<void(const ChartBatch& batch, Graphics& graphics)> AfterPlot;
  // After each batch is shown: false ends the chart early as a break does.
  // A paced chart waits here.
  std::function<bool(const ChartBatch& batch)> AfterPresent;
  // Filled in with what the series' plan decided.
  SeriesDecisions* Decided = nullptr;
};

// Plots the curves the state holds, then computes and plots the remaining
// runs until state.RunCount is 0, presenting as the screen's pace allows and
// always after the last run. `keyboard` may be null; otherwise a break stops
// the series early and false is returned. `threads`: threads computing the
// runs, this one included; 0 chooses where they pay. Every present shows the
// picture of drawing the runs one by one, up to a run.
// `observer` (may be null) sees each run, the first one included; `hooks`
// (may be null) are called as ChartLoopHooks says.
bool DrawAllRuns(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                 Clock& clock, int threads, RunObserver* observer = nullptr, const ChartLoopHooks* hooks = nullptr);

}  // namespace kiraso
