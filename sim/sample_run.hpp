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

// Exact floor(x / d) for 0 <= x < 2^31 and 1 <= d < 2^24 by one multiply and
// shift: M = floor(2^k / d) + 1 with k = 31 + ceil(log2 d) keeps the error of
// x * M / 2^k below 1 / d, so no quotient crosses an integer.
struct ExactDivisor {
  std::uint64_t Multiplier = 1;
  int Shift = 0;
  static ExactDivisor For(std::uint32_t d);
  std::uint32_t Divide(std::uint32_t x) const { return static_cast<std::uint32_t>((x * Multiplier) >> Shift); }
};

// The entries of one n that are wanted from every run, in ascending order,
// with the throw number whose frequencies each one holds.
struct SamplePoints {
  std::int32_t ThrowCount = 0;
  std::uint8_t SampleStep = 0;
  std::vector<std::int32_t> Entries;     // ascending, distinct, each at most n div SampleStep
  std::vector<std::int32_t> Throws;      // (k + 1) x SampleStep, or n for the final record k = n div SampleStep
  std::vector<ExactDivisor> Divisors;    // for 2 x Throws[j]
  // Throws at which the Zahl count is wanted, ascending: those of the
  // entries, the start of the open block of ten and n itself.
  std::vector<std::int32_t> CountAt;
  std::vector<std::uint32_t> EntryCount;  // where in CountAt each entry's count is
  std::uint32_t BlockStartCount = 0;      // where the count at n - n mod 10 is
  std::uint32_t RunEndCount = 0;          // where the count at n is
  JumpAhead RunJump;  // a whole run's steps: the seed after it
};

// Points for the given entries of runs of `throwCount` throws (1..MaxThrowCount).
// Entries beyond n div SampleStep, which no run writes, are left out; the
// rest are sorted and repeated ones dropped.
SamplePoints MakeSamplePoints(std::int32_t throwCount, std::span<const std::int32_t> entries);

// What a run leaves besides its curves.
struct RunTotals {
  std::array<std::int32_t, 2> FaceCount{};
  std::array<std::int32_t, 2> BlockCount{};
  std::uint32_t FinalSeed = 0;
};

enum class CountKernel {
  Portable,  // one generator step at a time
  Avx2,      // 64 consecutive throws per step in AVX2 registers (x86-64)
};
bool CountKernelSupported(CountKernel kernel);
CountKernel SelectedCountKernel();

// Zahl counts after each throw of points.CountAt, stepping the generator from
// `seed` through the run: one count per CountAt entry.
void CountByStepping(CountKernel kernel, const SamplePoints& points, std::uint32_t seed, std::int32_t* zahl);

// Percentages of every entry and the run's totals from the counts at CountAt.
// `kopf` and `zahlPercent` get one value per entry.
void FinishSampledRun(const SamplePoints& points, std::uint32_t seed, const std::int32_t* zahl, std::uint8_t* kopf,
                      std::uint8_t* zahlPercent, RunTotals& totals);

// One run by stepping: `kopf` and `zahl` get one percentage per entry.
void RunSampled(const SamplePoints& points, std::uint32_t seed, std::uint8_t* kopf, std::uint8_t* zahl,
                RunTotals& totals);

}  // namespace kiraso
