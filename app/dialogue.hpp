#pragma once
// The program from the first prompt to the closing lines.

#include <cstdint>
#include <optional>
#include <string>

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
  int Threads = 0;                    // worker threads for the chart runs; 0 chooses
};

struct DialogueOutcome {
  int ExitCode = 0;
  std::string SaveError;  // why the chart could not be saved, if it could not
};

// Runs the whole dialogue on `state` (which must be all zero). Every way out,
// including the break key, a bad number and the graphics failure, ends here
// with its exit code; the console shows what that way out writes.
DialogueOutcome RunProgram(SimulationState& state, Console& console, Graphics& graphics,
                           GraphicsScreen* chartScreen, Clock& clock, const DialogueSettings& settings);

// The texts the dialogue prints, exposed for tests.
std::string FormatFraction2(std::int64_t percent);  // 48 -> "0,48", 100 -> "1,00"
std::int64_t SummaryPercent(std::int32_t count, std::int32_t throwCount);

extern const char* const MailboxLine;

}  // namespace kiraso
