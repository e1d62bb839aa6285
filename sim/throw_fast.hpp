#pragma once
// Pieces of the throw run shared by the plain loop, the fast path and the
// series runner.

#include <cstdint>

#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// round(100 * count / i), halves up, exactly in integers: (200c + i) div 2i.
// Equals the 32-bit product divided in floating point for every count <= i.
constexpr std::int32_t RoundedPercent(std::int32_t count, std::int32_t i) {
  return static_cast<std::int32_t>((200 * std::int64_t{count} + i) / (2 * std::int64_t{i}));
}

// The record after the last throw: entry n div SampleStep of both curves.
void WriteFinalRecord(SimulationState& state);

// A run that lists nothing: the same counts, curve entries and final seed as
// the plain loop, computed as fast as the machine allows.
void RunThrowsSilent(SimulationState& state, RandomSource& random);

}  // namespace kiraso
