#include "app/settings.hpp"

namespace kiraso {

Settings SettingsFrom(const Options& options) {
  Settings settings;
  settings.Seed = options.Seed;
  settings.Lang = options.Lang;
  settings.Band = options.Band;
  settings.Probability = options.Probability;
  settings.SaveChart = options.SaveChart;
  settings.RunsCsv = options.RunsCsv;
  settings.CurvesCsv = options.CurvesCsv;
  settings.Throws = options.Throws;
  settings.Runs = options.Runs;
  settings.RawList = options.RawList;
  settings.Views = options.Views;
  settings.Stats = options.Stats;
  return settings;
}

}  // namespace kiraso
