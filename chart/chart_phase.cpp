#include "chart/chart_phase.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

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
  SeriesRunner series(state.ThrowCount, random.Seed, state.RunCount, threads, random.Threshold);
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

// Finding the last places of one run's 1216 segments, about.
constexpr double FindSecondsPerRun = 4.5e-6;
// The share of a batch's segments that remain to draw, at most about.
constexpr double DrawnShare = 0.15;

// Whether finding each segment's last place on the computing threads and
// drawing only those beats drawing every segment here, with `cores` cores:
// it moves most of the drawing off this thread at the cost of more work in
// all, and pays only when the work is shared widely enough.
bool DropRepeatsPays(double compute, double drawAll, unsigned cores) {
  const double p = std::max(1u, cores);
  const double drawAllTime = std::max(drawAll, (compute + drawAll) / p);
  const double dropTime =
      std::max(DrawnShare * drawAll, (compute + FindSecondsPerRun + DrawnShare * drawAll) / p);
  return dropTime < drawAllTime;
}

// The first run as a batch of one, from the whole curves it left.
struct FirstRunBatch {
  FirstRunBatch(const SimulationState& state, const SamplePoints& points) : Values(2 * points.Entries.size()) {
    for (std::size_t j = 0; j < points.Entries.size(); ++j) {
      const auto k = static_cast<std::size_t>(points.Entries[j]);
      Values[j] = state.KopfCurve[k];
      Values[points.Entries.size() + j] = state.ZahlCurve[k];
    }
    Batch.Runs = 1;
    Batch.EntryCount = points.Entries.size();
    Batch.Values = Values.data();
  }
  std::vector<std::uint8_t> Values;
  SampledBatch Batch;
};

}  // namespace

bool DrawAllRuns(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                 Clock& clock, int threads, RunObserver* observer) {
  if (observer != nullptr) observer->RunDone(state);
  // The further runs feed only the plot: they compute just the entries it
  // reads, in batches, and each batch is drawn as a whole.
  const bool sampled = state.RunCount > 1 && ThrowCountInRange(state.ThrowCount) &&
                       !(observer != nullptr && observer->FullCurves());
  const SamplePoints points =
      sampled ? MakeSamplePoints(state.ThrowCount, RunPlotter::ChartEntries(state.ThrowCount), random.Threshold)
              : SamplePoints{};
  RunPlotter plotter(points);
  double drawAll = 0;  // seconds to draw one run's every segment
  if (sampled && plotter.Usable()) {
    // The first run drawn as the later ones will be, timed.
    const FirstRunBatch first(state, points);
    const auto start = std::chrono::steady_clock::now();
    plotter.Plot(first.Batch, graphics);
    drawAll = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } else {
    PlotCurves(state, graphics);
  }
  --state.RunCount;
  bool complete = true;
  if (state.RunCount > 0) {
    if (!sampled || !plotter.Usable()) {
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
      // Many segments repeat within a batch: the threads computing the runs
      // can also find each one's last place, and only those are drawn here,
      // where there are cores enough for that to pay.
      std::atomic<bool> dropRepeats{false};
      SeriesChoices choices{threads, -1, nullptr};
      choices.Finish = [&plotter, &dropRepeats](const SampledBatch& batch, std::vector<std::uint32_t>& found) {
        if (dropRepeats.load(std::memory_order_relaxed)) {
          plotter.FindLastSegments(batch, found);
        } else {
          found.clear();
        }
      };
      SampledSeries series(points, random.Seed, state.RunCount, choices);
      // The cores the finding would be shared by: those the series gives
      // work enough for, finding included.
      const double compute = series.ModelledRunSeconds();
      const unsigned cores = threads > 0 ? static_cast<unsigned>(threads)
                                         : static_cast<unsigned>(SampledSeries::ThreadsWorthStarting(
                                               compute + FindSecondsPerRun, state.RunCount));
      dropRepeats = DropRepeatsPays(compute, drawAll, cores);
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
        // Each batch says for itself whether its last places were found
        // (never none, for a batch has runs): one computed before the
        // choice was made, or by a thread short of memory, was not.
        if (!batch->Derived->empty()) {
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
