#pragma once
// The probability of Kopf the user asks for (-p, --probability): digits with
// an optional point or comma and more digits ("0.3", "0,3", ".3"), or a
// fraction of positive whole numbers ("1/6", "2/4"), strictly between 0 and
// 1. Nothing else: no sign, exponent, percent or blank.
//
// The coin throws Kopf when the new seed is below T = round(P x 2^32),
// computed exactly with halves rounded away from zero and kept within
// 1 .. 2^32 - 1; one half gives 2^31, the fair coin of the plain program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/random_source.hpp"

namespace kiraso {

struct KopfProbability {
  std::uint32_t Threshold = kFairThreshold;  // T
  double Value = 0.5;                        // P, for drawing and statistics
  std::string Written;                       // as the user wrote it; empty when not given

  bool Fair() const { return Threshold == kFairThreshold; }
  // P as the coin throws it, T / 2^32; exactly one half for the fair coin.
  double ThrownValue() const { return static_cast<double>(Threshold) / 4294967296.0; }
};

// The probability `text` stands for, or nothing when it is not one.
std::optional<KopfProbability> ParseProbability(std::string_view text);

// A decimal as the options write one: digits, and optionally a point or a
// comma followed by more digits ("0,3", ".3", "12"). Its two runs of digits,
// or nothing when `text` is not one; the whole part may be empty.
struct DecimalDigits {
  std::string_view Whole;
  std::string_view Fraction;
};
std::optional<DecimalDigits> SplitDecimal(std::string_view text);

// P as the chart and the report write it: the user's digits with the
// language's decimal mark ("0,3"; ".3" gets its leading zero), a fraction as
// written ("1/6").
std::string ProbabilityText(const KopfProbability& probability, char decimalMark);

}  // namespace kiraso
