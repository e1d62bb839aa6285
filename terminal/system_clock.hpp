#pragma once
// The system's clocks: the local time of day and a monotonic clock.

#include "console/devices.hpp"

namespace kiraso {

// Seconds since an arbitrary point; never goes back.
double SteadySeconds();

class SystemClock final : public Clock {
 public:
  TimeOfDay Now() override;
  double MonotonicSeconds() override { return SteadySeconds(); }
};

}  // namespace kiraso
