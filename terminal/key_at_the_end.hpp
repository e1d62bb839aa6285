#pragma once
// After the program has given the terminal back: one more line, and a key.
// For a terminal window that closes the moment the program ends (a desktop
// menu's), so that the last lines can be read first.

#include <string_view>

namespace kiraso {

// Writes `line` on the terminal (/dev/tty) and waits for one key, read
// without echo; the key's bytes are consumed, and the terminal's settings
// are as they were afterwards. Returns at once when there is no terminal.
void WaitForKeyAtTheEnd(std::string_view line);

}  // namespace kiraso
