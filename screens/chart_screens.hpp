#pragma once
// Choosing and making the screen the chart is shown on.

#include <memory>
#include <string>

#include "picture/block_symbols.hpp"
#include "picture/chart_mode.hpp"
#include "picture/graphics_screen.hpp"
#include "screens/chart_probe.hpp"
#include "terminal/terminal.hpp"

namespace kiraso {

// Pixels (kitty, sixel, iTerm2) or block symbols (of `symbols`), drawn into the terminal.
// `answers`, when given, are the terminal's answers to a probe made already
// (CheckNamedMode's), trusted instead of asking again.
std::unique_ptr<GraphicsScreen> MakeTerminalChartScreen(Terminal& terminal, ChartMode mode,
                                                        SymbolSet symbols = SymbolSet::Quad,
                                                        const TerminalAnswers* answers = nullptr);

// The screen for `mode`. For Auto: terminal pixels when the terminal has them
// (environment and, for sixel and kitty, the terminal's own answer), else a
// window when a display is there, else symbols; inside tmux or screen, symbols.
// Nothing is probed until the returned screen's Open(). An explicit mode's
// Open() fails when that screen cannot be had (the program reports it); the
// Auto screen's Open() tries the candidates in order and never fails.
// Symbols, wherever they are drawn, are those of `symbols`.
// `answers` as for MakeTerminalChartScreen, for the terminal's pixel modes.
std::unique_ptr<GraphicsScreen> ChooseChartScreen(ChartMode mode, Terminal& terminal,
                                                  SymbolSet symbols = SymbolSet::Quad,
                                                  const TerminalAnswers* answers = nullptr);

}  // namespace kiraso
