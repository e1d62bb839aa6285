#include "picture/block_symbols.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "picture/resample.hpp"

namespace kiraso {
namespace {

// The quadrant symbol for a mask of lit blocks: 1 top left, 2 top right,
// 4 bottom left, 8 bottom right.
constexpr std::array<const char*, 16> Quadrants = {
    " ", "\u2598", "\u259d", "\u2580", "\u2596", "\u258c", "\u259e", "\u259b",
    "\u2597", "\u259a", "\u2590", "\u259c", "\u2584", "\u2599", "\u259f", "\u2588"};

// The ANSI colour number of each EGA colour (the two orders differ in red and blue).
constexpr std::array<int, 8> AnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(int colour, bool background, bool trueColour) {
  if (trueColour) {
    const std::uint32_t rgb = EgaPalette[static_cast<std::size_t>(colour)];
    std::string code = background ? "48;2;" : "38;2;";
    code += std::to_string(rgb >> 16 & 0xFF);
    code += ';';
    code += std::to_string(rgb >> 8 & 0xFF);
    code += ';';
    code += std::to_string(rgb & 0xFF);
    return code;
  }
  const int base = colour < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
  return std::to_string(base + AnsiOrder[static_cast<std::size_t>(colour & 7)]);
}

}  // namespace

std::string RenderBlockSymbols(const Framebuffer& picture, int columns, int rows, bool trueColour) {
  if (columns <= 0 || rows <= 0) return {};
  const int width = columns * 2, height = rows * 2;
  // Shrinking keeps one-pixel lines: a block takes the most frequent colour
  // that is not black among the pixels it covers.
  const std::vector<std::uint8_t> blocks =
      ResamplePicture(picture.Data(), Framebuffer::Width, Framebuffer::Height, width, height, width, height);
  auto block = [&](int x, int y) { return blocks[static_cast<std::size_t>(y) * width + x]; };

  std::string out;
  out.reserve(static_cast<std::size_t>(columns) * rows * 4);
  out += "\x1b[0m";  // nothing of the text screen's attributes (bold, reverse) carries over
  int foreground = -1, background = -1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const std::array<int, 4> cell = {block(2 * column, 2 * row), block(2 * column + 1, 2 * row),
                                       block(2 * column, 2 * row + 1), block(2 * column + 1, 2 * row + 1)};
      // The most frequent colour of the cell is drawn; a second one shows as
      // the background only where it fills the rest of the cell.
      int fg = 0, fgCount = 0;
      for (int c : cell) {
        if (c == 0) continue;
        int count = 0;
        for (int d : cell) count += d == c;
        if (count > fgCount) {
          fg = c;
          fgCount = count;
        }
      }
      int mask = 0, bg = 0;
      bool restIsOneColour = true;
      for (int i = 0; i < 4; ++i) {
        if (fg != 0 && cell[i] == fg) {
          mask |= 1 << i;
        } else if (bg == 0) {
          bg = cell[i];
          restIsOneColour = bg != 0;
        } else if (cell[i] != bg) {
          restIsOneColour = false;
        }
      }
      if (!restIsOneColour) bg = 0;
      if (fg == 0) fg = foreground < 0 ? 7 : foreground;  // a blank: keep the colour as it is

      std::string codes;
      if (fg != foreground) codes += Sgr(fg, false, trueColour);
      if (bg != background) {
        if (!codes.empty()) codes += ';';
        codes += Sgr(bg, true, trueColour);
      }
      if (!codes.empty()) {
        out += "\x1b[";
        out += codes;
        out += 'm';
      }
      foreground = fg;
      background = bg;
      out += Quadrants[static_cast<std::size_t>(mask)];
    }
    if (row + 1 < rows) out += "\r\n";
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace kiraso
