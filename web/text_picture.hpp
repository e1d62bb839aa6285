#pragma once
// The 80 x 25 text console drawn as a PC's VGA text mode shows it: cells of
// 8 x 16 pixels (the 8 x 8 glyphs with every row doubled), centred in the
// 640 x 480 picture the page shows, in colour indices of the EGA palette.

#include <array>
#include <cstdint>

#include "console/text_screen.hpp"

namespace kiraso {

inline constexpr int kTextCellWidth = 8;
inline constexpr int kTextCellHeight = 16;
// The 400 rows of text sit between black bands of 40 rows.
inline constexpr int kTextTop = (480 - TextScreen::kHeight * kTextCellHeight) / 2;
// The underline cursor covers these two pixel rows of its cell.
inline constexpr int kCursorFirstRow = 13;
inline constexpr int kCursorLastRow = 14;

using TextPicture = std::array<std::uint8_t, 640 * 480>;

// Every pixel of `picture`: each cell in its background colour with the set
// pixels of its glyph in its foreground colour; the bands black. No cursor.
void RenderTextScreen(const TextScreen& screen, TextPicture& picture);

}  // namespace kiraso
