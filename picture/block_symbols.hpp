#pragma once
// The chart as coloured block symbols: each terminal cell shows a few blocks
// of the picture (2 x 2 quadrants, 2 x 3 sextants or 2 x 4 braille dots) in
// the terminal's 16 colours or in 24-bit colour, with the chart's texts
// written over them as characters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture/framebuffer.hpp"

namespace kiraso {

enum class SymbolSet {
  Quad,     // 2 x 2 quadrant blocks, two colours a cell
  Sextant,  // 2 x 3 sextant blocks (U+1FB00), two colours a cell
  Braille,  // 2 x 4 braille dots, one colour a cell
};

// "quad", "sextant" or "braille", in any case.
bool ParseSymbolSet(std::string_view text, SymbolSet* set);
const char* SymbolSetName(SymbolSet set);

// A text of the picture in the cell grid: the cell its first character is
// written in, and the characters that fit before the grid's right edge.
struct PlacedText {
  int Column = 0;
  int Row = 0;
  std::uint8_t Color = 0;
  std::string Cp437;
  bool operator==(const PlacedText&) const = default;
};

// Where the picture's texts go on a grid of `columns` x `rows` cells, in
// drawing order. A text starts in the cell column of its first pixel column
// and the cell row of its middle; a line that leads away from it at its own
// height takes it to that line's row (a level and its label), and one that
// leads up or down from its first character to that line's column (an
// arrow head on its axis); one drawn on from the pixel where an earlier one
// ends (a legend in several colours) goes on in the cell after it. It moves
// left as far as it must to end inside the grid (cut only where the grid is
// narrower than the text). A text that
// would share its row with a horizontal line above or below its own height
// (half of the pixels under it in one pixel row, outside every text) or with
// cells an earlier text took moves to the nearest row that is free, away
// from what it met first; two texts in a row keep a blank cell between them
// unless they touch in the picture too.
//
// Where texts have no free row on their own side (lines crowded under the
// chart), the picture is drawn a row lower at a time, on up to a quarter of
// the grid's rows fewer, leaving blank rows at the bottom for them; where
// that is not enough, the texts without room in their order are left out.
struct TextLayout {
  int PictureRows = 0;  // the top rows the picture is drawn on
  std::vector<PlacedText> Texts;
};
TextLayout LayOutTexts(const Framebuffer& picture, int columns, int rows);
std::vector<PlacedText> PlaceTexts(const Framebuffer& picture, int columns, int rows);

// `columns` x `rows` cells, rows ended by "\r\n" (the last one left without
// a line end), attributes reset before and after. The background is always
// set, so the chart stays on its colour 0 (black, or white with the
// projector's palette) whatever the terminal's own colours. The picture's
// texts are written as characters in their colours on colour 0, where
// LayOutTexts puts them, and the picture on the rows it leaves for it.
// Colours come from the picture's palette.
std::string RenderBlockSymbols(const Framebuffer& picture, int columns, int rows, bool trueColour,
                               SymbolSet set = SymbolSet::Quad);

}  // namespace kiraso
