#pragma once
// What the user asked for, made once from the options and read by the
// dialogue, the batch run and the page alike. A new option that changes a
// run is a field here, set in SettingsFrom.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.hpp"
#include "app/run_tables.hpp"
#include "app/texts.hpp"
#include "chart/chart_pace.hpp"
#include "chart/chart_views.hpp"
#include "sim/run_statistics.hpp"
#include "picture/picture_saver.hpp"

namespace kiraso {

struct Settings {
  std::optional<std::uint32_t> Seed;   // instead of the time of day
  Language Lang = Language::German;    // the language of every text
  bool Band = false;                   // the 95 % band beneath the curves
  KopfProbability Probability;         // the coin; one half unless asked for
  bool Projector = false;              // every chart in the projector's palette
  bool MarkFirst = false;              // the first run's curves drawn once more, over the others
  std::string Report;                  // --report: the sheet to hand out, if not empty
  std::string ReportDate;              // today as YYYY-MM-DD, for the report's title; set by the program
  ChartPace Pace;                      // the first view grows at this pace; never in a batch run or unseen
  std::string SaveChart;               // the finished chart's file, if not empty
  bool SaveChartAsSvg = false;         // SaveChart ends in .svg: the chart as vectors
  std::string RunsCsv;                 // table of the runs' counts, if not empty
  std::string CurvesCsv;               // table of every run's curves, if not empty
  std::optional<std::int32_t> Throws;  // n of a batch run, 1 to kMaxThrowCount
  std::optional<std::uint16_t> Runs;   // N of a batch run, 1 to 65535
  bool RawList = false;                // a batch run writes the first run's raw list
  int Threads = 0;                     // threads computing the chart runs, the main one included; 0 chooses
  std::vector<ChartView> Views;        // the chart's views in order; empty: the frequency chart alone
  bool Stats = false;                  // the summary of all runs after the chart, its columns in the runs table

  // Where the files go; wired by the program (or the page), not by the options.
  PictureSaver* Saver = nullptr;  // writes SaveChart; null: "cannot save the chart here"
  TableFiles* Tables = nullptr;   // writes the tables
  // The page: each view recorded as SVG to offer, a curve view only up to
  // this many runs (it grows by about 10 kB a run); 0 records nothing.
  std::uint32_t RecordSvgRuns = 0;
};

// The settings the options ask for, with no files wired yet.
Settings SettingsFrom(const Options& options);

// A file the settings ask to be written, with the option that names it.
struct OutputFile {
  std::string_view Option;  // "--csv"
  std::string Path;
};

// Every file the settings ask to be written, none left out: the program
// refuses two that are one file before any work. An option that writes a
// file of its own joins this list.
std::vector<OutputFile> OutputFiles(const Settings& settings);

}  // namespace kiraso
