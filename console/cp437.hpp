#pragma once
// Code page 437 <-> Unicode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiraso {

// The glyph a code-page-437 code shows on screen (0 shows as a blank;
// 1..31 and 127 as the PC's graphic symbols, e.g. 16 -> U+25BA, 30 -> U+25B2).
char32_t Cp437ToUnicode(std::uint8_t code);

// The code of a typed or written Unicode character, if code page 437 has it.
// Codes 32..126 map to themselves; control characters below 32 map to
// themselves too (they are keys, not glyphs).
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// Converts UTF-8 text to code page 437, dropping characters it does not have.
std::string Cp437FromUtf8(std::string_view utf8);
// Appends the UTF-8 bytes of one Unicode character.
void AppendUtf8(std::string& out, char32_t ch);
// Converts code-page-437 text to UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace kiraso
