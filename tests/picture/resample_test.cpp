// The chart's colour indices made ready for a screen of another size and
// for chafa, which takes RGBA pixels.

#include "picture/resample.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kiraso {
namespace {

TEST(IndicesToRgbaTest, GivesTheSixteenEgaColoursOpaqueInPixelOrder) {
  // The EGA colours, written out: 0xAA for the normal, 0x55 added for the
  // bright ones, and brown (6) with its green halved.
  const std::uint8_t ega[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  // Every colour, in an order of its own, so that a pixel taken from the
  // wrong place shows.
  std::vector<std::uint8_t> indices;
  for (int i = 0; i < 16; ++i) indices.push_back(static_cast<std::uint8_t>((i * 7 + 3) % 16));
  std::vector<std::uint8_t> want;
  for (std::uint8_t index : indices) want.insert(want.end(), {ega[index][0], ega[index][1], ega[index][2], 0xFF});
  EXPECT_EQ(IndicesToRgba(indices), want);
  EXPECT_TRUE(IndicesToRgba({}).empty());
}

class ResampleTest : public ::testing::Test {
 protected:
  // A 8 x 4 source, colour 0 everywhere but what a case sets.
  std::vector<std::uint8_t> Source = std::vector<std::uint8_t>(32, 0);
  void Set(int x, int y, std::uint8_t c) { Source[y * 8 + x] = c; }
  std::string Rows(const std::vector<std::uint8_t>& pixels, int width) {
    std::string out;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      out += "0123456789ABCDEF"[pixels[i]];
      if ((i + 1) % width == 0) out += '/';
    }
    return out;
  }
};

TEST_F(ResampleTest, SameSizeCopiesAndPadsWithBlack) {
  Set(0, 0, 1);
  Set(7, 3, 15);
  EXPECT_EQ(Rows(ResamplePicture(Source, 8, 4, 8, 4, 10, 5), 10),
            "1000000000/0000000000/0000000000/0000000F00/0000000000/");
}

TEST_F(ResampleTest, ShrinkingKeepsOnePixelLinesAndTheMostFrequentColour) {
  for (int x = 0; x < 8; ++x) Set(x, 1, 2);  // a green line on one row only
  Set(4, 2, 1);
  Set(5, 2, 3);
  Set(5, 3, 3);
  EXPECT_EQ(Rows(ResamplePicture(Source, 8, 4, 4, 2, 4, 2), 4), "2222/0030/");
}

TEST_F(ResampleTest, GrowingRepeatsPixels) {
  std::vector<std::uint8_t> two = {1, 3};
  EXPECT_EQ(Rows(ResamplePicture(two, 2, 1, 4, 2, 4, 2), 4), "1133/1133/");
}

}  // namespace
}  // namespace kiraso
