#pragma once
// A chart mode asked for by name (--chart, KIRASO_CHART), checked before the
// dialogue: what cannot be had is said before anyone answers a question. A
// mode that passes and still fails when the chart opens ends, as ever, with
// the graphics error.

#include "picture/chart_mode.hpp"
#include "screens/chart_probe.hpp"
#include "screens/raw_terminal.hpp"

namespace kiraso {

enum class ModeProblem {
  None,
  TerminalSilent,    // no answer to the probe in time
  NoKitty,           // answered, without the kitty graphics protocol
  NoSixels,          // answered, without sixel graphics
  NoSixelsInsideMultiplexer,  // the same, inside tmux or screen
  DisplaySilent,     // the X server takes the connection and does not answer
  NoDisplayServer,   // nothing listens where DISPLAY says
};

struct ModeCheck {
  ModeProblem Problem = ModeProblem::None;
  // The terminal's answers (sixel geometry included) when it was asked, for
  // the chart screen to trust instead of asking again with a shorter wait.
  bool Probed = false;
  TerminalAnswers Answers;
};

// Checks `mode`: kitty and sixels ask the terminal, waiting up to
// `terminalTimeoutMs` for its answer; window asks the X server of DISPLAY
// (when set), waiting up to `displayTimeoutMs`. The other modes pass unasked.
ModeCheck CheckNamedMode(ChartMode mode, RawTerminal& terminal, const Environment& env,
                         int terminalTimeoutMs, int displayTimeoutMs);

}  // namespace kiraso
