#include "chart/chart_phase.hpp"

#include "chart/curve_plot.hpp"
#include "sim/series.hpp"

namespace kiraso {

bool DrawAllRuns(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                 Clock& clock, int threads) {
  SeriesRunner series(state.ThrowCount, random.Seed, state.RunCount - 1u, threads);
  bool complete = true;
  for (;;) {
    PlotCurves(state, graphics);
    --state.RunCount;
    if (state.RunCount == 0) break;
    graphics.Present(clock.MonotonicSeconds(), false);
    // A break while the runs are computing ends the chart early: the program
    // is on its way out and the remaining runs would only delay it.
    if (keyboard != nullptr && keyboard->TakeBreak()) {
      complete = false;
      break;
    }
    series.NextRun(state, random);
  }
  graphics.Present(clock.MonotonicSeconds(), true);
  return complete;
}

}  // namespace kiraso
