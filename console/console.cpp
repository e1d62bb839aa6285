#include "console/console.hpp"

namespace kiraso {

Console::Console(TextScreen& screen, Keyboard& keyboard, TextDisplay& display)
    : ScreenRef(screen), KeyboardRef(keyboard), DisplayRef(display) {}

void Console::SetColours(std::uint8_t foreground, std::uint8_t background) {
  ScreenRef.SetColours(foreground, background);
}

void Console::ClearScreen() {
  ScreenRef.Clear();
  Written();
}

void Console::Write(std::string_view cp437) {
  CheckBreakBeforeWrite();
  ScreenRef.Write(cp437);
  Written();
}

void Console::LineEnd() {
  CheckBreakBeforeWrite();
  ScreenRef.LineEnd();
  Written();
}

void Console::MoveToColumn(int column) {
  CheckBreakBeforeWrite();
  ScreenRef.MoveToColumn(column > 0 ? column - 1 : 0);  // column - 1 would overflow at INT_MIN
  Written();
}

std::string Console::ReadLine() {
  CheckBreak();
  Flush();
  std::string line;
  const auto append = [&](std::uint8_t ch) {
    line += static_cast<char>(ch);
    ScreenRef.Put(ch);  // wraps at the last column like any write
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
      ScreenRef.LineEnd();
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
  ScreenRef.Write("^C");
  ScreenRef.LineEnd();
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
