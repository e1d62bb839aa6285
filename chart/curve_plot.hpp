#pragma once
// The curves of the last run over the chart frame: Kopf blue, then Zahl cyan.

#include <cstdint>

#include "chart/graphics.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// The curve entry that pixel column x (32..639) shows:
// round((x - 30) * ((n / 610) / sampleStep)) in the program's 40-bit arithmetic.
int ColumnEntry(std::int32_t throwCount, std::uint8_t sampleStep, int x);

// Draws both curves, 608 segments each; leaves drawing colour 3.
void PlotCurves(const SimulationState& state, Graphics& graphics);

}  // namespace kiraso
