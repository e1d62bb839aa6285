#pragma once
// A small exact binary floating-point type with a 40-bit significand, as the
// program's own arithmetic computes the summary percentages and the chart's
// column-to-entry ratio. Every division and multiplication rounds to nearest,
// ties away from zero.

#include <cstdint>

namespace kiraso {

class Real40 {
 public:
  constexpr Real40() = default;
  static Real40 FromInt(std::int64_t value);  // exact for |value| < 2^40

  friend Real40 operator*(Real40 a, Real40 b);
  friend Real40 operator/(Real40 a, Real40 b);  // b must not be zero

  // Nearest integer, halves away from zero.
  std::int64_t Round() const;
  double ToDouble() const;
  bool IsZero() const { return Significand == 0; }

  bool Negative = false;
  std::uint64_t Significand = 0;  // 0, or in [2^39, 2^40)
  int Exponent = 0;               // value = Significand * 2^Exponent
};

}  // namespace kiraso
