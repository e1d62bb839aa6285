#pragma once
// The real terminal as the raw terminal the chart screens draw through.

#include <memory>

#include "screens/raw_terminal.hpp"
#include "terminal/terminal.hpp"

namespace kiraso {

std::unique_ptr<RawTerminal> WrapTerminal(Terminal& terminal);

}  // namespace kiraso
