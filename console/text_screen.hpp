#pragma once
// The 80 x 25 text console as a plain value: cells, a cursor and colours.

#include <array>
#include <cstdint>
#include <string>

namespace kiraso {

struct Cell {
  std::uint8_t Char = ' ';   // code page 437
  std::uint8_t Attr = 0x07;  // background * 16 + foreground
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 25;

  Cell& At(int x, int y) { return cells_[y * kWidth + x]; }
  const Cell& At(int x, int y) const { return cells_[y * kWidth + x]; }

  void SetColours(std::uint8_t foreground, std::uint8_t background);
  std::uint8_t Attr() const { return currentAttr_; }

  void Clear();                  // all blank in the current colours, cursor top left
  void Put(std::uint8_t ch);     // glyph at the cursor; the last column moves on at once
  void Write(std::string_view cp437);
  void LineEnd();                // column 0 of the next row; the bottom row scrolls
  void MoveToColumn(int column); // 0-based column of the current row
  void MoveTo(int x, int y);     // 0-based
  void Backspace();              // one cell left (to the previous row from column 0), blanking it
  void ScrollUp();

  int CursorX() const { return x_; }
  int CursorY() const { return y_; }

  std::string Row(int y) const;  // the row's characters, code page 437, 80 bytes
  std::string RowUtf8(int y) const;  // the same as UTF-8, trailing blanks removed

  bool operator==(const TextScreen&) const = default;

 private:
  std::array<Cell, kWidth * kHeight> cells_{};
  std::uint8_t currentAttr_ = 0x07;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace kiraso
