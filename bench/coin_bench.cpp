// An unfair coin against the fair one on every fast path: the silent run of
// each kernel, the sampled run, counting by the table and building it.
// Last argument 0: the fair coin (faces from the sign bits), 1: P = 0,3.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/count_table.hpp"
#include "sim/random_source.hpp"
#include "sim/sample_run.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_fast.hpp"

namespace kiraso {
namespace {

constexpr std::uint32_t kCoinSeed = 0x2A2A2A2Au;

// 0x4CCCCCCD is 0.3 times 2^32, rounded up.
std::uint32_t CoinThreshold(std::int64_t unfair) { return unfair != 0 ? 0x4CCCCCCDu : kFairThreshold; }

// The curve entries a chart reads: entry 0 for the left edge, then one for each column from 32 to
// 639, 609 in all. Entries are counted in sample steps, hence the division. With n = 1000 and a
// step of 1, column 32 would read entry 3 (3.28 rounded) and column 639 entry 998.
std::vector<std::int32_t> ChartEntriesOf(std::int32_t n) {
  const std::int32_t step = SampleStepFor(n);
  std::vector<std::int32_t> entries = {0};
  for (int x = 32; x <= 639; ++x) entries.push_back(static_cast<std::int32_t>(std::lround((x - 30) * (n / 610.0 / step))));
  return entries;
}

// Arguments: kernel (as ThrowKernel: 1 avx2, 2 vector128), n, unfair.
void BM_CoinSilentRun(benchmark::State& bench) {
  const auto kernel = static_cast<ThrowKernel>(bench.range(0));
  // Returning here keeps a kernel's instructions from running on a processor that lacks them.
  if (!ThrowKernelSupported(kernel)) {
    bench.SkipWithError("kernel not supported here");
    return;
  }
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = static_cast<std::int32_t>(bench.range(1));
  RandomSource random(kCoinSeed, CoinThreshold(bench.range(2)));
  for (auto _ : bench) {
    RunThrowsSilentWith(kernel, *state, random);
    benchmark::DoNotOptimize(state->KopfCurve.data());
  }
}
BENCHMARK(BM_CoinSilentRun)->ArgsProduct({{1, 2}, {1000, 30000, kMaxThrowCount}, {0, 1}});

// Arguments: n, unfair.
void BM_CoinSampled(benchmark::State& bench) {
  const auto n = static_cast<std::int32_t>(bench.range(0));
  // Made before the loop, so the timing covers only the runs.
  const SamplePoints points = MakeSamplePoints(n, ChartEntriesOf(n), CoinThreshold(bench.range(1)));
  std::vector<std::uint8_t> kopf(points.Entries.size()), zahl(points.Entries.size());
  RunTotals totals;
  std::uint32_t seed = kCoinSeed;
  for (auto _ : bench) {
    RunSampled(points, seed, kopf.data(), zahl.data(), totals);
    // Each run starts where the last one ended, so the iterations go through different throws.
    seed = totals.FinalSeed;
    benchmark::DoNotOptimize(kopf.data());
  }
}
BENCHMARK(BM_CoinSampled)->ArgsProduct({{30000, kMaxThrowCount}, {0, 1}});

const CountTable& CoinTable(std::int64_t unfair) {
  // Both tables are built on the first call, whichever coin is asked for, and then kept for later
  // calls. The caller fetches its table ahead of the timed loop, so building is not measured
  // there.
  static const std::unique_ptr<CountTable> fair = CountTable::Build(1);
  static const std::unique_ptr<CountTable> biased = CountTable::Build(1, CoinThreshold(1));
  return unfair != 0 ? *biased : *fair;
}

// Argument: unfair.
void BM_CoinTableCount(benchmark::State& bench) {
  const SamplePoints points = MakeSamplePoints(kMaxThrowCount, ChartEntriesOf(kMaxThrowCount), CoinThreshold(bench.range(0)));
  const TableCounting counting(points);
  const CountTable& table = CoinTable(bench.range(0));
  std::vector<std::int32_t> counts(points.CountAt.size());
  std::vector<std::uint8_t> kopf(points.Entries.size()), zahl(points.Entries.size());
  RunTotals totals;
  std::uint32_t seed = kCoinSeed;
  // The seed's place in the generator's cycle. It is looked up once and afterwards only moved
  // along, so it has to stay in step with the seed.
  std::uint32_t position = CyclePosition(seed);
  for (auto _ : bench) {
    // Fills the counts that the next call turns into the two curves and the totals, including the
    // seed for the following run.
    CountByTable(SelectedCountKernel(), table, counting, seed, position, counts.data());
    FinishSampledRun(points, seed, counts.data(), kopf.data(), zahl.data(), totals);
    seed = totals.FinalSeed;
    // One run moves n places on. Unsigned wrap-around at 2^32 matches the cycle's length, so no
    // reduction is needed.
    position += static_cast<std::uint32_t>(kMaxThrowCount);
    benchmark::DoNotOptimize(kopf.data());
  }
}
BENCHMARK(BM_CoinTableCount)->Arg(0)->Arg(1);

// Argument: unfair. One thread.
void BM_CoinTableBuild(benchmark::State& bench) {
  // The table is a temporary, so each iteration's time includes freeing it.
  for (auto _ : bench) benchmark::DoNotOptimize(CountTable::Build(1, CoinThreshold(bench.range(0))));
}
BENCHMARK(BM_CoinTableBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kiraso
