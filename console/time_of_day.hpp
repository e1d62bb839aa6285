#pragma once
// The time of day as the clock tells it, and the seed the program takes from it.

#include <cstdint>

namespace kiraso {

struct TimeOfDay {
  int Hour = 0;        // 0..23
  int Minute = 0;      // 0..59
  int Second = 0;      // 0..59
  int Hundredths = 0;  // 0..99
};

// Low 16 bits: hours * 256 + minutes; high 16 bits: seconds * 256 + hundredths.
constexpr std::uint32_t SeedFromTime(const TimeOfDay& time) {
  const auto low = static_cast<std::uint32_t>(time.Hour * 256 + time.Minute) & 0xFFFFu;
  const auto high = static_cast<std::uint32_t>(time.Second * 256 + time.Hundredths) & 0xFFFFu;
  return (high << 16) | low;
}

}  // namespace kiraso
