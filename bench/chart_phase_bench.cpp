// The whole chart phase as the dialogue runs it (--chart=none): every run of
// a series computed and plotted over the frame, at one thread and at all cores.

#include <benchmark/benchmark.h>

#include <memory>

#include "chart/chart_phase.hpp"
#include "chart/headless_chart.hpp"
#include "testing/memory_backend.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

void BM_ChartPhase(benchmark::State& bench) {
  const int threads = static_cast<int>(bench.range(0));
  constexpr std::uint16_t kRuns = 2000;
  HeadlessChart chart;
  FixedClock clock;
  NullRawListSink sink;
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = kMaxThrowCount;
  RandomSource random(0x5EEDu);
  RunThrows(*state, random, sink);
  chart.DrawFrame(state->ThrowCount);
  for (auto _ : bench) {
    state->RunCount = kRuns;
    DrawAllRuns(*state, random, chart.Gfx(), nullptr, clock, threads);
    benchmark::DoNotOptimize(chart.Picture().Data().data());
  }
  bench.counters["runs"] = kRuns;
}
BENCHMARK(BM_ChartPhase)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace kiraso
