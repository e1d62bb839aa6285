#pragma once
// A console and a chart picture with nothing behind them: a scripted
// keyboard, an in-memory text display and an in-memory chart screen.

#include <algorithm>
#include <cstdint>

#include "console/console.hpp"
#include "chart/graphics.hpp"
#include "testing/memory_backend.hpp"

namespace kiraso::testing_support {

struct HeadlessGraphics {
  // True while nothing has been drawn on the picture.
  bool Blank() const {
    return std::all_of(Picture.Data().begin(), Picture.Data().end(), [](std::uint8_t p) { return p == 0; });
  }

  TextScreen Screen;
  ScriptedKeyboard Keys;
  MemoryDisplay Display;
  Console Con{Screen, Keys, Display};
  Framebuffer Picture;
  Graphics Gfx{Picture, Con};
  MemoryGraphicsScreen Memory;
};

}  // namespace kiraso::testing_support
