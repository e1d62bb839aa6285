// The system's clocks against the C library's own reading of the time.

#include "terminal/system_clock.hpp"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace kiraso {
namespace {

// Sets TZ for one test, and puts it back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) Saved = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (Saved) {
      setenv("TZ", Saved->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> Saved;
};

// Hundredths of a second since midnight, UTC.
long long UtcHundredths(const timeval& t) {
  return (t.tv_sec % 86400) * 100 + t.tv_usec / 10000;
}

long long Hundredths(const TimeOfDay& t) {
  return ((t.Hour * 60LL + t.Minute) * 60 + t.Second) * 100 + t.Hundredths;
}

TEST(SystemClock, TimeOfDayIsTheLocalWallClockToTheHundredth) {
  struct Case {
    const char* Zone;
    long long OffsetHundredths;  // local time minus UTC
  };
  const Case cases[] = {{"UTC", 0}, {"<+0530>-5:30", (5 * 3600 + 30 * 60) * 100}, {"<-03>3", -3 * 3600 * 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Zone);
    ScopedTimeZone zone(c.Zone);
    SystemClock clock;
    for (int attempt = 0;; ++attempt) {
      timeval before{}, after{};
      gettimeofday(&before, nullptr);
      const TimeOfDay now = clock.Now();
      gettimeofday(&after, nullptr);
      const long long day = 86400 * 100;
      const long long low = (UtcHundredths(before) + c.OffsetHundredths + day) % day;
      const long long high = (UtcHundredths(after) + c.OffsetHundredths + day) % day;
      if (high < low && attempt < 3) continue;  // midnight passed meanwhile: read again
      EXPECT_GE(now.Minute, 0);
      EXPECT_LE(now.Minute, 59);
      EXPECT_GE(now.Hundredths, 0);
      EXPECT_LE(now.Hundredths, 99);
      EXPECT_GE(Hundredths(now), low);
      EXPECT_LE(Hundredths(now), high);
      break;
    }
  }
}

TEST(SystemClock, MonotonicSecondsCountSecondsAndNeverGoBack) {
  SystemClock clock;
  const double first = clock.MonotonicSeconds();
  double last = first;
  for (int i = 0; i < 1000; ++i) {
    const double now = clock.MonotonicSeconds();
    ASSERT_GE(now, last);
    last = now;
  }
  // In seconds, not milli- or nanoseconds: a sleep of 50 ms shows as at
  // least 0.05 and (however busy the machine) far less than 50.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const double later = clock.MonotonicSeconds();
  EXPECT_GE(later - first, 0.05);
  EXPECT_LT(later - first, 50.0);
}

}  // namespace
}  // namespace kiraso
