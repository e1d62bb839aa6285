#pragma once
// A series run from the command line: no dialogue and no terminal. The
// first run's raw list (if asked) and summary go to an output as the
// dialogue would write them; the chart and the tables go to their files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_tables.hpp"
#include "app/texts.hpp"
#include "console/devices.hpp"
#include "picture/picture_saver.hpp"

namespace kiraso {

// Where the batch's lines go: UTF-8, without line ends.
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  virtual void Line(std::string_view utf8) = 0;
};

struct BatchSettings {
  std::int32_t Throws = 0;              // n, 1 to MaxThrowCount
  std::uint16_t Runs = 0;               // N, 1 to 65535
  bool RawList = false;                 // the first run's raw list before the summary
  std::optional<std::uint32_t> Seed;    // instead of the time of day
  Language Lang = Language::German;
  bool Band = false;
  std::string SaveChart;
  PictureSaver* Saver = nullptr;
  std::string RunsCsv;
  std::string CurvesCsv;
  TableFiles* Tables = nullptr;
  int Threads = 0;
};

struct BatchOutcome {
  int ExitCode = 0;
  std::vector<std::string> Errors;  // one line for each file that could not be written
};

BatchOutcome RunBatch(const BatchSettings& settings, Clock& clock, LineOutput& out);

}  // namespace kiraso
