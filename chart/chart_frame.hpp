#pragma once
// The move from the dialogue to the chart: the key prompt, opening the
// graphics screen, and the frame that never changes (legend, axes, labels).

#include "console/console.hpp"
#include "chart/graphics.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// Writes the prompt, waits for a key, opens `screen` through `graphics` and
// draws the frame for state.ThrowCount. Leaves drawing colour 2.
void DrawChartFrame(const SimulationState& state, Console& console, Graphics& graphics,
                    GraphicsScreen* screen);

}  // namespace kiraso
