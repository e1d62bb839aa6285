#pragma once
// Asking the terminal itself what it can show: one query that ends with DA1,
// and for sixel the largest picture it shows.

#include "screens/chart_probe.hpp"
#include "screens/raw_terminal.hpp"

namespace kiraso {

// How long the terminal may take to answer a probe: short for the automatic
// choice, which has symbols to fall back on; a mode asked for by name waits
// longer (a slow link), since the program ends without it.
inline constexpr int kProbeTimeoutMs = 200;
inline constexpr int kNamedModeProbeTimeoutMs = 1000;

// The kitty query (when asked for), the cell size (when asked for), then DA1.
TerminalAnswers ProbeTerminal(RawTerminal& terminal, bool askKitty, bool askCellSize,
                              int timeoutMs = kProbeTimeoutMs);
// The sixel geometry (XTSMGRAPHICS) followed by DA1: only SixelWidth and
// SixelHeight of the answers are read.
TerminalAnswers ProbeSixelGeometry(RawTerminal& terminal, int timeoutMs = kProbeTimeoutMs);

}  // namespace kiraso
