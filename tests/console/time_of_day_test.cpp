/*
 * Checks that SeedFromTime packs the four fields of a time into one 32-bit number, a byte each.
 */
#include "console/time_of_day.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace kiraso {
namespace {

TEST(TimeOfDayTest, SeedFromTimePacksHoursMinutesLowAndSecondsHundredthsHigh) {
  struct Case {
    TimeOfDay Time;
    std::uint32_t Seed;
  };
  // For 12:34:56.78 the bytes are 56 = 0x38, 78 = 0x4E, 12 = 0x0C and 34 = 0x22.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0x00000000u},
      {{12, 34, 56, 78}, 0x384E0C22u},
      {{23, 59, 59, 99}, 0x3B63173Bu},
      {{1, 2, 3, 4}, 0x03040102u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeedFromTime(c.Time), c.Seed)
        << c.Time.Hour << ":" << c.Time.Minute << ":" << c.Time.Second << "." << c.Time.Hundredths;
  }
}

}  // namespace
}  // namespace kiraso
