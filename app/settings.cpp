#include "app/settings.hpp"

namespace kiraso {

Settings SettingsFrom(const Options& options) {
  Settings settings;
  settings.Seed = options.Seed;
  settings.Lang = options.Lang;
  settings.Band = options.Band;
  settings.Probability = options.Probability;
  settings.Projector = options.Projector;
  settings.MarkFirst = options.MarkFirst;
  settings.SaveChart = options.SaveChart;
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
  if (!settings.SaveChart.empty()) files.push_back({"--save-chart", settings.SaveChart});
  if (!settings.RunsCsv.empty()) files.push_back({"--csv", settings.RunsCsv});
  if (!settings.CurvesCsv.empty()) files.push_back({"--curves-csv", settings.CurvesCsv});
  return files;
}

}  // namespace kiraso
