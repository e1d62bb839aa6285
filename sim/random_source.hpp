#pragma once
// The program's pseudo-random source: a 32-bit linear congruential generator.

#include <cstdint>

namespace kiraso {

inline constexpr std::uint32_t RandomMultiplier = 134775813u;  // 0x08088405
inline constexpr std::uint32_t RandomIncrement = 1u;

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
  explicit RandomSource(std::uint32_t seed) : Seed(seed) {}

  // Advances the seed and maps it to 0..range-1 as floor(seed * range / 2^32).
  std::uint32_t Draw(std::uint32_t range) {
    Seed = Seed * RandomMultiplier + RandomIncrement;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Seed) * range) >> 32);
  }
  // 0 (Kopf) or 1 (Zahl): the top bit of the next seed.
  int RandomFace() { return static_cast<int>(Draw(2)); }

  void Skip(std::uint64_t steps) { Seed = JumpAhead::Steps(steps).Apply(Seed); }

  std::uint32_t Seed = 0;  // the generator's whole state
};

}  // namespace kiraso
