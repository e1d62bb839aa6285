#pragma once
// The program's pseudo-random source: a 32-bit linear congruential generator.

#include <cstdint>

namespace kiraso {

inline constexpr std::uint32_t kRandomMultiplier = 134775813u;  // 0x08088405
inline constexpr std::uint32_t kRandomIncrement = 1u;
// A draw is Kopf when the new seed is below the threshold: 2^31 is the fair
// coin, whose face is the seed's top bit.
inline constexpr std::uint32_t kFairThreshold = 0x80000000u;

// After k steps the seed is Multiplier * seed + Increment (mod 2^32).
struct JumpAhead {
  std::uint32_t Multiplier = 1;
  std::uint32_t Increment = 0;
  static JumpAhead Steps(std::uint64_t k);
  std::uint32_t Apply(std::uint32_t seed) const { return Multiplier * seed + Increment; }
};

class RandomSource {
 public:
  RandomSource() = default;
  explicit RandomSource(std::uint32_t seed, std::uint32_t threshold = kFairThreshold)
      : Seed(seed), Threshold(threshold) {}

  // Advances the seed and maps it to 0..range-1 as floor(seed * range / 2^32).
  std::uint32_t Draw(std::uint32_t range) {
    Seed = Seed * kRandomMultiplier + kRandomIncrement;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Seed) * range) >> 32);
  }
  // 0 (Kopf) or 1 (Zahl): whether the next seed reaches the threshold (for
  // the fair coin its top bit).
  int RandomFace() {
    Seed = Seed * kRandomMultiplier + kRandomIncrement;
    return Seed < Threshold ? 0 : 1;
  }

  void Skip(std::uint64_t steps) { Seed = JumpAhead::Steps(steps).Apply(Seed); }

  std::uint32_t Seed = 0;                     // the generator's whole state
  std::uint32_t Threshold = kFairThreshold;   // the coin: seeds below it are Kopf (1 .. 2^32 - 1)
};

}  // namespace kiraso
