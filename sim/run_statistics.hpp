#pragma once
// What a whole run of throws shows beyond its counts: the longest run of
// equal faces, the ties of Kopf and Zahl, how long Kopf led, and the last
// tie. Every throw counts, so these are computed from words of 64 faces.

#include <cstdint>

#include "sim/random_source.hpp"

namespace kiraso {

// A throw gives Kopf when the generator's new seed is below the threshold
// T = round(p x 2^32) for the probability p of Kopf (kFairThreshold for a
// fair coin, whose face is the seed's top bit). The statistics take T as a
// 64-bit value: 0 gives Zahl always, 2^32 Kopf always.
inline constexpr std::uint64_t kAlwaysKopfThreshold = std::uint64_t{1} << 32;

// The probability of Kopf that a threshold stands for.
constexpr double ProbabilityOfThreshold(std::uint64_t threshold) {
  return static_cast<double>(threshold) / 4294967296.0;
}

// 0 (Kopf) or 1 (Zahl) for a seed after its step.
constexpr int FaceOf(std::uint32_t seed, std::uint64_t threshold) { return seed < threshold ? 0 : 1; }

struct RunStatistics {
  std::int32_t Kopf = 0;        // Kopf throws in the run
  std::int32_t LongestRun = 0;  // the longest stretch of equal consecutive faces
  std::int32_t Ties = 0;        // throws t after which Kopf = Zahl
  std::int32_t KopfLeads = 0;   // steps t with Kopf - Zahl > 0 after throw t - 1 or after throw t
  std::int32_t LastTie = 0;     // the last such t, 0 when there is none
  bool operator==(const RunStatistics&) const = default;
};

// The plain reference: one generator step and one update per throw.
RunStatistics StepStatistics(std::uint32_t seed, std::int32_t throwCount, std::uint64_t threshold = kFairThreshold);

enum class StatisticsKernel {
  Portable,  // faces formed a throw at a time, then handled 64 at a time
  Avx2,      // 64 faces per step from eight generator chains in AVX2 registers (x86-64)
};
bool StatisticsKernelSupported(StatisticsKernel kernel);
StatisticsKernel SelectedStatisticsKernel();

// The same as StepStatistics, a word of 64 faces at a time.
RunStatistics FastStatistics(std::uint32_t seed, std::int32_t throwCount, std::uint64_t threshold = kFairThreshold);
RunStatistics FastStatisticsWith(StatisticsKernel kernel, std::uint32_t seed, std::int32_t throwCount,
                                 std::uint64_t threshold = kFairThreshold);

}  // namespace kiraso
