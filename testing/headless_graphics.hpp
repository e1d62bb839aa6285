#pragma once
// The headless chart over fakes: a scripted keyboard, an in-memory text
// display, and an in-memory chart screen to open the facade on.

#include <algorithm>
#include <cstdint>

#include "console/console.hpp"
#include "chart/graphics.hpp"
#include "chart/headless_chart.hpp"
#include "testing/memory_backend.hpp"

namespace kiraso::testing_support {

struct HeadlessGraphics {
  // True while nothing has been drawn on the picture.
  bool Blank() const {
    return std::all_of(Picture.Data().begin(), Picture.Data().end(), [](std::uint8_t p) { return p == 0; });
  }

  ScriptedKeyboard Keys;
  MemoryDisplay Display;
  HeadlessChart Chart{Keys, Display};
  TextScreen& Screen = Chart.Screen();
  Console& Con = Chart.Con();
  Framebuffer& Picture = Chart.Picture();
  Graphics& Gfx = Chart.Gfx();
  MemoryGraphicsScreen Memory;
};

}  // namespace kiraso::testing_support
