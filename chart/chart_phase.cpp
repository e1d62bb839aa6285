#include "chart/chart_phase.hpp"

#include <memory>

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
                      Clock& clock, int threads, RunObserver* observer) {
  SeriesRunner series(state.ThrowCount, random.Seed, state.RunCount, threads);
  for (;;) {
    graphics.Present(clock.MonotonicSeconds(), false);
    // A break while the runs are computing ends the chart early: the program
    // is on its way out and the remaining runs would only delay it.
    if (keyboard != nullptr && keyboard->TakeBreak()) return false;
    series.NextRun(state, random);
    if (observer != nullptr) observer->RunDone(state);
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

// Up to this n, dropping repeated segments draws faster than drawing all.
constexpr std::int32_t MaxDropRepeatsThrows = 100000;

}  // namespace

bool DrawAllRuns(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                 Clock& clock, int threads, RunObserver* observer) {
  if (observer != nullptr) observer->RunDone(state);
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
    if (!ThrowCountInRange(state.ThrowCount) || !plotter.Usable() ||
        (observer != nullptr && observer->FullCurves())) {
      complete = DrawCompleteRuns(state, random, graphics, keyboard, clock, threads, observer);
    } else {
      // An observer of the counts alone sees each run through a state
      // holding them.
      std::unique_ptr<SimulationState> counts;
      if (observer != nullptr) {
        counts = std::make_unique<SimulationState>();
        counts->ThrowCount = state.ThrowCount;
        counts->SampleStep = points.SampleStep;
      }
      // Where curves still wander, many segments repeat within a batch: the
      // threads computing the runs also find each one's last place, and
      // only those are drawn here. Smooth curves draw faster than that.
      const bool dropRepeats = state.ThrowCount <= MaxDropRepeatsThrows;
      SeriesChoices choices{threads, -1, nullptr};
      if (dropRepeats) {
        choices.Finish = [&plotter](const SampledBatch& batch, std::vector<std::uint32_t>& found) {
          plotter.FindLastSegments(batch, found);
        };
      }
      SampledSeries series(points, random.Seed, state.RunCount, choices);
      for (;;) {
        graphics.Present(clock.MonotonicSeconds(), false);
        if (keyboard != nullptr && keyboard->TakeBreak()) {
          complete = false;
          break;
        }
        const SampledBatch* batch = series.Next();
        if (batch == nullptr) break;
        if (counts != nullptr) {
          for (std::uint32_t r = 0; r < batch->Runs; ++r) {
            counts->FaceCount = batch->Totals[r].FaceCount;
            counts->BlockCount = batch->Totals[r].BlockCount;
            observer->RunDone(*counts);
          }
        }
        if (dropRepeats) {
          plotter.DrawSegments(*batch->Derived, graphics);
        } else {
          plotter.Plot(*batch, graphics);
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
