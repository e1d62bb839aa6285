#pragma once
// The command line. Without options the program is the plain dialogue.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/probability.hpp"
#include "app/texts.hpp"
#include "chart/chart_pace.hpp"
#include "chart/chart_views.hpp"
#include "picture/block_symbols.hpp"
#include "picture/chart_mode.hpp"

namespace kiraso {

struct Options {
  ChartMode Chart = ChartMode::Auto;    // where the chart is shown
  SymbolSet Symbols = SymbolSet::Quad;  // the blocks of a chart drawn in characters
  std::string SaveChart;                // the finished chart's file (PNG or SVG by its extension), empty for none
  std::optional<std::uint32_t> Seed;   // replaces the time of day as the seed
  bool Help = false;
  bool Version = false;
  std::optional<std::int32_t> Throws;   // --throws: n for a batch run without the dialogue
  std::optional<std::uint16_t> Runs;    // --runs: N for a batch run
  bool RawList = false;                 // the batch run writes the first run's raw list
  std::string RunsCsv;                  // --csv: one row per run
  std::string CurvesCsv;                // --curves-csv: one row per curve entry of every run
  bool Band = false;                    // the 95 % band on the chart
  bool WaitAtEnd = false;               // a key after the dialogue's end, before the program ends
  Language Lang = Language::German;     // the language of every text
  KopfProbability Probability;          // -p: the coin; one half unless given
  bool Projector = false;               // --palette=projector: the charts in colours that read on white
  bool MarkFirst = false;               // --mark-first: the first run's curves drawn again at the end
  std::string Report;                   // --report: the sheet to hand out, FILE.html
  ChartPace Pace;                       // --pace=S|step: the first view drawn slowly enough to watch
  std::vector<ChartView> Views;         // --show: the views in their order; empty: the frequency chart alone
  bool Stats = false;                   // --stats: the summary of all runs, and its columns in --csv
  // After a bad option: whether the message is followed by the pointer to
  // --help (not for a batch count out of range).
  bool PointToHelp = true;
  // A KIRASO_CHART naming no chart mode: ignored, with this line for the
  // dialogue to say (--help, --version and a batch run say nothing).
  std::string ChartNote;

  bool Batch() const { return Throws.has_value() && Runs.has_value(); }
};

// The formats a saved chart comes in, chosen by the file name's extension:
// ".png", or none, for PNG; ".svg" for SVG; in any case. Nothing for any
// other extension.
enum class ChartFormat { Png, Svg };

// "step", or seconds from 0.1 to 60 as digits with an optional point or comma
// and more digits.
bool ParsePace(std::string_view text, ChartPace* pace);
std::optional<ChartFormat> ChartFormatOf(std::string_view path);

// What the words of a command line (a program name first) ask for before
// they are parsed, or when memory runs out while they are: the language of
// the messages, the last good --lang (German without one), and whether the
// dialogue is to wait for a key at its end (--wait-at-end, and neither a
// batch run nor --help, --version or a word getopt_long refuses). Read with
// the parser's own table of options; allocates nothing.
struct WordsAtAGlance {
  Language Lang = Language::German;
  bool DialogueWaits = false;
};
WordsAtAGlance GlanceAtWords(int argc, char* const* argv);

// Parses the arguments after the program name with getopt_long: long options
// with "=VALUE" or the value as the next word, unique abbreviations, short
// forms, "--". `chartEnv` is KIRASO_CHART (may be null), used when --chart is
// absent; a bad one leaves auto and a line in options->ChartNote. False with a one-line message in *error on a bad option or value,
// in the language of --lang wherever it stands (options->Lang is set first).
bool ParseOptions(const std::vector<std::string>& args, const char* chartEnv, Options* options,
                  std::string* error);

// --help, the line after a bad option's message, and --version.
std::string UsageText(Language language);
std::string TryHelpText(Language language);
std::string VersionText(Language language);

}  // namespace kiraso
