#include "web/text_picture.hpp"

#include <gtest/gtest.h>

#include <string>

#include "picture/framebuffer.hpp"

namespace kiraso {
namespace {

// An ASCII dump of one cell, '#' for the foreground colour, '.' for the
// background, so that a failure shows the glyph as drawn.
std::string CellDump(const TextPicture& picture, int column, int row, std::uint8_t foreground) {
  std::string dump;
  for (int y = 0; y < kTextCellHeight; ++y) {
    for (int x = 0; x < kTextCellWidth; ++x) {
      const std::uint8_t pixel = picture[(kTextTop + row * kTextCellHeight + y) * 640 + column * kTextCellWidth + x];
      dump += pixel == foreground ? '#' : '.';
    }
    dump += '\n';
  }
  return dump;
}

std::string DoubledGlyph(std::uint8_t code) {
  std::string dump;
  for (int y = 0; y < kTextCellHeight; ++y) {
    for (int x = 0; x < kTextCellWidth; ++x) dump += (Glyph8x8(code)[y / 2] & (0x80 >> x)) ? '#' : '.';
    dump += '\n';
  }
  return dump;
}

TEST(TextPictureTest, CellsShowTheirGlyphsDoubledInTheirColoursAtTheCorners) {
  TextScreen screen;
  screen.SetColours(7, 0);
  screen.Clear();
  screen.Write("\xFE");  // the square of the dialogue's headings
  screen.SetColours(15, 1);
  screen.MoveTo(79, 23);
  screen.Write("\x84");  // ä, in the last column

  TextPicture picture;
  picture.fill(99);
  RenderTextScreen(screen, picture);

  EXPECT_EQ(CellDump(picture, 0, 0, 7), DoubledGlyph(0xFE));
  EXPECT_EQ(CellDump(picture, 79, 23, 15), DoubledGlyph(0x84));
  // The background of a cell is its own colour, also where the glyph has no pixel.
  EXPECT_EQ(picture[(kTextTop + 23 * kTextCellHeight) * 640 + 79 * kTextCellWidth], 1);
  EXPECT_EQ(picture[(kTextTop + 12 * kTextCellHeight) * 640 + 40 * kTextCellWidth], 0);
}

TEST(TextPictureTest, TheBandsAboveAndBelowTheTextAreBlackWhateverTheColours) {
  TextScreen screen;
  screen.SetColours(14, 4);
  screen.Clear();
  TextPicture picture;
  picture.fill(99);
  RenderTextScreen(screen, picture);
  for (int y = 0; y < 480; ++y) {
    const bool band = y < kTextTop || y >= kTextTop + TextScreen::kHeight * kTextCellHeight;
    for (int x = 0; x < 640; x += 7) {
      ASSERT_EQ(picture[y * 640 + x], band ? 0 : 4) << "at " << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace kiraso
