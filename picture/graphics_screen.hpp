#pragma once
// A place the chart picture can be shown: a window, terminal pixels, block
// symbols, or nothing.

#include <memory>
#include <string>

#include "console/devices.hpp"
#include "picture/framebuffer.hpp"

namespace kiraso {

class GraphicsScreen {
 public:
  virtual ~GraphicsScreen() = default;
  // Switches to graphics; false when this screen cannot be had here.
  virtual bool Open() = 0;
  // Shows the picture as it is now.
  virtual void Present(const Framebuffer& picture) = 0;
  // Shortest sensible time between two presents (progress during long series).
  virtual double PresentInterval() const = 0;
  // Waits for one key in the window or on the keyboard; closing a window counts as a key.
  virtual Key WaitKey(Keyboard& keyboard) = 0;
  // The same for at most timeoutMs, kKeyNone when it runs out (a paced chart
  // reads its keys between frames). A window takes its own keys here.
  virtual Key WaitKeyFor(Keyboard& keyboard, int timeoutMs) { return keyboard.WaitKey(timeoutMs); }
  // Back to the text screen.
  virtual void Close() = 0;
  virtual const char* Name() const = 0;
};

// Shows nothing; key waits come from the keyboard.
class NullGraphicsScreen final : public GraphicsScreen {
 public:
  bool Open() override { return true; }
  void Present(const Framebuffer&) override {}
  double PresentInterval() const override { return 1e9; }
  Key WaitKey(Keyboard& keyboard) override { return keyboard.WaitKey(); }
  void Close() override {}
  const char* Name() const override { return "none"; }
};

}  // namespace kiraso
