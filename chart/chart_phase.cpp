#include "chart/chart_phase.hpp"

#include <algorithm>
#include <chrono>

#include "chart/curve_plot.hpp"
#include "chart/run_plot.hpp"
#include "sim/sample_run.hpp"
#include "sim/sampled_series.hpp"
#include "sim/series.hpp"
#include "sim/throw_fast.hpp"

namespace kiraso {

namespace {

// Every run complete, one at a time: for counts a sampled run does not take.
bool DrawCompleteRuns(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                      Clock& clock, int threads) {
  SeriesRunner series(state.ThrowCount, random.Seed, state.RunCount, threads);
  for (;;) {
    graphics.Present(clock.MonotonicSeconds(), false);
    // A break while the runs are computing ends the chart early: the program
    // is on its way out and the remaining runs would only delay it.
    if (keyboard != nullptr && keyboard->TakeBreak()) return false;
    series.NextRun(state, random);
    PlotCurves(state, graphics);
    --state.RunCount;
    if (state.RunCount == 0) return true;
  }
}

// The state as the last run handed over leaves it, in the entries it holds.
void KeepRun(const SampledBatch& batch, std::uint32_t r, const SamplePoints& points, SimulationState& state,
             RandomSource& random) {
  for (std::size_t j = 0; j < points.Entries.size(); ++j) {
    const auto k = static_cast<std::size_t>(points.Entries[j]);
    state.KopfCurve[k] = batch.Kopf(r)[j];
    state.ZahlCurve[k] = batch.Zahl(r)[j];
  }
  state.FaceCount = batch.Totals[r].FaceCount;
  state.BlockCount = batch.Totals[r].BlockCount;
  state.SampleStep = points.SampleStep;
  random.Seed = batch.Totals[r].FinalSeed;
}

// A batch's plot is split into column strips only when it takes this long on
// one thread: less, and waking the helpers costs more than it saves.
constexpr double MinStripSeconds = 0.0002;
constexpr int MaxStripThreads = 10;

}  // namespace

bool DrawAllRuns(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                 Clock& clock, int threads) {
  PlotCurves(state, graphics);
  --state.RunCount;
  bool complete = true;
  if (state.RunCount > 0) {
    // The further runs feed only the plot: they compute just the entries it
    // reads, in batches, and each batch is drawn as a whole.
    const SamplePoints points = ThrowCountInRange(state.ThrowCount)
                                    ? MakeSamplePoints(state.ThrowCount, RunPlotter::ChartEntries(state.ThrowCount))
                                    : SamplePoints{};
    RunPlotter plotter(points);
    if (!ThrowCountInRange(state.ThrowCount) || !plotter.Usable()) {
      complete = DrawCompleteRuns(state, random, graphics, keyboard, clock, threads);
    } else {
      SampledSeries series(points, random.Seed, state.RunCount, {threads, -1});
      // Plotting goes on this thread, dropping repeats, until the series has
      // settled its threads; then the cores it leaves draw column strips,
      // if a batch's plot is worth sharing.
      int stripThreads = threads > 0 ? std::min(threads, MaxStripThreads) : 1;
      bool stripsSettled = threads > 0;
      double plotPerRun = 0;
      for (;;) {
        graphics.Present(clock.MonotonicSeconds(), false);
        if (keyboard != nullptr && keyboard->TakeBreak()) {
          complete = false;
          break;
        }
        const SampledBatch* batch = series.Next();
        if (batch == nullptr) break;
        if (!stripsSettled && batch->FirstRun > 0) {
          stripsSettled = true;
          const int free = static_cast<int>(UsableCores()) - (series.Threads() - 1);
          if (free >= 2 && plotPerRun * batch->Runs > MinStripSeconds) stripThreads = std::min(free, MaxStripThreads);
        }
        const auto start = std::chrono::steady_clock::now();
        if (stripThreads > 1) {
          plotter.PlotInStrips(*batch, graphics, stripThreads);
        } else {
          plotter.Plot(*batch, graphics);
        }
        if (batch->FirstRun == 0) {
          plotPerRun = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / batch->Runs;
        }
        KeepRun(*batch, batch->Runs - 1, points, state, random);
        state.RunCount = static_cast<std::uint16_t>(state.RunCount - batch->Runs);
      }
    }
  }
  graphics.Present(clock.MonotonicSeconds(), true);
  return complete;
}

}  // namespace kiraso
