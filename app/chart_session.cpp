#include "app/chart_session.hpp"

#include "app/run_tables.hpp"
#include "chart/chart_phase.hpp"

namespace kiraso {

ChartLook ChartLookFor(const Settings& settings) {
  ChartLook look;
  look.Words = TextsFor(settings.Lang).Chart;
  look.Band = settings.Band;
  return look;
}

bool ChartFilesWanted(const Settings& settings) {
  return !settings.SaveChart.empty() || !settings.RunsCsv.empty() || !settings.CurvesCsv.empty();
}

ChartEnding RunChartSession(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                            Clock& clock, const Settings& settings) {
  ChartEnding ending;
  RunTables tables(settings.Tables, settings.RunsCsv, settings.CurvesCsv);
  if (tables.Wanted()) tables.Start();
  ending.Interrupted = !DrawAllRuns(state, random, graphics, keyboard, clock, settings.Threads,
                                    tables.Wanted() ? &tables : nullptr);
  // An interrupted series leaves the chart and the tables unwritten.
  if (ending.Interrupted) return ending;
  if (!settings.SaveChart.empty()) {
    std::string error;
    if (settings.Saver == nullptr) {
      ending.SaveError = "cannot save the chart here";
    } else if (!settings.Saver->Save(graphics.Frame(), settings.SaveChart, &error)) {
      ending.SaveError = error;
    }
  }
  if (tables.Wanted()) ending.TableErrors = tables.Finish();
  return ending;
}

}  // namespace kiraso
