#pragma once
// The curves of the last run over the chart frame: Kopf blue, then Zahl cyan.

#include <array>
#include <cstdint>

#include "chart/graphics.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// The curve entry that pixel column x (32..639) shows:
// round((x - 30) * ((n / 610) / sampleStep)) in the program's 40-bit arithmetic.
int ColumnEntry(std::int32_t throwCount, std::uint8_t sampleStep, int x);

// ColumnEntry for every column 32..639; the others hold entry 0, which the
// first segment starts from.
std::array<int, 640> PlottedEntries(std::int32_t throwCount, std::uint8_t sampleStep);

class ChartColumns;

// Draws both curves, 608 segments each; leaves drawing colour 3.
void PlotCurves(const SimulationState& state, Graphics& graphics);
// The same with the columns' entries worked out already (for the state's
// ThrowCount and SampleStep), as every run of a series reads them, in the
// given colours (a run drawn once more to mark it); leaves the Zahl colour.
void PlotCurves(const SimulationState& state, const ChartColumns& columns, Graphics& graphics,
                std::uint8_t kopfColor = 1, std::uint8_t zahlColor = 3);

}  // namespace kiraso
