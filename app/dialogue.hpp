#pragma once
// The program from the first prompt to the closing lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "app/texts.hpp"
#include "chart/graphics.hpp"
#include "console/console.hpp"
#include "console/devices.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

struct DialogueOutcome {
  int ExitCode = 0;
  std::string SaveError;                 // why the chart could not be saved, if it could not
  std::vector<std::string> TableErrors;  // one line for each table that could not be written
};

// Runs the whole dialogue on `state` (which must be all zero). Every way out,
// including the break key, a bad number and the graphics failure, ends here
// with its exit code; the console shows what that way out writes. The batch
// fields of `settings` are not read: the dialogue asks for n and N.
DialogueOutcome RunProgram(SimulationState& state, Console& console, Graphics& graphics,
                           GraphicsScreen* chartScreen, Clock& clock, const Settings& settings);

// The summary of the first run as the dialogue prints it, UTF-8, from the
// absolute frequencies' heading to the relative frequencies' line.
std::vector<std::string> SummaryLines(const SimulationState& state, const DialogueTexts& texts);

// The texts the dialogue prints, exposed for tests.
std::string FormatFraction2(std::int64_t percent, char decimalMark = ',');  // 48 -> "0,48", 100 -> "1,00"
std::int64_t SummaryPercent(std::int32_t count, std::int32_t throwCount);

extern const char* const kMailboxLine;

}  // namespace kiraso
