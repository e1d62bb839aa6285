#include "app/settings.hpp"

namespace kiraso {

Settings SettingsFrom(const Options& options) {
  Settings settings;
  settings.Seed = options.Seed;
  settings.Lang = options.Lang;
  settings.Band = options.Band;
  settings.SaveChart = options.SaveChart;
  settings.RunsCsv = options.RunsCsv;
  settings.CurvesCsv = options.CurvesCsv;
  settings.Throws = options.Throws;
  settings.Runs = options.Runs;
  settings.RawList = options.RawList;
  return settings;
}

}  // namespace kiraso
