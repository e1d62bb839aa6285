/*
 * Checks a 640 x 480 picture of colour indices pixel by pixel, together with its palettes and the
 * 8 x 8 font its texts are painted in. The line tests paint into a fresh Framebuffer, list its
 * coloured pixels with Drawn and compare them with an expected list that Sorted has put in the
 * same order. ReferenceLine is a second, slower way to get a line's pixels: the hand-written cases
 * test it along with the picture, and the step and clipping tests then measure against it. The
 * font tests read the glyph rows directly, where the high bit of a byte is the leftmost pixel.
 */
#include "picture/framebuffer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kiraso {
namespace {

using Pixel = std::pair<int, int>;
using PixelList = std::vector<Pixel>;

// Pixels come out row by row, left to right, which is the order Sorted produces, so the two lists
// can be compared directly. Index 641, for example, is pixel (1, 1). Colour 0 counts as not drawn,
// so a test has to paint in another colour to see anything.
PixelList Drawn(const Framebuffer& picture) {
  PixelList out;
  const PixelVector& pixels = picture.Data();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] == 0) continue;
    out.emplace_back(static_cast<int>(i % Framebuffer::kWidth), static_cast<int>(i / Framebuffer::kWidth));
  }
  return out;
}

PixelList Sorted(PixelList pixels) {
  // Row first, then column, to match Drawn. The sort must come before unique, which removes only
  // neighbouring duplicates.
  std::sort(pixels.begin(), pixels.end(), [](const Pixel& a, const Pixel& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
  return pixels;
}

std::string Show(const PixelList& pixels) {
  std::string out;
  for (const auto& [x, y] : pixels) {
    out += '(';
    out += std::to_string(x);
    out += ',';
    out += std::to_string(y);
    out += ") ";
  }
  return out;
}

// The line walked step by step over its whole length, without clipping,
// keeping the pixels that land on the picture.
PixelList ReferenceLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  // The differences need 64 bits: from INT_MIN to INT_MAX is 2^32 - 1, more than an int holds.
  const std::int64_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const std::int64_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
  PixelList out;
  auto plot = [&](std::int64_t x, std::int64_t y) {
    if (x >= 0 && x < Framebuffer::kWidth && y >= 0 && y < Framebuffer::kHeight) {
      out.emplace_back(static_cast<int>(x), static_cast<int>(y));
    }
  };
  std::int64_t x = x1, y = y1;
  if (dx >= dy) {
    // The longer axis advances on each step and d decides when the other one follows. From (0, 0)
    // to (2, 1), d starts at 0: (0, 0) is plotted and d becomes 2, (1, 0) is plotted and y moves
    // to 1, then (2, 1) is plotted. Because the test is d > 0 and not d >= 0, an exact half stays
    // on the starting row.
    std::int64_t d = 2 * dy - dx;
    for (std::int64_t i = 0; i <= dx; ++i, x += sx) {
      plot(x, y);
      if (d > 0) y += sy, d -= 2 * dx;
      d += 2 * dy;
    }
  } else {
    // The same walk with the axes swapped, for lines steeper than 45 degrees.
    std::int64_t d = 2 * dx - dy;
    for (std::int64_t i = 0; i <= dy; ++i, y += sy) {
      plot(x, y);
      if (d > 0) x += sx, d -= 2 * dy;
      d += 2 * dx;
    }
  }
  return Sorted(out);
}

// WCAG's contrast of two colours: (L1 + 0,05) / (L2 + 0,05) of their
// relative luminances.
double Luminance(std::uint32_t rgb) {
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int channel = 0; channel < 3; ++channel) {
    // The shift binds tighter than the mask, so channels 0, 1 and 2 are red, green and blue. Each
    // is scaled to 0..1 and made linear before weighting, as sRGB values are not proportional to
    // light.
    const double c = static_cast<double>(rgb >> (16 - 8 * channel) & 0xFF) / 255.0;
    sum += weights[channel] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}
// White has luminance 1, hence 1 + 0.05 on top. Black gives 1.05 / 0.05 = 21, the largest contrast
// there is.
double ContrastOnWhite(std::uint32_t rgb) { return 1.05 / (Luminance(rgb) + 0.05); }

TEST(PaletteTest, TheProjectorsColoursReadOnWhite) {
  const struct {
    int Index;
    std::uint32_t Rgb;
  } fixed[] = {{0, 0xFFFFFF}, {2, 0x006400}, {1, 0x0000AA}, {3, 0xB35900}, {8, 0x767676},
               {9, 0xB00060}, {11, 0x000000}, {14, 0x7A5C00}};
  for (const auto& f : fixed) EXPECT_EQ(kProjectorPalette[static_cast<std::size_t>(f.Index)], f.Rgb) << f.Index;
  // Entry 0 is left out because it is the white ground itself, whose contrast with white is 1.
  for (int i = 1; i < 16; ++i) {
    EXPECT_GE(ContrastOnWhite(kProjectorPalette[static_cast<std::size_t>(i)]), 4.5) << "entry " << i;
  }
  // The yardstick itself: black on white is 21 : 1, mid grey #767676 just 4.5.
  EXPECT_NEAR(ContrastOnWhite(0x000000), 21.0, 1e-9);
  EXPECT_NEAR(ContrastOnWhite(0x767676), 4.54, 0.01);
}

TEST(PaletteTest, APictureKeepsItsPaletteAndTheNearestEgaColours) {
  Framebuffer picture;
  EXPECT_EQ(picture.Colors(), kEgaPalette);
  // SetPalette changes no pixel index, yet it has to raise the generation.
  const std::uint64_t before = picture.Generation();
  picture.SetPalette(kProjectorPalette);
  EXPECT_GT(picture.Generation(), before) << "a screen shows the new colours";
  picture.Clear();
  EXPECT_EQ(picture.Colors(), kProjectorPalette);
  // An exact palette colour must map to its own index. The values after this loop include the
  // projector's entries 2 and 3, which are not EGA colours and go to the closest one: entry 3
  // becomes index 6, not 3.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(NearestEgaIndex(kEgaPalette[static_cast<std::size_t>(i)]), i);
  EXPECT_EQ(NearestEgaIndex(0xFFFFFF), 15);
  EXPECT_EQ(NearestEgaIndex(0x006400), 2);
  EXPECT_EQ(NearestEgaIndex(0xB35900), 6);
}

TEST(FramebufferTest, StartsBlackAndClearKeepsTheColour) {
  Framebuffer picture;
  EXPECT_TRUE(Drawn(picture).empty());
  EXPECT_EQ(picture.Data().size(), 640u * 480u);
  picture.SetColor(5);
  picture.Line(0, 0, 639, 479);
  picture.Clear();
  EXPECT_TRUE(Drawn(picture).empty());
  EXPECT_EQ(picture.Color(), 5);
  // 0x1C is 28, and its low four bits are 12.
  picture.SetColor(0x1C);  // only the low four bits count
  EXPECT_EQ(picture.Color(), 12);
}

TEST(FramebufferTest, LinesFollowTheBresenhamRule) {
  struct Case {
    int X1, Y1, X2, Y2;
    PixelList Expected;
  };
  // Direction matters for exact halves: (0, 0) to (2, 1) passes through (1, 0), while the way back
  // passes through (1, 1). Swapping the end points to simplify the drawing would therefore change
  // pixels.
  const Case cases[] = {
      {5, 5, 5, 5, {{5, 5}}},
      {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {6, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
      {4, 4, 4, 1, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
      {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {4, 1, 1, 4, {{4, 1}, {3, 2}, {2, 3}, {1, 4}}},
      // The eight octants around (10, 10).
      {10, 10, 15, 12, {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}, {15, 12}}},
      {10, 10, 5, 12, {{10, 10}, {9, 10}, {8, 11}, {7, 11}, {6, 12}, {5, 12}}},
      {10, 10, 15, 8, {{10, 10}, {11, 10}, {12, 9}, {13, 9}, {14, 8}, {15, 8}}},
      {10, 10, 5, 8, {{10, 10}, {9, 10}, {8, 9}, {7, 9}, {6, 8}, {5, 8}}},
      {10, 10, 12, 15, {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {12, 14}, {12, 15}}},
      {10, 10, 8, 15, {{10, 10}, {10, 11}, {9, 12}, {9, 13}, {8, 14}, {8, 15}}},
      {10, 10, 12, 5, {{10, 10}, {10, 9}, {11, 8}, {11, 7}, {12, 6}, {12, 5}}},
      {10, 10, 8, 5, {{10, 10}, {10, 9}, {9, 8}, {9, 7}, {8, 6}, {8, 5}}},
      // An exact half keeps the row of the point the line starts from.
      {0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {2, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}}},
      {0, 0, 1, 2, {{0, 0}, {0, 1}, {1, 2}}},
      // Corners and edges of the picture.
      {639, 479, 639, 479, {{639, 479}}},
      {637, 0, 641, 0, {{637, 0}, {638, 0}, {639, 0}}},
      {-1, -1, 1, 1, {{0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    Framebuffer picture;
    picture.SetColor(9);
    picture.Line(c.X1, c.Y1, c.X2, c.Y2);
    const PixelList drawn = Drawn(picture);
    const std::string name = "line (" + std::to_string(c.X1) + "," + std::to_string(c.Y1) + ")-(" +
                             std::to_string(c.X2) + "," + std::to_string(c.Y2) + ")";
    EXPECT_EQ(drawn, Sorted(c.Expected)) << name << " drew " << Show(drawn);
    // Holding the reference to the same hand-written lists is what lets later tests use it as
    // their measure.
    EXPECT_EQ(ReferenceLine(c.X1, c.Y1, c.X2, c.Y2), Sorted(c.Expected)) << name << " (reference)";
    for (const auto& [x, y] : drawn) EXPECT_EQ(picture.At(x, y), 9) << name;
  }
}

// The chart's one-column steps, every pair of heights and the picture's
// edge columns: exactly the pixels of the general line, and nothing else.
TEST(FramebufferTest, StepLinesAreTheLinesPixels) {
  // Neither picture is cleared between lines, so the comparisons cover everything painted so far.
  // The colour runs through 1..15 and changes with each y2, so a pixel also tells which line
  // painted it last, and it is never the background 0.
  Framebuffer general, step;
  for (const int x : {1, 2, 32, 333, 639}) {
    for (int y1 = 0; y1 < Framebuffer::kHeight; ++y1) {
      for (int y2 = 0; y2 < Framebuffer::kHeight; ++y2) {
        const std::uint8_t color = static_cast<std::uint8_t>(1 + (x + y1 + y2) % 15);
        general.SetColor(color);
        step.SetColor(color);
        general.Line(x - 1, y1, x, y2);
        step.StepLine(x, y1, y2);
      }
      // Only the two columns are compared after each y1. The whole picture is compared once per x,
      // since doing that for each of the 480 starting rows would be slow.
      for (int y = 0; y < Framebuffer::kHeight; ++y) {
        ASSERT_EQ(step.At(x - 1, y), general.At(x - 1, y)) << "x " << x << " from y " << y1 << ", row " << y;
        ASSERT_EQ(step.At(x, y), general.At(x, y)) << "x " << x << " from y " << y1 << ", row " << y;
      }
    }
    ASSERT_EQ(step.Data(), general.Data()) << "x " << x << ": pixels outside the two columns";
  }
  Framebuffer single;
  single.SetColor(3);
  // StepLine takes the right column and runs from x - 1 at y1 to x at y2. Here the line is 150
  // rows high: column 99 holds y 390 down to 315, and column 100 holds 314 down to 240.
  single.StepLine(100, 390, 240);
  EXPECT_EQ(Drawn(single), Sorted(ReferenceLine(99, 390, 100, 240)));
  EXPECT_GT(single.Generation(), 0u);
}

TEST(FramebufferTest, ClippedLinesKeepThePixelsOfTheWholeLine) {
  // The fixed seed repeats the same lines on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> xs(-1500, 2200), ys(-1200, 1700);
  struct Line {
    int X1, Y1, X2, Y2;
  };
  // These reach much further out than the random lines, but stay short enough for ReferenceLine,
  // which walks every step: the longest takes about two million.
  std::vector<Line> lines = {
      {-1000000, -3, 1000000, 500}, {700, -999999, -20, 999999}, {-5, 240, 100000, 239},
      {639, -300000, 0, 300000},    {-33, -1, 700, 478},         {320, 240, -1000, -700},
  };
  for (int i = 0; i < 1500; ++i) lines.push_back({xs(random), ys(random), xs(random), ys(random)});
  for (const Line& l : lines) {
    Framebuffer picture;
    // No colour is set, so this relies on a new picture starting with one other than 0; otherwise
    // Drawn would list nothing.
    picture.Line(l.X1, l.Y1, l.X2, l.Y2);
    const PixelList drawn = Drawn(picture);
    // Clipping may not simply restart the line at the picture's edge: the rounding there depends
    // on all the steps before it, and a fresh start could shift pixels by one row or column.
    const PixelList expected = ReferenceLine(l.X1, l.Y1, l.X2, l.Y2);
    ASSERT_EQ(drawn, expected) << "line (" << l.X1 << "," << l.Y1 << ")-(" << l.X2 << "," << l.Y2
                               << "): drew " << Show(drawn) << "\nexpected " << Show(expected);
  }
}

TEST(FramebufferTest, FarOffCoordinatesNeitherOverflowNorWalk) {
  // The diagonal ends at 479, where the picture runs out of rows before it runs out of columns.
  auto diagonal = [] {
    PixelList out;
    for (int v = 0; v < Framebuffer::kHeight; ++v) out.emplace_back(v, v);
    return out;
  };
  auto row = [](int y) {
    PixelList out;
    for (int x = 0; x < Framebuffer::kWidth; ++x) out.emplace_back(x, y);
    return out;
  };
  auto column = [](int x) {
    PixelList out;
    for (int y = 0; y < Framebuffer::kHeight; ++y) out.emplace_back(x, y);
    return out;
  };
  struct Case {
    int X1, Y1, X2, Y2;
    PixelList Expected;
  };
  // The expected lists are written out here because ReferenceLine would need up to 2^32 steps. For
  // (INT_MIN, 0) to (INT_MAX, 1), d starts at 3 - 2^32 and grows by 2 a step, so it first exceeds
  // 0 at step 2^31 - 1, where x is -1. The next pixel, x = 0, is already on row 1, and row 0 shows
  // nothing.
  const Case cases[] = {
      {-2000000000, -2000000000, 2000000000, 2000000000, diagonal()},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, diagonal()},
      {INT_MAX, INT_MAX, INT_MIN, INT_MIN, diagonal()},
      {INT_MIN, 7, INT_MAX, 7, row(7)},
      {3, INT_MAX, 3, INT_MIN, column(3)},
      // 2^32 - 1 steps for one row: the step comes exactly at x = 0.
      {INT_MIN, 0, INT_MAX, 1, row(1)},
      {INT_MAX, INT_MIN, INT_MAX, INT_MAX, {}},
      {INT_MIN, INT_MAX, INT_MAX, INT_MAX, {}},
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN, {}},
  };
  for (const Case& c : cases) {
    Framebuffer picture;
    picture.Line(c.X1, c.Y1, c.X2, c.Y2);
    EXPECT_EQ(Drawn(picture), Sorted(c.Expected))
        << "line (" << c.X1 << "," << c.Y1 << ")-(" << c.X2 << "," << c.Y2 << ")";
  }
}

// Paints glyph `code` at (x, y) pixel by pixel, as text is expected to look.
void PaintGlyph(Framebuffer& picture, int x, int y, std::uint8_t code) {
  const auto& glyph = Glyph8x8(code);
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      // Bit 7 is column 0, so 0x80 >> col picks the pixel; unset bits leave the picture as it was.
      if (glyph[row] & (0x80 >> col)) picture.PutPixel(x + col, y + row);
    }
  }
}

TEST(FramebufferTest, TextCellsOffThePictureAreLeftOut) {
  struct Glyph {
    int X, Y;
    char Code;
  };
  struct Case {
    int X, Y;
    std::string Text;
    std::vector<Glyph> Expected;
  };
  // A character is painted only if its whole 8 x 8 cell fits, so x must lie in 0..632 and y in
  // 0..472. At x = -4 the A is dropped but the B at 4 is painted. From INT_MAX - 3 the second cell
  // would start beyond the int range, so its position must not be computed in plain int.
  const Case cases[] = {
      {100, 50, "Ab", {{100, 50, 'A'}, {108, 50, 'b'}}},
      {-4, 10, "AB", {{4, 10, 'B'}}},
      {-8, 10, "AB", {{0, 10, 'B'}}},
      {-16, 10, "AB", {}},
      {624, 10, "ABC", {{624, 10, 'A'}, {632, 10, 'B'}}},
      {632, 10, "A", {{632, 10, 'A'}}},
      {633, 10, "A", {}},
      {10, 472, "A", {{10, 472, 'A'}}},
      {10, 473, "A", {}},
      {10, -1, "A", {}},
      {INT_MIN, 0, "AB", {}},
      {INT_MAX - 3, 0, "AB", {}},
      {0, 0, "", {}},
  };
  for (const Case& c : cases) {
    Framebuffer picture, expected;
    picture.SetColor(2);
    expected.SetColor(2);
    picture.OutTextXY(c.X, c.Y, c.Text);
    for (const Glyph& g : c.Expected) PaintGlyph(expected, g.X, g.Y, static_cast<std::uint8_t>(g.Code));
    // The pixel positions are compared first, then the full data, which also catches a wrong
    // colour.
    EXPECT_EQ(Drawn(picture), Drawn(expected)) << "\"" << c.Text << "\" at " << c.X << "," << c.Y;
    EXPECT_EQ(picture.Data(), expected.Data()) << "\"" << c.Text << "\" at " << c.X << "," << c.Y;
  }
}

TEST(FramebufferTest, TextPaintsOnlyTheSetPixelsOfAGlyph) {
  Framebuffer picture;
  picture.SetColor(4);
  // A band of colour 4 lies under both character cells, x 40..55 and y 20..27, so that pixels a
  // glyph leaves unset can be told from pixels painted black.
  for (int y = 20; y < 28; ++y) picture.Line(40, y, 55, y);
  picture.SetColor(2);
  picture.OutTextXY(40, 20, "O\xDB");
  const auto& glyph = Glyph8x8('O');
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      EXPECT_EQ(picture.At(40 + col, 20 + row), (glyph[row] & (0x80 >> col)) ? 2 : 4)
          << "row " << row << " col " << col;
      EXPECT_EQ(picture.At(48 + col, 20 + row), 2);  // the full block covers its cell
    }
  }
}

TEST(FramebufferTest, GenerationCountsChanges) {
  Framebuffer picture;
  std::uint64_t last = picture.Generation();
  // Each call also stores the current generation, so it reports only changes since the previous
  // call.
  auto changed = [&] {
    const bool moved = picture.Generation() != last;
    last = picture.Generation();
    return moved;
  };
  picture.Line(0, 0, 5, 5);
  EXPECT_TRUE(changed());
  picture.OutTextXY(10, 10, "A");
  EXPECT_TRUE(changed());
  picture.PutPixel(1, 1);
  EXPECT_TRUE(changed());
  picture.Clear();
  EXPECT_TRUE(changed());
  // One check covers these four calls: choosing a colour and drawing wholly off the picture must
  // all leave the generation alone.
  picture.SetColor(3);
  picture.Line(-10, -10, -5, -5);
  picture.OutTextXY(-100, 0, "A");
  picture.PutPixel(640, 0);
  EXPECT_FALSE(changed());
}

TEST(FramebufferTest, KeepsTheTextsThatPaintedUntilCleared) {
  Framebuffer picture;
  picture.SetColor(3);
  picture.OutTextXY(10, 20, "Kopf");
  picture.OutTextXY(10, 475, "below");     // no row of it on the picture
  picture.OutTextXY(-100, 0, "A");         // wholly left of it
  picture.OutTextXY(636, 0, "AB");         // no cell wholly on it
  picture.SetColor(2);
  picture.OutTextXY(-4, 30, "xy");         // the y still shows: kept as given
  picture.OutTextXY(0, 40, "");
  // A text is kept once at least one of its cells was painted, and then with its original position
  // and full string: "xy" stays at x = -4 although only the y shows. At x = 636 not even the A
  // fits, as it would end past 639.
  const std::vector<PictureText> expected = {{10, 20, 3, "Kopf"}, {-4, 30, 2, "xy"}};
  EXPECT_EQ(picture.Texts(), expected);
  picture.Clear();
  EXPECT_TRUE(picture.Texts().empty());
}

// --- the font ---

int Column(std::uint8_t bits) { return 7 - std::countr_zero(bits); }  // rightmost set pixel

TEST(Font8x8Test, TheArrowHeadsPointAlongTheAxes) {
  const auto& right = Glyph8x8(16);
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(right[row] & 1, 0) << "column 7 stays clear, row " << row;
    EXPECT_EQ(right[row] != 0, row <= 6) << "rows 0..6 only, row " << row;
    // Column turns the lowest set bit into a column, so a row byte of 0x02 gives 6. All rows but
    // the tip's must end further left, which leaves a single foremost pixel.
    if (row != 3 && right[row] != 0) {
      EXPECT_LT(Column(right[row]), 6) << "row " << row;
    }
  }
  EXPECT_EQ(Column(right[3]), 6) << "the tip is row 3, column 6";

  const auto& up = Glyph8x8(30);
  EXPECT_EQ(up[0], 0x10) << "the apex is the single pixel at column 3 of row 0";
  for (int row = 1; row < 8; ++row) {
    // Each row down to row 6 has at least as many pixels as the one above, so the head widens away
    // from its apex. Row 7 is compared with 0 and may be blank.
    EXPECT_GE(std::popcount(up[row]), row <= 6 ? std::popcount(up[row - 1]) : 0) << "row " << row;
    if (up[row] != 0) {
      EXPECT_TRUE(up[row] & 0x10) << "centred on column 3, row " << row;
    }
  }
}

TEST(Font8x8Test, BlocksAndSquares) {
  for (std::uint8_t bits : Glyph8x8(219)) EXPECT_EQ(bits, 0xFF);
  for (std::uint8_t bits : Glyph8x8(32)) EXPECT_EQ(bits, 0);
  for (std::uint8_t bits : Glyph8x8(0)) EXPECT_EQ(bits, 0);
  int square = 0;
  for (std::uint8_t bits : Glyph8x8(254)) square += std::popcount(bits);
  // At least as many pixels as a 3 x 3 square, but fewer than the 64 of the full block.
  EXPECT_GE(square, 9);
  EXPECT_LT(square, 64);
}

TEST(Font8x8Test, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::array<std::uint8_t, 8>> seen;
  std::vector<int> codes;
  for (int code = 33; code <= 126; ++code) codes.push_back(code);
  // Beyond ASCII come the German umlauts and sharp s at their code page 437 positions, then the
  // full block, the square and the two arrow heads. The space is left out because its glyph is
  // blank.
  for (int code : {132, 148, 129, 142, 153, 154, 225, 219, 254, 16, 30}) codes.push_back(code);
  for (int code : codes) {
    const auto& glyph = Glyph8x8(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(std::any_of(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b != 0; }))
        << "code " << code << " is blank";
    // The insert reports false when an equal glyph is already in the set.
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " looks like another character";
  }
}

TEST(Font8x8Test, LettersAndDigitsStandOnTheBaseline) {
  const std::string descenders = "gjpqy";
  for (int code = '0'; code <= 'z'; ++code) {
    // The codes from '0' to 'z' also include punctuation, which need not stand on the baseline.
    if (!std::isalnum(code)) continue;
    const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
    // Row 6 is the baseline, and row 7 is used only by the five descending small letters. Capitals
    // such as Q must stay above row 7, or they would touch the text in the cell below.
    EXPECT_EQ(Glyph8x8(static_cast<std::uint8_t>(code))[7] != 0, descends)
        << "'" << static_cast<char>(code) << "' row 7";
    EXPECT_NE(Glyph8x8(static_cast<std::uint8_t>(code))[6], 0) << "'" << static_cast<char>(code) << "' row 6";
  }
}

}  // namespace
}  // namespace kiraso
