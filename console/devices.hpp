#pragma once
// The small interfaces the console is built on; each backend provides them.

#include "console/keys.hpp"
#include "console/text_screen.hpp"
#include "console/time_of_day.hpp"

namespace kiraso {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key; waits at most timeoutMs (forever when negative) and gives
  // kKeyNone when the time runs out. A break gives kKeyBreak.
  virtual Key WaitKey(int timeoutMs = -1) = 0;
  // True once a break is pending (Ctrl-C typed ahead, or SIGINT), without
  // taking any other key; the flag is cleared by the call.
  virtual bool TakeBreak() = 0;
  // What the console reads next: a line with echo, or one key press without.
  // Most devices need not know; the browser page lets a tap on the screen be
  // the key at a key wait and brings up a touch keyboard for a line.
  enum class Reading { Line, Key };
  virtual void WillRead(Reading /*what*/) {}
};

class TextDisplay {
 public:
  virtual ~TextDisplay() = default;
  // Shows the screen as it is now.
  virtual void Present(const TextScreen& screen) = 0;
};

// For a console nobody sees or types on (a chart drawn only to be saved):
// no key ever comes, nothing is shown.
class NullKeyboard final : public Keyboard {
 public:
  Key WaitKey(int = -1) override { return kKeyNone; }
  bool TakeBreak() override { return false; }
};

class NullTextDisplay final : public TextDisplay {
 public:
  void Present(const TextScreen&) override {}
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual double MonotonicSeconds() = 0;
};

}  // namespace kiraso
