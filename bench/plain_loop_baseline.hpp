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

// The four statistics of a run as a plain loop finds them: one generator
// step and one update of each per throw. Built at -O2 (see CMakeLists.txt).
struct PlainStatistics {
  std::int32_t LongestRun = 0;
  std::int32_t Ties = 0;
  std::int32_t KopfLeads = 0;
  std::int32_t LastTie = 0;
};
PlainStatistics PlainStatisticsLoop(std::uint32_t seed, std::int32_t throwCount);

}  // namespace kiraso
