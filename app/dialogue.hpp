#pragma once
// The program from the first prompt to the closing lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/run_tables.hpp"
#include "app/texts.hpp"
#include "chart/graphics.hpp"
#include "console/console.hpp"
#include "console/devices.hpp"
#include "picture/picture_saver.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

struct DialogueSettings {
  std::optional<std::uint32_t> Seed;  // instead of the time of day
  std::string SaveChart;              // PNG written after the last run, if not empty
  PictureSaver* Saver = nullptr;      // writes SaveChart; the program's PNG writer
  int Threads = 0;                    // threads computing the chart runs, the main one included; 0 chooses
  Language Lang = Language::German;   // the language of every text
  bool Band = false;                  // the 95 % band beneath the curves
  std::string RunsCsv;                // table of the runs' counts, if not empty
  std::string CurvesCsv;              // table of every run's curves, if not empty
  TableFiles* Tables = nullptr;       // writes the tables
};

struct DialogueOutcome {
  int ExitCode = 0;
  std::string SaveError;                 // why the chart could not be saved, if it could not
  std::vector<std::string> TableErrors;  // one line for each table that could not be written
};

// Runs the whole dialogue on `state` (which must be all zero). Every way out,
// including the break key, a bad number and the graphics failure, ends here
// with its exit code; the console shows what that way out writes.
DialogueOutcome RunProgram(SimulationState& state, Console& console, Graphics& graphics,
                           GraphicsScreen* chartScreen, Clock& clock, const DialogueSettings& settings);

// The summary of the first run as the dialogue prints it, UTF-8, from the
// absolute frequencies' heading to the relative frequencies' line.
std::vector<std::string> SummaryLines(const SimulationState& state, const DialogueTexts& texts);

// The texts the dialogue prints, exposed for tests.
std::string FormatFraction2(std::int64_t percent, char decimalMark = ',');  // 48 -> "0,48", 100 -> "1,00"
std::int64_t SummaryPercent(std::int32_t count, std::int32_t throwCount);

extern const char* const MailboxLine;

}  // namespace kiraso
