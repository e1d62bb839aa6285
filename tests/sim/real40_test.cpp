#include "sim/real40.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace kiraso {
namespace {

Real40 R(std::int64_t value) { return Real40::FromInt(value); }

// The summary's percentage: division first, then the multiplication by 100.
std::int64_t Percent(std::int64_t count, std::int64_t n) { return (R(count) / R(n) * R(100)).Round(); }

// The chart's column entry, in the order the plot computes it.
std::int64_t ColumnEntry(std::int64_t n, std::int64_t step, std::int64_t x) {
  return (R(x - 30) * ((R(n) / R(610)) / R(step))).Round();
}

TEST(Real40Test, FromIntIsExactAndNormalised) {
  const std::int64_t values[] = {1, -1, 2, 3, 100, 610, 30000, 7649999, (std::int64_t{1} << 40) - 1, -((std::int64_t{1} << 39) + 1)};
  for (const std::int64_t v : values) {
    const Real40 r = R(v);
    EXPECT_GE(r.Significand, std::uint64_t{1} << 39) << v;
    EXPECT_LT(r.Significand, std::uint64_t{1} << 40) << v;
    EXPECT_EQ(r.ToDouble(), static_cast<double>(v));
    EXPECT_EQ(r.Round(), v);
  }
  EXPECT_TRUE(R(0).IsZero());
  EXPECT_EQ(R(0).Round(), 0);
}

TEST(Real40Test, SummaryPercentagesRoundAsThe40BitArithmetic) {
  struct Case {
    std::int64_t Count, N, Percent;
  };
  const Case cases[] = {
      {21, 40, 52},  // 52.5 in exact terms; double would give 53
      {23, 40, 58},  // 57.5; double would give 57
      {1, 3, 33},    {2, 3, 67},   {1, 8, 13},    {7, 8, 88},  {0, 8, 0},
      {8, 8, 100},   {0, 1, 0},    {1, 1, 100},   {5, 10, 50}, {7649999, 7649999, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(Percent(c.Count, c.N), c.Percent) << c.Count << " of " << c.N;
}

TEST(Real40Test, ChartColumnEntriesRoundAsThe40BitArithmetic) {
  struct Case {
    std::int64_t N, Step, X, Entry;
  };
  const Case cases[] = {
      {25, 1, 213, 8},  // 7.5 in exact terms; double would give 7
      {25, 1, 335, 13},  // 12.5; double would give 12
      {30000, 1, 32, 98},   {30000, 1, 91, 3000}, {30000, 1, 639, 29951},
      {100000, 4, 639, 24959},
  };
  for (const Case& c : cases) EXPECT_EQ(ColumnEntry(c.N, c.Step, c.X), c.Entry) << "n " << c.N << " x " << c.X;
  for (int x = 32; x <= 639; ++x) EXPECT_EQ(ColumnEntry(610, 1, x), x - 30) << x;
}

TEST(Real40Test, RoundsHalvesAwayFromZeroInBothSigns) {
  struct Case {
    std::int64_t Numerator, Denominator, Rounded;
  };
  const Case cases[] = {
      {5, 2, 3}, {-5, 2, -3}, {5, -2, -3}, {-5, -2, 3}, {1, 2, 1}, {-1, 2, -1},
      {1, 3, 0}, {2, 3, 1},   {-2, 3, -1}, {1, 4, 0},   {3, 4, 1}, {1, 1000000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((R(c.Numerator) / R(c.Denominator)).Round(), c.Rounded) << c.Numerator << " / " << c.Denominator;
  }
}

TEST(Real40Test, ProductsAndQuotientsRoundToFortyBits) {
  // 1/3 keeps 40 bits: 0x AAAAAAAAAB (rounded up) * 2^-41.
  const Real40 third = R(1) / R(3);
  EXPECT_EQ(third.Significand, 0xAAAAAAAAABull);
  EXPECT_EQ(third.Exponent, -41);
  EXPECT_FALSE(third.Negative);
  // (2^40 - 1)^2 needs 80 bits; the tie-free result rounds to 2^40 - 2 with exponent 40.
  const Real40 big = R((std::int64_t{1} << 40) - 1);
  const Real40 square = big * big;
  EXPECT_EQ(square.Significand, (std::uint64_t{1} << 40) - 2);
  EXPECT_EQ(square.Exponent, 40);
  // 2^40 + 1 is a tie between 2^40 and 2^40 + 2: away from zero gives 2^40 + 2.
  const Real40 tie = R((std::int64_t{1} << 40) + 1);
  EXPECT_EQ(tie.ToDouble(), static_cast<double>((std::int64_t{1} << 40) + 2));
  EXPECT_TRUE((R(0) * R(5)).IsZero());
  EXPECT_TRUE((R(0) / R(5)).IsZero());
  EXPECT_TRUE((R(-3) * R(2)).Negative);
}

}  // namespace
}  // namespace kiraso
