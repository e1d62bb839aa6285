/*
 * Reads the monotonic clock for durations and the wall clock, converted to local time, for the
 * time of day.
 */
#include "terminal/system_clock.hpp"

#include <sys/time.h>
#include <time.h>

namespace kiraso {

double SteadySeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

TimeOfDay SystemClock::Now() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // Microseconds are cut to hundredths, 0 to 99: 987654 gives 98.
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 10000)};
}

}  // namespace kiraso
