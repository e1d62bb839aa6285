#pragma once
// Sixel graphics straight from the picture's colour indices: the 16 palette
// colours as the registers, each band of six rows written colour by colour.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picture/framebuffer.hpp"

namespace kiraso {

// The DCS sequence for a `width` x `height` picture of colour indices of
// `palette` (row by row), 1:1 pixels, every pixel painted. Height a multiple
// of 6 keeps the last band whole; rows past the picture stay unpainted.
std::string EncodeSixel(std::span<const std::uint8_t> indices, int width, int height,
                        const Palette& palette = kEgaPalette);

}  // namespace kiraso
