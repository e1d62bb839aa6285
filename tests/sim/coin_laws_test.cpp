/*
 * Tests the laws of coin throwing against slower references worked out independently: enumerating
 * every sequence, stepping a walk throw by throw, or summing over all outcomes. Those references
 * cost too much at 7649999 throws, so there the tests use asymptotic formulas, hand-worked values,
 * the mean or a total of 1. The tests share no state and can run in any order.
 */
#include "sim/coin_laws.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace kiraso {
namespace {

// Every sequence of n throws, with its probability and its longest run.
std::vector<double> BruteForceLongestRun(int n, double p) {
  std::vector<double> exactly(static_cast<std::size_t>(n + 1));
  // Bit i is the face of throw i, so the 2^n patterns meet each sequence once. The shift needs n
  // below 32; the caller stops at 16, which is 65536 patterns.
  for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
    int longest = 0, current = 0, kopf = 0;
    for (int i = 0; i < n; ++i) {
      const int face = (bits >> i) & 1;
      kopf += face == 0;
      // Testing i > 0 first keeps throw 0 from shifting by -1. Faces 0 1 1 0 give current 1 1 2 1,
      // so the longest run is 2.
      current = i > 0 && face == static_cast<int>((bits >> (i - 1)) & 1) ? current + 1 : 1;
      longest = std::max(longest, current);
    }
    exactly[static_cast<std::size_t>(longest)] += std::pow(p, kopf) * std::pow(1 - p, n - kopf);
  }
  // The running sum turns "exactly m" into "at most m". For n = 2 and p = 0.3, exactly is 0, 0.42,
  // 0.58 and atMost becomes 0, 0.42, 1.
  std::vector<double> atMost(exactly.size());
  std::partial_sum(exactly.begin(), exactly.end(), atMost.begin());
  return atMost;
}

TEST(CoinLawsTest, LongestRunLawEqualsEverySequence) {
  for (const double p : {0.5, 0.3}) {
    for (int n = 1; n <= 16; ++n) {
      const std::vector<double> expected = BruteForceLongestRun(n, p);
      const std::vector<double> law = LongestRunAtMost(n, p, n);
      for (int m = 0; m <= n; ++m) {
        EXPECT_NEAR(law[static_cast<std::size_t>(m)], expected[static_cast<std::size_t>(m)], 1e-12)
            << "p " << p << " n " << n << " m " << m;
      }
    }
  }
}

// Beyond the stepped throws the law is carried on by its factor per two
// throws: it must agree with stepping all the way, for either parity.
TEST(CoinLawsTest, CarriedOnLawEqualsTheSteppedOne) {
  for (const double p : {0.5, 0.3, 0.9}) {
    for (const std::int32_t n : {20000, 20001}) {
      const std::vector<double> carried = LongestRunAtMost(n, p, 45);
      const std::vector<double> stepped = LongestRunAtMostStepped(n, p, 45);
      for (int m = 0; m <= 45; ++m) {
        const double want = stepped[static_cast<std::size_t>(m)];
        // No usable ratio exists here: a longest run of 0 is impossible, and for p = 0.5 a longest
        // run of 1 has probability 2 * 0.5^20000, too small for a double. The carried value then
        // only has to be tiny as well.
        if (want < 1e-250) {
          EXPECT_LT(carried[static_cast<std::size_t>(m)], 1e-240) << p << " " << n << " " << m;
        } else {
          // A ratio, because a fixed margin would accept almost anything for the very small
          // probabilities.
          EXPECT_NEAR(carried[static_cast<std::size_t>(m)] / want, 1.0, 1e-9) << p << " " << n << " " << m;
        }
      }
    }
  }
}

TEST(CoinLawsTest, ExpectedLongestRun) {
  // By hand: n = 2 gives 1 or 2 with probability 1/2 each.
  EXPECT_NEAR(ExpectedLongestRun(2, 0.5), 1.5, 1e-12);
  // p = 0.3, n = 2: equal faces with 0.09 + 0.49.
  EXPECT_NEAR(ExpectedLongestRun(2, 0.3), 1.58, 1e-12);
  // About log2 n + 0.33 for a fair coin.
  for (const std::int32_t n : {100000, 7649999}) {
    EXPECT_NEAR(ExpectedLongestRun(n, 0.5), std::log2(n) + 0.33, 0.05) << n;
  }
}

// The number of classes is the number of counts from Low to High divided by Width, rounded up: 436
// to 564 holds 129 counts, in threes 43 classes; 62 to 138 holds 77, in twos 39. For n = 10 the
// range 5 -+ 6.3 is cut to 0 and 10.
TEST(CoinLawsTest, CountClassesCoverFourDeviations) {
  struct Case {
    std::int32_t N;
    double P;
    std::int32_t Low, High, Width;
    int Count;
  };
  const Case cases[] = {
      {10, 0.5, 0, 10, 1, 11},                        // all counts, one a bar
      {1000, 0.5, 436, 564, 3, 43},                   // 500 -+ 63,2
      {7649999, 0.5, 3819467, 3830532, 185, 60},      // 3824999,5 -+ 5531,6
      {1000, 0.1, 62, 138, 2, 39},                    // 100 -+ 37,9
  };
  for (const Case& c : cases) {
    const CountClasses classes = MakeCountClasses(c.N, c.P);
    EXPECT_EQ(classes.Low, c.Low) << c.N << " " << c.P;
    EXPECT_EQ(classes.High, c.High) << c.N << " " << c.P;
    EXPECT_EQ(classes.Width, c.Width) << c.N << " " << c.P;
    EXPECT_EQ(classes.Count, c.Count) << c.N << " " << c.P;
    // Counts outside Low to High fall into the end classes, so 0 and N have a class even when the
    // range leaves them out.
    EXPECT_EQ(classes.ClassOf(0), 0);
    EXPECT_EQ(classes.ClassOf(c.N), c.Count - 1);
    EXPECT_EQ(classes.ClassOf(c.Low + c.Width), std::min(1, c.Count - 1));
  }
}

// The classes' probabilities are the binomial law's, the tails in the first
// and last, and add up to 1, also where the law is narrow beside n.
TEST(CoinLawsTest, ClassProbabilitiesFollowTheBinomialLaw) {
  for (const double p : {0.5, 0.3}) {
    const std::int32_t n = 1000;
    const CountClasses classes = MakeCountClasses(n, p);
    const std::vector<double> probabilities = ClassProbabilities(classes, n, p);
    std::vector<double> expected(probabilities.size());
    for (std::int32_t k = 0; k <= n; ++k) {
      expected[static_cast<std::size_t>(classes.ClassOf(k))] += std::exp(LogBinomialProbability(n, k, p));
    }
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(probabilities[i], expected[i], 1e-13) << p << " " << i;
  }
  for (const std::int32_t n : {1, 7649999}) {
    const std::vector<double> probabilities = ClassProbabilities(MakeCountClasses(n, 0.5), n, 0.5);
    EXPECT_NEAR(std::accumulate(probabilities.begin(), probabilities.end(), 0.0), 1.0, 1e-10) << n;
  }
}

TEST(CoinLawsTest, ArcsineShares) {
  double sum = 0;
  for (int i = 0; i < 20; ++i) sum += ArcsineShare(i / 20.0, (i + 1) / 20.0);
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_NEAR(ArcsineShare(0, 0.5), 0.5, 1e-15);
  EXPECT_NEAR(ArcsineShare(0, 0.05), 2 / M_PI * std::asin(std::sqrt(0.05)), 1e-15);
}

// The ties against the walk's law stepped throw by throw.
TEST(CoinLawsTest, ExpectedTiesEqualTheWalk) {
  for (const double p : {0.5, 0.3}) {
    const int n = 41;
    std::vector<double> walk(2 * n + 1);
    walk[static_cast<std::size_t>(n)] = 1;
    double ties = 0;
    for (int t = 1; t <= n; ++t) {
      std::vector<double> next(walk.size());
      // Index d stands for a difference of d - n. The loop skips both end cells so that d - 1 and
      // d + 1 stay inside; nothing is lost, since the ends are first reached at throw n, the last
      // one.
      for (std::size_t d = 1; d + 1 < walk.size(); ++d) {
        next[d + 1] += p * walk[d];
        next[d - 1] += (1 - p) * walk[d];
      }
      walk = next;
      // The expected number of ties is the sum, over the throws, of the probability of standing at
      // zero. For p = 0.3, throw 2 adds 2 * 0.3 * 0.7 = 0.42 and odd throws add nothing.
      ties += walk[static_cast<std::size_t>(n)];
      EXPECT_NEAR(ExpectedTies(t, p), ties, 1e-12) << p << " " << t;
    }
  }
  EXPECT_NEAR(ExpectedTies(7649999, 0.5), std::sqrt(2 * 7649999 / M_PI) - 1, 1.0);
}

// The extremes of a few runs of a few throws, over every outcome.
TEST(CoinLawsTest, ExpectedExtremesOfEveryOutcome) {
  const std::int32_t n = 5;
  for (const double p : {0.5, 0.3}) {
    double minimum = 0, maximum = 0;
    for (int a = 0; a <= n; ++a)
      for (int b = 0; b <= n; ++b)
        for (int c = 0; c <= n; ++c) {
          const double weight = std::exp(LogBinomialProbability(n, a, p) + LogBinomialProbability(n, b, p) +
                                         LogBinomialProbability(n, c, p));
          minimum += weight * std::min({a, b, c});
          maximum += weight * std::max({a, b, c});
        }
    const ExpectedExtremes extremes = ExpectedCountExtremes(n, p, 3);
    EXPECT_NEAR(extremes.Minimum, minimum, 1e-12) << p;
    EXPECT_NEAR(extremes.Maximum, maximum, 1e-12) << p;
  }
  const ExpectedExtremes one = ExpectedCountExtremes(7649999, 0.5, 1);
  EXPECT_NEAR(one.Minimum, 3824999.5, 1e-3);
  EXPECT_NEAR(one.Maximum, 3824999.5, 1e-3);
}

TEST(CoinLawsTest, DifferenceRanges) {
  struct Case {
    std::int32_t N;
    double P;
    std::int64_t Range;
  };
  // These ranges fit the first of 1, 2 or 5 times a power of ten that is not below the mean
  // difference plus four deviations. For 100 throws at 0.6 that is 20 + 4 * 9.8 = 59.2, so 100; at
  // 0.5 it is 40, so 50.
  const Case cases[] = {{1, 0.5, 5}, {25, 0.5, 20}, {100, 0.5, 50}, {1000, 0.5, 200}, {7649999, 0.5, 20000},
                        {100, 0.6, 100}, {100, 0.4, 100}, {1, 1.0, 1}};
  for (const Case& c : cases) EXPECT_EQ(DifferenceRange(c.N, c.P), c.Range) << c.N << " " << c.P;
}

}  // namespace
}  // namespace kiraso
