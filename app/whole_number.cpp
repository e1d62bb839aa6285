#include "app/whole_number.hpp"

namespace kiraso {

std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t smallest,
                                              std::uint64_t largest) {
  unsigned base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  bool tooLarge = false;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Past the largest value the digits are still read, so that a letter at
    // the end of a long number is refused as what it is.
    if (!tooLarge && (digit > largest || value > (largest - digit) / base)) tooLarge = true;
    if (!tooLarge) value = value * base + digit;
  }
  if (tooLarge || value < smallest) return std::nullopt;
  return value;
}

}  // namespace kiraso
