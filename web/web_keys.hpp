#pragma once
// What the page's key events become for the console.

#include "console/keys.hpp"

namespace kiraso {

// The page sends a typed character as its Unicode code point (control codes
// such as Enter 13, Backspace 8, Esc 27 and Ctrl with a letter 1..26
// included) and the keys without a character as these negative values.
inline constexpr int kPageKeyNone = -1;      // a timed wait ran out
inline constexpr int kPageKeyIgnored = -256; // cursor, function and Alt keys
inline constexpr int kPageKeyBreak = -257;   // Ctrl-C

// The console's key for a page key: characters code page 437 lacks (and
// Delete, 127) are keys without a code; Ctrl-C is the break key.
Key KeyFromPage(int pageKey);

}  // namespace kiraso
