/*
 * Turns a console line into a signed 32-bit number. ReadNumber cuts the first word out of a line
 * and hands it to ParseNumberWord, which refuses a bad word with nullopt instead of asking again;
 * only blank lines are read past.
 */
#include "app/number_word.hpp"

#include <string>

namespace kiraso {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> ParseNumberWord(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  // An empty word or a lone sign ends here, so front() below has a character to read.
  if (word.empty()) return std::nullopt;

  if (word.front() == '$') {
    word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : word) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Checked after each digit, so value cannot outgrow 64 bits, and leading zeros do no harm.
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // Hexadecimal is taken as 32 bits, two's complement; the sign negates that.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Negated unsigned, where wrapping is defined: "-$1" becomes 0xFFFFFFFF, which is -1.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }

  std::int64_t value = 0;
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::int32_t> ReadNumber(Console& console) {
  for (;;) {
    const std::string line = console.ReadLine();
    std::size_t start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
    if (start == line.size()) continue;  // nothing but blanks: keep reading
    std::size_t end = start;
    // Characters past the limit are dropped, not refused: 32 zeros followed by a 7 read as 0.
    while (end < line.size() && end - start < kMaxWordLength &&
           static_cast<unsigned char>(line[end]) > 32) {
      ++end;
    }
    return ParseNumberWord(std::string_view(line).substr(start, end - start));
  }
}

}  // namespace kiraso
