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

// Runs outside this range would divide by zero or overrun the curves; they
// throw nothing and only clear the counts.
constexpr bool ThrowCountInRange(std::int32_t throwCount) { return throwCount >= 1 && throwCount <= kMaxThrowCount; }

// The record after the last throw: entry n div SampleStep of both curves.
void WriteFinalRecord(SimulationState& state);

// The implementations of a silent run; all give identical results.
enum class ThrowKernel {
  Portable,   // plain C++, one generator step at a time
  Avx2,       // many generator lanes in AVX2 registers
  Vector128,  // generator lanes in 128-bit vectors of any target (WebAssembly SIMD128, NEON, SSE2)
};

// The best kernel this machine supports, chosen once when the program starts.
ThrowKernel SelectedThrowKernel();
bool ThrowKernelSupported(ThrowKernel kernel);

// A run that lists nothing: the same counts, BlockCount, curve entries and
// final seed as the plain loop, computed as fast as the machine allows.
void RunThrowsSilent(SimulationState& state, RandomSource& random);
// The same with a given kernel, which must be supported.
void RunThrowsSilentWith(ThrowKernel kernel, SimulationState& state, RandomSource& random);

}  // namespace kiraso
