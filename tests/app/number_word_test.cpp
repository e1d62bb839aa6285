/*
 * Covers number input at two levels: ParseNumberWord turns one word into a 32-bit value or
 * nothing, and ReadNumber takes such a word from lines typed at the console. The second fixture
 * keeps its console between reads, so keys left over from one read would show up in the next.
 */
#include "app/number_word.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/memory_backend.hpp"

namespace kiraso {
namespace {

// nullopt stands for a word that must be refused.
struct WordCase {
  const char* Word;
  std::optional<std::int32_t> Value;
};

TEST(NumberWord, ParsesDecimalAndHexadecimalWords) {
  // Decimal words must fit the signed range, but hexadecimal ones may fill all 32 bits: $FFFFFFFF
  // is -1, while 2147483648 is refused. The value decides, not the number of digits, so
  // $000000000001 is 1.
  const WordCase cases[] = {
      {"0", 0},
      {"25", 25},
      {"+25", 25},
      {"-1", -1},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$10", 16},
      {"$ff", 255},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$7fffffff", 2147483647},
      {"$100000000", std::nullopt},
      {"$000000000001", 1},
      {"-$10", -16},
      {"+$10", 16},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"1,5", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"$g", std::nullopt},
      {"0x10", std::nullopt},
      {"$-1", std::nullopt},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(ParseNumberWord(c.Word), c.Value) << "word '" << c.Word << "'";
  }
}

class ReadNumberTest : public ::testing::Test {
 protected:
  std::optional<std::int32_t> Read(const std::string& typed) {
    keyboard.Type(typed);
    return ReadNumber(console);
  }
  TextScreen screen;
  ScriptedKeyboard keyboard;
  MemoryDisplay display;
  Console console{screen, keyboard, display};
};

TEST_F(ReadNumberTest, SkipsBlankLinesAndDiscardsTheRestOfTheLine) {
  EXPECT_EQ(Read("\r   \r\t 42 junk here\r"), 42);
  EXPECT_EQ(screen.CursorY(), 3);  // three lines were read
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_EQ(Read("7\r"), 7);  // nothing of the junk was left behind
}

TEST_F(ReadNumberTest, AWordIsAtMostThirtyTwoCharacters) {
  // 32 zeros followed by a 5: the word is the zeros alone.
  EXPECT_EQ(Read(std::string(32, '0') + "5\r"), 0);
  // 31 zeros and the 5 make exactly 32 characters, so the 5 still belongs to the word.
  EXPECT_EQ(Read(std::string(31, '0') + "5\r"), 5);
}

TEST_F(ReadNumberTest, ANonNumberWordIsAnError) {
  EXPECT_EQ(Read("abc\r"), std::nullopt);
  // The blanks are skipped, and a sign without digits is no number.
  EXPECT_EQ(Read("  +\r"), std::nullopt);
}

}  // namespace
}  // namespace kiraso
