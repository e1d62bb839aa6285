/*
 * Checks number reading at two levels with the same bytes: first as one raw word, then as keys
 * typed at a prompt. For the prompt, LineModel and a plain word splitter work out beforehand how
 * the reading must end and with what value. ReadNumber then runs on a console fed the same keys,
 * and its return or exception must fit that forecast. An empty string means that everything
 * agreed.
 */
#pragma once
// The number prompts on arbitrary input: ParseNumberWord against a second,
// differently built reader, and ReadNumber on a scripted keyboard against the
// word the typed lines hold.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/number_word.hpp"
#include "fuzz/fuzz_input.hpp"
#include "console/console.hpp"
#include "testing/memory_backend.hpp"
#include "console/text_screen.hpp"

namespace kiraso::fuzz {

// Reads the word by comparing digit strings, without arithmetic that could overflow.
inline std::optional<std::int32_t> ReferenceNumber(std::string_view word) {
  bool negative = false;
  // The sign comes before the dollar sign, so -$10 is -16 while $-10 is refused.
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  const bool hex = !word.empty() && word[0] == '$';
  if (hex) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  const std::string_view digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (word.find_first_not_of(digits) != std::string_view::npos) return std::nullopt;
  // Leading zeros are dropped so that they count towards no length limit; a word of zeros alone
  // leaves nothing and becomes 0 below.
  const std::size_t first = word.find_first_not_of('0');
  const std::string significant(first == std::string_view::npos ? "" : word.substr(first));
  if (hex) {
    if (significant.size() > 8) return std::nullopt;
    std::uint32_t bits = significant.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(significant, nullptr, 16));
    // Hex words give a bit pattern, not a magnitude: $FFFFFFFF is -1, and the minus sign negates
    // modulo 2^32, so -$1 is -1 as well.
    if (negative) bits = ~bits + 1;
    return static_cast<std::int32_t>(bits);
  }
  const std::string limit = negative ? "2147483648" : "2147483647";
  // Digit strings of equal length sort as their numbers do. 2147483648 is thus refused without a
  // minus sign and accepted with one.
  if (significant.size() > limit.size() || (significant.size() == limit.size() && significant > limit)) {
    return std::nullopt;
  }
  const long long value = significant.empty() ? 0 : std::stoll(significant);
  return static_cast<std::int32_t>(negative ? -value : value);
}

inline std::string Describe(const std::optional<std::int32_t>& value) {
  return value ? std::to_string(*value) : std::string("no number");
}

inline std::string CheckNumberWord(const std::uint8_t* data, std::size_t size) {
  // The whole input as one word, as ParseNumberWord may be handed anything.
  const std::string_view word(reinterpret_cast<const char*>(data), size);
  const auto parsed = ParseNumberWord(word);
  const auto expected = ReferenceNumber(word);
  if (parsed != expected) {
    return "ParseNumberWord(\"" + std::string(word) + "\") gave " + Describe(parsed) + ", wanted " +
           Describe(expected);
  }

  // The same bytes typed at a prompt.
  const std::vector<Key> keys = KeyScript(data, size);
  LineModel model;
  std::size_t next = 0;
  std::string line;
  LineModel::End end = LineModel::End::OutOfKeys;
  std::optional<std::int32_t> wanted;
  // Lines of nothing but blanks and control codes are passed over.
  for (;;) {
    end = model.Read(keys, &next, &line);
    if (end != LineModel::End::Enter) break;
    std::size_t start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
    if (start == line.size()) continue;
    std::size_t stop = start;
    // The word ends at a blank or at the length cap, and the rest of the line is ignored: " 12 34"
    // gives 12.
    while (stop < line.size() && stop - start < static_cast<std::size_t>(kMaxWordLength) &&
           static_cast<unsigned char>(line[stop]) > 32) {
      ++stop;
    }
    const std::string_view found = std::string_view(line).substr(start, stop - start);
    // A malformed word leaves wanted empty, and ReadNumber must then return no number instead of
    // asking for another line.
    wanted = ReferenceNumber(found);
    break;
  }

  TextScreen screen;
  ScriptedKeyboard keyboard;
  for (Key key : keys) keyboard.Push(key);
  MemoryDisplay display;
  Console console(screen, keyboard, display);
  try {
    const auto read = ReadNumber(console);
    // No value may come back if the model met a break or ran out of keys first.
    if (end != LineModel::End::Enter) return "ReadNumber returned where the keys end without a word";
    if (read != wanted) return "ReadNumber gave " + Describe(read) + ", wanted " + Describe(wanted);
  } catch (const ProgramExit& exit) {
    if (end != LineModel::End::Break || exit.Code != 255) {
      return "ReadNumber ended the program with " + std::to_string(exit.Code);
    }
  } catch (const std::runtime_error&) {  // the script ran out
    if (end != LineModel::End::OutOfKeys) return "ReadNumber wanted more keys than a line needs";
  }
  // The handlers above fall through to here, so the cursor is checked after a break or a spent
  // script too.
  if (screen.CursorX() < 0 || screen.CursorX() >= TextScreen::kWidth || screen.CursorY() < 0 ||
      screen.CursorY() >= TextScreen::kHeight) {
    return "the cursor left the screen";
  }
  return {};
}

}  // namespace kiraso::fuzz
