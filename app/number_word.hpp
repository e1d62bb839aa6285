#pragma once
// The number prompts: the word a line holds and the value it stands for.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.hpp"

namespace kiraso {

inline constexpr int kMaxWordLength = 32;

// An optional sign, then decimal digits within the 32-bit range, or "$" and
// hexadecimal digits that fit in 32 bits (two's complement). nullopt when the
// word is not such a number.
std::optional<std::int32_t> ParseNumberWord(std::string_view word);

// Reads lines until one holds a word: characters up to code 32 are skipped
// across line ends; the word is the next run of at most 32 characters above
// code 32; the rest of its line is discarded. nullopt when the word is not a
// number.
std::optional<std::int32_t> ReadNumber(Console& console);

}  // namespace kiraso
