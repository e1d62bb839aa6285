#include "app/probability.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kiraso {

namespace {

constexpr std::uint64_t kLargest = 0xFFFFFFFFu;

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// T of 0.d1 d2 ... dk: the fraction doubled 32 times digit by digit, its
// whole part the threshold, rounded up from a half (the first fraction digit
// 5 or more) and kept within 1 .. 2^32 - 1.
std::uint32_t ThresholdOfDecimal(std::string_view fraction) {
  std::vector<int> digits;
  digits.reserve(fraction.size());
  for (const char c : fraction) digits.push_back(c - '0');
  std::uint64_t whole = 0;
  for (int bit = 0; bit < 32; ++bit) {
    int carry = 0;
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
      const int v = 2 * *d + carry;
      *d = v % 10;
      carry = v / 10;
    }
    whole = 2 * whole + static_cast<std::uint64_t>(carry);
  }
  if (!digits.empty() && digits.front() >= 5) ++whole;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(whole, 1, kLargest));
}

// T of a / b (0 < a < b < 2^62): 32 bits of binary long division, then the
// next one decides the rounding.
std::uint32_t ThresholdOfFraction(std::uint64_t a, std::uint64_t b) {
  std::uint64_t rest = a;
  std::uint64_t whole = 0;
  for (int bit = 0; bit < 32; ++bit) {
    rest *= 2;
    whole *= 2;
    if (rest >= b) {
      rest -= b;
      ++whole;
    }
  }
  if (2 * rest >= b) ++whole;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(whole, 1, kLargest));
}

// Whole numbers of a fraction are taken up to 18 significant digits, which
// keeps the long division within 64 bits.
constexpr std::size_t kMaxFractionDigits = 18;

std::optional<std::uint64_t> FractionPart(std::string_view text) {
  if (text.empty() || !AllDigits(text)) return std::nullopt;
  const std::string_view significant = WithoutLeadingZeros(text);
  if (significant.size() > kMaxFractionDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : significant) value = 10 * value + static_cast<std::uint64_t>(c - '0');
  return value;
}

}  // namespace

std::optional<KopfProbability> ParseProbability(std::string_view text) {
  KopfProbability result;
  result.Written = std::string(text);
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto a = FractionPart(text.substr(0, slash));
    const auto b = FractionPart(text.substr(slash + 1));
    if (!a || !b || *a == 0 || *a >= *b) return std::nullopt;
    result.Threshold = ThresholdOfFraction(*a, *b);
    result.Value = static_cast<double>(*a) / static_cast<double>(*b);
    return result;
  }
  const std::optional<DecimalDigits> decimal = SplitDecimal(text);
  if (!decimal) return std::nullopt;
  const std::string_view whole = decimal->Whole;
  const std::string_view fraction = decimal->Fraction;
  // Below 1 and above 0: no whole part but zeros, and some digit after the mark not 0.
  if (!WithoutLeadingZeros(whole).empty()) return std::nullopt;
  if (std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; })) return std::nullopt;
  result.Threshold = ThresholdOfDecimal(fraction);
  // P for drawing, from its first 19 digits.
  const std::string_view leading = fraction.substr(0, 19);
  std::uint64_t digits = 0;
  for (const char c : leading) digits = 10 * digits + static_cast<std::uint64_t>(c - '0');
  result.Value = static_cast<double>(digits) / std::pow(10.0, static_cast<double>(leading.size()));
  return result;
}

std::optional<DecimalDigits> SplitDecimal(std::string_view text) {
  const std::size_t mark = text.find_first_of(".,");
  const std::string_view whole = text.substr(0, mark);
  const std::string_view fraction = mark == std::string_view::npos ? std::string_view{} : text.substr(mark + 1);
  if (!AllDigits(whole) || !AllDigits(fraction)) return std::nullopt;
  if (mark != std::string_view::npos && fraction.empty()) return std::nullopt;  // "0." has no digits after the mark
  return DecimalDigits{whole, fraction};
}

std::string ProbabilityText(const KopfProbability& probability, char decimalMark) {
  const std::string& written = probability.Written;
  if (written.find('/') != std::string::npos) return written;
  const std::size_t mark = written.find_first_of(".,");
  std::string text = mark == 0 || written.empty() ? "0" : written.substr(0, mark);
  text.push_back(decimalMark);
  text.append(mark == std::string::npos ? std::string("5") : written.substr(mark + 1));
  return text;
}

}  // namespace kiraso
