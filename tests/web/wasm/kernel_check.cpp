// The throw kernels as the browser page runs them (WebAssembly SIMD128),
// against the plain loop: counts, the open block, every curve entry and the
// seed after the run, at every boundary of the kernels; and the count
// kernels of long runs against the portable one. Built by the web
// preset and run under node; the native kernels have their own test.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "sim/count_table.hpp"
#include "sim/sample_run.hpp"

#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_fast.hpp"
#include "sim/throw_run.hpp"

namespace {

using namespace kiraso;

// A state as an earlier run of another n would leave it.
std::unique_ptr<SimulationState> StaleState(std::int32_t n) {
  auto state = std::make_unique<SimulationState>();
  for (std::size_t k = 0; k < kCurveLength; ++k) {
    state->KopfCurve[k] = static_cast<std::uint8_t>(k * 7 + 3);
    state->ZahlCurve[k] = static_cast<std::uint8_t>(k * 13 + 5);
  }
  state->FaceCount = {123, 456};
  state->BlockCount = {4, 5};
  state->ThrowCount = n;
  return state;
}

bool SameRun(ThrowKernel kernel, std::int32_t n, std::uint32_t seed, std::uint32_t threshold) {
  auto plain = StaleState(n);
  auto fast = StaleState(n);
  RandomSource plainRandom(seed, threshold), fastRandom(seed, threshold);
  NullRawListSink sink;
  RunThrowsPlain(*plain, plainRandom, sink);
  RunThrowsSilentWith(kernel, *fast, fastRandom);
  bool same = fast->FaceCount == plain->FaceCount && fast->BlockCount == plain->BlockCount &&
              fast->SampleStep == plain->SampleStep && fastRandom.Seed == plainRandom.Seed;
  for (std::size_t k = 0; k < kCurveLength && same; ++k) {
    if (fast->KopfCurve[k] != plain->KopfCurve[k] || fast->ZahlCurve[k] != plain->ZahlCurve[k]) {
      std::printf("  entry %zu: Kopf %d vs %d, Zahl %d vs %d\n", k, fast->KopfCurve[k], plain->KopfCurve[k],
                  fast->ZahlCurve[k], plain->ZahlCurve[k]);
      same = false;
    }
  }
  return same;
}

// The count kernels as the page runs them, against the portable one, for a
// fair and an unfair coin: by stepping, and by a table built in steps as the
// page builds it while the dialogue waits.
int CheckCounts() {
  int failed = 0, checked = 0;
  const std::int32_t counts[] = {8001, 8031, 8032, 8033, 30000, 30001, 100000, 1000003, kMaxThrowCount};
  const std::uint32_t seeds[] = {0u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
  const std::uint32_t thresholds[] = {kFairThreshold, 0x4CCCCCCDu};
  std::vector<std::int32_t> entries;
  for (std::int32_t k = 0; k < 700; ++k) entries.push_back(k * 13);
  for (const std::uint32_t threshold : thresholds) {
    CountTableBuilder builder(threshold);
    int steps = 0;
    while (!builder.Step(5000)) ++steps;
    std::shared_ptr<const CountTable> table = builder.Finish();
    if (!table || steps < 2) {
      std::printf("FAILED: the table of threshold 0x%08x was not built in steps\n", threshold);
      return 1;
    }
    for (const std::int32_t n : counts) {
      const SamplePoints points = MakeSamplePoints(n, entries, threshold);
      const TableCounting counting(points);
      for (const std::uint32_t seed : seeds) {
        std::vector<std::int32_t> plain(points.CountAt.size()), vector(points.CountAt.size()),
            byTable(points.CountAt.size());
        CountByStepping(CountKernel::Portable, points, seed, plain.data());
        CountByStepping(CountKernel::Vector128, points, seed, vector.data());
        CountByTable(CountKernel::Vector128, *table, counting, seed, CyclePosition(seed), byTable.data());
        ++checked;
        if (vector != plain || byTable != plain) {
          ++failed;
          std::printf("FAILED: counts of n %d, seed 0x%08x, threshold 0x%08x differ (%s)\n", n, seed, threshold,
                      vector != plain ? "stepping" : "table");
        }
      }
    }
  }
  std::printf("%d count checks, %d failed\n", checked, failed);
  return failed;
}

}  // namespace

int main() {
  const std::int32_t counts[] = {1,     2,     7,     9,     10,    11,    15,    16,     17,     25,      31,
                                 33,    63,    64,    65,    100,   999,   1000,  4099,   29999,  30000,   30001,
                                 30143, 30202, 59999, 60000, 60001, 83468, 83469, 100000, 300007, 1000003,
                                 2000005, kMaxThrowCount - 9, kMaxThrowCount};
  const std::uint32_t seeds[] = {0u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
  const struct {
    ThrowKernel Kernel;
    const char* Name;
  } kernels[] = {{ThrowKernel::Portable, "portable"}, {ThrowKernel::Vector128, "vector128"}};
  // The fair coin, and unfair ones at the ends and either side of it (for
  // those, the first seeds and n below a million suffice).
  const std::uint32_t thresholds[] = {kFairThreshold, 1u, 0x4CCCCCCDu, 0x80000001u, 0xFFFFFFFFu};
  int passed = 0, failed = 0;
  for (const std::uint32_t threshold : thresholds) {
    const bool fair = threshold == kFairThreshold;
    for (const auto& kernel : kernels) {
      for (const std::int32_t n : counts) {
        if (!fair && n >= 1000000) continue;
        for (const std::uint32_t seed : seeds) {
          if (!fair && seed != seeds[0] && seed != seeds[3]) continue;
          if (SameRun(kernel.Kernel, n, seed, threshold)) {
            ++passed;
          } else {
            ++failed;
            std::printf("FAILED: %s, n %d, seed 0x%08x, threshold 0x%08x differs from the plain loop\n",
                        kernel.Name, n, seed, threshold);
          }
        }
      }
    }
  }
  failed += CheckCounts();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
