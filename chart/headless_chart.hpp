#pragma once
// A chart drawn where nothing shows it: a console of its own, the picture and
// the drawing facade, opened on no screen. The batch run, the icon tool, the
// benchmarks and the tests' fakes draw their charts on it.

#include <cstdint>

#include "chart/chart_frame.hpp"
#include "chart/graphics.hpp"
#include "console/console.hpp"
#include "console/devices.hpp"
#include "picture/framebuffer.hpp"
#include "picture/graphics_screen.hpp"

namespace kiraso {

class HeadlessChart {
 public:
  // No keys and no text display behind the console.
  HeadlessChart();
  // The console reads `keyboard` and shows on `display` (both outlive this).
  HeadlessChart(Keyboard& keyboard, TextDisplay& display);
  HeadlessChart(const HeadlessChart&) = delete;
  HeadlessChart& operator=(const HeadlessChart&) = delete;

  // Opens the facade on no screen and draws the frame for `throwCount`
  // throws, as the chart phase begins with it.
  void DrawFrame(std::int32_t throwCount, const ChartLook& look = ChartLook{});

  TextScreen& Screen() { return screen_; }
  Console& Con() { return console_; }
  Framebuffer& Picture() { return picture_; }
  Graphics& Gfx() { return graphics_; }

 private:
  NullKeyboard noKeys_;
  NullTextDisplay noDisplay_;
  TextScreen screen_;
  Console console_;
  Framebuffer picture_;
  Graphics graphics_;
  NullGraphicsScreen nowhere_;
};

}  // namespace kiraso
