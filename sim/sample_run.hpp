#pragma once
// Silent runs that compute only the curve entries a reader takes from them
// (the chart reads at most 609 of each curve), plus the counts and the seed
// a run leaves behind. The values equal those of the full run exactly.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/random_source.hpp"

namespace kiraso {

// floor(x / d) for 0 <= x < 2^31 and 1 <= d < 2^24 from r = 1 / d in double
// precision: x r is within 2^-45 of x / d (below 128), and a quotient that
// is not an integer lies at least 1 / d >= 2^-24 from one, so lifting the
// product by 2^-40 before truncating floors every quotient exactly.
inline constexpr double kQuotientLift = 1.0 / (1ull << 40);
inline std::uint32_t QuotientByReciprocal(std::uint32_t x, double reciprocal) {
  return static_cast<std::uint32_t>(static_cast<double>(x) * reciprocal + kQuotientLift);
}

// The entries of one n that are wanted from every run, in ascending order,
// with the throw number whose frequencies each one holds.
struct SamplePoints {
  std::int32_t ThrowCount = 0;
  std::uint8_t SampleStep = 0;
  std::vector<std::int32_t> Entries;     // ascending, distinct, each at most n div SampleStep
  std::vector<std::int32_t> Throws;      // (k + 1) x SampleStep, or n for the final record k = n div SampleStep
  std::vector<double> Reciprocals;       // 1 / (2 x Throws[j]), for the percentages
  // Throws at which the Zahl count is wanted, ascending: those of the
  // entries, the start of the open block of ten and n itself; and where
  // each count goes: entry j to j, the block start to Entries.size(), n one
  // after it.
  std::vector<std::int32_t> CountAt;
  std::vector<std::uint32_t> CountSlot;
  JumpAhead RunJump;  // a whole run's steps: the seed after it
  std::uint32_t Threshold = kFairThreshold;  // the coin: seeds below it are Kopf
};

// Points for the given entries of runs of `throwCount` throws (1..kMaxThrowCount)
// of the coin `threshold`. Entries beyond n div SampleStep, which no run
// writes, are left out; the rest are sorted and repeated ones dropped.
SamplePoints MakeSamplePoints(std::int32_t throwCount, std::span<const std::int32_t> entries,
                              std::uint32_t threshold = kFairThreshold);

// What a run leaves besides its curves.
struct RunTotals {
  std::array<std::int32_t, 2> FaceCount{};
  std::array<std::int32_t, 2> BlockCount{};
  std::uint32_t FinalSeed = 0;
};

enum class CountKernel {
  Portable,   // one generator step at a time
  Avx2,       // 64 consecutive throws per step in AVX2 registers (x86-64)
  Vector128,  // 32 consecutive throws per step in 128-bit vectors of any target (WebAssembly SIMD128, NEON, SSE2)
};
bool CountKernelSupported(CountKernel kernel);
CountKernel SelectedCountKernel();

// Zahl counts after each throw of points.CountAt, stepping the generator from
// `seed` through the run, into zahl[CountSlot[j]] (Entries.size() + 2 counts).
void CountByStepping(CountKernel kernel, const SamplePoints& points, std::uint32_t seed, std::int32_t* zahl);

// Percentages of every entry and the run's totals from the counts in slot
// order. `kopf` and `zahlPercent` get one value per entry.
void FinishSampledRun(const SamplePoints& points, std::uint32_t seed, const std::int32_t* zahl, std::uint8_t* kopf,
                      std::uint8_t* zahlPercent, RunTotals& totals);

// Up to this n a sampled run computes the whole run and picks its entries.
inline constexpr std::int32_t kMaxWholeRunThrows = 8000;

// One run: `kopf` and `zahl` get one percentage per entry.
void RunSampled(const SamplePoints& points, std::uint32_t seed, std::uint8_t* kopf, std::uint8_t* zahl,
                RunTotals& totals);

}  // namespace kiraso
