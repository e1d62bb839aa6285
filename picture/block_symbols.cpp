#include "picture/block_symbols.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/cp437.hpp"
#include "picture/resample.hpp"

namespace kiraso {
namespace {

constexpr int kWidth = Framebuffer::kWidth;
constexpr int kHeight = Framebuffer::kHeight;

// The quadrant symbol for a mask of lit blocks: 1 top left, 2 top right,
// 4 bottom left, 8 bottom right.
constexpr std::array<const char*, 16> kQuadrants = {
    " ", "\u2598", "\u259d", "\u2580", "\u2596", "\u258c", "\u259e", "\u259b",
    "\u2597", "\u259a", "\u2590", "\u259c", "\u2584", "\u2599", "\u259f", "\u2588"};

// The ANSI colour number of each EGA colour (the two orders differ in red and blue).
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

struct SetShape {
  SymbolSet Set;
  const char* Name;
  int Across;  // blocks a cell, left to right
  int Down;    // and top to bottom
};
constexpr std::array<SetShape, 3> kShapes = {{{SymbolSet::Quad, "quad", 2, 2},
                                             {SymbolSet::Sextant, "sextant", 2, 3},
                                             {SymbolSet::Braille, "braille", 2, 4}}};

const SetShape& ShapeOf(SymbolSet set) {
  for (const SetShape& shape : kShapes) {
    if (shape.Set == set) return shape;
  }
  return kShapes[0];
}

std::string Utf8(char32_t ch) {
  std::string out;
  AppendUtf8(out, ch);
  return out;
}

// The symbol for a mask of lit blocks, bit (row * 2 + column) for each block.
std::string Symbol(SymbolSet set, unsigned mask) {
  switch (set) {
    case SymbolSet::Quad: return kQuadrants[mask & 15];
    case SymbolSet::Sextant: {
      // U+1FB00 holds the 60 sextants that are neither blank, full, nor one
      // whole column (those are the older space, U+2588, U+258C and U+2590).
      mask &= 63;
      if (mask == 0) return " ";
      if (mask == 63) return "\u2588";
      if (mask == 21) return "\u258c";
      if (mask == 42) return "\u2590";
      return Utf8(0x1FB00 + mask - 1 - (mask > 21 ? 1 : 0) - (mask > 42 ? 1 : 0));
    }
    case SymbolSet::Braille: {
      // Dots 1-2-3 down the left, 4-5-6 down the right, 7 and 8 below them.
      constexpr std::array<unsigned, 8> kDot = {0x01, 0x08, 0x02, 0x10, 0x04, 0x20, 0x40, 0x80};
      unsigned dots = 0;
      for (int i = 0; i < 8; ++i) {
        if (mask >> i & 1) dots |= kDot[static_cast<std::size_t>(i)];
      }
      return dots == 0 ? " " : Utf8(0x2800 + dots);
    }
  }
  return " ";
}

// The code of one colour index: its palette colour in 24 bits, or the
// terminal's colour nearest to it (the index itself for the EGA palette).
std::string Sgr(int colour, bool background, bool trueColour, const Palette& palette) {
  const std::uint32_t rgb = palette[static_cast<std::size_t>(colour)];
  if (trueColour) {
    std::string code = background ? "48;2;" : "38;2;";
    code += std::to_string(rgb >> 16 & 0xFF);
    code += ';';
    code += std::to_string(rgb >> 8 & 0xFF);
    code += ';';
    code += std::to_string(rgb & 0xFF);
    return code;
  }
  if (rgb != kEgaPalette[static_cast<std::size_t>(colour)]) colour = NearestEgaIndex(rgb);
  const int base = colour < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
  return std::to_string(base + kAnsiOrder[static_cast<std::size_t>(colour & 7)]);
}

struct Cell {
  std::string Glyph = " ";
  int Fg = 0;  // 0: a blank, whose foreground does not matter
  int Bg = 0;
};

// The cell for its blocks: the most frequent colour is drawn; with two
// colours a cell, a second one shows as the background only where it fills
// the rest of the cell. With one colour a cell, every coloured block shows
// in the most frequent colour.
Cell CellOf(SymbolSet set, const std::vector<int>& blocks) {
  int fg = 0, fgCount = 0;
  for (int c : blocks) {
    if (c == 0) continue;
    int count = 0;
    for (int d : blocks) count += d == c;
    if (count > fgCount) {
      fg = c;
      fgCount = count;
    }
  }
  Cell cell;
  if (fg == 0) return cell;
  unsigned mask = 0;
  if (set == SymbolSet::Braille) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i] != 0) mask |= 1u << i;
    }
    cell.Glyph = Symbol(set, mask);
    cell.Fg = fg;
    return cell;
  }
  int bg = 0;
  bool restIsOneColour = true;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] == fg) {
      mask |= 1u << i;
    } else if (bg == 0) {
      bg = blocks[i];
      restIsOneColour = bg != 0;
    } else if (blocks[i] != bg) {
      restIsOneColour = false;
    }
  }
  cell.Glyph = Symbol(set, mask);
  cell.Fg = fg;
  cell.Bg = restIsOneColour ? bg : 0;
  return cell;
}

// The picture's pixels with the set pixels of every text cleared where
// they still show the text's colour (a curve drawn over a text stays).
std::vector<std::uint8_t> WithoutTexts(const Framebuffer& picture) {
  std::vector<std::uint8_t> pixels(picture.Data().begin(), picture.Data().end());
  for (const PictureText& t : picture.Texts()) {
    if (t.Y < 0 || t.Y > kHeight - 8) continue;
    long cellX = t.X;
    for (char ch : t.Cp437) {
      if (cellX >= 0 && cellX <= kWidth - 8) {
        const auto& glyph = Glyph8x8(static_cast<std::uint8_t>(ch));
        for (int row = 0; row < 8; ++row) {
          for (int col = 0; col < 8; ++col) {
            if (!(glyph[static_cast<std::size_t>(row)] & (0x80 >> col))) continue;
            std::uint8_t& pixel = pixels[static_cast<std::size_t>(t.Y + row) * kWidth + static_cast<std::size_t>(cellX + col)];
            if (pixel == t.Color) pixel = 0;
          }
        }
      }
      cellX += 8;
    }
  }
  return pixels;
}

// The first pixel of cell `index` of `cells` over `pixels`, as the blocks
// are cut; and the cell a pixel lies in.
long Start(long index, long pixels, long cells) { return index * pixels / cells; }
long CellOfPixel(long pixel, long pixels, long cells) {
  return std::clamp<long>(((std::max(0L, pixel) + 1) * cells - 1) / pixels, 0, cells - 1);
}

}  // namespace

bool ParseSymbolSet(std::string_view text, SymbolSet* set) {
  for (const SetShape& shape : kShapes) {
    std::string_view name = shape.Name;
    if (text.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(text[i])) == name[i];
    }
    if (same) {
      *set = shape.Set;
      return true;
    }
  }
  return false;
}

const char* SymbolSetName(SymbolSet set) { return ShapeOf(set).Name; }

namespace {

// The texts on a grid of `columns` x `rows` cells whose first `pictureRows`
// rows show the picture (the rest lie below it, blank). Returns whether
// the texts keep their order: each found a row on its own side of what was
// in its way, and none went above one drawn wholly over it in the same
// pixel columns (or below one drawn wholly under it). With `dropStrays`, a text out of order is left
// out; otherwise it is placed all the same.
bool PlaceOn(const Framebuffer& picture, int columns, int rows, int pictureRows, bool dropStrays,
             std::vector<PlacedText>* out) {
  std::vector<PlacedText>& placed = *out;
  placed.clear();
  const std::vector<PictureText>& texts = picture.Texts();
  bool inOrder = true;

  // The picture's ink outside every text: the lines a text should not cover.
  std::vector<std::uint8_t> ink(picture.Data().size());
  for (std::size_t i = 0; i < ink.size(); ++i) ink[i] = picture.Data()[i] != 0;
  for (const PictureText& t : texts) {
    const long x0 = std::max<long>(0, t.X);
    const long x1 = std::min<long>(kWidth, t.X + 8L * static_cast<long>(t.Cp437.size()));
    const int y1 = std::min(kHeight, t.Y + 8);
    for (int y = std::max(0, t.Y); y < y1; ++y) {
      for (long x = x0; x < x1; ++x) ink[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = 0;
    }
  }

  // Which earlier text holds each cell, -1 for none; which text each placed
  // one is.
  std::vector<std::size_t> placedIndex;
  std::vector<int> owner(static_cast<std::size_t>(columns) * rows, -1);
  for (const PictureText& t : texts) {
    const int length = static_cast<int>(std::min<std::size_t>(t.Cp437.size(), static_cast<std::size_t>(columns)));
    const long middle = static_cast<long>(t.Y) + 4;
    long home = CellOfPixel(middle, kHeight, pictureRows);
    long column = CellOfPixel(t.X, kWidth, columns);
    // A line that leads away from the text at the height of its own pixels
    // (a level and its label, an axis and its arrow head) takes it to the
    // line's row; one that leads up or down from its first character (an
    // arrow head on a vertical axis) to the line's column.
    const long left = t.X, right = t.X + 8L * static_cast<long>(t.Cp437.size());
    auto inkAcross = [&](long y, long from, long to) {
      long count = 0;
      for (long x = std::max(0L, from); x < std::min<long>(kWidth, to); ++x) count += ink[static_cast<std::size_t>(y * kWidth + x)];
      return count;
    };
    auto inkDown = [&](long x, long from, long to) {
      long count = 0;
      for (long y = std::max(0L, from); y < std::min<long>(kHeight, to); ++y) count += ink[static_cast<std::size_t>(y * kWidth + x)];
      return count;
    };
    for (long y = std::max(0, t.Y); y < std::min(kHeight, t.Y + 8); ++y) {
      if (inkAcross(y, right, right + 16) >= 8 || inkAcross(y, left - 16, left) >= 8) {
        home = CellOfPixel(y, kHeight, pictureRows);
        break;
      }
    }
    for (long x = std::max(0L, left); x < std::min<long>(kWidth, left + 8); ++x) {
      if (inkDown(x, t.Y + 8L, t.Y + 24L) >= 8 || inkDown(x, t.Y - 16L, t.Y) >= 8) {
        column = CellOfPixel(x, kWidth, columns);
        break;
      }
    }
    // A text drawn on from the very pixel where an earlier one ends (a legend
    // in several colours) goes on in the next cell of the grid, as in the
    // picture: on a grid coarser than the glyphs both would fall into one
    // cell and the second would have no row of its own.
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const PictureText& o = texts[placedIndex[i]];
      if (o.Y != t.Y || o.X + 8L * static_cast<long>(o.Cp437.size()) != left) continue;
      home = placed[i].Row;
      column = placed[i].Column + static_cast<long>(placed[i].Cp437.size());
    }
    column = std::min<long>(column, columns - length);
    const long x0 = Start(column, kWidth, columns), x1 = Start(column + length, kWidth, columns);

    // The pixel rows cell row `row` shows; none below the picture.
    auto top = [&](long row) { return std::min<long>(kHeight, Start(row, kHeight, pictureRows)); };
    // Whether cell `c` of `row` belongs to an earlier text, or is the cell
    // just beside one that was not drawn touching this one (two texts in
    // a row keep a blank between them).
    auto taken = [&](long row, long c) {
      if (c < 0 || c >= columns) return -1;
      const int other = owner[static_cast<std::size_t>(row * columns + c)];
      if (other < 0 || (c >= column && c < column + length)) return other;
      const PictureText& o = texts[static_cast<std::size_t>(other)];
      const long oLeft = o.X, oRight = o.X + 8L * static_cast<long>(o.Cp437.size());
      const bool touching = std::abs(o.Y - t.Y) < 8 && (std::abs(oRight - left) < 8 || std::abs(right - oLeft) < 8);
      return touching ? -1 : other;
    };
    // A horizontal line in `row` other than the text's own level: +1 when
    // it lies above the text's middle, -1 when below, 0 for none.
    auto lineIn = [&](long row) {
      for (long y = top(row); y < top(row + 1); ++y) {
        // A line at the height of the text's own pixels is its level, not in its way.
        if (y >= t.Y && y < t.Y + 8) continue;
        const long count = inkAcross(y, x0, x1);
        if (count > 0 && 2 * count >= x1 - x0) return y < middle ? 1 : -1;
      }
      return 0;
    };
    // 0 when `row` is free, +1 when what is in the way lies above the
    // text's middle (so it moves down), -1 when below.
    auto blocked = [&](long row) {
      for (long c = column - 1; c <= column + length; ++c) {
        const int other = taken(row, c);
        if (other >= 0) return texts[static_cast<std::size_t>(other)].Y + 4 <= middle ? 1 : -1;
      }
      // Nor above a text drawn wholly over it in the same pixel columns
      // (lines written one under the other), or below one drawn under it.
      for (std::size_t i = 0; i < placed.size(); ++i) {
        const PictureText& o = texts[placedIndex[i]];
        if (o.X + 8L * static_cast<long>(o.Cp437.size()) <= left || right <= o.X) continue;
        if (t.Y >= o.Y + 8 && row <= placed[i].Row) return 1;
        if (o.Y >= t.Y + 8 && row >= placed[i].Row) return -1;
      }
      return lineIn(row);
    };
    // Whether the cells the text would take in `row` show nothing of the
    // picture, so that it covers no bars or curves there.
    auto blank = [&](long row) {
      for (long y = top(row); y < top(row + 1); ++y) {
        if (inkAcross(y, x0, x1) > 0) return false;
      }
      return true;
    };
    home = std::min<long>(home, rows - 1);
    long row = home;
    if (const int away = blocked(home); away != 0) {
      // The nearest free row away from what is in the way; where there is
      // none, the nearest the other way, one on blank cells before one over
      // the picture. One on the other side puts the text out of its order.
      bool found = false;
      for (long r = home + away; r >= 0 && r < rows && !found; r += away) {
        if (blocked(r) == 0) {
          row = r;
          found = true;
        }
      }
      for (const bool onBlank : {true, false}) {
        for (long r = home - away; r >= 0 && r < rows && !found; r -= away) {
          if (blocked(r) == 0 && (!onBlank || blank(r))) {
            row = r;
            found = true;
          }
        }
      }
      if (!found || (row - home) * away < 0) {
        inOrder = false;
        if (dropStrays) continue;
      }
    }
    // A text drawn wholly below another one, over the same columns of
    // pixels, stays below it (lines written one under the other).
    bool keepsOrder = true;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const PictureText& o = texts[placedIndex[i]];
      const long oLeft = o.X, oRight = o.X + 8L * static_cast<long>(o.Cp437.size());
      if (oRight <= left || right <= oLeft) continue;
      if ((t.Y >= o.Y + 8 && row < placed[i].Row) || (o.Y >= t.Y + 8 && row > placed[i].Row)) keepsOrder = false;
    }
    if (!keepsOrder) {
      inOrder = false;
      if (dropStrays) continue;
    }
    const int index = static_cast<int>(&t - texts.data());
    for (long c = column; c < column + length; ++c) owner[static_cast<std::size_t>(row * columns + c)] = index;
    placedIndex.push_back(static_cast<std::size_t>(&t - texts.data()));
    placed.push_back({static_cast<int>(column), static_cast<int>(row), t.Color,
                      t.Cp437.substr(0, static_cast<std::size_t>(length))});
  }
  return inOrder;
}

}  // namespace

TextLayout LayOutTexts(const Framebuffer& picture, int columns, int rows) {
  TextLayout layout;
  layout.PictureRows = std::max(0, rows);
  if (columns <= 0 || rows <= 0 || picture.Texts().empty()) return layout;
  // Texts crowded under the chart get the rows they need by drawing the
  // picture a little lower, up to a quarter of its rows; where even that
  // leaves no room, the texts that have none in their order are left out
  // rather than moved to some other free row.
  const int lowest = std::max(1, rows - rows / 4);
  for (int pictureRows = rows; pictureRows >= lowest; --pictureRows) {
    if (PlaceOn(picture, columns, rows, pictureRows, false, &layout.Texts)) {
      layout.PictureRows = pictureRows;
      return layout;
    }
  }
  layout.PictureRows = lowest;
  PlaceOn(picture, columns, rows, lowest, true, &layout.Texts);
  return layout;
}

std::vector<PlacedText> PlaceTexts(const Framebuffer& picture, int columns, int rows) {
  return LayOutTexts(picture, columns, rows).Texts;
}

std::string RenderBlockSymbols(const Framebuffer& picture, int columns, int rows, bool trueColour, SymbolSet set) {
  if (columns <= 0 || rows <= 0) return {};
  const SetShape& shape = ShapeOf(set);
  const int width = columns * shape.Across;
  // Shrinking keeps one-pixel lines: a block takes the most frequent colour
  // that is not black among the pixels it covers. The texts are written as
  // characters, so their pixels are left out, lest their edges show as
  // blocks in the cells around them.
  const TextLayout layout = LayOutTexts(picture, columns, rows);
  const int height = layout.PictureRows * shape.Down;
  const std::vector<std::uint8_t> blocks = ResamplePicture(WithoutTexts(picture), kWidth, kHeight, width, height, width, height);

  std::vector<Cell> cells(static_cast<std::size_t>(columns) * rows);
  std::vector<int> cellBlocks(static_cast<std::size_t>(shape.Across * shape.Down));
  for (int row = 0; row < layout.PictureRows; ++row) {
    for (int column = 0; column < columns; ++column) {
      for (int dy = 0; dy < shape.Down; ++dy) {
        for (int dx = 0; dx < shape.Across; ++dx) {
          const std::size_t at = static_cast<std::size_t>(row * shape.Down + dy) * width +
                                 static_cast<std::size_t>(column * shape.Across + dx);
          cellBlocks[static_cast<std::size_t>(dy * shape.Across + dx)] = blocks[at];
        }
      }
      cells[static_cast<std::size_t>(row) * columns + column] = CellOf(set, cellBlocks);
    }
  }
  // The texts over the blocks, as characters on black.
  for (const PlacedText& text : layout.Texts) {
    for (std::size_t i = 0; i < text.Cp437.size(); ++i) {
      Cell& cell = cells[static_cast<std::size_t>(text.Row) * columns + text.Column + i];
      const char32_t ch = Cp437ToUnicode(static_cast<std::uint8_t>(text.Cp437[i]));
      cell.Glyph = Utf8(ch == 0 ? U' ' : ch);
      cell.Fg = text.Color;
      cell.Bg = 0;
    }
  }

  std::string out;
  out.reserve(cells.size() * 6);
  out += "\x1b[0m";  // nothing of the text screen's attributes (bold, reverse) carries over
  int foreground = -1, background = -1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = cells[static_cast<std::size_t>(row) * columns + column];
      // A blank keeps the colour as it is.
      const int fg = cell.Fg != 0 ? cell.Fg : (foreground < 0 ? 7 : foreground);
      std::string codes;
      if (fg != foreground) codes += Sgr(fg, false, trueColour, picture.Colors());
      if (cell.Bg != background) {
        if (!codes.empty()) codes += ';';
        codes += Sgr(cell.Bg, true, trueColour, picture.Colors());
      }
      if (!codes.empty()) {
        out += "\x1b[";
        out += codes;
        out += 'm';
      }
      foreground = fg;
      background = cell.Bg;
      out += cell.Glyph;
    }
    if (row + 1 < rows) out += "\r\n";
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace kiraso
