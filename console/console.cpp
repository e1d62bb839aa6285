#include "console/console.hpp"

namespace kiraso {

Console::Console(TextScreen& screen, Keyboard& keyboard, TextDisplay& display)
    : ScreenRef(screen), KeyboardRef(keyboard), DisplayRef(display) {}

void Console::SetColours(std::uint8_t foreground, std::uint8_t background) {
  ScreenRef.SetColours(foreground, background);
}

void Console::ClearScreen() {
  if (History != nullptr) {
    // The rows up to the last written one, or up to the cursor's.
    int used = ScreenRef.CursorY() + (ScreenRef.CursorX() > 0 ? 1 : 0);
    for (int y = TextScreen::Height - 1; y >= used; --y) {
      if (!ScreenRef.RowUtf8(y).empty()) {
        used = y + 1;
        break;
      }
    }
    for (int y = 0; y < used; ++y) Leaving(y);
    TopLine += TextScreen::Height;
    History->MarkCleared();
  }
  ScreenRef.Clear();
  Written();
}

void Console::Write(std::string_view cp437) {
  CheckBreakBeforeWrite();
  PutText(cp437);
  Written();
}

void Console::LineEnd() {
  CheckBreakBeforeWrite();
  EndLine();
  Written();
}

void Console::BeginStretch() {
  if (History == nullptr) return;
  StretchStarts.push_back(TopLine + static_cast<std::uint64_t>(ScreenRef.CursorY()) +
                          (ScreenRef.CursorX() > 0 ? 1u : 0u));
}

void Console::EndStretch() { BeginStretch(); }

void Console::Leaving(int y) {
  const std::uint64_t line = TopLine + static_cast<std::uint64_t>(y);
  while (!StretchStarts.empty() && line >= StretchStarts.front()) {
    StretchStarts.pop_front();
    History->NewStretch();
  }
  History->Add(ScreenRef, y);
}

void Console::Put(std::uint8_t ch) {
  // A glyph in the bottom right corner scrolls the screen at once.
  if (History != nullptr && ScreenRef.CursorX() == TextScreen::Width - 1 &&
      ScreenRef.CursorY() == TextScreen::Height - 1) {
    Leaving(0);
    ++TopLine;
  }
  ScreenRef.Put(ch);
}

void Console::PutText(std::string_view cp437) {
  if (History == nullptr) {
    ScreenRef.Write(cp437);
    return;
  }
  for (char c : cp437) Put(static_cast<std::uint8_t>(c));
}

void Console::EndLine() {
  if (History != nullptr && ScreenRef.CursorY() == TextScreen::Height - 1) {
    Leaving(0);
    ++TopLine;
  }
  ScreenRef.LineEnd();
}

void Console::MoveToColumn(int column) {
  CheckBreakBeforeWrite();
  ScreenRef.MoveToColumn(column > 0 ? column - 1 : 0);  // column - 1 would overflow at INT_MIN
  Written();
}

std::string Console::ReadLine() {
  CheckBreak();
  KeyboardRef.WillRead(Keyboard::Reading::Line);
  Flush();
  std::string line;
  const auto append = [&](std::uint8_t ch) {
    line += static_cast<char>(ch);
    Put(ch);  // wraps at the last column like any write
  };
  const auto removeLast = [&] {
    line.pop_back();
    ScreenRef.Backspace();
  };
  for (;;) {
    const Key key = KeyboardRef.WaitKey();
    const std::size_t length = line.size();
    const bool room = length < static_cast<std::size_t>(MaxLineLength);
    if (key == KeyBreak || key == KeyCtrlC) {
      BreakPending = true;
      CheckBreak();
    } else if (key == KeyEnter) {
      EndLine();
      Flush();
      PreviousLine = line;
      return line;
    } else if (key >= 32 && key <= 255) {
      if (room) append(static_cast<std::uint8_t>(key));
    } else if (key == KeyBackspace || key == KeyCtrlS) {
      if (!line.empty()) removeLast();
    } else if (key == KeyEscape || key == KeyCtrlA) {
      while (!line.empty()) removeLast();
    } else if (key == KeyCtrlD) {
      if (room && length < PreviousLine.size()) append(static_cast<std::uint8_t>(PreviousLine[length]));
    } else if (key == KeyCtrlF) {
      while (line.size() < static_cast<std::size_t>(MaxLineLength) && line.size() < PreviousLine.size())
        append(static_cast<std::uint8_t>(PreviousLine[line.size()]));
    } else {
      continue;  // Tab, Ctrl-Z, cursor and function keys, ...: nothing to show
    }
    if (line.size() != length) Flush();
  }
}

Key Console::ReadKey() {
  CheckBreak();
  KeyboardRef.WillRead(Keyboard::Reading::Key);
  Flush();
  for (;;) {
    const Key key = KeyboardRef.WaitKey();
    if (key == KeyNone) continue;
    if (key == KeyBreak || key == KeyCtrlC) {
      BreakPending = true;
      CheckBreak();
    }
    return key;
  }
}

void Console::CheckBreak() {
  if (!BreakPending && !KeyboardRef.TakeBreak()) return;
  BreakPending = false;
  PutText("^C");
  EndLine();
  Flush();
  throw ProgramExit{255};
}

void Console::CheckBreakBeforeWrite() {
  // While writes are batched, asking the keyboard once a millisecond is as
  // prompt as a user can tell, and spares a system call per write.
  if (BatchClock != nullptr && !BreakPending) {
    const double now = BatchClock->MonotonicSeconds();
    if (now - LastBreakPoll < BreakPollInterval) return;
    LastBreakPoll = now;
  }
  CheckBreak();
}

void Console::Flush() {
  DisplayRef.Present(ScreenRef);
  Dirty = false;
  if (BatchClock != nullptr) LastPresent = BatchClock->MonotonicSeconds();
}

void Console::SetBatching(Clock* clock, double intervalSeconds) {
  if (Dirty) Flush();
  BatchClock = clock;
  BatchInterval = intervalSeconds;
  LastPresent = clock != nullptr ? clock->MonotonicSeconds() : 0;
}

void Console::Exit(int code) {
  if (Dirty) Flush();
  throw ProgramExit{code};
}

void Console::Written() {
  Dirty = true;
  if (BatchClock == nullptr || BatchClock->MonotonicSeconds() - LastPresent >= BatchInterval) Flush();
}

}  // namespace kiraso
