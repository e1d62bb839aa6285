#pragma once
// The 80 x 25 cell model fed arbitrary writes, line ends and cursor moves,
// directly and through the console: after every step it must match a plain
// model of the screen, keep its cursor on the screen and, through the
// console, be on the display; the lines the console's writes pushed off the
// screen or cleared away must be its history, in order.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/text_history.hpp"
#include "testing/memory_backend.hpp"
#include "console/text_screen.hpp"

namespace kiraso::fuzz {

// The screen's rules, written out plainly.
struct ScreenModel {
  static constexpr int W = 80, H = 25;
  std::array<std::array<Cell, W>, H> Rows{};
  std::uint8_t Attr = 0x07;
  long long X = 0, Y = 0;
  bool Recording = false;         // a console operation: lines that leave are kept
  std::vector<std::string> Left;  // as shown, trailing blanks dropped

  void Keep(int y) {
    std::string cp437;
    for (const Cell& cell : Rows[y]) cp437 += static_cast<char>(cell.Char);
    std::string shown = Cp437ToUtf8(cp437);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    Left.push_back(shown);
  }
  bool Blank(int y) const {
    return std::all_of(Rows[y].begin(), Rows[y].end(), [](const Cell& c) { return c.Char == ' ' || c.Char == 0; });
  }
  void Scroll() {
    if (Recording) Keep(0);
    for (int y = 0; y + 1 < H; ++y) Rows[y] = Rows[y + 1];
    Rows[H - 1].fill(Cell{' ', Attr});
  }
  void LineEnd() {
    X = 0;
    if (Y == H - 1) Scroll(); else ++Y;
  }
  void Put(std::uint8_t ch) {
    Rows[Y][X] = Cell{ch, Attr};
    if (++X == W) LineEnd();
  }
  void Clear() {
    if (Recording) {
      // Every row up to the last written one, or up to the cursor's.
      int used = static_cast<int>(Y) + (X > 0 ? 1 : 0);
      for (int y = 0; y < H; ++y) {
        if (!Blank(y)) used = std::max(used, y + 1);
      }
      for (int y = 0; y < used; ++y) Keep(y);
    }
    for (auto& row : Rows) row.fill(Cell{' ', Attr});
    X = Y = 0;
  }
  void Backspace() {
    if (X == 0 && Y == 0) return;
    if (X == 0) {
      X = W - 1;
      --Y;
    } else {
      --X;
    }
    Rows[Y][X] = Cell{' ', Attr};
  }
};

inline std::string Compare(const ScreenModel& model, const TextScreen& screen) {
  if (screen.CursorX() < 0 || screen.CursorX() >= TextScreen::kWidth || screen.CursorY() < 0 ||
      screen.CursorY() >= TextScreen::kHeight) {
    return "cursor off the screen at " + std::to_string(screen.CursorX()) + "," + std::to_string(screen.CursorY());
  }
  if (screen.CursorX() != model.X || screen.CursorY() != model.Y) return "cursor in the wrong place";
  if (screen.Attr() != model.Attr) return "wrong colours";
  for (int y = 0; y < TextScreen::kHeight; ++y) {
    for (int x = 0; x < TextScreen::kWidth; ++x) {
      if (!(screen.At(x, y) == model.Rows[y][x])) return "cell " + std::to_string(x) + "," + std::to_string(y) + " differs";
    }
  }
  return {};
}

inline std::string CheckTextScreen(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  auto screen = std::make_unique<TextScreen>();  // on the heap: a stray cell write is caught
  ScriptedKeyboard keyboard;
  MemoryDisplay display;
  Console console(*screen, keyboard, display);
  TextHistory history;
  console.KeepHistory(&history);
  ScreenModel model;
  for (int step = 0; !in.Empty() && step < 200; ++step) {
    const std::uint8_t op = in.Byte();
    model.Recording = op % 13 >= 9;  // the console's own operations
    bool throughConsole = false;
    switch (op % 13) {
      case 0: {
        const std::uint8_t fg = in.Byte(), bg = in.Byte();
        screen->SetColours(fg, bg);
        model.Attr = static_cast<std::uint8_t>((bg & 15) << 4 | (fg & 15));
        break;
      }
      case 1: screen->Clear(); model.Clear(); break;
      case 2: {
        const std::uint8_t ch = in.Byte();
        screen->Put(ch);
        model.Put(ch);
        break;
      }
      case 3: {
        const std::string text = in.Bytes(in.Byte());
        screen->Write(text);
        for (char c : text) model.Put(static_cast<std::uint8_t>(c));
        break;
      }
      case 4: screen->LineEnd(); model.LineEnd(); break;
      case 5: {
        const int column = in.Coordinate();
        screen->MoveToColumn(column);
        model.X = std::clamp<long long>(column, 0, ScreenModel::W - 1);
        break;
      }
      case 6: {
        const int x = in.Coordinate(), y = in.Coordinate();
        screen->MoveTo(x, y);
        model.X = std::clamp<long long>(x, 0, ScreenModel::W - 1);
        model.Y = std::clamp<long long>(y, 0, ScreenModel::H - 1);
        break;
      }
      case 7: screen->Backspace(); model.Backspace(); break;
      case 8: screen->ScrollUp(); model.Scroll(); break;
      case 9: {
        const std::string text = in.Bytes(in.Byte());
        console.Write(text);
        for (char c : text) model.Put(static_cast<std::uint8_t>(c));
        throughConsole = true;
        break;
      }
      case 10: {
        const int column = in.Coordinate();  // 1-based
        console.MoveToColumn(column);
        model.X = std::clamp<long long>(static_cast<long long>(column) - 1, 0, ScreenModel::W - 1);
        throughConsole = true;
        break;
      }
      case 11: console.LineEnd(); model.LineEnd(); throughConsole = true; break;
      default: console.ClearScreen(); model.Clear(); throughConsole = true; break;
    }
    if (std::string failure = Compare(model, *screen); !failure.empty()) {
      return "step " + std::to_string(step) + " (op " + std::to_string(op % 13) + "): " + failure;
    }
    if (throughConsole && !(display.Last == *screen)) {
      return "step " + std::to_string(step) + ": a console write is not on the display";
    }
  }
  // At most 200 steps of 255 bytes: no stretch is long enough to be cut.
  if (history.Lines() != model.Left) return "the history is not the lines that left the screen";
  for (int y = 0; y < TextScreen::kHeight; ++y) {
    const std::string row = screen->Row(y);
    for (int x = 0; x < TextScreen::kWidth; ++x) {
      if (row.size() != static_cast<std::size_t>(TextScreen::kWidth) ||
          static_cast<std::uint8_t>(row[x]) != model.Rows[y][x].Char) {
        return "row " + std::to_string(y) + " does not read back its cells";
      }
    }
  }
  return {};
}

}  // namespace kiraso::fuzz
