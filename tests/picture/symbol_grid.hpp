#pragma once
// Reads block-symbol output back into cells: the glyph of each cell and the
// 16-colour foreground and background it was written in.

#include <cstddef>
#include <string>
#include <vector>

namespace kiraso::testing_support {

struct SymbolCell {
  std::string Glyph;
  int Fg = -1;  // EGA colour index, -1 before any was set
  int Bg = -1;
};

struct SymbolGrid {
  std::vector<std::vector<SymbolCell>> Cells;  // row by row
  std::vector<std::string> Codes;              // every SGR parameter list, in order

  const SymbolCell& At(int column, int row) const {
    return Cells.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
  }
  // The glyphs of one row, joined.
  std::string Row(int row) const {
    std::string text;
    for (const SymbolCell& cell : Cells.at(static_cast<std::size_t>(row))) text += cell.Glyph;
    return text;
  }
  // The first cell (column, row) where `text` starts, or {-1, -1}.
  std::pair<int, int> Find(const std::string& text) const {
    for (std::size_t row = 0; row < Cells.size(); ++row) {
      const std::vector<SymbolCell>& cells = Cells[row];
      for (std::size_t column = 0; column < cells.size(); ++column) {
        std::string joined;
        for (std::size_t c = column; c < cells.size() && joined.size() < text.size(); ++c) joined += cells[c].Glyph;
        if (joined == text) return {static_cast<int>(column), static_cast<int>(row)};
      }
    }
    return {-1, -1};
  }
};

// Parses 16-colour output (SGR 30-37, 40-47, 90-97, 100-107 and 0).
inline SymbolGrid ParseSymbols(const std::string& out) {
  static const int kEga[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI order to EGA
  SymbolGrid grid;
  grid.Cells.emplace_back();
  int fg = -1, bg = -1;
  for (std::size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b') {
      const std::size_t end = out.find('m', i);
      const std::string codes = out.substr(i + 2, end - i - 2);
      grid.Codes.push_back(codes);
      std::size_t at = 0;
      while (at <= codes.size()) {
        std::size_t stop = codes.find(';', at);
        if (stop == std::string::npos) stop = codes.size();
        const int code = std::stoi(codes.substr(at, stop - at));
        if (code == 0) fg = bg = -1;
        else if (code >= 30 && code <= 37) fg = kEga[code - 30];
        else if (code >= 90 && code <= 97) fg = kEga[code - 90] + 8;
        else if (code >= 40 && code <= 47) bg = kEga[code - 40];
        else if (code >= 100 && code <= 107) bg = kEga[code - 100] + 8;
        at = stop + 1;
      }
      i = end + 1;
    } else if (out.compare(i, 2, "\r\n") == 0) {
      grid.Cells.emplace_back();
      i += 2;
    } else {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(out[i]);
      if (lead >= 0xF0) length = 4;
      else if (lead >= 0xE0) length = 3;
      else if (lead >= 0xC0) length = 2;
      grid.Cells.back().push_back({out.substr(i, length), fg, bg});
      i += length;
    }
  }
  return grid;
}

}  // namespace kiraso::testing_support
