// The 95 % band beneath the curves: its pixels against the formula, its
// legend, and the frame lying over it untouched.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "chart/chart_frame.hpp"
#include "testing/headless_graphics.hpp"
#include "tests/chart/picture_check.hpp"

namespace kiraso {
namespace {

using testing_support::Dump;

class BandTest : public ::testing::Test, protected testing_support::HeadlessGraphics {
 protected:
  void DrawFrame(std::int32_t n, bool band, double probability = 0.5, std::string label = "") {
    Gfx.Open(&Memory);
    ChartLook look;
    look.Band = band;
    look.Probability = probability;
    look.ProbabilityLabel = std::move(label);
    DrawFramePicture(n, Gfx, look);
  }
};

// p +- 1,96 * sqrt(p (1 - p) / t), in percent at y = 390 - 3 x percent, for
// the throw count t that column x stands for, written out here on its own.
std::set<std::pair<int, int>> ExpectedBand(std::int32_t n, double probability) {
  const int step = n <= 30000 ? 1 : n / 30000 + 1;
  std::set<std::pair<int, int>> pixels;
  for (int x = 31; x <= 639; x += 2) {
    const double t = (x - 30) * static_cast<double>(n) / 610 + step;
    const double p = 1.96 * std::sqrt(probability * (1 - probability) / t) * 100;
    const double centre = 100 * probability;
    for (const double percent : {centre + p, centre - p}) {
      const int y = static_cast<int>(std::floor(390 - 3 * percent + 0.5));
      if (y >= 101 && y <= 379 && y != 240) pixels.insert({x, y});
    }
  }
  return pixels;
}

TEST_F(BandTest, PixelsFollowTheFormulaAndTheFrameLiesOverThem) {
  for (const double probability : {0.5, 0.3, 1.0 / 6, 0.9}) {
    for (const std::int32_t n : {1, 10, 1000, 30001, 7649999}) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", p = " + std::to_string(probability));
      DrawFrame(n, false, probability);
      const Framebuffer frame = Picture;
      DrawFrame(n, true, probability);
      const std::set<std::pair<int, int>> expected = ExpectedBand(n, probability);
      // For n = 1 the band lies wholly outside the frame's rows.
      if (probability == 0.5) {
        EXPECT_EQ(expected.empty(), n == 1);
      }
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

// Another coin than the fair one: a line in colour 14 at the height of 100 p
// percent from column 31 to 639 and its label 10 pixels above its right end;
// the fair coin has neither.
TEST_F(BandTest, ProbabilityLineAndItsLabel) {
  struct Case {
    double Probability;
    const char* Label;
    int Row;
  };
  const Case cases[] = {{0.3, "p = 0,3", 300}, {1.0 / 6, "p = 1/6", 340}, {0.9, "p = 0.9", 120}, {0.999, "p = 0,999", 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    DrawFrame(1000, true, c.Probability, c.Label);
    EXPECT_EQ(ProbabilityRow(c.Probability), c.Row);
    const int labelX = 640 - 8 * static_cast<int>(std::string(c.Label).size());
    Framebuffer label;
    label.SetColor(14);
    label.OutTextXY(labelX, c.Row - 10, c.Label);
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      for (int x = 0; x < Framebuffer::kWidth; ++x) {
        const bool onLine = y == c.Row && x >= 31;
        const bool inLabel = label.At(x, y) == 14;
        ASSERT_EQ(Picture.At(x, y) == 14, onLine || inLabel) << x << "," << y << "\n"
                                                             << Dump(Picture, labelX, c.Row - 10, 639, c.Row);
      }
    }
  }
  DrawFrame(1000, true);
  for (const std::uint8_t pixel : Picture.Data()) ASSERT_NE(pixel, 14);
}

TEST_F(BandTest, WithoutTheOptionNothingIsGrey) {
  DrawFrame(1000, false);
  for (const std::uint8_t pixel : Picture.Data()) ASSERT_NE(pixel, 8);
}

}  // namespace
}  // namespace kiraso
