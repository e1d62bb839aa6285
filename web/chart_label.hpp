#pragma once
// The chart in words, for the canvas's accessible label.

#include <string>

#include "sim/simulation_state.hpp"

namespace kiraso {

// n, the number of runs and the first run's absolute and relative
// frequencies, as the summary shows them. Read when the chart opens, while
// the state still holds the first run and all N runs are to be drawn.
std::string ChartLabel(const SimulationState& state);

}  // namespace kiraso
