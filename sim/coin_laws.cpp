#include "sim/coin_laws.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace kiraso {

namespace {

// The Kopf counts outside this many standard deviations of np carry no
// probability a double can hold beside the rest.
constexpr double kWindowDeviations = 40;

// Probabilities of the counts Lowest..Highest, and the tails beyond them.
struct BinomialWindow {
  std::int32_t Lowest = 0;
  std::vector<double> Mass;    // P(K = Lowest + i)
  std::vector<double> Below;   // P(K <= Lowest + i)
  std::vector<double> Above;   // P(K >= Lowest + i)
};

BinomialWindow MakeWindow(std::int32_t n, double p) {
  BinomialWindow window;
  const double sigma = std::sqrt(n * p * (1 - p));
  const double mean = n * p;
  window.Lowest = static_cast<std::int32_t>(std::max(0.0, std::floor(mean - kWindowDeviations * sigma - 2)));
  const auto highest = static_cast<std::int32_t>(std::min<double>(n, std::ceil(mean + kWindowDeviations * sigma + 2)));
  const auto size = static_cast<std::size_t>(highest - window.Lowest + 1);
  window.Mass.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    window.Mass[i] = std::exp(LogBinomialProbability(n, window.Lowest + static_cast<std::int32_t>(i), p));
  }
  // The window holds all but a negligible share of the law; lgamma of
  // numbers near 10^8 is off by an ulp of about 10^-8, which this removes.
  const double total = std::accumulate(window.Mass.begin(), window.Mass.end(), 0.0);
  for (double& mass : window.Mass) mass /= total;
  window.Below.resize(size);
  window.Above.resize(size);
  double sum = 0;
  for (std::size_t i = 0; i < size; ++i) window.Below[i] = sum += window.Mass[i];
  sum = 0;
  for (std::size_t i = size; i-- > 0;) window.Above[i] = sum += window.Mass[i];
  return window;
}

}  // namespace

double LogBinomialProbability(std::int32_t n, std::int32_t k, double p) {
  if (k < 0 || k > n) return -INFINITY;
  if (p <= 0) return k == 0 ? 0 : -INFINITY;
  if (p >= 1) return k == n ? 0 : -INFINITY;
  return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(p) +
         (n - k) * std::log1p(-p);
}

int CountClasses::ClassOf(std::int32_t kopf) const {
  if (kopf < Low) return 0;
  return std::min(Count - 1, static_cast<int>((kopf - Low) / Width));
}

CountClasses MakeCountClasses(std::int32_t n, double p) {
  CountClasses classes;
  const double sigma = std::sqrt(n * p * (1 - p));
  classes.Low = static_cast<std::int32_t>(std::max(0.0, std::floor(n * p - 4 * sigma)));
  classes.High = static_cast<std::int32_t>(std::min<double>(n, std::ceil(n * p + 4 * sigma)));
  const std::int32_t span = classes.High - classes.Low + 1;
  classes.Width = (span + kMaxBars - 1) / kMaxBars;
  classes.Count = static_cast<int>((span + classes.Width - 1) / classes.Width);
  return classes;
}

std::vector<double> ClassProbabilities(const CountClasses& classes, std::int32_t n, double p) {
  const BinomialWindow window = MakeWindow(n, p);
  const auto size = static_cast<std::int32_t>(window.Mass.size());
  // P(K <= k) and P(K >= k) for any k, from the window.
  auto below = [&](std::int32_t k) {
    if (k < window.Lowest) return 0.0;
    return k - window.Lowest >= size ? 1.0 : window.Below[static_cast<std::size_t>(k - window.Lowest)];
  };
  auto above = [&](std::int32_t k) {
    if (k - window.Lowest >= size) return 0.0;
    return k < window.Lowest ? 1.0 : window.Above[static_cast<std::size_t>(k - window.Lowest)];
  };
  std::vector<double> result(static_cast<std::size_t>(classes.Count));
  for (int i = 0; i < classes.Count; ++i) {
    const std::int32_t first = classes.First(i);
    const std::int32_t last = first + classes.Width - 1;
    if (classes.Count == 1) {
      result[0] = 1;
    } else if (i == 0) {
      result[0] = below(last);
    } else if (i == classes.Count - 1) {
      result[static_cast<std::size_t>(i)] = above(first);
    } else {
      double sum = 0;
      for (std::int32_t k = std::max(first, window.Lowest); k <= last && k - window.Lowest < size; ++k) {
        sum += window.Mass[static_cast<std::size_t>(k - window.Lowest)];
      }
      result[static_cast<std::size_t>(i)] = sum;
    }
  }
  return result;
}

namespace {

// The recursion for one m, from throw 1 up to `until`: the probability
// mass of the sequences whose runs are all at most m, by the face and the
// length of the run they end with. Returns log P(L <= m) after each of the
// throws `until` - 2 and `until` (-inf for none).
struct LongestRunLogs {
  double TwoBefore = -INFINITY;
  double Last = -INFINITY;
};

LongestRunLogs LongestRunRecursion(std::int32_t until, double p, int m) {
  const double face[2] = {p, 1 - p};
  const auto length = static_cast<std::size_t>(m);
  // mass[f][r]: the sequences ending in a run of r + 1 throws of face f.
  std::vector<double> mass[2] = {std::vector<double>(length), std::vector<double>(length)};
  mass[0][0] = face[0];
  mass[1][0] = face[1];
  double scale = 0;  // log of the factor the masses are held above their value by
  double ends[2] = {face[0], face[1]};  // the masses of each face, summed
  LongestRunLogs logs;
  for (std::int32_t t = 1; t <= until; ++t) {
    if (t > 1) {
      const double before[2] = {ends[0], ends[1]};
      for (int f = 0; f < 2; ++f) {
        std::vector<double>& runs = mass[f];
        double sum = 0;
        for (std::size_t r = length - 1; r > 0; --r) sum += runs[r] = face[f] * runs[r - 1];
        sum += runs[0] = face[f] * before[1 - f];
        ends[f] = sum;
      }
      if (ends[0] + ends[1] == 0) return logs;  // no such sequence: -inf from here on
      if (ends[0] + ends[1] < 1e-200) {
        for (std::vector<double>& runs : mass)
          for (double& v : runs) v *= 1e200;
        ends[0] *= 1e200;
        ends[1] *= 1e200;
        scale += 200 * std::numbers::ln10;
      }
    }
    if (t == until - 2) logs.TwoBefore = std::log(ends[0] + ends[1]) - scale;
    if (t == until) logs.Last = std::log(ends[0] + ends[1]) - scale;
  }
  return logs;
}

// Throws the recursion steps through before it carries on by the factor.
constexpr std::int32_t kSteppedThrows = 8192;

double LongestRunAtMostOne(std::int32_t n, double p, int m, bool carryOn) {
  if (n <= 0 || m >= n) return 1;
  if (m <= 0) return 0;
  if (!carryOn || n <= kSteppedThrows) return std::min(1.0, std::exp(LongestRunRecursion(n, p, m).Last));
  // Far enough in, the law falls by the same factor every two throws (two,
  // for alternating faces give a pair of factors of one size and opposite
  // signs): from a throw of n's parity it is carried on to n.
  const std::int32_t from = kSteppedThrows - ((kSteppedThrows - n) & 1);
  const LongestRunLogs logs = LongestRunRecursion(from, p, m);
  if (!std::isfinite(logs.Last) || !std::isfinite(logs.TwoBefore)) return 0;
  return std::min(1.0, std::exp(logs.Last + (logs.Last - logs.TwoBefore) * ((n - from) / 2)));
}

std::vector<double> LongestRunLaw(std::int32_t n, double p, int maxLength, bool carryOn) {
  std::vector<double> law(static_cast<std::size_t>(maxLength + 1));
  for (int m = 0; m <= maxLength; ++m) {
    law[static_cast<std::size_t>(m)] = LongestRunAtMostOne(n, p, m, carryOn);
    // Rounding never lets the law fall.
    if (m > 0) law[static_cast<std::size_t>(m)] = std::max(law[static_cast<std::size_t>(m)], law[static_cast<std::size_t>(m - 1)]);
  }
  return law;
}

}  // namespace

std::vector<double> LongestRunAtMost(std::int32_t n, double p, int maxLength) {
  return LongestRunLaw(n, p, maxLength, true);
}

std::vector<double> LongestRunAtMostStepped(std::int32_t n, double p, int maxLength) {
  return LongestRunLaw(n, p, maxLength, false);
}

double ExpectedLongestRun(std::int32_t n, double p) {
  if (n <= 0) return 0;
  if (p <= 0 || p >= 1) return n;
  // E[L] = sum over m >= 0 of P(L > m), up to where that is negligible.
  double sum = 0;
  double atMost = 0;
  for (int m = 0; m < n; ++m) {
    atMost = std::max(atMost, LongestRunAtMostOne(n, p, m, true));
    const double longer = 1 - atMost;
    if (longer < 1e-15) break;
    sum += longer;
  }
  return sum;
}

double ArcsineShare(double a, double b) {
  return 2 / std::numbers::pi * (std::asin(std::sqrt(std::clamp(b, 0.0, 1.0))) - std::asin(std::sqrt(std::clamp(a, 0.0, 1.0))));
}

double ExpectedTies(std::int32_t n, double p) {
  const std::int32_t pairs = n / 2;
  if (pairs <= 0 || p <= 0 || p >= 1) return 0;
  if (p == 0.5) {
    // The sum of C(2j, j) / 4^j for j = 0..k is (2k + 1) C(2k, k) / 4^k.
    const double k = pairs;
    const double last = std::exp(std::lgamma(2 * k + 1) - 2 * std::lgamma(k + 1) - 2 * k * std::numbers::ln2);
    return (2 * k + 1) * last - 1;
  }
  // C(2j, j) (pq)^j, each term from the one before; it falls geometrically.
  const double pq = p * (1 - p);
  double term = 1;
  double sum = 0;
  for (std::int32_t j = 1; j <= pairs; ++j) {
    term *= 2.0 * (2 * j - 1) / j * pq;
    sum += term;
    if (term < 1e-18 * sum) break;
  }
  return sum;
}

ExpectedExtremes ExpectedCountExtremes(std::int32_t n, double p, std::uint32_t runs) {
  ExpectedExtremes result;
  if (n <= 0 || runs == 0) return result;
  const BinomialWindow window = MakeWindow(n, p);
  const auto size = static_cast<std::int32_t>(window.Mass.size());
  const double count = runs;
  // E[min] = sum over k >= 1 of P(K >= k)^N, E[max] = sum of 1 - P(K <= k - 1)^N.
  double minimum = std::max(0, window.Lowest);  // k = 1 .. Lowest: P(K >= k) = 1
  double maximum = window.Lowest;
  for (std::int32_t i = 0; i < size; ++i) {
    const std::int32_t k = window.Lowest + i + 1;  // P(K >= k) = 1 - P(K <= k - 1)
    if (k > n) break;
    const double belowBefore = window.Below[static_cast<std::size_t>(i)];
    const double fromK = i + 1 < size ? window.Above[static_cast<std::size_t>(i + 1)] : 0;
    minimum += std::exp(count * std::log1p(-std::min(belowBefore, 1.0)));
    maximum += -std::expm1(count * std::log1p(-std::min(fromK, 1.0)));
  }
  result.Minimum = minimum;
  result.Maximum = maximum;
  return result;
}

std::int64_t DifferenceRange(std::int32_t n, double p) {
  const double needed = std::abs(n * (2 * p - 1)) + 8 * std::sqrt(n * p * (1 - p));
  std::int64_t decade = 1;
  for (;;) {
    for (const std::int64_t factor : {1, 2, 5}) {
      if (static_cast<double>(factor * decade) >= needed) return factor * decade;
    }
    decade *= 10;
  }
}

}  // namespace kiraso
