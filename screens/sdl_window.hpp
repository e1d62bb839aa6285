#pragma once
// The chart window (SDL2): key mapping shared with the tests.

#include "console/keys.hpp"

namespace kiraso {

// The key an SDL key press gives: printable keys their code (Shift makes
// letters capitals), Enter, Esc, Backspace and Tab their control codes,
// Ctrl with a letter its control code and Ctrl-C the break key, any other key
// KeyIgnored. A modifier key alone gives KeyNone: it is no key press of its own.
Key WindowKey(int sdlKeycode, unsigned sdlModifiers);

}  // namespace kiraso
