#include "console/text_screen.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace kiraso {

void TextScreen::SetColours(std::uint8_t foreground, std::uint8_t background) {
  CurrentAttr = static_cast<std::uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void TextScreen::Clear() {
  Cells.fill(Cell{' ', CurrentAttr});
  X = 0;
  Y = 0;
}

void TextScreen::Put(std::uint8_t ch) {
  At(X, Y) = Cell{ch, CurrentAttr};
  // The cursor never rests beyond the last column: it moves on at once.
  if (++X == Width) LineEnd();
}

void TextScreen::Write(std::string_view cp437) {
  for (char c : cp437) Put(static_cast<std::uint8_t>(c));
}

void TextScreen::LineEnd() {
  X = 0;
  if (Y == Height - 1) {
    ScrollUp();
  } else {
    ++Y;
  }
}

void TextScreen::MoveToColumn(int column) { X = std::clamp(column, 0, Width - 1); }

void TextScreen::MoveTo(int x, int y) {
  X = std::clamp(x, 0, Width - 1);
  Y = std::clamp(y, 0, Height - 1);
}

void TextScreen::Backspace() {
  if (X > 0) {
    --X;
  } else if (Y > 0) {
    --Y;
    X = Width - 1;
  } else {
    return;  // nothing left of the top left corner
  }
  At(X, Y) = Cell{' ', CurrentAttr};
}

void TextScreen::ScrollUp() {
  std::copy(Cells.begin() + Width, Cells.end(), Cells.begin());
  std::fill(Cells.end() - Width, Cells.end(), Cell{' ', CurrentAttr});
}

std::string TextScreen::Row(int y) const {
  std::string row(Width, ' ');
  for (int x = 0; x < Width; ++x) row[x] = static_cast<char>(At(x, y).Char);
  return row;
}

std::string TextScreen::RowUtf8(int y) const {
  std::string text = Cp437ToUtf8(Row(y));
  // Code 0 shows as a blank too, so trimming the converted text covers both.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace kiraso
