#include "picture/block_symbols.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kiraso {
namespace {

struct Grid {
  std::vector<std::vector<std::string>> Cells;  // glyph per cell, row by row
  std::vector<std::string> Codes;               // every SGR parameter list, in order
};

// Splits the output into its cells and its colour codes.
Grid Parse(const std::string& out) {
  Grid grid;
  grid.Cells.emplace_back();
  for (std::size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b') {
      const std::size_t end = out.find('m', i);
      grid.Codes.push_back(out.substr(i + 2, end - i - 2));
      i = end + 1;
    } else if (out.compare(i, 2, "\r\n") == 0) {
      grid.Cells.emplace_back();
      i += 2;
    } else {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(out[i]);
      if (lead >= 0xF0) length = 4;
      else if (lead >= 0xE0) length = 3;
      else if (lead >= 0xC0) length = 2;
      grid.Cells.back().push_back(out.substr(i, length));
      i += length;
    }
  }
  return grid;
}

TEST(BlockSymbolsTest, OnePixelLinesStayUnbroken) {
  Framebuffer picture;
  picture.SetColor(2);
  picture.Line(0, 380, 639, 380);  // across
  picture.Line(30, 0, 30, 479);    // down
  const Grid grid = Parse(RenderBlockSymbols(picture, 64, 24, false));
  ASSERT_EQ(grid.Cells.size(), 24u);
  // Blocks are 5 x 10 pixels. Row 19 covers y 380..399: its top blocks hold
  // the line; x = 30 is block 6, the left half of column 3.
  for (int x = 0; x < 64; ++x) {
    if (x == 3) continue;  // where the lines cross
    EXPECT_EQ(grid.Cells[19][static_cast<std::size_t>(x)], "\u2580") << "column " << x;
  }
  EXPECT_EQ(grid.Cells[19][3], "\u259b");
  for (int y = 0; y < 24; ++y) {
    if (y == 19) continue;
    EXPECT_EQ(grid.Cells[static_cast<std::size_t>(y)][3], "\u258c") << "row " << y;
  }
}

TEST(BlockSymbolsTest, ColoursAreTheTerminalsOrTheExactPalette) {
  Framebuffer picture;
  picture.SetColor(1);
  picture.Line(0, 0, 639, 0);
  const Grid ansi = Parse(RenderBlockSymbols(picture, 8, 4, false));
  // EGA blue is ANSI colour 4; the background is black throughout.
  ASSERT_GE(ansi.Codes.size(), 2u);
  EXPECT_EQ(ansi.Codes.front(), "0");
  EXPECT_EQ(ansi.Codes[1], "34;40");
  EXPECT_EQ(ansi.Codes.back(), "0");
  const Grid rgb = Parse(RenderBlockSymbols(picture, 8, 4, true));
  EXPECT_EQ(rgb.Codes[1], "38;2;0;0;170;48;2;0;0;0");
}

TEST(BlockSymbolsTest, ASecondColourFillingTheRestBecomesTheBackground) {
  Framebuffer picture;
  // One cell of 4 x 4 cells over the picture: 160 x 120 pixels, blocks 80 x 60.
  picture.SetColor(3);
  for (int y = 0; y < 60; ++y) picture.Line(0, y, 159, y);  // the top half cyan
  picture.SetColor(1);
  for (int y = 60; y < 120; ++y) picture.Line(0, y, 79, y);  // bottom left blue
  const Grid grid = Parse(RenderBlockSymbols(picture, 4, 4, false));
  // Cyan on top (two blocks) wins; blue does not fill the rest, so it is left out.
  EXPECT_EQ(grid.Cells[0][0], "\u2580");
  picture.SetColor(1);
  for (int y = 60; y < 120; ++y) picture.Line(80, y, 159, y);  // now blue fills the bottom
  const Grid both = Parse(RenderBlockSymbols(picture, 4, 4, false));
  EXPECT_EQ(both.Cells[0][0], "\u2580");
  EXPECT_NE(std::find(both.Codes.begin(), both.Codes.end(), "36;44"), both.Codes.end());
}

TEST(BlockSymbolsTest, ABlackPictureIsBlanksOnBlack) {
  Framebuffer picture;
  const std::string out = RenderBlockSymbols(picture, 10, 3, false);
  const Grid grid = Parse(out);
  ASSERT_EQ(grid.Cells.size(), 3u);
  for (const auto& row : grid.Cells) {
    ASSERT_EQ(row.size(), 10u);
    for (const std::string& cell : row) EXPECT_EQ(cell, " ");
  }
  EXPECT_EQ(RenderBlockSymbols(picture, 0, 3, false), "");
}

}  // namespace
}  // namespace kiraso
