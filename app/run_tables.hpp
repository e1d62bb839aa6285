#pragma once
// The runs of a series as tables for spreadsheets (RFC 4180: a header, CRLF
// line ends, '.' as the decimal point): one row per run with its counts, and
// one row per curve entry of every run.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts.hpp"
#include "chart/chart_phase.hpp"
#include "sim/run_statistics.hpp"
#include "sim/sample_run.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// A file being written; it takes the place of the file it is named for only
// when committed, and is thrown away when destroyed before that.
class TableFile {
 public:
  virtual ~TableFile() = default;
  virtual void Write(std::string_view text) = 0;
  // False with the reason in *error when any write or the commit failed.
  virtual bool Commit(std::string* error) = 0;
};

// Where tables are written: files on the desktop.
class TableFiles {
 public:
  virtual ~TableFiles() = default;
  // Null with the reason in *error when `path` cannot be written.
  virtual std::unique_ptr<TableFile> Create(const std::string& path, std::string* error) = 0;
};

// Before the dialogue: the line naming the first table that cannot be
// written (its folder missing, a folder in its place, ...), or "".
// The message in `language`.
std::string TableEarlyError(TableFiles& files, const std::string& runsPath, const std::string& curvesPath,
                            Language language);

inline constexpr std::string_view kRunsCsvHeader = "run,throws,kopf,zahl,relative_kopf,relative_zahl\r\n";
inline constexpr std::string_view kCurvesCsvHeader = "run,throw,kopf_percent,zahl_percent,kopf,zahl\r\n";
// The runs table's header with each run's statistics (--stats).
inline constexpr std::string_view kRunsCsvStatisticsHeader =
    "run,throws,kopf,zahl,relative_kopf,relative_zahl,longest_run,ties,kopf_leads,last_tie\r\n";

// count / n rounded to six decimals, halves up: 1, 3 -> "0.333333"; 2, 3 -> "0.666667".
std::string SixDecimals(std::int32_t count, std::int32_t throwCount);

// The row of run `run` (counted from 1) in the runs table.
std::string RunsCsvRow(std::uint32_t run, const SimulationState& state);
// The statistics columns of a run's row, after a comma, without the line end.
std::string RunsCsvStatistics(const RunStatistics& statistics);
// Appends the curves table's rows of run `run` to *out: the entries the run
// sampled, at throw (k + 1) x SampleStep, then its final record at throw n;
// each with the Kopf and Zahl counts after that throw, from zahl[k], the
// Zahl count after entry k's throw (n div SampleStep + 1 counts).
void AppendCurvesCsvRows(std::uint32_t run, const SimulationState& state, const std::int32_t* zahl, std::string* out);

// Writes the tables asked for while the runs go by, and commits them when
// the series is complete.
class RunTables final : public RunObserver {
 public:
  // Empty paths ask for no table; Finish's messages are in `language`.
  RunTables(TableFiles* files, std::string runsPath, std::string curvesPath, Language language);
  bool Wanted() const { return !runsPath_.empty() || !curvesPath_.empty(); }

  // The series the runs come from, for the counts in the curves table:
  // the first run's seed, the throws per run and the coin's threshold.
  void SetSeries(std::uint32_t firstSeed, std::int32_t throwCount, std::uint32_t threshold);
  // Before Start: the runs table gets each run's statistics, given to
  // SetStatistics before Finish; its rows wait until then.
  void WithStatistics() { statisticsWanted_ = true; }
  bool WantsStatistics() const { return statisticsWanted_ && !runsPath_.empty(); }
  void SetStatistics(const std::vector<RunStatistics>* statistics) { statistics_ = statistics; }
  // Opens the files; a file that cannot be opened is reported by Finish.
  void Start();
  void RunDone(const SimulationState& state) override;
  bool FullCurves() const override { return !curvesPath_.empty(); }
  // The curves table's rows of a run are formatted on the thread that
  // computed it.
  bool WorksAhead() const override { return !curvesPath_.empty(); }
  double AheadSeconds(std::int32_t throwCount) const override;
  void RunAhead(std::uint32_t run, std::uint32_t startSeed, const SimulationState& state,
                std::string& ahead) const override;
  void RunDone(const SimulationState& state, std::string& ahead) override;
  // Commits both files; one message per file that failed.
  std::vector<std::string> Finish();

 private:
  struct Table {
    std::string Path;
    std::unique_ptr<TableFile> File;
    std::string Error;
    std::string Buffer;
  };
  void Flush(Table& table, bool always);
  // The curves table's rows of a run that starts at `seed`, its counts
  // stepped again from there.
  void CurveRows(std::uint32_t run, std::uint32_t seed, const SimulationState& state, std::string* out) const;

  TableFiles* files_;
  std::string runsPath_;
  std::string curvesPath_;
  Language language_;
  Table runs_;
  Table curves_;
  std::uint32_t runNumber_ = 0;
  std::uint32_t nextSeed_ = 0;                 // the seed the next run starts from
  std::uint32_t threshold_ = kFairThreshold;
  std::unique_ptr<SamplePoints> curvePoints_;  // every entry of a run, for its counts
  bool statisticsWanted_ = false;
  std::vector<std::string> pendingRows_;       // the runs table's rows, waiting for the statistics
  const std::vector<RunStatistics>* statistics_ = nullptr;
};

}  // namespace kiraso
