#include "sim/throw_fast.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

std::vector<ThrowKernel> SupportedKernels() {
  std::vector<ThrowKernel> kernels{ThrowKernel::Portable, ThrowKernel::Vector128};
  if (ThrowKernelSupported(ThrowKernel::Avx2)) kernels.push_back(ThrowKernel::Avx2);
  return kernels;
}

const char* Name(ThrowKernel kernel) {
  return kernel == ThrowKernel::Avx2 ? "avx2" : kernel == ThrowKernel::Vector128 ? "vector128" : "portable";
}

// A state as an earlier run of another n would leave it: curves full of
// stale values, counters nonzero.
std::unique_ptr<SimulationState> StaleState(std::int32_t n) {
  auto state = std::make_unique<SimulationState>();
  for (std::size_t k = 0; k < kCurveLength; ++k) {
    state->KopfCurve[k] = static_cast<std::uint8_t>(k * 7 + 3);
    state->ZahlCurve[k] = static_cast<std::uint8_t>(k * 13 + 5);
  }
  state->FaceCount = {123, 456};
  state->BlockCount = {4, 5};
  state->SampleStep = 9;
  state->ThrowCount = n;
  return state;
}

void ExpectSameRun(std::int32_t n, std::uint32_t seed, ThrowKernel kernel, std::uint32_t threshold = kFairThreshold) {
  const std::string where = std::string(Name(kernel)) + " n " + std::to_string(n) + " seed " + std::to_string(seed) +
                            " threshold " + std::to_string(threshold);
  auto plain = StaleState(n);
  auto fast = StaleState(n);
  fast->ShowRawList = true;  // listing needs FirstRun too; a silent run ignores both
  RandomSource plainRandom(seed, threshold), fastRandom(seed, threshold);
  NullRawListSink sink;
  RunThrowsPlain(*plain, plainRandom, sink);
  RunThrowsSilentWith(kernel, *fast, fastRandom);
  EXPECT_EQ(fast->FaceCount, plain->FaceCount) << where;
  EXPECT_EQ(fast->BlockCount, plain->BlockCount) << where;
  EXPECT_EQ(fast->SampleStep, plain->SampleStep) << where;
  EXPECT_EQ(fastRandom.Seed, plainRandom.Seed) << where;
  int mismatches = 0;
  for (std::size_t k = 0; k < kCurveLength && mismatches < 5; ++k) {
    if (fast->KopfCurve[k] != plain->KopfCurve[k] || fast->ZahlCurve[k] != plain->ZahlCurve[k]) {
      ++mismatches;
      ADD_FAILURE() << where << " entry " << k << ": Kopf " << int{fast->KopfCurve[k]} << " vs "
                    << int{plain->KopfCurve[k]} << ", Zahl " << int{fast->ZahlCurve[k]} << " vs "
                    << int{plain->ZahlCurve[k]};
    }
  }
}

// Throw counts around every boundary of the kernels: blocks of ten, groups of
// 16 consecutive throws, 32 and 64 lanes (samples mod 64 below and above 32),
// the sampling steps, the single-precision limit, and the largest n.
TEST(ThrowFastTest, SilentRunEqualsThePlainLoop) {
  const std::int32_t counts[] = {1,     2,     7,     9,     10,    11,    15,    16,     17,     25,      31,
                                 33,    63,    64,    65,    100,   999,   1000,  4099,   29999,  30000,   30001,
                                 30143, 30202, 59999, 60000, 60001, 83468, 83469, 100000, 300007, 1000003, 2000005};
  const std::uint32_t seeds[] = {0u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
  for (const ThrowKernel kernel : SupportedKernels()) {
    for (const std::int32_t n : counts) {
      for (const std::uint32_t seed : seeds) ExpectSameRun(n, seed, kernel);
    }
  }
}

// Any coin: thresholds at both ends, either side of the fair one, and one
// third; n across the kernels' layouts.
TEST(ThrowFastTest, SilentRunEqualsThePlainLoopForEveryCoin) {
  const std::uint32_t thresholds[] = {1u, 2u, 0x55555555u, 0x7FFFFFFFu, 0x80000001u, 0xB3333333u, 0xFFFFFFFEu,
                                      0xFFFFFFFFu};
  const std::int32_t counts[] = {1, 17, 65, 1000, 29999, 30001, 30202, 83469, 300007};
  for (const ThrowKernel kernel : SupportedKernels()) {
    for (const std::uint32_t threshold : thresholds) {
      for (const std::int32_t n : counts) {
        ExpectSameRun(n, 0x12345678u, kernel, threshold);
        ExpectSameRun(n, 0xFFFFFFFFu, kernel, threshold);
      }
    }
  }
}

TEST(ThrowFastTest, SilentRunEqualsThePlainLoopAtTheLargestCount) {
  for (const ThrowKernel kernel : SupportedKernels()) {
    ExpectSameRun(kMaxThrowCount, 0x0C221E38u, kernel);
    ExpectSameRun(kMaxThrowCount - 9, 0xFFFFFFFFu, kernel);  // a multiple of ten: no open block
  }
}

TEST(ThrowFastTest, RunThrowsTakesTheFastPathOnlyWhenSilent) {
  // Same results either way; listing still reaches the sink.
  class CountingSink final : public RawListSink {
   public:
    void Write(std::string_view) override { ++Writes; }
    void MoveToColumn(int) override {}
    void LineEnd() override {}
    int Writes = 0;
  };
  for (const bool firstRun : {false, true}) {
    auto listed = StaleState(1000);
    auto plain = StaleState(1000);
    listed->ShowRawList = true;
    listed->FirstRun = firstRun;
    RandomSource a(99), b(99);
    CountingSink sink;
    NullRawListSink discard;
    RunThrows(*listed, a, sink);
    RunThrowsPlain(*plain, b, discard);
    EXPECT_EQ(sink.Writes > 0, firstRun);
    EXPECT_EQ(listed->KopfCurve, plain->KopfCurve);
    EXPECT_EQ(listed->BlockCount, plain->BlockCount);
    EXPECT_EQ(a.Seed, b.Seed);
  }
}

}  // namespace
}  // namespace kiraso
