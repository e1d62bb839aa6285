#pragma once
// A series run from the command line: no dialogue and no terminal. The
// first run's raw list (if asked) and summary go to an output as the
// dialogue would write them; the chart and the tables go to their files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.hpp"
#include "console/devices.hpp"

namespace kiraso {

// Where the batch's lines go: UTF-8, without line ends.
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  virtual void Line(std::string_view utf8) = 0;
};

struct BatchOutcome {
  int ExitCode = 0;
  std::vector<std::string> Errors;  // one line for each file that could not be written
};

// Runs the series of settings.Throws and settings.Runs, which must be set.
BatchOutcome RunBatch(const Settings& settings, Clock& clock, LineOutput& out);

}  // namespace kiraso
