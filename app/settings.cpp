/*
 * Builds the settings a run works from out of the parsed options, then derives from them the list
 * of files to be written. SettingsFrom copies most fields unchanged and decides two, the pace and
 * the SVG flag. OutputFiles reads the result, so SaveChart and Views must already have their final
 * values when it is called.
 */
#include "app/settings.hpp"

#include "app/chart_session.hpp"
#include "chart/chart_views.hpp"

namespace kiraso {

Settings SettingsFrom(const Options& options) {
  Settings settings;
  settings.Seed = options.Seed;
  settings.Lang = options.Lang;
  settings.Band = options.Band;
  settings.Probability = options.Probability;
  settings.Projector = options.Projector;
  settings.MarkFirst = options.MarkFirst;
  settings.Report = options.Report;
  // There is nothing to watch in a batch run or without a chart screen.
  if (!options.Batch() && options.Chart != ChartMode::None) settings.Pace = options.Pace;
  settings.SaveChart = options.SaveChart;
  // The name is tested first, so ChartFormatOf is asked only about a real file and the flag stays
  // false without one.
  settings.SaveChartAsSvg = !options.SaveChart.empty() && ChartFormatOf(options.SaveChart) == ChartFormat::Svg;
  settings.RunsCsv = options.RunsCsv;
  settings.CurvesCsv = options.CurvesCsv;
  settings.Throws = options.Throws;
  settings.Runs = options.Runs;
  settings.RawList = options.RawList;
  settings.Views = options.Views;
  settings.Stats = options.Stats;
  return settings;
}

std::vector<OutputFile> OutputFiles(const Settings& settings) {
  std::vector<OutputFile> files;
  if (!settings.SaveChart.empty()) {
    // One file for each view when there are several, named after it.
    const std::vector<ChartView> views = ViewsFor(settings);
    // A single view keeps the name exactly as given.
    if (views.size() <= 1) {
      files.push_back({"--save-chart", settings.SaveChart});
    } else {
      for (const ChartView view : views) files.push_back({"--save-chart", ViewFileName(settings.SaveChart, view)});
    }
  }
  if (!settings.RunsCsv.empty()) files.push_back({"--csv", settings.RunsCsv});
  if (!settings.CurvesCsv.empty()) files.push_back({"--curves-csv", settings.CurvesCsv});
  if (!settings.Report.empty()) files.push_back({"--report", settings.Report});
  return files;
}

}  // namespace kiraso
