#pragma once
// The laws a series of runs is compared with, for a coin that shows Kopf
// with probability p: the binomial law of the Kopf count, the law of the
// longest run of equal faces, the arcsine law of the time in the lead, and
// what they give for N runs (the expected extremes, the ties).

#include <cstdint>
#include <vector>

namespace kiraso {

// log P(K = k) for K binomial with n throws and probability p.
double LogBinomialProbability(std::int32_t n, std::int32_t k, double p);

// The classes of Kopf counts a histogram of N runs shows: about four
// standard deviations either side of np in at most 60 bars of Width counts,
// class i holding Low + i x Width .. Low + (i + 1) x Width - 1. Counts below
// Low fall into the first class, above High into the last.
struct CountClasses {
  std::int32_t Low = 0;
  std::int32_t High = 0;
  std::int32_t Width = 1;
  int Count = 1;
  int ClassOf(std::int32_t kopf) const;
  std::int32_t First(int i) const { return Low + i * Width; }
};
inline constexpr int kMaxBars = 60;
CountClasses MakeCountClasses(std::int32_t n, double p);

// P(class) for every class by the exact binomial law (the first and last
// taking the tails), so that they add up to 1.
std::vector<double> ClassProbabilities(const CountClasses& classes, std::int32_t n, double p);

// P(L <= m) for m = 0 .. maxLength, L the longest run of equal faces in n
// throws: the recursion over the face and the length of the run a sequence
// ends with. Beyond a few thousand throws the law decays by a fixed factor
// per two throws, and is carried on by it.
std::vector<double> LongestRunAtMost(std::int32_t n, double p, int maxLength);
// The exact recursion at every throw (no carrying on), for checking.
std::vector<double> LongestRunAtMostStepped(std::int32_t n, double p, int maxLength);
// E[L], about log2 n + 0.33 for a fair coin.
double ExpectedLongestRun(std::int32_t n, double p);

// The arcsine law's share of the time in the lead between a and b
// (0 <= a <= b <= 1): (2/pi) (arcsin sqrt b - arcsin sqrt a).
double ArcsineShare(double a, double b);

// The expected number of throws t <= n after which Kopf = Zahl.
double ExpectedTies(std::int32_t n, double p);

// The expected smallest and largest Kopf count among `runs` runs.
struct ExpectedExtremes {
  double Minimum = 0;
  double Maximum = 0;
};
ExpectedExtremes ExpectedCountExtremes(std::int32_t n, double p, std::uint32_t runs);

// The vertical range of the difference view: the smallest of 1, 2, 5, 10,
// 20, 50, ... that is at least |n (2p - 1)| + 8 sqrt(n p (1 - p)).
std::int64_t DifferenceRange(std::int32_t n, double p);

}  // namespace kiraso
