#include "picture/sixel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/framebuffer.hpp"
#include "tests/support/sixel_image.hpp"

namespace kiraso {
namespace {

// The palette index whose colour a decoded sixel colour is (registers are
// whole percentages, so #AA comes back as #AB); -1 if none is near.
int IndexOf(std::uint32_t rgb, const Palette& palette = kEgaPalette) {
  for (int c = 0; c < 16; ++c) {
    const std::uint32_t want = palette[static_cast<std::size_t>(c)];
    bool near = true;
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>(rgb >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF);
      near = near && d >= -1 && d <= 1;
    }
    if (near) return c;
  }
  return -1;
}

struct SixelCase {
  const char* Name;
  int Width, Height;
};

// Every pixel decodes to its own colour, whatever the colours, runs and sizes.
TEST(SixelTest, DecodesToEveryPixelsOwnColour) {
  const SixelCase cases[] = {{"chart-sized", 640, 480}, {"a partial last band", 37, 23}, {"one column", 1, 12},
                             {"one band", 300, 6}};
  for (const SixelCase& c : cases) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.Width) * c.Height);
    std::uint32_t noise = 5;
    for (int y = 0; y < c.Height; ++y) {
      for (int x = 0; x < c.Width; ++x) {
        // Long runs of one colour beside noise of all sixteen.
        noise = noise * 1103515245u + 12345u;
        const int colour = x < c.Width / 3 ? (y / 7) % 16 : x < 2 * c.Width / 3 ? 0 : static_cast<int>(noise >> 28);
        indices[static_cast<std::size_t>(y) * c.Width + x] = static_cast<std::uint8_t>(colour);
      }
    }
    const std::string sixel = EncodeSixel(indices, c.Width, c.Height);
    EXPECT_EQ(sixel.substr(0, 2), "\x1bP") << c.Name;
    EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\") << c.Name;
    const SixelImage image = DecodeSixel(sixel);
    ASSERT_EQ(image.Width, c.Width) << c.Name;
    ASSERT_EQ(image.Height, c.Height) << c.Name;
    for (int y = 0; y < c.Height; ++y) {
      for (int x = 0; x < c.Width; ++x) {
        ASSERT_EQ(IndexOf(image.At(x, y)), indices[static_cast<std::size_t>(y) * c.Width + x])
            << c.Name << " at (" << x << "," << y << ")";
      }
    }
  }
}

// The registers are the palette's colours.
TEST(SixelTest, RegistersAreThePalettes) {
  std::vector<std::uint8_t> indices(16 * 6);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 16);
  const SixelImage image = DecodeSixel(EncodeSixel(indices, 16, 6, kProjectorPalette));
  for (int x = 0; x < 16; ++x) EXPECT_EQ(IndexOf(image.At(x, 0), kProjectorPalette), x);
}

TEST(SixelTest, RunsOfOneColourAreShort) {
  std::vector<std::uint8_t> black(640 * 480, 0);
  const std::string sixel = EncodeSixel(black, 640, 480);
  EXPECT_LT(sixel.size(), 1500u) << "80 bands of one run each";
  EXPECT_NE(sixel.find("!640~"), std::string::npos);
}

}  // namespace
}  // namespace kiraso
