#pragma once
// The system's clocks: the local time of day and a monotonic clock.

#include "console/devices.hpp"

namespace kiraso {

class SystemClock final : public Clock {
 public:
  TimeOfDay Now() override;
  double MonotonicSeconds() override;
};

}  // namespace kiraso
