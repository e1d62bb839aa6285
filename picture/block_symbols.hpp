#pragma once
// The chart as coloured quadrant block symbols: each terminal cell shows 2 x 2
// blocks of the picture, in the terminal's 16 colours or in 24-bit colour.

#include <string>

#include "picture/framebuffer.hpp"

namespace kiraso {

// `columns` x `rows` cells, rows ended by "\r\n" (the last one left without
// a line end), attributes reset before and after. The background is always
// set, so the chart stays on black whatever the terminal's own colours.
std::string RenderBlockSymbols(const Framebuffer& picture, int columns, int rows, bool trueColour);

}  // namespace kiraso
