#pragma once
// Benchmark baselines: what the fast path is measured against.

#include <cstdint>

#include "sim/simulation_state.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {

// The plain one-throw-at-a-time loop as first written: a floating-point
// division and rounding per sample. Built at -O2 (see CMakeLists.txt).
void RunThrowsPlainBaseline(SimulationState& state, RandomSource& random, RawListSink& sink);

// The ceiling: only steps the generator and counts the faces' top bits,
// on the same AVX2 lanes as the fast path. Returns the Zahl count.
std::int64_t BareKernelZahlCount(std::uint32_t seed, std::int64_t throws);

}  // namespace kiraso
