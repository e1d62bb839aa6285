// The views' speed on this machine. Streaks, leads and the summary of all
// runs look at every throw: against a plain loop that steps the generator
// and updates the four statistics throw by throw (timed on a sample of runs
// and scaled to the series), on all cores, the views drawn as the runs come
// in. Kopf - Zahl and the histogram against the frequency chart of the same
// series, which computes the same counts.
//
// kiraso_views_speed [RUNS] [SAMPLE]   (defaults 65535 and 6)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/plain_loop_baseline.hpp"
#include "chart/chart_frame.hpp"
#include "chart/chart_phase.hpp"
#include "chart/chart_views.hpp"
#include "chart/headless_chart.hpp"
#include "sim/statistics_series.hpp"
#include "sim/throw_fast.hpp"

namespace {

using namespace kiraso;
using Steady = std::chrono::steady_clock;

class SteadyClock final : public Clock {
 public:
  TimeOfDay Now() override { return {}; }
  double MonotonicSeconds() override { return std::chrono::duration<double>(Steady::now().time_since_epoch()).count(); }
};

template <class F>
double Seconds(F&& work) {
  const auto start = Steady::now();
  work();
  return std::chrono::duration<double>(Steady::now() - start).count();
}

double DrawViewSeconds(ChartView view, std::int32_t n, std::uint32_t runs, std::vector<RunStatistics>* statistics) {
  HeadlessChart chart;
  ChartLook look;
  look.Frame = false;
  chart.DrawFrame(n, look);
  ViewSeries series;
  series.ThrowCount = n;
  series.FirstSeed = 1987;
  series.Runs = runs;
  SteadyClock clock;
  return Seconds([&] { DrawView(view, series, ViewWords{}, chart.Gfx(), nullptr, clock, statistics); });
}

double FrequencySeconds(std::int32_t n, std::uint32_t runs) {
  HeadlessChart chart;
  chart.DrawFrame(n);
  auto state = std::make_unique<SimulationState>();
  SteadyClock clock;
  return Seconds([&] {
    state->ThrowCount = n;
    state->RunCount = static_cast<std::uint16_t>(runs);
    RandomSource random(1987);
    RunThrowsSilent(*state, random);
    DrawAllRuns(*state, random, chart.Gfx(), nullptr, clock, 0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t runs = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 65535;
  const int sample = argc > 2 ? std::atoi(argv[2]) : 6;
  const std::int32_t n = kMaxThrowCount;

  // The plain loop on one core, a sample of runs, scaled.
  volatile std::int32_t sink = 0;
  const double plainRun = Seconds([&] {
                            std::uint32_t seed = 1987;
                            for (int r = 0; r < sample; ++r) {
                              sink = sink + PlainStatisticsLoop(seed, n).Ties;
                              seed = JumpAhead::Steps(n).Apply(seed);
                            }
                          }) /
                          sample;
  const double plain = plainRun * runs;
  std::printf("n = %d, N = %u, on %u cores\n", n, runs, UsableCores());
  std::printf("  plain loop: %.2f ms a run, %.1f s for the series (scaled from %d runs)\n", 1e3 * plainRun, plain,
              sample);
  const double oneRun = Seconds([&] { sink = sink + FastStatistics(1987, n).Ties; });
  std::printf("  word-at-a-time kernel, one core: %.3f ms a run (%.1fx the plain loop)\n", 1e3 * oneRun,
              plainRun / oneRun);

  std::vector<RunStatistics> statistics;
  const double streaks = DrawViewSeconds(ChartView::Streaks, n, runs, &statistics);
  std::printf("  streaks view, all cores:  %7.2f s  %6.1fx the plain loop\n", streaks, plain / streaks);
  const double leads = DrawViewSeconds(ChartView::Leads, n, runs, nullptr);
  std::printf("  leads view, all cores:    %7.2f s  %6.1fx the plain loop\n", leads, plain / leads);
  const double summary = Seconds([&] {
    StatisticsSeries series(n, 1987, runs);
    sink = sink + static_cast<std::int32_t>(series.All().size());
  });
  std::printf("  --stats, all cores:       %7.2f s  %6.1fx the plain loop\n", summary, plain / summary);

  std::printf("difference and histogram against the frequency chart, N = %u, all cores\n", runs);
  for (const std::int32_t throws : {1000, 30000, kMaxThrowCount}) {
    const double frequency = FrequencySeconds(throws, runs);
    const double difference = DrawViewSeconds(ChartView::Difference, throws, runs, nullptr);
    const double histogram = DrawViewSeconds(ChartView::Histogram, throws, runs, nullptr);
    std::printf("  n = %7d  frequency %7.3f s  difference %7.3f s (%.2fx)  histogram %7.3f s (%.2fx)\n", throws,
                frequency, difference, difference / frequency, histogram, histogram / frequency);
  }
  return 0;
}
