/*
 * Fits a picture of colour indices to a canvas and turns indices into RGBA bytes. Each target
 * pixel stands for a block of source pixels and takes one colour found there, so nothing is
 * blended and the result is still indices. The two functions share no state; the output of the
 * first can be handed to the second.
 */
#include "picture/resample.hpp"

#include <algorithm>
#include <array>

#include "picture/framebuffer.hpp"

namespace kiraso {

std::vector<std::uint8_t> ResamplePicture(std::span<const std::uint8_t> indices, int sourceWidth,
                                          int sourceHeight, int width, int height, int canvasWidth,
                                          int canvasHeight) {
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(canvasWidth) * canvasHeight, 0);
  // A size beyond the canvas is scaled down to it, not cropped, and each side is limited alone:
  // 800x600 on a 640x600 canvas becomes 640x600.
  width = std::min(width, canvasWidth);
  height = std::min(height, canvasHeight);
  if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return canvas;
  auto source = [&](int x, int y) { return indices[static_cast<std::size_t>(y) * sourceWidth + x]; };
  if (width == sourceWidth && height == sourceHeight) {
    for (int y = 0; y < height; ++y) {
      std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(y) * sourceWidth, width,
                  canvas.begin() + static_cast<std::ptrdiff_t>(y) * canvasWidth);
    }
    return canvas;
  }
  // The extra entry closes the last block: from 5 columns to 2 the starts are 0, 2, 5.
  std::vector<int> columnStart(static_cast<std::size_t>(width) + 1);
  for (int x = 0; x <= width; ++x) columnStart[x] = static_cast<int>(static_cast<long>(x) * sourceWidth / width);
  for (int y = 0; y < height; ++y) {
    int y0 = static_cast<int>(static_cast<long>(y) * sourceHeight / height);
    int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long>(y + 1) * sourceHeight / height));
    for (int x = 0; x < width; ++x) {
      int x0 = columnStart[x];
      // When growing, neighbouring starts can be equal (2 columns to 3 give 0, 0, 1, 2); without
      // at least one column nothing would be counted and the pixel would turn black.
      int x1 = std::max(x0 + 1, columnStart[x + 1]);
      std::array<int, 16> counts{};
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) ++counts[source(sx, sy) & 15];
      }
      int best = 0;
      for (int c = 1; c < 16; ++c) {
        // Black gives way to any colour present, and a tie keeps the lower index: 7 black, one 4
        // and one 9 give 4.
        if (counts[c] > 0 && (best == 0 || counts[c] > counts[best])) best = c;
      }
      canvas[static_cast<std::size_t>(y) * canvasWidth + x] = static_cast<std::uint8_t>(best);
    }
  }
  return canvas;
}

std::vector<std::uint8_t> IndicesToRgba(std::span<const std::uint8_t> indices, const Palette& palette) {
  std::vector<std::uint8_t> rgba(indices.size() * 4);
  std::uint8_t* out = rgba.data();
  for (std::uint8_t index : indices) {
    std::uint32_t rgb = palette[index & 15];
    *out++ = static_cast<std::uint8_t>(rgb >> 16);
    *out++ = static_cast<std::uint8_t>(rgb >> 8);
    *out++ = static_cast<std::uint8_t>(rgb);
    *out++ = 0xFF;
  }
  return rgba;
}

}  // namespace kiraso
