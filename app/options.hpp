#pragma once
// The command line. Without options the program is the plain dialogue.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/chart_mode.hpp"

namespace kiraso {

struct Options {
  ChartMode Chart = ChartMode::Auto;    // where the chart is shown
  std::string SaveChart;                // PNG path for the finished chart, empty for none
  std::optional<std::uint32_t> Seed;   // replaces the time of day as the seed
  bool Help = false;
  bool Version = false;
};

// Parses argv; `chartEnv` is KIRASO_CHART (may be null), used when --chart is
// absent. False with a message in *error on a bad option.
bool ParseOptions(const std::vector<std::string>& args, const char* chartEnv, Options* options,
                  std::string* error);

std::string UsageText();
std::string VersionText();

}  // namespace kiraso
