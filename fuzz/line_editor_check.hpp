#pragma once
// The line editor fed arbitrary keys: each line it returns must be the one the
// editing rules give, its echo must stand on the screen where it was typed,
// and the display must show the screen whenever a line ends.

#include <stdexcept>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "console/console.hpp"
#include "testing/memory_backend.hpp"
#include "console/text_screen.hpp"

namespace kiraso::fuzz {

inline std::string CheckLineEditor(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  // The first byte places the lines and colours them.
  const std::uint8_t layout = data[0];
  const std::vector<Key> keys = KeyScript(data + 1, size - 1);

  TextScreen screen;
  ScriptedKeyboard keyboard;
  for (Key key : keys) keyboard.Push(key);
  MemoryDisplay display;
  Console console(screen, keyboard, display);
  console.SetColours(layout & 15, layout >> 4);

  LineModel model;
  std::size_t next = 0;
  for (int lineIndex = 0;; ++lineIndex) {
    // A line of 126 characters spans three rows at most: starting at row 21
    // or above it never scrolls, so its echo can be found where it began.
    const int startX = (layout + 37 * lineIndex) % TextScreen::kWidth;
    const int startY = (layout / 3 + 5 * lineIndex) % 22;
    screen.MoveTo(startX, startY);

    std::string wanted;
    const LineModel::End end = model.Read(keys, &next, &wanted);
    const std::string context = "line " + std::to_string(lineIndex) + ": ";
    std::string line;
    try {
      line = console.ReadLine();
    } catch (const ProgramExit& exit) {
      if (end != LineModel::End::Break) return context + "ended the program without a break";
      if (exit.Code != 255) return context + "a break ended with " + std::to_string(exit.Code);
      if (!(display.Last == screen)) return context + "the ^C is not on the display";
      return {};
    } catch (const std::runtime_error&) {
      if (end != LineModel::End::OutOfKeys) return context + "read past the end of the line";
      return {};
    }
    if (end != LineModel::End::Enter) return context + "returned a line without Enter";
    if (line != wanted) return context + "gave \"" + line + "\", wanted \"" + wanted + "\"";

    const int startCell = startY * TextScreen::kWidth + startX;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const int cell = startCell + static_cast<int>(i);
      const Cell& shown = screen.At(cell % TextScreen::kWidth, cell / TextScreen::kWidth);
      if (shown.Char != static_cast<std::uint8_t>(line[i]) || shown.Attr != screen.Attr()) {
        return context + "character " + std::to_string(i) + " of the echo is wrong";
      }
    }
    const int endCell = startCell + static_cast<int>(line.size());
    if (screen.CursorX() != 0 || screen.CursorY() != endCell / TextScreen::kWidth + 1) {
      return context + "Enter left the cursor at " + std::to_string(screen.CursorX()) + "," +
             std::to_string(screen.CursorY());
    }
    if (!(display.Last == screen)) return context + "the display does not show the finished line";
  }
}

}  // namespace kiraso::fuzz
