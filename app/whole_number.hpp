#pragma once
// The whole numbers of the options and of the page's address (--seed,
// --throws, --runs): an optional "0x" or "0X", once, then decimal digits, or
// hexadecimal ones in either case after the prefix, and nothing else: no
// blanks, no sign, no second prefix. Leading zeros are allowed in any number;
// the range is checked on the value, never on the length of the text.
// The dialogue's own number entry is a different reader (number_word.hpp).

#include <cstdint>
#include <optional>
#include <string_view>

namespace kiraso {

// The value of `text` when it is a whole number from `smallest` to `largest`.
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t smallest,
                                              std::uint64_t largest);

}  // namespace kiraso
