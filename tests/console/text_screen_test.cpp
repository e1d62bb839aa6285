/*
 * Drives a TextScreen through its public calls and reads back the cursor, the attribute, and
 * single cells or whole rows. The fixture gives each test a fresh screen of 80 by 25 cells, and
 * NumberRows labels every row, so that a scroll shows as "row 1" on row 0. Row returns the raw
 * codes at full width, while RowUtf8 returns glyphs without the trailing blanks.
 */
#include "console/text_screen.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiraso {
namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  // Marks every row with its number, so that scrolling shows.
  void NumberRows() {
    for (int y = 0; y < TextScreen::kHeight; ++y) {
      Screen.MoveTo(0, y);
      Screen.Write("row " + std::to_string(y));
    }
  }
  void ExpectCursor(int x, int y) {
    EXPECT_EQ(Screen.CursorX(), x);
    EXPECT_EQ(Screen.CursorY(), y);
  }
  void ExpectRowBlank(int y, std::uint8_t attr) {
    for (int x = 0; x < TextScreen::kWidth; ++x) EXPECT_EQ(Screen.At(x, y), (Cell{' ', attr})) << "x " << x;
  }
  TextScreen Screen;
};

// The background goes into the high four bits: colours 14 on 1 give 1 * 16 + 14 = 0x1E.
TEST_F(TextScreenTest, ColoursMakeTheAttribute) {
  Screen.SetColours(7, 0);
  EXPECT_EQ(Screen.Attr(), 0x07);
  Screen.SetColours(14, 1);
  EXPECT_EQ(Screen.Attr(), 0x1E);
  Screen.Put('a');
  EXPECT_EQ(Screen.At(0, 0), (Cell{'a', 0x1E}));
}

TEST_F(TextScreenTest, ClearBlanksInTheCurrentColoursAndHomes) {
  NumberRows();
  Screen.SetColours(15, 4);
  Screen.Clear();
  ExpectCursor(0, 0);
  for (int y = 0; y < TextScreen::kHeight; ++y) ExpectRowBlank(y, 0x4F);
}

TEST_F(TextScreenTest, LastColumnMovesOnAtOnce) {
  Screen.MoveTo(78, 3);
  Screen.Put('a');
  ExpectCursor(79, 3);
  Screen.Put('b');
  ExpectCursor(0, 4);
  EXPECT_EQ(Screen.At(79, 3).Char, 'b');
}

TEST_F(TextScreenTest, LastCellOfTheBottomRowScrolls) {
  NumberRows();
  Screen.SetColours(14, 1);
  Screen.MoveTo(79, 24);
  Screen.Put('z');
  ExpectCursor(0, 24);
  EXPECT_EQ(Screen.RowUtf8(0), "row 1");
  // "row 24" fills columns 0 to 5, the 73 blanks reach column 78, and the z stands in column 79,
  // one row higher after the scroll.
  EXPECT_EQ(Screen.Row(23), "row 24" + std::string(73, ' ') + "z");
  ExpectRowBlank(24, 0x1E);
}

TEST_F(TextScreenTest, LineEndScrollsOnlyOnTheBottomRow) {
  NumberRows();
  Screen.MoveTo(10, 5);
  Screen.LineEnd();
  ExpectCursor(0, 6);
  EXPECT_EQ(Screen.RowUtf8(0), "row 0");

  Screen.SetColours(0, 7);
  Screen.MoveTo(10, 24);
  Screen.LineEnd();
  ExpectCursor(0, 24);
  EXPECT_EQ(Screen.RowUtf8(0), "row 1");
  EXPECT_EQ(Screen.RowUtf8(23), "row 24");
  ExpectRowBlank(24, 0x70);
}

// The 80th character already moves the cursor to row 6, so the line end goes on to row 7 and
// leaves row 6 empty.
TEST_F(TextScreenTest, FullRowThenLineEndLeavesAnEmptyRow) {
  Screen.MoveTo(0, 5);
  Screen.Write(std::string(80, 'x'));
  Screen.LineEnd();
  ExpectCursor(0, 7);
  EXPECT_EQ(Screen.RowUtf8(6), "");
}

TEST_F(TextScreenTest, MoveToColumnStaysInTheRow) {
  const struct {
    int Column, X;
  } cases[] = {{-5, 0}, {0, 0}, {40, 40}, {79, 79}, {200, 79}};
  for (const auto& c : cases) {
    Screen.MoveTo(3, 7);
    Screen.MoveToColumn(c.Column);
    EXPECT_EQ(Screen.CursorX(), c.X) << c.Column;
    EXPECT_EQ(Screen.CursorY(), 7);
  }
}

TEST_F(TextScreenTest, BackspaceBlanksTheCellToTheLeft) {
  // From column 0 the cursor wraps to the end of the row above. In the top left corner it stays
  // put, and the cell keeps its # and its colours.
  const struct {
    int X, Y, ToX, ToY;
  } cases[] = {{5, 3, 4, 3}, {0, 3, 79, 2}, {1, 0, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    Screen.Clear();
    Screen.Write(std::string(80 * 5, '#'));
    Screen.SetColours(2, 0);
    Screen.MoveTo(c.X, c.Y);
    Screen.Backspace();
    EXPECT_EQ(Screen.CursorX(), c.ToX) << c.X << "," << c.Y;
    EXPECT_EQ(Screen.CursorY(), c.ToY) << c.X << "," << c.Y;
    const bool moved = c.X != c.ToX || c.Y != c.ToY;
    EXPECT_EQ(Screen.At(c.ToX, c.ToY), (moved ? Cell{' ', 0x02} : Cell{'#', 0x07})) << c.X << "," << c.Y;
    // The next round expects its # cells in 0x07 again.
    Screen.SetColours(7, 0);
  }
}

TEST_F(TextScreenTest, EveryCodeIsAGlyph) {
  // The explicit length keeps the zero byte, which would otherwise end the string after four
  // characters.
  Screen.Write(std::string("\r\n\b\a\0\x1b", 6));
  ExpectCursor(6, 0);
  EXPECT_EQ(Screen.RowUtf8(0), "♪◙◘• ←");
  EXPECT_EQ(Screen.Row(0).substr(0, 6), std::string("\r\n\b\a\0\x1b", 6));
}

TEST_F(TextScreenTest, RowsKeepInnerBlanksAndDropTrailingOnes) {
  Screen.Write(std::string("  \xFE  a") + std::string(3, '\0'));
  EXPECT_EQ(Screen.Row(0).size(), 80u);
  EXPECT_EQ(Screen.RowUtf8(0), "  ■  a");
}

}  // namespace
}  // namespace kiraso
