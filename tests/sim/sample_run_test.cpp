#include "sim/sample_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

std::vector<CountKernel> SupportedKernels() {
  std::vector<CountKernel> kernels{CountKernel::Portable, CountKernel::Vector128};
  if (CountKernelSupported(CountKernel::Avx2)) kernels.push_back(CountKernel::Avx2);
  return kernels;
}

// Every percentage of a run is floor((200 c + i) / 2i); the reciprocal must
// floor exactly at exact quotients and just below them, for every i up to the
// largest n.
TEST(QuotientByReciprocalTest, FloorsLikeIntegerDivision) {
  std::vector<std::uint32_t> divisors = {1, 2, 3, 7, 10, 20, 64, 65, 127, 1000, 1219, 60000, 65535, 65536,
                                         65537, 1u << 20, (1u << 20) + 1, 2 * 7649999u, (1u << 24) - 1};
  std::uint32_t noise = 12345;
  for (int i = 0; i < 300; ++i) divisors.push_back(2 * (1 + (noise = noise * 1103515245u + 12345u) % 7649999u));
  for (const std::uint32_t d : divisors) {
    const double reciprocal = 1.0 / d;
    std::vector<std::uint32_t> xs = {0, 1, d - 1, d, d + 1};
    for (std::uint32_t q = 1; q <= 101; ++q) {
      if (std::uint64_t{q} * d + 1 >= 0x80000000u) break;
      xs.push_back(q * d - 1);
      xs.push_back(q * d);
      xs.push_back(q * d + 1);
      xs.push_back(q * d + d / 2);
    }
    for (int i = 0; i < 200; ++i) xs.push_back((noise = noise * 1103515245u + 12345u) % (101 * d + 1));
    for (const std::uint32_t x : xs) ASSERT_EQ(QuotientByReciprocal(x, reciprocal), x / d) << x << " / " << d;
  }
}

// The entries the chart reads for n (near enough: which ones does not matter,
// only that each is exact), every entry for small n, and some that no run
// writes.
std::vector<std::int32_t> EntriesFor(std::int32_t n) {
  const std::int32_t step = SampleStepFor(n);
  std::vector<std::int32_t> entries = {0, n / step, n / step + 1, n / step + 600, 30000};
  if (n <= 700) {
    for (std::int32_t k = 0; k <= n; ++k) entries.push_back(k);
  }
  for (int x = 32; x <= 639; ++x) {
    entries.push_back(static_cast<std::int32_t>(std::lround((x - 30) * (n / 610.0 / step))));
  }
  entries.push_back(n / step / 2);  // repeated
  return entries;
}

// The sampled run against the plain loop: every kept entry, the counts, the
// open block and the seed, for every kernel and coin (unfair ones below a
// million throws, where the plain loop is quick).
TEST(SampledRunTest, EveryEntryEqualsThePlainLoop) {
  const std::uint32_t thresholds[] = {kFairThreshold, 1u, 0x4CCCCCCDu, 0x80000001u, 0xFFFFFFFFu};
  const std::int32_t counts[] = {1,     2,     7,     9,     10,    11,     25,     63,      64,     65,
                                 127,   129,   305,   306,   609,   610,    611,    999,     1000,   4099,
                                 29999, 30000, 30001, 30143, 59999, 60000,  60001,  100000,  300007, 1000003,
                                 kMaxThrowCount - 9, kMaxThrowCount};
  const std::uint32_t seeds[] = {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
  for (const std::uint32_t threshold : thresholds) {
    for (const std::int32_t n : counts) {
      if (threshold != kFairThreshold && n >= 1000000) continue;
      const SamplePoints points = MakeSamplePoints(n, EntriesFor(n), threshold);
      ASSERT_FALSE(points.Entries.empty());
      EXPECT_EQ(points.Entries.back(), n / points.SampleStep) << "entries past the final record are left out";
      for (const std::uint32_t seed : seeds) {
        if (n >= 1000000 && seed != 0x12345678u && seed != 0xFFFFFFFFu) continue;  // the plain loop is slow there
        auto plain = std::make_unique<SimulationState>();
        plain->ThrowCount = n;
        RandomSource random(seed, threshold);
        NullRawListSink sink;
        RunThrowsPlain(*plain, random, sink);
        for (const CountKernel kernel : SupportedKernels()) {
          const std::string where = "n " + std::to_string(n) + " seed " + std::to_string(seed) + " threshold " +
                                    std::to_string(threshold) +
                                    (kernel == CountKernel::Avx2        ? " avx2"
                                     : kernel == CountKernel::Vector128 ? " vector128"
                                                                        : " portable");
          std::vector<std::int32_t> zahlCounts(points.CountAt.size());
          CountByStepping(kernel, points, seed, zahlCounts.data());
          std::vector<std::uint8_t> kopf(points.Entries.size()), zahl(points.Entries.size());
          RunTotals totals;
          FinishSampledRun(points, seed, zahlCounts.data(), kopf.data(), zahl.data(), totals);
          EXPECT_EQ(totals.FaceCount, plain->FaceCount) << where;
          EXPECT_EQ(totals.BlockCount, plain->BlockCount) << where;
          EXPECT_EQ(totals.FinalSeed, random.Seed) << where;
          int mismatches = 0;
          for (std::size_t j = 0; j < points.Entries.size() && mismatches < 5; ++j) {
            const auto k = static_cast<std::size_t>(points.Entries[j]);
            if (kopf[j] != plain->KopfCurve[k] || zahl[j] != plain->ZahlCurve[k]) {
              ++mismatches;
              ADD_FAILURE() << where << " entry " << k << ": " << int{kopf[j]} << "/" << int{zahl[j]} << " vs "
                            << int{plain->KopfCurve[k]} << "/" << int{plain->ZahlCurve[k]};
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kiraso
