#include "picture/block_symbols.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/picture/symbol_grid.hpp"

namespace kiraso {
namespace {

using testing_support::ParseSymbols;
using testing_support::SymbolGrid;

// The older tests' view: glyphs and codes.
struct Grid {
  std::vector<std::vector<std::string>> Cells;
  std::vector<std::string> Codes;
};
Grid Parse(const std::string& out) {
  const SymbolGrid symbols = ParseSymbols(out);
  Grid grid;
  grid.Codes = symbols.Codes;
  for (const auto& row : symbols.Cells) {
    grid.Cells.emplace_back();
    for (const auto& cell : row) grid.Cells.back().push_back(cell.Glyph);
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
  // The projector's palette: white ground in 24 bits, and the terminal's
  // nearest colours without them (bright white ground, blue stays blue).
  picture.SetPalette(kProjectorPalette);
  EXPECT_EQ(Parse(RenderBlockSymbols(picture, 8, 4, true)).Codes[1], "38;2;0;0;170;48;2;255;255;255");
  EXPECT_EQ(Parse(RenderBlockSymbols(picture, 8, 4, false)).Codes[1], "34;107");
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

namespace kiraso {
namespace {

// ---------------------------------------------------------------- symbol sets

TEST(BlockSymbolSetTest, NamesParseInAnyCaseAndComeBack) {
  for (SymbolSet set : {SymbolSet::Quad, SymbolSet::Sextant, SymbolSet::Braille}) {
    SymbolSet back = SymbolSet::Quad;
    ASSERT_TRUE(ParseSymbolSet(SymbolSetName(set), &back)) << SymbolSetName(set);
    EXPECT_EQ(back, set);
  }
  SymbolSet set = SymbolSet::Quad;
  EXPECT_TRUE(ParseSymbolSet("Braille", &set));
  EXPECT_EQ(set, SymbolSet::Braille);
  for (const char* text : {"", "quads", "sextants", "block", "ascii", " quad"}) {
    set = SymbolSet::Sextant;
    EXPECT_FALSE(ParseSymbolSet(text, &set)) << '"' << text << '"';
    EXPECT_EQ(set, SymbolSet::Sextant);
  }
}

// One cell over the whole picture: each listed block (column, row) of the
// set's 2 x 3 or 2 x 4 blocks filled with its colour.
struct Block {
  int Column, Row;
  std::uint8_t Colour;
};

Framebuffer OneCell(SymbolSet set, const std::vector<Block>& blocks) {
  const int down = set == SymbolSet::Sextant ? 3 : set == SymbolSet::Braille ? 4 : 2;
  const int w = Framebuffer::kWidth / 2, h = Framebuffer::kHeight / down;
  Framebuffer picture;
  for (const Block& b : blocks) {
    picture.SetColor(b.Colour);
    for (int y = b.Row * h; y < (b.Row + 1) * h; ++y) picture.Line(b.Column * w, y, b.Column * w + w - 1, y);
  }
  return picture;
}

TEST(BlockSymbolSetTest, SextantsAndBrailleDotsShowTheirBlocks) {
  const struct {
    SymbolSet Set;
    std::vector<Block> Blocks;
    const char* Glyph;
    int Fg, Bg;
  } cases[] = {
      {SymbolSet::Sextant, {{0, 0, 2}}, "\U0001FB00", 2, 0},
      {SymbolSet::Sextant, {{1, 0, 2}}, "\U0001FB01", 2, 0},
      {SymbolSet::Sextant, {{0, 1, 2}, {1, 2, 2}}, "\U0001FB22", 2, 0},
      {SymbolSet::Sextant, {{0, 0, 2}, {0, 1, 2}, {0, 2, 2}}, "\u258c", 2, 0},  // the older left half
      {SymbolSet::Sextant, {{1, 0, 2}, {1, 1, 2}, {1, 2, 2}}, "\u2590", 2, 0},
      {SymbolSet::Sextant, {{1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}, {1, 2, 1}}, "\U0001FB3B", 1, 0},
      // The rest in one other colour is the background, as with quadrants.
      {SymbolSet::Sextant, {{0, 0, 3}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}, {1, 2, 1}}, "\U0001FB3B", 1, 3},
      {SymbolSet::Braille, {{0, 0, 2}}, "\u2801", 2, 0},
      {SymbolSet::Braille, {{1, 3, 2}}, "\u2880", 2, 0},
      {SymbolSet::Braille, {{0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {0, 3, 2}}, "\u2847", 2, 0},
      // One colour a cell: every coloured dot in the most frequent colour.
      {SymbolSet::Braille, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 3}, {1, 1, 3}}, "\u281f", 1, 0},
  };
  for (const auto& c : cases) {
    const SymbolGrid grid = ParseSymbols(RenderBlockSymbols(OneCell(c.Set, c.Blocks), 1, 1, false, c.Set));
    SCOPED_TRACE(std::string(SymbolSetName(c.Set)) + " " + c.Glyph);
    ASSERT_EQ(grid.Cells.size(), 1u);
    ASSERT_EQ(grid.Cells[0].size(), 1u);
    EXPECT_EQ(grid.At(0, 0).Glyph, c.Glyph);
    EXPECT_EQ(grid.At(0, 0).Fg, c.Fg);
    EXPECT_EQ(grid.At(0, 0).Bg, c.Bg);
  }
}

TEST(BlockSymbolSetTest, FinerSetsKeepOnePixelLines) {
  // Sextant rows are a third of a cell and braille rows a quarter: a line at
  // the top of row 19 of 24 lights the top blocks only, in every column.
  const struct {
    SymbolSet Set;
    const char* Across;
    const char* Crossing;
  } cases[] = {{SymbolSet::Quad, "\u2580", "\u259b"},
               {SymbolSet::Sextant, "\U0001FB02", "\U0001FB15"},
               {SymbolSet::Braille, "\u2809", "\u284f"}};
  for (const auto& c : cases) {
    Framebuffer picture;
    picture.SetColor(2);
    picture.Line(0, 380, 639, 380);
    picture.Line(30, 0, 30, 479);  // the left blocks of column 3
    const SymbolGrid grid = ParseSymbols(RenderBlockSymbols(picture, 64, 24, false, c.Set));
    SCOPED_TRACE(SymbolSetName(c.Set));
    ASSERT_EQ(grid.Cells.size(), 24u);
    for (int x = 0; x < 64; ++x) {
      EXPECT_EQ(grid.At(x, 19).Glyph, x == 3 ? c.Crossing : c.Across) << "column " << x;
    }
    EXPECT_EQ(grid.At(3, 10).Glyph, c.Set == SymbolSet::Braille ? "\u2847" : "\u258c");
  }
}

// ---------------------------------------------------------------- texts

// A grid of 64 x 24 cells over the picture: every cell is 10 x 20 pixels.
struct TextCase {
  const char* Name;
  std::vector<std::array<int, 4>> Lines;  // in colour 2
  std::vector<PictureText> Texts;
  std::vector<PlacedText> Expected;
};

TEST(BlockSymbolTextTest, TextsStartWhereTheyWereDrawnAndMoveOffLines) {
  const TextCase cases[] = {
      {"alone", {}, {{100, 50, 1, "Kopf"}}, {{10, 2, 1, "Kopf"}}},
      {"left of the picture", {}, {{-4, 50, 2, "xy"}}, {{0, 2, 2, "xy"}}},
      {"a line above it in its row", {{0, 380, 639, 380}}, {{500, 388, 2, "Anzahl"}}, {{50, 20, 2, "Anzahl"}}},
      {"a line below it in its row", {{0, 399, 639, 399}}, {{100, 381, 2, "x"}}, {{10, 18, 2, "x"}}},
      {"a line through its own pixels", {{0, 54, 639, 54}}, {{100, 50, 1, "Kopf"}}, {{10, 2, 1, "Kopf"}}},
      {"a line across it", {{105, 0, 105, 479}}, {{100, 50, 1, "Kopf"}}, {{10, 2, 1, "Kopf"}}},
      {"a line too short to matter", {{25, 42, 639, 42}}, {{0, 50, 2, "0,5"}}, {{0, 2, 2, "0,5"}}},
      {"the bottom row, a line above: stays under it", {{0, 462, 639, 462}}, {{0, 472, 2, "0"}}, {{0, 23, 2, "0"}}},
      {"two texts in one row", {}, {{200, 50, 2, "A"}, {200, 52, 3, "B"}}, {{20, 2, 2, "A"}, {20, 3, 3, "B"}}},
      {"a legend in three colours, each part drawn on where the one before ends: cell after cell",
       {},
       {{10, 10, 9, "\xDB"}, {18, 10, 11, "\xDB"}, {26, 10, 9, ": Durchlauf 1"}},
       {{1, 0, 9, "\xDB"}, {2, 0, 11, "\xDB"}, {3, 0, 9, ": Durchlauf 1"}}},
      {"past the right edge", {}, {{500, 390, 2, "Anzahl der W\x81rfe"}}, {{48, 19, 2, "Anzahl der W\x81rfe"}}},
      {"wider than the grid", {}, {{0, 0, 2, std::string(70, 'x')}}, {{0, 0, 2, std::string(64, 'x')}}},
      {"crowded under bars: in their order below them, the picture a row shorter",
       [] {
         std::vector<std::array<int, 4>> lines = {{0, 380, 639, 380}};
         for (int x = 0; x < 640; x += 20) {
           for (int dx = 0; dx < 4; ++dx) lines.push_back({x + dx, 100, x + dx, 379});
         }
         return lines;
       }(),
       {{0, 400, 7, "aaaa"}, {0, 420, 7, "bbbb"}, {0, 440, 7, "cccc"}, {0, 460, 7, "dddd"}, {0, 465, 7, "eeee"}},
       {{0, 19, 7, "aaaa"}, {0, 20, 7, "bbbb"}, {0, 21, 7, "cccc"}, {0, 22, 7, "dddd"}, {0, 23, 7, "eeee"}}},
      {"moved off a line: the nearest row, over the picture or not",
       {{0, 117, 639, 117}, {0, 80, 0, 99}, {20, 80, 20, 99}}, {{0, 105, 2, "tttt"}}, {{0, 4, 2, "tttt"}}},
  };
  for (const TextCase& c : cases) {
    Framebuffer picture;
    picture.SetColor(2);
    for (const auto& l : c.Lines) picture.Line(l[0], l[1], l[2], l[3]);
    for (const PictureText& t : c.Texts) {
      picture.SetColor(t.Color);
      picture.OutTextXY(t.X, t.Y, t.Cp437);
    }
    const std::vector<PlacedText> placed = PlaceTexts(picture, 64, 24);
    ASSERT_EQ(placed.size(), c.Expected.size()) << c.Name;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].Column, c.Expected[i].Column) << c.Name << ", text " << i;
      EXPECT_EQ(placed[i].Row, c.Expected[i].Row) << c.Name << ", text " << i;
      EXPECT_EQ(placed[i].Color, c.Expected[i].Color) << c.Name << ", text " << i;
      EXPECT_EQ(placed[i].Cp437, c.Expected[i].Cp437) << c.Name << ", text " << i;
    }
  }
}

// A bar chart with its legends above and more lines under its axis than a
// small grid has rows for: the labels under the bars, a caption at the
// right and lines of figures at the left, each under the one before.
struct CrowdedCase {
  const char* Name;
  std::string Caption;
  std::vector<std::string> Lines;
};

TEST(BlockSymbolTextTest, CrowdedLinesUnderAChartKeepTheirOrderAndABlankBetweenThem) {
  const CrowdedCase cases[] = {
      {"four lines, a long caption",
       "Anzahl Kopf nach n W\x81rfen",
       {"Mittelwert von Hn(Kopf): 0,5070  (p = 0,5000)", "Standardabweichung:      0,0569  (0,0500)",
        "Au\xE1" "erhalb p \xF1 1,96\xFA\xE5:    15,0 %  (erwartet 5 %)", "N = 20 Durchl\x84ufe, n = 100 W\x81rfe"}},
      {"three lines, the last one short beside the caption",
       "Anteil mit Kopf in F\x81hrung",
       {"Mittlerer Anteil:        0,4370  (erwartet 0,5000)", "Mittlere Gleichst\x84nde:   7,70  (erwartet 7,04)",
        "N = 20 Durchl\x84ufe, n = 100 W\x81rfe"}},
  };
  // The grids of 80 x 24 and 80 x 23 terminals, and larger ones.
  const std::pair<int, int> sizes[] = {{61, 23}, {58, 22}, {64, 24}, {77, 29}, {130, 49}};
  for (const CrowdedCase& c : cases) {
    Framebuffer picture;
    picture.SetColor(1);
    for (int x = 200; x < 420; x += 20) picture.Bar(x, 380 - (x - 180), x + 18, 379);
    picture.SetColor(15);
    picture.OutTextXY(10, 30, "\xC4\xC4: Normalverteilung");
    picture.SetColor(1);
    picture.OutTextXY(10, 50, "\xDB\xDB: Durchl\x84ufe");
    picture.SetColor(14);
    picture.OutTextXY(10, 70, "\x16\x16: erwartet");
    picture.SetColor(2);
    picture.Line(30, 100, 30, 380);
    picture.Line(28, 380, 639, 380);
    picture.OutTextXY(632, 377, "\x10");
    picture.OutTextXY(27, 95, "\x1E Durchl\x84ufe (max: 3)");
    std::vector<std::string> under = {"30", "50", "70"};
    for (int i = 0; i < 3; ++i) picture.OutTextXY(24 + 292 * i, 386, under[static_cast<std::size_t>(i)]);
    picture.OutTextXY(639 - 8 * static_cast<int>(c.Caption.size()), 398, c.Caption);
    picture.SetColor(7);
    for (std::size_t i = 0; i < c.Lines.size(); ++i) picture.OutTextXY(10, 412 + 12 * static_cast<int>(i), c.Lines[i]);

    for (const auto& [columns, rows] : sizes) {
      SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(columns) + " x " + std::to_string(rows));
      const TextLayout layout = LayOutTexts(picture, columns, rows);
      EXPECT_GE(layout.PictureRows, rows - rows / 4);
      const std::vector<PlacedText>& placed = layout.Texts;
      ASSERT_EQ(placed.size(), picture.Texts().size()) << "none left out";
      auto rowOf = [&](const std::string& text) {
        for (const PlacedText& t : placed) {
          if (t.Cp437 == text) return t.Row;
        }
        ADD_FAILURE() << "not placed in full: " << text;
        return -1;
      };
      // The legends one under the other above the title, the axis with
      // its arrow head, then its labels, the caption and the lines in order.
      EXPECT_LT(rowOf("\xC4\xC4: Normalverteilung"), rowOf("\xDB\xDB: Durchl\x84ufe"));
      EXPECT_LT(rowOf("\xDB\xDB: Durchl\x84ufe"), rowOf("\x16\x16: erwartet"));
      EXPECT_LT(rowOf("\x16\x16: erwartet"), rowOf("\x1E Durchl\x84ufe (max: 3)"));
      EXPECT_LT(rowOf("\x10"), rowOf("30"));
      EXPECT_EQ(rowOf("30"), rowOf("70"));
      EXPECT_LT(rowOf("70"), rowOf(c.Caption));
      EXPECT_LE(rowOf(c.Caption), rowOf(c.Lines.front()));
      for (std::size_t i = 1; i < c.Lines.size(); ++i) EXPECT_LT(rowOf(c.Lines[i - 1]), rowOf(c.Lines[i])) << c.Lines[i];
      EXPECT_LT(rowOf(c.Lines.back()), rows);
      // Texts that share a row neither overlap nor touch.
      for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
          if (placed[i].Row != placed[j].Row) continue;
          const int iEnd = placed[i].Column + static_cast<int>(placed[i].Cp437.size());
          const int jEnd = placed[j].Column + static_cast<int>(placed[j].Cp437.size());
          EXPECT_TRUE(iEnd < placed[j].Column || jEnd < placed[i].Column)
              << placed[i].Cp437 << " and " << placed[j].Cp437 << " in row " << placed[i].Row;
        }
      }
    }
  }
}

TEST(BlockSymbolTextTest, ALineAtTheTextsOwnHeightIsItsLevelNotInItsWay) {
  // The axis runs into its arrow head; in a grid of 112 x 42 the arrow's
  // cell also covers four pixels of the axis beside it.
  Framebuffer picture;
  picture.SetColor(2);
  picture.Line(28, 380, 639, 380);
  picture.OutTextXY(632, 377, "\x10");
  const std::vector<PlacedText> placed = PlaceTexts(picture, 112, 42);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Column, 110);
  EXPECT_EQ(placed[0].Row, 33);  // the axis's row
}

TEST(BlockSymbolTextTest, TextsAreCharactersInTheirColoursOnBlack) {
  Framebuffer picture;
  picture.SetColor(2);
  for (int y = 40; y < 60; ++y) {  // green beside the text, and a line through it
    picture.Line(0, y, 99, y);
    picture.Line(210, y, 639, y);
  }
  picture.Line(150, 0, 150, 479);
  picture.SetColor(1);
  picture.OutTextXY(100, 50, "\xDB\xDB: K\x94pfe \x1E");
  for (SymbolSet set : {SymbolSet::Quad, SymbolSet::Sextant, SymbolSet::Braille}) {
    const SymbolGrid grid = ParseSymbols(RenderBlockSymbols(picture, 64, 24, false, set));
    SCOPED_TRACE(SymbolSetName(set));
    EXPECT_EQ(grid.Find("\u2588\u2588: K\u00f6pfe \u25b2"), std::make_pair(10, 2)) << grid.Row(2);
    for (int x = 10; x < 21; ++x) {
      EXPECT_EQ(grid.At(x, 2).Fg, 1) << "column " << x;
      EXPECT_EQ(grid.At(x, 2).Bg, 0) << "column " << x;
    }
    EXPECT_EQ(grid.At(9, 2).Fg, 2) << "the band goes on beside the text";
    EXPECT_EQ(grid.At(21, 2).Fg, 2);
  }
}

}  // namespace
}  // namespace kiraso
