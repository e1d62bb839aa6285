#include <gtest/gtest.h>

#include "terminal/system_clock.hpp"

namespace kiraso {
namespace {

TEST(SystemClock, TimeOfDayFieldsAreInRange) {
  SystemClock clock;
  const TimeOfDay now = clock.Now();
  EXPECT_GE(now.Hour, 0);
  EXPECT_LE(now.Hour, 23);
  EXPECT_GE(now.Minute, 0);
  EXPECT_LE(now.Minute, 59);
  EXPECT_GE(now.Second, 0);
  EXPECT_LE(now.Second, 60);  // a leap second
  EXPECT_GE(now.Hundredths, 0);
  EXPECT_LE(now.Hundredths, 99);
}

TEST(SystemClock, MonotonicSecondsNeverGoBack) {
  SystemClock clock;
  const double first = clock.MonotonicSeconds();
  EXPECT_GT(first, 0);
  EXPECT_GE(clock.MonotonicSeconds(), first);
}

}  // namespace
}  // namespace kiraso
