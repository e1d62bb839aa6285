#include "sim/real40.hpp"

#include <cmath>

namespace kiraso {

namespace {

__extension__ typedef unsigned __int128 U128;  // exact 80-bit products

constexpr int kSignificandBits = 40;

int BitLength(U128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const auto low = static_cast<std::uint64_t>(value);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// Normalises magnitude * 2^exponent to 40 bits. Dropped bits round to nearest,
// ties away from zero: only the first dropped bit decides, so a floor quotient
// passed in here rounds exactly as the true quotient would.
Real40 Make(bool negative, U128 magnitude, int exponent) {
  Real40 r;
  if (magnitude == 0) return r;
  const int length = BitLength(magnitude);
  if (length > kSignificandBits) {
    const int shift = length - kSignificandBits;
    const bool roundUp = ((magnitude >> (shift - 1)) & 1u) != 0;
    magnitude >>= shift;
    exponent += shift;
    if (roundUp) {
      ++magnitude;
      if (magnitude == (U128{1} << kSignificandBits)) {
        magnitude >>= 1;
        ++exponent;
      }
    }
  } else {
    const int shift = kSignificandBits - length;
    magnitude <<= shift;
    exponent -= shift;
  }
  r.Negative = negative;
  r.Significand = static_cast<std::uint64_t>(magnitude);
  r.Exponent = exponent;
  return r;
}

}  // namespace

Real40 Real40::FromInt(std::int64_t value) {
  const bool negative = value < 0;
  // Negate in unsigned arithmetic so that the most negative value is safe.
  const std::uint64_t bits = static_cast<std::uint64_t>(value);
  return Make(negative, negative ? 0 - bits : bits, 0);
}

Real40 operator*(Real40 a, Real40 b) {
  if (a.IsZero() || b.IsZero()) return Real40{};
  return Make(a.Negative != b.Negative, U128(a.Significand) * b.Significand, a.Exponent + b.Exponent);
}

Real40 operator/(Real40 a, Real40 b) {
  if (a.IsZero() || b.IsZero()) return Real40{};  // b = 0 is a caller error; give 0 rather than trap
  // a.S / b.S lies in (1/2, 2); 41 extra bits leave at least one bit below the 40 kept.
  constexpr int extra = kSignificandBits + 1;
  const U128 quotient = (U128(a.Significand) << extra) / b.Significand;
  return Make(a.Negative != b.Negative, quotient, a.Exponent - b.Exponent - extra);
}

std::int64_t Real40::Round() const {
  if (IsZero()) return 0;
  std::uint64_t magnitude = 0;
  if (Exponent >= 0) {
    magnitude = Exponent >= 24 ? (std::uint64_t{1} << 63) : Significand << Exponent;  // saturate far out of range
  } else if (-Exponent <= kSignificandBits) {
    const int shift = -Exponent;
    magnitude = (Significand + (std::uint64_t{1} << (shift - 1))) >> shift;
  }  // else below one half: 0
  const auto value = static_cast<std::int64_t>(magnitude);
  return Negative ? -value : value;
}

double Real40::ToDouble() const {
  const double value = std::ldexp(static_cast<double>(Significand), Exponent);
  return Negative ? -value : value;
}

}  // namespace kiraso
