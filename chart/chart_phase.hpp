#pragma once
// The chart loop: the first run's curves, then every further run computed
// (ahead, on worker threads for large workloads) and drawn over the same frame.

#include "console/devices.hpp"
#include "chart/graphics.hpp"
#include "sim/random_source.hpp"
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
};

// Plots the curves the state holds, then computes and plots the remaining
// runs until state.RunCount is 0, presenting as the screen's pace allows and
// always after the last run. `keyboard` may be null; otherwise a break stops
// the series early and false is returned. `threads`: threads computing the
// runs, this one included; 0 chooses where they pay. Every present shows the
// picture of drawing the runs one by one, up to a run.
// `observer` (may be null) sees each run, the first one included.
bool DrawAllRuns(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                 Clock& clock, int threads, RunObserver* observer = nullptr);

}  // namespace kiraso
