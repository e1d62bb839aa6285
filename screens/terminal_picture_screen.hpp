#pragma once
// The chart shown inside the terminal: kitty graphics, sixel, iTerm2 images
// or coloured block symbols, drawn through a raw terminal.

#include <memory>

#include "picture/block_symbols.hpp"
#include "picture/chart_mode.hpp"
#include "picture/graphics_screen.hpp"
#include "screens/chart_probe.hpp"
#include "screens/raw_terminal.hpp"

namespace kiraso {

// A terminal chart screen for `mode` (Kitty, Sixels, Iterm or Symbols). When
// `answers` is given the terminal has been asked already and Open() trusts it.
std::unique_ptr<GraphicsScreen> MakeTerminalPictureScreen(RawTerminal& terminal, ChartMode mode,
                                                          const Environment& env,
                                                          const TerminalAnswers* answers = nullptr,
                                                          SymbolSet symbols = SymbolSet::Quad);

}  // namespace kiraso
