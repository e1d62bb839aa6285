#include "app/chart_session.hpp"

#include <memory>

#include "app/run_tables.hpp"
#include "chart/chart_columns.hpp"
#include "chart/chart_phase.hpp"
#include "chart/curve_plot.hpp"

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
  return look;
}

bool ChartFilesWanted(const Settings& settings) {
  return !settings.SaveChart.empty() || !settings.RunsCsv.empty() || !settings.CurvesCsv.empty();
}

std::string SvgRefusal(const Settings& settings, std::uint32_t runs) {
  if (!settings.SaveChartAsSvg || runs <= kMostSvgRuns) return {};
  return Fill(MessagesFor(settings.Lang).SvgTooManyRuns, {std::to_string(kMostSvgRuns)});
}

void RecordChartFor(const Settings& settings, std::uint32_t runs, Graphics& graphics, SvgRecorder& svg) {
  if (settings.SaveChartAsSvg && SvgRefusal(settings, runs).empty()) graphics.Record(&svg);
}

ChartEnding RunChartSession(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                            Clock& clock, const Settings& settings) {
  ChartEnding ending;
  RunTables tables(settings.Tables, settings.RunsCsv, settings.CurvesCsv, settings.Lang);
  if (tables.Wanted()) tables.Start();
  const std::uint32_t runsInAll = state.RunCount;
  ChartLoopHooks hooks;
  // The first run, the one whose summary the class has seen, drawn once more
  // over all the others after the last run.
  std::unique_ptr<SimulationState> first;
  if (settings.MarkFirst) {
    first = std::make_unique<SimulationState>(state);
    hooks.AfterPlot = [&first, &settings](const ChartBatch& batch, Graphics& on) {
      if (batch.RunsDrawn != batch.RunsInAll) return;
      PlotCurves(*first, ChartColumns(first->ThrowCount, first->SampleStep), on, 9, 11);
      DrawFirstRunLegend(TextsFor(settings.Lang).Chart, on);
    };
  }
  ending.Interrupted = !DrawAllRuns(state, random, graphics, keyboard, clock, settings.Threads,
                                    tables.Wanted() ? &tables : nullptr, &hooks);
  // An interrupted series leaves the chart and the tables unwritten.
  if (ending.Interrupted) return ending;
  const std::string refusal = SvgRefusal(settings, runsInAll);
  if (!refusal.empty()) {
    ending.SaveError = refusal;
  } else if (!settings.SaveChart.empty()) {
    std::string error;
    const auto* svg = dynamic_cast<const SvgRecorder*>(graphics.Recorder());
    if (settings.Saver == nullptr || (settings.SaveChartAsSvg && svg == nullptr)) {
      ending.SaveError = MessagesFor(settings.Lang).CannotSaveHere;
    } else if (settings.SaveChartAsSvg
                   ? !settings.Saver->SaveBytes(settings.SaveChart, svg->Document(graphics.Frame().Colors()), &error)
                   : !settings.Saver->Save(graphics.Frame(), settings.SaveChart, &error)) {
      ending.SaveError =
          Fill(MessagesFor(settings.Lang).CannotWriteChart, {settings.SaveChart, ReasonIn(settings.Lang, error)});
    }
  }
  if (tables.Wanted()) ending.TableErrors = tables.Finish();
  return ending;
}

}  // namespace kiraso
