/*
 * Runs ParseWholeNumber through two tables of texts and expected results. The first holds the
 * range at 0 to 4294967295 and settles which spellings count as a number; the second varies the
 * range, whose two ends both belong to it. A refusal is std::nullopt whether the spelling or the
 * range is at fault.
 */
#include "app/whole_number.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiraso {
namespace {

constexpr std::uint64_t kSeedLargest = 0xFFFFFFFFu;

TEST(WholeNumber, DigitsAnOptionalPrefixAndNothingElse) {
  struct Case {
    // A std::string because one row has a NUL inside: built with length 6 it keeps the junk behind
    // the 1, where a char pointer would end at the NUL and pass as a plain 1.
    std::string Text;
    std::optional<std::uint64_t> Value;
  };
  const Case cases[] = {
      {"0", 0},
      {"7", 7},
      {"4294967295", kSeedLargest},
      {"0000000000000000000000004294967295", kSeedLargest},
      {"0x7", 7},
      {"0X7", 7},
      {"0xdeadBEEF", 0xDEADBEEFu},
      {"0x00000000000000000000ffffffff", kSeedLargest},
      {"0x0", 0},
      {"00", 0},
      {"4294967296", std::nullopt},
      {"0x100000000", std::nullopt},
      {"18446744073709551616", std::nullopt},  // past 64 bits too
      {"99999999999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"0X", std::nullopt},
      {"x7", std::nullopt},
      {"0x0x7", std::nullopt},
      {"00x7", std::nullopt},
      {"0xx7", std::nullopt},
      {"\t7", std::nullopt},
      {"\n7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"0x\t7", std::nullopt},
      {"+7", std::nullopt},
      {"-7", std::nullopt},
      {"\t-18446744073709551615", std::nullopt},
      {"-0", std::nullopt},
      {"1e3", std::nullopt},
      {"ff", std::nullopt},  // hexadecimal digits only after the prefix
      {"7h", std::nullopt},
      {std::string("1\0junk", 6), std::nullopt},
      {"99999999999999999999x", std::nullopt},
      {"\xef\xbc\x97", std::nullopt},  // a full-width seven
  };
  for (const Case& c : cases) {
    // The quotes make blanks and the empty text visible in a failure.
    EXPECT_EQ(ParseWholeNumber(c.Text, 0, kSeedLargest), c.Value) << '"' << c.Text << '"';
  }
}

TEST(WholeNumber, TheRangeIsCheckedOnTheValue) {
  struct Case {
    const char* Text;
    std::uint64_t Smallest;
    std::uint64_t Largest;
    std::optional<std::uint64_t> Value;
  };
  // 0x74BACF is 7649999 and 0x74BAD0 one more. The last row is 2 to the power 64, which wraps to 0
  // in 64 bits and would then lie in the range, so overflow must be noticed while the digits are
  // read.
  const Case cases[] = {
      {"0", 1, 65535, std::nullopt},      {"1", 1, 65535, 1},
      {"65535", 1, 65535, 65535},         {"65536", 1, 65535, std::nullopt},
      {"00000000005", 1, 7649999, 5},     {"0000000000000000007649999", 1, 7649999, 7649999},
      {"7650000", 1, 7649999, std::nullopt}, {"0x74BACF", 1, 7649999, 7649999},
      {"0x74BAD0", 1, 7649999, std::nullopt}, {"9", 0, 3, std::nullopt},
      {"3", 0, 3, 3},
      {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
      {"0xFFFFFFFFFFFFFFFF", 0, UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", 0, UINT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.Text, c.Smallest, c.Largest), c.Value) << c.Text;
  }
}

}  // namespace
}  // namespace kiraso
