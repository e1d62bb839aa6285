#pragma once
// Zahl counts at chosen throws of one run.

#include <cstdint>

#include "sim/run_statistics.hpp"
#include "sim/sample_run.hpp"

namespace kiraso {

// The Zahl count after each throw of points.Throws (one per entry, in the
// entries' order), stepping the run from `seed` for the points' coin.
void ZahlCountsAt(const SamplePoints& points, std::uint32_t seed, std::int32_t* zahl);

}  // namespace kiraso
