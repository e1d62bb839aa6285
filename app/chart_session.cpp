#include "app/chart_session.hpp"

#include <memory>

#include "app/dialogue.hpp"
#include "app/report.hpp"
#include "app/run_tables.hpp"
#include "chart/chart_columns.hpp"
#include "chart/chart_frame.hpp"
#include "chart/chart_pace.hpp"
#include "chart/chart_phase.hpp"
#include "chart/curve_plot.hpp"
#include "chart/headless_chart.hpp"
#include "sim/statistics_series.hpp"
#include "sim/throw_fast.hpp"

namespace kiraso {

ChartLook ChartLookFor(const Settings& settings) {
  ChartLook look;
  look.Words = TextsFor(settings.Lang).Chart;
  look.Band = settings.Band;
  if (settings.Projector) look.Colors = kProjectorPalette;
  if (!settings.Probability.Fair()) {
    look.Probability = settings.Probability.Value;
    look.ProbabilityLabel = "p = " + ProbabilityText(settings.Probability, TextsFor(settings.Lang).DecimalMark);
  }
  // Another view first draws its own frame.
  look.Frame = ViewsFor(settings).front() == ChartView::Frequency;
  return look;
}

bool ChartFilesWanted(const Settings& settings) {
  return !settings.SaveChart.empty() || !settings.RunsCsv.empty() || !settings.CurvesCsv.empty() ||
         !settings.Report.empty();
}

std::vector<ChartView> ViewsFor(const Settings& settings) {
  return settings.Views.empty() ? std::vector<ChartView>{ChartView::Frequency} : settings.Views;
}

namespace {

// Whether a view draws a curve of every run (the others draw bars).
bool HasCurveView(const Settings& settings) {
  bool curves = false;
  for (const ChartView view : ViewsFor(settings)) {
    curves = curves || view == ChartView::Frequency || view == ChartView::Difference;
  }
  return curves;
}

}  // namespace

std::string SvgRefusal(const Settings& settings, std::uint32_t runs) {
  // Bar views have no such limit; a curve view has a polyline for every run.
  if (!settings.SaveChartAsSvg || runs <= kMostSvgRuns || !HasCurveView(settings)) return {};
  return Fill(MessagesFor(settings.Lang).SvgTooManyRuns, {std::to_string(kMostSvgRuns)});
}

std::string SvgRecordingRefusal(const Settings& settings, std::uint32_t runs) {
  Settings asSvg = settings;
  asSvg.SaveChartAsSvg = true;
  return SvgRefusal(asSvg, runs);
}

void RecordChartFor(const Settings& settings, std::uint32_t runs, Graphics& graphics, SvgRecorder& svg) {
  const bool forFile = settings.SaveChartAsSvg && SvgRefusal(settings, runs).empty();
  const bool recordable = SvgRecordingRefusal(settings, runs).empty();
  const bool forReport = !settings.Report.empty() && recordable;
  const bool forPage =
      settings.RecordSvgRuns > 0 && recordable && (runs <= settings.RecordSvgRuns || !HasCurveView(settings));
  if (forFile || forReport || forPage) graphics.Record(&svg);
}

std::uint32_t FirstRunSeed(std::uint32_t seedAfter, std::int32_t throwCount) {
  // The generator's period is 2^32: going back n steps is going on 2^32 - n.
  const std::uint64_t back = (std::uint64_t{1} << 32) - static_cast<std::uint64_t>(std::max(0, throwCount));
  return JumpAhead::Steps(back).Apply(seedAfter);
}

std::vector<RunStatistics> ComputeRunStatistics(std::int32_t throwCount, std::uint32_t firstSeed, std::uint32_t runs,
                                                const Settings& settings) {
  StatisticsSeries series(throwCount, firstSeed, runs, settings.Probability.Threshold, settings.Threads);
  return series.All();
}

namespace {

// The view on `graphics` saved as the settings ask: its picture as PNG, or
// what its recorder holds as SVG.
std::string SaveView(Graphics& graphics, const std::string& path, const Settings& settings) {
  std::string error;
  const auto* svg = dynamic_cast<const SvgRecorder*>(graphics.Recorder());
  if (settings.Saver == nullptr || (settings.SaveChartAsSvg && svg == nullptr)) {
    return std::string(MessagesFor(settings.Lang).CannotSaveHere);
  }
  const bool saved = settings.SaveChartAsSvg
                         ? settings.Saver->SaveBytes(path, svg->Document(graphics.Frame().Colors()), &error)
                         : settings.Saver->Save(graphics.Frame(), path, &error);
  if (!saved) {
    return Fill(MessagesFor(settings.Lang).CannotWriteChart, {path, ReasonIn(settings.Lang, error)});
  }
  return {};
}

}  // namespace

ChartEnding RunChartSession(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                            Clock& clock, const Settings& settings, std::vector<RunStatistics>* statistics) {
  ChartEnding ending;
  const std::vector<ChartView> views = ViewsFor(settings);
  const std::int32_t throwCount = state.ThrowCount;
  const std::uint32_t runs = state.RunCount;
  const std::uint32_t firstSeed = FirstRunSeed(random.Seed, throwCount);
  std::vector<RunStatistics> ownStatistics;
  if (statistics == nullptr) statistics = &ownStatistics;

  // The report's parts as they come: the first run's summary now, each view
  // once drawn.
  const bool report = !settings.Report.empty();
  ReportContents contents;
  if (report) {
    contents.ThrowCount = throwCount;
    contents.Runs = runs;
    contents.FirstSeed = firstSeed;
    contents.FirstRunSummary = SummaryLines(state, TextsFor(settings.Lang));
  }

  RunTables tables(settings.Tables, settings.RunsCsv, settings.CurvesCsv, settings.Lang);
  tables.SetSeries(firstSeed, throwCount, settings.Probability.Threshold);
  if (settings.Stats) tables.WithStatistics();
  if (tables.Wanted()) tables.Start();

  ViewSeries series;
  series.ThrowCount = throwCount;
  series.FirstSeed = firstSeed;
  series.Runs = runs;
  series.Threshold = settings.Probability.Threshold;
  series.Threads = settings.Threads;
  series.Band = settings.Band;
  series.MarkFirst = settings.MarkFirst;
  const DialogueTexts& texts = TextsFor(settings.Lang);

  for (std::size_t i = 0; i < views.size(); ++i) {
    const ChartView view = views[i];
    if (i > 0) {
      // The next view after the key that closes this one; a break there
      // ends the program as at the chart's last key.
      if (keyboard != nullptr) {
        const Key key = graphics.WaitKey();
        if (key == kKeyBreak || key == kKeyCtrlC) {
          // The views so far are complete and saved; so are the tables,
          // unless they wait for statistics not yet computed.
          if (tables.Wanted() && (!settings.Stats || statistics->size() == runs)) {
            tables.SetStatistics(statistics);
            ending.TableErrors = tables.Finish();
          }
          ending.Interrupted = true;
          return ending;
        }
      }
      graphics.ClearPicture();
    }
    bool complete = true;
    // The first run, the one whose summary the class has seen, drawn once
    // more over all the others after the last run.
    // The 95 % band, dotted, over the runs after every batch, so that it is
    // on top at every moment and the curves show between its dots; so is
    // the probability line's label, which the curves at p would hide.
    ChartLoopHooks hooks;
    std::unique_ptr<SimulationState> first;
    const ChartLook frequencyLook = ChartLookFor(settings);
    const double bandProbability = frequencyLook.Probability;
    const std::string probabilityLabel = frequencyLook.ProbabilityLabel;
    auto markFirst = [&](const SimulationState& run) {
      if (settings.MarkFirst) first = std::make_unique<SimulationState>(run);
      if (!settings.MarkFirst && !settings.Band && probabilityLabel.empty()) return;
      hooks.AfterPlot = [&first, &settings, bandProbability, &probabilityLabel](const ChartBatch& batch, Graphics& on) {
        if (first != nullptr && batch.RunsDrawn == batch.RunsInAll) {
          PlotCurves(*first, ChartColumns(first->ThrowCount, first->SampleStep), on, 9, 11);
          DrawFirstRunLegend(TextsFor(settings.Lang).Chart, on);
        }
        if (settings.Band) DrawBand(batch.State->ThrowCount, on, bandProbability);
        if (!probabilityLabel.empty()) DrawProbabilityLabel(bandProbability, probabilityLabel, on);
      };
    };
    if (view == ChartView::Frequency) {
      if (i > 0) {
        // The first run again, then the rest, as the chart began.
        RandomSource again(firstSeed, settings.Probability.Threshold);
        state.RunCount = static_cast<std::uint16_t>(runs);
        RunThrowsSilent(state, again);
        DrawFramePicture(throwCount, graphics, [&] {
          ChartLook look = ChartLookFor(settings);
          look.Frame = true;
          return look;
        }());
        markFirst(state);
        complete = DrawAllRuns(state, again, graphics, keyboard, clock, settings.Threads, nullptr, &hooks);
      } else {
        markFirst(state);
        // The first view grows at the asked pace where someone watches it.
        std::unique_ptr<ChartPacer> pacer;
        if (settings.Pace.Active() && keyboard != nullptr) {
          pacer = std::make_unique<ChartPacer>(settings.Pace, graphics, clock);
          hooks = pacer->Hooks(hooks.AfterPlot);
        }
        complete = DrawAllRuns(state, random, graphics, keyboard, clock, settings.Threads,
                               tables.Wanted() ? &tables : nullptr, &hooks);
      }
    } else {
      // The first view grows at the asked pace where someone watches it.
      std::unique_ptr<ChartPacer> pacer;
      if (i == 0 && settings.Pace.Active() && keyboard != nullptr) {
        pacer = std::make_unique<ChartPacer>(settings.Pace, graphics, clock);
      }
      complete = DrawView(view, series, texts.Views, graphics, keyboard, clock, statistics, pacer.get());
      if (complete && i == 0 && tables.Wanted()) {
        // The tables come from the frequency chart's runs: computed beside
        // this view, on a picture of their own.
        HeadlessChart aside;
        aside.DrawFrame(throwCount, ChartLookFor(settings));
        complete = DrawAllRuns(state, random, aside.Gfx(), keyboard, clock, settings.Threads, &tables);
      }
    }
    // An interrupted series leaves the chart and the tables unwritten.
    if (!complete) {
      ending.Interrupted = true;
      return ending;
    }
    if (report) {
      ReportView shown;
      shown.Name = std::string(ViewName(view));
      if (const auto* svg = dynamic_cast<const SvgRecorder*>(graphics.Recorder())) {
        shown.SvgElements = svg->Elements();
      } else if (settings.Saver != nullptr) {
        shown.Png = settings.Saver->PngBytes(graphics.Frame());
      }
      contents.Colors = graphics.Frame().Colors();
      contents.Views.push_back(std::move(shown));
    }
    if (!settings.SaveChart.empty() && ending.SaveError.empty()) {
      const std::string path = views.size() == 1 ? settings.SaveChart : ViewFileName(settings.SaveChart, view);
      const std::string refusal = SvgRefusal(settings, runs);
      ending.SaveError = refusal.empty() ? SaveView(graphics, path, settings) : refusal;
    }
  }
  if ((settings.Stats || report) && statistics->size() != runs) {
    // The summary's statistics, while the last view stays on the screen; a
    // break ends the program as during the views.
    StatisticsSeries all(throwCount, firstSeed, runs, settings.Probability.Threshold, settings.Threads);
    while (!all.Next().empty()) {
      if (keyboard != nullptr && keyboard->TakeBreak()) {
        ending.Interrupted = true;
        return ending;
      }
    }
    *statistics = all.All();
  }
  if (tables.Wanted()) {
    tables.SetStatistics(statistics);
    ending.TableErrors = tables.Finish();
  }
  if (report) {
    contents.Statistics = *statistics;
    std::string error;
    if (settings.Saver == nullptr) {
      ending.TableErrors.emplace_back(MessagesFor(settings.Lang).CannotSaveHere);
    } else if (!settings.Saver->SaveBytes(settings.Report, ReportHtml(settings, contents), &error)) {
      ending.TableErrors.push_back(
          Fill(MessagesFor(settings.Lang).CannotWriteReport, {settings.Report, ReasonIn(settings.Lang, error)}));
    }
  }
  return ending;
}

}  // namespace kiraso
