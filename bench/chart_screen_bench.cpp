// One frame of the chart on a terminal screen: block symbols with the texts
// placed over them, at the grids of common terminals, and sixel pictures at
// once, twice and four times the size.

#include <benchmark/benchmark.h>

#include "chart/chart_frame.hpp"
#include "picture/block_symbols.hpp"
#include "screens/terminal_picture_renderer.hpp"
#include "testing/headless_graphics.hpp"

namespace kiraso {
namespace {

// The frame for n = 1000 with two curves over it.
const Framebuffer& ChartPicture() {
  static const Framebuffer picture = [] {
    testing_support::HeadlessGraphics g;
    SimulationState state;
    state.ThrowCount = 1000;
    g.Keys.Push('x');
    DrawChartFrame(state, g.Con, g.Gfx, &g.Memory);
    g.Gfx.SetColor(1);
    for (int x = 31; x < 640; ++x) g.Gfx.Line(x - 1, 240 + 3000 / (x - 20), x, 240 + 3000 / (x - 19));
    g.Gfx.SetColor(3);
    for (int x = 31; x < 640; ++x) g.Gfx.Line(x - 1, 240 - 3000 / (x - 20), x, 240 - 3000 / (x - 19));
    return g.Picture;
  }();
  return picture;
}

void BM_SymbolsFrame(benchmark::State& bench) {
  const auto set = static_cast<SymbolSet>(bench.range(0));
  const int columns = static_cast<int>(bench.range(1)), rows = static_cast<int>(bench.range(2));
  const Framebuffer& picture = ChartPicture();
  for (auto _ : bench) benchmark::DoNotOptimize(RenderBlockSymbols(picture, columns, rows, true, set));
}
// quad, sextant and braille in 80 x 24; quad in 250 x 70.
BENCHMARK(BM_SymbolsFrame)->Args({0, 61, 23})->Args({1, 61, 23})->Args({2, 61, 23})->Args({0, 183, 69});

void BM_SixelFrame(benchmark::State& bench) {
  const int scale = static_cast<int>(bench.range(0));
  TerminalPictureRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  const TerminalSize size{64 * scale + 1, 24 * scale + 2, (64 * scale + 1) * 10, (24 * scale + 2) * 20};
  const Framebuffer& picture = ChartPicture();
  std::size_t bytes = 0;
  for (auto _ : bench) {
    const std::string out = renderer.Render(picture, size, {10, 20});
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  bench.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SixelFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kiraso
