#pragma once
// The small interfaces the console is built on; each backend provides them.

#include "platform/keys.hpp"
#include "platform/text_screen.hpp"
#include "sim/random_source.hpp"

namespace kiraso {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key; waits at most timeoutMs (forever when negative) and gives
  // KeyNone when the time runs out. A break gives KeyBreak.
  virtual Key WaitKey(int timeoutMs = -1) = 0;
  // True once a break is pending (Ctrl-C typed ahead, or SIGINT), without
  // taking any other key; the flag is cleared by the call.
  virtual bool TakeBreak() = 0;
};

class TextDisplay {
 public:
  virtual ~TextDisplay() = default;
  // Shows the screen as it is now.
  virtual void Present(const TextScreen& screen) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual double MonotonicSeconds() = 0;
};

// Local time of day and a monotonic clock from the system.
class SystemClock final : public Clock {
 public:
  TimeOfDay Now() override;
  double MonotonicSeconds() override;
};

}  // namespace kiraso
