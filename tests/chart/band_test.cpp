// The 95 % band beneath the curves: its pixels against the formula, its
// legend, and the frame lying over it untouched.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "chart/chart_frame.hpp"
#include "testing/headless_graphics.hpp"
#include "tests/chart/picture_check.hpp"

namespace kiraso {
namespace {

using testing_support::Dump;

class BandTest : public ::testing::Test, protected testing_support::HeadlessGraphics {
 protected:
  void DrawFrame(std::int32_t n, bool band) {
    Gfx.Open(&Memory);
    ChartLook look;
    look.Band = band;
    DrawFramePicture(n, Gfx, look);
  }
};

// 0,5 +- 1,96 * sqrt(0,25 / t) percent at y = 390 - 3p, for the throw count
// t that column x stands for, written out here on its own.
std::set<std::pair<int, int>> ExpectedBand(std::int32_t n) {
  const int step = n <= 30000 ? 1 : n / 30000 + 1;
  std::set<std::pair<int, int>> pixels;
  for (int x = 31; x <= 639; x += 2) {
    const double t = (x - 30) * static_cast<double>(n) / 610 + step;
    const double p = 1.96 * std::sqrt(0.25 / t) * 100;
    for (const double percent : {50 + p, 50 - p}) {
      const int y = static_cast<int>(std::floor(390 - 3 * percent + 0.5));
      if (y >= 101 && y <= 379 && y != 240) pixels.insert({x, y});
    }
  }
  return pixels;
}

TEST_F(BandTest, PixelsFollowTheFormulaAndTheFrameLiesOverThem) {
  for (const std::int32_t n : {1, 10, 1000, 30001, 7649999}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    DrawFrame(n, false);
    const Framebuffer frame = Picture;
    DrawFrame(n, true);
    const std::set<std::pair<int, int>> expected = ExpectedBand(n);
    // For n = 1 the band lies wholly outside the frame's rows.
    EXPECT_EQ(expected.empty(), n == 1);
    int near = 0;
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      for (int x = 0; x < Framebuffer::kWidth; ++x) {
        const int pixel = Picture.At(x, y);
        if (frame.At(x, y) != 0) {
          // Whatever the frame draws stays as it is.
          ASSERT_EQ(pixel, frame.At(x, y)) << x << "," << y;
          continue;
        }
        if (y >= 30 && y < 38) continue;  // the legend
        if (pixel == 0) {
          ASSERT_FALSE(expected.count({x, y})) << "band pixel missing at " << x << "," << y;
          continue;
        }
        ASSERT_EQ(pixel, 8) << x << "," << y;
        // Exactly the formula's pixel, or one row off where a half rounds either way.
        if (!expected.count({x, y})) {
          ASSERT_TRUE(expected.count({x, y - 1}) || expected.count({x, y + 1})) << x << "," << y;
          ++near;
        }
      }
    }
    EXPECT_LE(near, 2);
  }
}

TEST_F(BandTest, NeverOnTheFrameOrOutsideItsRows) {
  DrawFrame(100000, true);
  for (int x = 0; x < Framebuffer::kWidth; ++x) {
    for (const int y : {100, 240, 380}) EXPECT_NE(Picture.At(x, y), 8) << x << "," << y;
  }
  for (int y = 38; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x <= 30; ++x) EXPECT_NE(Picture.At(x, y), 8) << x << "," << y;
    for (int x = 32; x < Framebuffer::kWidth; x += 2) EXPECT_NE(Picture.At(x, y), 8) << "even column " << x;
  }
}

TEST_F(BandTest, LegendStandsAboveKopfInDarkGrey) {
  DrawFrame(1000, true);
  Framebuffer legend;
  legend.SetColor(8);
  legend.OutTextXY(10, 30, "\xFA\xFA: 95 %-Band");
  for (int y = 30; y < 38; ++y) {
    for (int x = 10; x < 10 + 13 * 8; ++x) {
      ASSERT_EQ(Picture.At(x, y), legend.At(x, y)) << x << "," << y << "\n" << Dump(Picture, 10, 30, 114, 37);
    }
  }
}

TEST_F(BandTest, WithoutTheOptionNothingIsGrey) {
  DrawFrame(1000, false);
  for (const std::uint8_t pixel : Picture.Data()) ASSERT_NE(pixel, 8);
}

}  // namespace
}  // namespace kiraso
