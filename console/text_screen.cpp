#include "console/text_screen.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace kiraso {

void TextScreen::SetColours(std::uint8_t foreground, std::uint8_t background) {
  currentAttr_ = static_cast<std::uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void TextScreen::Clear() {
  cells_.fill(Cell{' ', currentAttr_});
  x_ = 0;
  y_ = 0;
}

void TextScreen::Put(std::uint8_t ch) {
  At(x_, y_) = Cell{ch, currentAttr_};
  // The cursor never rests beyond the last column: it moves on at once.
  if (++x_ == kWidth) LineEnd();
}

void TextScreen::Write(std::string_view cp437) {
  for (char c : cp437) Put(static_cast<std::uint8_t>(c));
}

void TextScreen::LineEnd() {
  x_ = 0;
  if (y_ == kHeight - 1) {
    ScrollUp();
  } else {
    ++y_;
  }
}

void TextScreen::MoveToColumn(int column) { x_ = std::clamp(column, 0, kWidth - 1); }

void TextScreen::MoveTo(int x, int y) {
  x_ = std::clamp(x, 0, kWidth - 1);
  y_ = std::clamp(y, 0, kHeight - 1);
}

void TextScreen::Backspace() {
  if (x_ > 0) {
    --x_;
  } else if (y_ > 0) {
    --y_;
    x_ = kWidth - 1;
  } else {
    return;  // nothing left of the top left corner
  }
  At(x_, y_) = Cell{' ', currentAttr_};
}

void TextScreen::ScrollUp() {
  std::copy(cells_.begin() + kWidth, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kWidth, cells_.end(), Cell{' ', currentAttr_});
}

std::string TextScreen::Row(int y) const {
  std::string row(kWidth, ' ');
  for (int x = 0; x < kWidth; ++x) row[x] = static_cast<char>(At(x, y).Char);
  return row;
}

std::string TextScreen::RowUtf8(int y) const {
  std::string text = Cp437ToUtf8(Row(y));
  // Code 0 shows as a blank too, so trimming the converted text covers both.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace kiraso
