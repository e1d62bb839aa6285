#pragma once
// The command line. Without options the program is the plain dialogue.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/block_symbols.hpp"
#include "picture/chart_mode.hpp"

namespace kiraso {

struct Options {
  ChartMode Chart = ChartMode::Auto;    // where the chart is shown
  SymbolSet Symbols = SymbolSet::Quad;  // the blocks of a chart drawn in characters
  std::string SaveChart;                // PNG path for the finished chart, empty for none
  std::optional<std::uint32_t> Seed;   // replaces the time of day as the seed
  bool Help = false;
  bool Version = false;
};

// Parses the arguments after the program name with getopt_long: long options
// with "=VALUE" or the value as the next word, unique abbreviations, short
// forms, "--". `chartEnv` is KIRASO_CHART (may be null), used when --chart is
// absent. False with a one-line message in *error on a bad option or value.
bool ParseOptions(const std::vector<std::string>& args, const char* chartEnv, Options* options,
                  std::string* error);

std::string UsageText();
std::string TryHelpText();  // the line after a bad option's message
std::string VersionText();

}  // namespace kiraso
