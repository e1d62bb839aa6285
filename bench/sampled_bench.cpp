// One silent run that computes only the entries the chart reads: by stepping
// and by the counting table, and the table's build.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/count_table.hpp"
#include "sim/sample_run.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {
namespace {

// Gives entry 0 plus one entry for each column from 32 to 639, on a scale where 610 columns span
// the run. Neighbouring columns can share an entry: with n / step = 61 the factor is 0.1, and
// columns 32 to 34 all round to 0.
SamplePoints ChartPoints(std::int32_t n) {
  const std::int32_t step = SampleStepFor(n);
  std::vector<std::int32_t> entries = {0};
  for (int x = 32; x <= 639; ++x) entries.push_back(static_cast<std::int32_t>(std::lround((x - 30) * (n / 610.0 / step))));
  return MakeSamplePoints(n, entries);
}

void BM_SampledByStepping(benchmark::State& bench) {
  const auto n = static_cast<std::int32_t>(bench.range(0));
  const SamplePoints points = ChartPoints(n);
  std::vector<std::uint8_t> kopf(points.Entries.size()), zahl(points.Entries.size());
  RunTotals totals;
  std::uint32_t seed = 0x2A2A2A2Au;
  for (auto _ : bench) {
    RunSampled(points, seed, kopf.data(), zahl.data(), totals);
    // The next run starts where this one's generator stopped, so the iterations form one
    // continuing stream.
    seed = totals.FinalSeed;
    benchmark::DoNotOptimize(kopf.data());
  }
}
BENCHMARK(BM_SampledByStepping)->Arg(1000)->Arg(30000)->Arg(kMaxThrowCount);

const CountTable& SharedTable() {
  // Built on the first call and kept until the program ends, so all arguments of BM_SampledByTable
  // share one build, made before their timed loops.
  static const std::unique_ptr<CountTable> table = CountTable::Build(1);
  return *table;
}

void BM_SampledByTable(benchmark::State& bench) {
  const auto n = static_cast<std::int32_t>(bench.range(0));
  const SamplePoints points = ChartPoints(n);
  const TableCounting counting(points);
  const CountTable& table = SharedTable();
  std::vector<std::int32_t> counts(points.CountAt.size());
  std::vector<std::uint8_t> kopf(points.Entries.size()), zahl(points.Entries.size());
  RunTotals totals;
  std::uint32_t seed = 0x2A2A2A2Au;
  std::uint32_t position = CyclePosition(seed);
  for (auto _ : bench) {
    CountByTable(SelectedCountKernel(), table, counting, seed, position, counts.data());
    FinishSampledRun(points, seed, counts.data(), kopf.data(), zahl.data(), totals);
    seed = totals.FinalSeed;
    // Keeps position at the same place in the generator's cycle as seed, which has just moved on
    // by n throws. The addition spares a CyclePosition call inside the timed loop.
    position += static_cast<std::uint32_t>(n);
    benchmark::DoNotOptimize(kopf.data());
  }
}
BENCHMARK(BM_SampledByTable)->Arg(30000)->Arg(1000003)->Arg(kMaxThrowCount);

void BM_CountTableBuild(benchmark::State& bench) {
  const int threads = static_cast<int>(bench.range(0));
  // The temporary table is freed within the iteration, so its release is timed too.
  for (auto _ : bench) benchmark::DoNotOptimize(CountTable::Build(threads));
}
BENCHMARK(BM_CountTableBuild)->Arg(1)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kiraso
