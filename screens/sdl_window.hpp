#pragma once
// The chart window (SDL2), and its key mapping shared with the tests.

#include <memory>

#include "console/keys.hpp"
#include "picture/graphics_screen.hpp"

namespace kiraso {

// A desktop window through SDL2; Open() fails without a real video driver.
std::unique_ptr<GraphicsScreen> MakeWindowChartScreen();

// The key an SDL key press gives: printable keys their code (Shift makes
// letters capitals), Enter, Esc, Backspace and Tab their control codes,
// Ctrl with a letter its control code and Ctrl-C the break key, any other key
// kKeyIgnored. A modifier key alone gives kKeyNone: it is no key press of its own.
Key WindowKey(int sdlKeycode, unsigned sdlModifiers);

}  // namespace kiraso
