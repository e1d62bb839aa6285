#pragma once
// Shrinking or growing the chart's colour indices for a screen of another size.

#include <cstdint>
#include <span>
#include <vector>

#include "picture/framebuffer.hpp"

namespace kiraso {

// Colour indices (sourceWidth x sourceHeight, rows top first) resampled to
// width x height and placed at the top left of a black canvas of
// canvasWidth x canvasHeight. Where several source pixels fall on one, the
// most frequent non-black colour wins, so one-pixel lines survive shrinking
// and every colour stays a palette colour.
std::vector<std::uint8_t> ResamplePicture(std::span<const std::uint8_t> indices, int sourceWidth,
                                          int sourceHeight, int width, int height, int canvasWidth,
                                          int canvasHeight);
// Colour indices to RGBA bytes through the palette, opaque.
std::vector<std::uint8_t> IndicesToRgba(std::span<const std::uint8_t> indices, const Palette& palette = kEgaPalette);

}  // namespace kiraso
