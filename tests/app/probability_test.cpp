/*
 * Feeds written probabilities to ParseProbability and compares the numbers and texts that come
 * back. One test checks which spellings are accepted and the exact 32-bit threshold of each; the
 * other checks the floating-point value and how ProbabilityText writes it with a comma or a point.
 * The cases sit in tables, so a new spelling needs only a new row.
 */
#include "app/probability.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kiraso {
namespace {

// What a probability is written as, and the threshold each one gives:
// round(P x 2^32) exactly, halves up, kept within 1 .. 2^32 - 1.
TEST(ProbabilityTest, GrammarAndThreshold) {
  struct Case {
    const char* Text;
    // A probability of 1/2 gives 2147483648. Rounding 0.9999999999 would give 2^32, which no
    // longer fits this type, hence the upper bound.
    std::uint32_t Threshold;
  };
  // The pairs around a half differ only beyond the digits a double can hold, so arithmetic in
  // double would give both texts the same threshold.
  const Case valid[] = {
      {"0.5", 0x80000000u},
      {"0,5", 0x80000000u},
      {".5", 0x80000000u},
      {",5", 0x80000000u},
      {"00.50", 0x80000000u},
      {"1/2", 0x80000000u},
      {"2/4", 0x80000000u},
      {"0002/0004", 0x80000000u},
      {"0.3", 0x4CCCCCCDu},                      // 1288490188.8
      {"0.7", 0xB3333333u},                      // 3006477107.2
      {"1/3", 0x55555555u},                      // 1431655765.33
      {"2/3", 0xAAAAAAABu},                      // 2863311530.67
      {"1/6", 0x2AAAAAABu},                      // 715827882.67
      {"0.0000000001", 1u},                      // 0.43: rounds to 0, kept at 1
      {"3/8589934592", 2u},                      // exactly 1.5: away from zero
      {"0.000000000349245965480804443359375", 2u},   // the same half as a decimal
      {"0.000000000349245965480804443359374999", 1u},  // just below it
      {"0.500000000116415321826934814453125", 0x80000001u},  // 2^31 + 1/2
      {"0.50000000011641532182693481445312", 0x80000000u},   // just below: the fair coin
      {"0.9999999999", 0xFFFFFFFFu},             // 4294967295.57: kept below 2^32
      {"4294967295/4294967296", 0xFFFFFFFFu},
      {"999999999999999998/999999999999999999", 0xFFFFFFFFu},  // the longest fraction taken
  };
  for (const Case& c : valid) {
    const auto probability = ParseProbability(c.Text);
    // ASSERT ends the test here, because the lines below dereference the optional.
    ASSERT_TRUE(probability.has_value()) << c.Text;
    EXPECT_EQ(probability->Threshold, c.Threshold) << c.Text;
    EXPECT_EQ(probability->Written, c.Text);
  }
  // Zero and one are refused in whatever form they appear here, as are signs, exponents and
  // spaces. A point needs a digit after it, though not before: ".5" passes, "0." does not. A
  // denominator of 19 digits is too long.
  const char* const invalid[] = {
      "",   "0",    "1",    "1.0",  "0.0",  "0,",    ".",      "0.",   "-0.3", "+0.3", "3e-1", "0.3e0",
      "30%", " 0.3", "0.3 ", "0.3.3", "0,3,", "0..3", "1,5",  "2",    "1/0",  "0/5",  "5/5",  "6/5",
      "1/", "/2",   "1/2/3", "0x1",  "1 /2", "1/ 2", "-1/2", "1/-2", "1.5/3", "½",   "0.3\n", "1/1000000000000000000",
  };
  for (const char* text : invalid) EXPECT_FALSE(ParseProbability(text).has_value()) << "'" << text << "'";
}

// Decimals are rewritten with the requested separator and a leading zero, so ".3" becomes "0,3";
// fractions stay unreduced, so "2/4" remains "2/4".
TEST(ProbabilityTest, ValueAndText) {
  struct Case {
    const char* Text;
    double Value;
    const char* German;
    const char* English;
  };
  const Case cases[] = {
      {"0.3", 0.3, "0,3", "0.3"},
      {"0,25", 0.25, "0,25", "0.25"},
      {".3", 0.3, "0,3", "0.3"},
      {"1/6", 1.0 / 6, "1/6", "1/6"},
      {"2/4", 0.5, "2/4", "2/4"},
  };
  for (const Case& c : cases) {
    const auto probability = ParseProbability(c.Text);
    ASSERT_TRUE(probability.has_value()) << c.Text;
    EXPECT_DOUBLE_EQ(probability->Value, c.Value) << c.Text;
    EXPECT_EQ(ProbabilityText(*probability, ','), c.German);
    EXPECT_EQ(ProbabilityText(*probability, '.'), c.English);
  }
  // A default-constructed probability must already be the fair coin, without parsing.
  const KopfProbability fair;
  EXPECT_TRUE(fair.Fair());
  EXPECT_EQ(fair.ThrownValue(), 0.5);
  EXPECT_EQ(ProbabilityText(fair, ','), "0,5");
  EXPECT_FALSE(ParseProbability("0.3")->Fair());
  EXPECT_TRUE(ParseProbability("2/4")->Fair());
}

}  // namespace
}  // namespace kiraso
