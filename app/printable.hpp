#pragma once
// Text from outside (an environment variable, a file name) made safe to
// print on a terminal: control characters, C1 controls and bytes that are
// not UTF-8 are written as escapes, so that a value holding ESC [ ... can
// neither move the cursor nor change the terminal when it is echoed.

#include <string>
#include <string_view>

namespace kiraso {

// "\e" for ESC, "\t", "\r", "\n", "\\" for a backslash, "\xHH" for any other
// control byte or byte outside valid UTF-8; everything else as it is.
std::string Printable(std::string_view text);

// The same text for the console, in code page 437: a character the console
// has no glyph for is written as its escapes too ("\xe2\x80\xae" for U+202E),
// never dropped, so that the message shows what was really given.
std::string PrintableOnConsole(std::string_view text);

}  // namespace kiraso
