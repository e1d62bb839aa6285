// The whole chart phase as the dialogue runs it (--chart=none): every run of
// a series computed and plotted over the frame, at one thread and at all cores.

#include <benchmark/benchmark.h>

#include <memory>

#include "chart/chart_phase.hpp"
#include "chart/chart_frame.hpp"
#include "testing/memory_backend.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

void BM_ChartPhase(benchmark::State& bench) {
  const int threads = static_cast<int>(bench.range(0));
  constexpr std::uint16_t Runs = 2000;
  TextScreen screen;
  ScriptedKeyboard keyboard;
  MemoryDisplay display;
  Console console(screen, keyboard, display);
  Framebuffer picture;
  Graphics graphics(picture, console);
  NullGraphicsScreen chartScreen;
  FixedClock clock;
  NullRawListSink sink;
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = MaxThrowCount;
  keyboard.Push(' ');
  RandomSource random(0x5EEDu);
  RunThrows(*state, random, sink);
  DrawChartFrame(*state, console, graphics, &chartScreen);
  for (auto _ : bench) {
    state->RunCount = Runs;
    DrawAllRuns(*state, random, graphics, nullptr, clock, threads);
    benchmark::DoNotOptimize(picture.Data().data());
  }
  bench.counters["runs"] = Runs;
}
BENCHMARK(BM_ChartPhase)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace kiraso
