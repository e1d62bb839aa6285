// The chart loop's drawing cost: one PlotCurves call over a filled state.

#include <benchmark/benchmark.h>

#include "chart/chart_columns.hpp"
#include "chart/curve_plot.hpp"
#include "chart/headless_chart.hpp"
#include "chart/run_plot.hpp"
#include "sim/sampled_series.hpp"
#include "testing/memory_backend.hpp"
#include "sim/random_source.hpp"

namespace kiraso {
namespace {

void FillLikeARun(SimulationState& state, std::int32_t n) {
  RandomSource random(12345);
  state.ThrowCount = n;
  state.SampleStep = SampleStepFor(n);
  std::int64_t kopf = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (random.RandomFace() == 0) ++kopf;
    if (i % state.SampleStep != 0) continue;
    const auto k = static_cast<std::size_t>(i / state.SampleStep - 1);
    state.KopfCurve[k] = static_cast<std::uint8_t>((200 * kopf + i) / (2 * i));
    state.ZahlCurve[k] = static_cast<std::uint8_t>(100 - state.KopfCurve[k]);
  }
}

void BM_PlotCurves(benchmark::State& bench) {
  static SimulationState state;  // large: keep it off the stack
  FillLikeARun(state, static_cast<std::int32_t>(bench.range(0)));
  HeadlessChart chart;
  Graphics& graphics = chart.Gfx();
  const Framebuffer& picture = chart.Picture();
  MemoryGraphicsScreen memory;
  graphics.Open(&memory);
  const ChartColumns columns(state.ThrowCount, state.SampleStep);
  for (auto _ : bench) {
    PlotCurves(state, columns, graphics);
    benchmark::DoNotOptimize(picture.Data().data());
  }
  bench.SetItemsProcessed(bench.iterations() * 2 * 608);  // segments
}
BENCHMARK(BM_PlotCurves)->Arg(25)->Arg(1000)->Arg(30000)->Arg(1000000);

}  // namespace
}  // namespace kiraso

namespace kiraso {
namespace {

// A batch of 1024 runs as the chart loop draws it: on this thread alone
// (0), and in strips on a pool of all the usable cores (1).
void BM_PlotBatch(benchmark::State& bench) {
  const auto n = static_cast<std::int32_t>(bench.range(0));
  const auto mode = static_cast<int>(bench.range(1));
  const ChartColumns columns(n, SampleStepFor(n));
  const SamplePoints points = MakeSamplePoints(n, columns.Read());
  SeriesChoices oneThread;
  oneThread.Threads = 1;  // batches as large as they come
  oneThread.UseTable = 0;
  SampledSeries series(points, 12345, 1024, oneThread);
  const SampledBatch* batch = series.Next();
  TextScreen screen;
  ScriptedKeyboard keys;
  MemoryDisplay display;
  Console console(screen, keys, display);
  Framebuffer picture;
  Graphics graphics(picture, console);
  MemoryGraphicsScreen memory;
  graphics.Open(&memory);
  const RunPlotter plotter(columns, points);
  const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(mode == 0 ? 0 : static_cast<int>(UsableCores()) - 1);
  for (auto _ : bench) {
    plotter.Plot(*batch, graphics, mode == 0 ? nullptr : pool.get());
    benchmark::DoNotOptimize(picture.Data().data());
  }
  bench.counters["runs"] = batch->Runs;
  bench.counters["threads"] = 1 + pool->Workers();
}
BENCHMARK(BM_PlotBatch)->ArgsProduct({{1000, 30000, 7649999}, {0, 1}})->UseRealTime();

}  // namespace
}  // namespace kiraso
