#pragma once
// Zahl counts at chosen throws of one run, for a coin of any threshold.

#include <cstdint>

#include "sim/run_statistics.hpp"
#include "sim/sample_run.hpp"

namespace kiraso {

// The Zahl count after each throw of points.Throws (one per entry, in the
// entries' order), stepping the run from `seed`: by the counting kernel for
// a fair coin, a throw at a time for any other.
void ZahlCountsAt(const SamplePoints& points, std::uint32_t seed, std::uint64_t threshold, std::int32_t* zahl);

}  // namespace kiraso
