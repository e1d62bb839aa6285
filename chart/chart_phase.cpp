#include "chart/chart_phase.hpp"

#include <memory>
#include <vector>

#include "chart/chart_columns.hpp"
#include "chart/curve_plot.hpp"
#include "chart/run_plot.hpp"
#include "sim/sample_run.hpp"
#include "sim/sampled_series.hpp"
#include "sim/series.hpp"
#include "sim/throw_fast.hpp"

namespace kiraso {

namespace {

// The runs after the first, a batch at a time.
class RunBatches {
 public:
  virtual ~RunBatches() = default;
  // Whether the last run is drawn already, known before asking for more.
  virtual bool Done() const = 0;
  // Computes the next batch, leaves the state and the random source as its
  // last run does and tells the observer of each run; false after the last.
  virtual bool Next() = 0;
  virtual std::uint32_t Runs() const = 0;
  virtual void Plot(Graphics& graphics) = 0;
};

// Every run complete, one at a time: for counts a sampled run does not take.
class CompleteRuns final : public RunBatches {
 public:
  CompleteRuns(SimulationState& state, RandomSource& random, const ChartColumns& columns, SeriesPlan& plan,
               RunObserver* observer)
      : state_(state), random_(random), columns_(columns), observer_(observer),
        series_(state.ThrowCount, random.Seed, state.RunCount, plan, random.Threshold, AheadFor(observer)) {}

  bool Done() const override { return state_.RunCount == 0; }
  bool Next() override {
    if (state_.RunCount == 0) return false;
    series_.NextRun(state_, random_, &ahead_);
    if (observer_ != nullptr) observer_->RunDone(state_, ahead_);
    --state_.RunCount;
    return true;
  }
  std::uint32_t Runs() const override { return 1; }
  void Plot(Graphics& graphics) override { PlotCurves(state_, columns_, graphics); }

 private:
  SimulationState& state_;
  RandomSource& random_;
  const ChartColumns& columns_;
  // The observer's work ahead, on the computing threads: the series' run r
  // is the chart's run r + 2.
  static SeriesRunner::AheadFunction AheadFor(const RunObserver* observer) {
    if (observer == nullptr || !observer->FullCurves() || !observer->WorksAhead()) return {};
    return [observer](std::uint32_t run, std::uint32_t startSeed, const SimulationState& state, std::string& ahead) {
      observer->RunAhead(run + 2, startSeed, state, ahead);
    };
  }

  RunObserver* observer_;
  std::string ahead_;
  SeriesRunner series_;  // last: its workers stop before the rest goes
};

// The runs as sampled batches: only the entries the chart reads, and each
// batch drawn as a whole.
class SampledRuns final : public RunBatches {
 public:
  SampledRuns(SimulationState& state, RandomSource& random, const SamplePoints& points, const RunPlotter& plotter,
              SeriesPlan& plan, RunObserver* observer)
      : state_(state), random_(random), points_(points), plotter_(plotter), observer_(observer),
        series_(points, random.Seed, state.RunCount, plan) {
    if (observer_ != nullptr) {
      // An observer of the counts alone sees each run through a state
      // holding them.
      counts_ = std::make_unique<SimulationState>();
      counts_->ThrowCount = state.ThrowCount;
      counts_->SampleStep = points.SampleStep;
    }
  }

  bool Done() const override { return false; }
  bool Next() override {
    batch_ = series_.Next();
    if (batch_ == nullptr) return false;
    if (counts_ != nullptr) {
      for (std::uint32_t r = 0; r < batch_->Runs; ++r) {
        counts_->FaceCount = batch_->Totals[r].FaceCount;
        counts_->BlockCount = batch_->Totals[r].BlockCount;
        observer_->RunDone(*counts_);
      }
    }
    Keep(batch_->Runs - 1);
    state_.RunCount = static_cast<std::uint16_t>(state_.RunCount - batch_->Runs);
    return true;
  }
  std::uint32_t Runs() const override { return batch_->Runs; }
  // Drawn in strips by the threads that computed the runs, this one among them.
  void Plot(Graphics& graphics) override { plotter_.Plot(*batch_, graphics, series_.Pool()); }

 private:
  // The state as run r of the batch leaves it, in the entries it holds.
  void Keep(std::uint32_t r) {
    for (std::size_t j = 0; j < points_.Entries.size(); ++j) {
      const auto k = static_cast<std::size_t>(points_.Entries[j]);
      state_.KopfCurve[k] = batch_->Kopf(r)[j];
      state_.ZahlCurve[k] = batch_->Zahl(r)[j];
    }
    state_.FaceCount = batch_->Totals[r].FaceCount;
    state_.BlockCount = batch_->Totals[r].BlockCount;
    state_.SampleStep = points_.SampleStep;
    random_.Seed = batch_->Totals[r].FinalSeed;
  }

  SimulationState& state_;
  RandomSource& random_;
  const SamplePoints& points_;
  const RunPlotter& plotter_;
  RunObserver* observer_;
  std::unique_ptr<SimulationState> counts_;
  const SampledBatch* batch_ = nullptr;
  SampledSeries series_;  // last: its workers stop before the rest goes
};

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
                 Clock& clock, int threads, RunObserver* observer, const ChartLoopHooks* hooks) {
  if (observer != nullptr) observer->RunDone(state);
  const ChartLoopHooks noHooks;
  const ChartLoopHooks& with = hooks != nullptr ? *hooks : noHooks;
  SeriesRequest request = with.Request;
  request.Threads = threads;
  if (observer != nullptr && observer->FullCurves() && observer->WorksAhead()) {
    request.AheadSeconds = observer->AheadSeconds(state.ThrowCount);
  }
  const std::uint32_t runsInAll = state.RunCount;
  SeriesPlan plan(state.ThrowCount, runsInAll > 0 ? runsInAll - 1u : 0u, request);

  // The further runs feed only the plot: they compute just the entries it
  // reads, in batches, and each batch is drawn as a whole.
  const bool sampled = state.RunCount > 1 && ThrowCountInRange(state.ThrowCount) &&
                       state.SampleStep == SampleStepFor(state.ThrowCount) &&
                       !(observer != nullptr && observer->FullCurves());
  const ChartColumns columns(state.ThrowCount, state.SampleStep);
  const SamplePoints points = sampled ? MakeSamplePoints(state.ThrowCount, columns.Read(), random.Threshold) : SamplePoints{};
  const RunPlotter plotter(columns, points);
  if (sampled && plotter.Usable()) {
    // The first run drawn as the later ones will be.
    const FirstRunBatch first(state, points);
    plotter.Plot(first.Batch, graphics);
  } else {
    PlotCurves(state, columns, graphics);
  }
  --state.RunCount;

  std::unique_ptr<RunBatches> batches;
  if (state.RunCount > 0) {
    if (sampled && plotter.Usable()) {
      batches = std::make_unique<SampledRuns>(state, random, points, plotter, plan, observer);
    } else {
      batches = std::make_unique<CompleteRuns>(state, random, columns, plan, observer);
    }
  }
  ChartBatch progress{0, 1, 1, runsInAll, &state};
  bool complete = true;
  for (;;) {
    if (with.AfterPlot) with.AfterPlot(progress, graphics);
    if (batches == nullptr || batches->Done()) break;
    graphics.Present(clock.MonotonicSeconds(), false);
    if (with.AfterPresent && !with.AfterPresent(progress)) {
      complete = false;
      break;
    }
    // A break while the runs are computing ends the chart early: the program
    // is on its way out and the remaining runs would only delay it.
    if (keyboard != nullptr && keyboard->TakeBreak()) {
      complete = false;
      break;
    }
    if (!batches->Next()) break;
    batches->Plot(graphics);
    progress.FirstRun = progress.RunsDrawn;
    progress.Runs = batches->Runs();
    progress.RunsDrawn += progress.Runs;
  }
  batches.reset();  // the workers end before the last present
  graphics.Present(clock.MonotonicSeconds(), true);
  if (with.Decided != nullptr) *with.Decided = plan.Decided();
  return complete;
}

}  // namespace kiraso
