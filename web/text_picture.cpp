/*
 * Draws the screen cell by cell, turning each character and attribute into palette indices.
 */
#include "web/text_picture.hpp"

#include <algorithm>

#include "picture/framebuffer.hpp"

namespace kiraso {

void RenderTextScreen(const TextScreen& screen, TextPicture& picture) {
  constexpr int kWidth = Framebuffer::kWidth;
  // The cells cover only rows 40 to 439, so this is what blackens the bands.
  std::fill(picture.begin(), picture.end(), std::uint8_t{0});
  for (int row = 0; row < TextScreen::kHeight; ++row) {
    for (int column = 0; column < TextScreen::kWidth; ++column) {
      const Cell& cell = screen.At(column, row);
      // An attribute of 0x1F gives colour 15 on colour 1.
      const std::uint8_t foreground = cell.Attr & 0x0F;
      const std::uint8_t background = cell.Attr >> 4;
      const std::array<std::uint8_t, 8>& glyph = Glyph8x8(cell.Char);
      // Row 1, column 2 starts at (40 + 16) * 640 + 16 = 35856.
      std::uint8_t* top = picture.data() + (kTextTop + row * kTextCellHeight) * kWidth + column * kTextCellWidth;
      for (int y = 0; y < kTextCellHeight; ++y) {
        const std::uint8_t bits = glyph[static_cast<std::size_t>(y / 2)];
        std::uint8_t* out = top + y * kWidth;
        // Bit 7 is the leftmost pixel.
        for (int x = 0; x < kTextCellWidth; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
      }
    }
  }
}

}  // namespace kiraso
