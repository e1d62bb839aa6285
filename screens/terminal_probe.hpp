#pragma once
// Asking the terminal itself what it can show: one query that ends with DA1,
// and for sixel the largest picture it shows.

#include "screens/chart_probe.hpp"
#include "screens/raw_terminal.hpp"

namespace kiraso {

// How long the terminal may take to answer a probe.
inline constexpr int kProbeTimeoutMs = 200;

// The kitty query (when asked for), the cell size (when asked for), then DA1.
TerminalAnswers ProbeTerminal(RawTerminal& terminal, bool askKitty, bool askCellSize);
// The sixel geometry (XTSMGRAPHICS) followed by DA1: only SixelWidth and
// SixelHeight of the answers are read.
TerminalAnswers ProbeSixelGeometry(RawTerminal& terminal);

}  // namespace kiraso
