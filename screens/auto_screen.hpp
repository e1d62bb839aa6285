#pragma once
// The automatic choice of the chart screen: terminal pixels when the
// terminal has them, else a window when a display is there, else symbols;
// inside tmux or screen, symbols. Nothing is probed before Open().

#include <functional>
#include <memory>

#include "picture/block_symbols.hpp"
#include "picture/graphics_screen.hpp"
#include "screens/chart_probe.hpp"
#include "screens/raw_terminal.hpp"

namespace kiraso {

// Over a given terminal, environment and window maker.
std::unique_ptr<GraphicsScreen> MakeAutoScreen(RawTerminal& terminal, const Environment& env,
                                               std::function<std::unique_ptr<GraphicsScreen>()> makeWindow,
                                               SymbolSet symbols = SymbolSet::Quad);

}  // namespace kiraso
