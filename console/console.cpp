/*
 * Writes text to the screen model, reads keys and lines from the keyboard, and decides when the
 * display is brought up to date. Each write first checks for a break, then changes the screen,
 * then marks it dirty and perhaps flushes it. With a history attached, rows are handed over just
 * before they scroll off or are cleared, numbered by topLine_ plus their row. Breaks and exits
 * leave by throwing ProgramExit.
 */
#include "console/console.hpp"

namespace kiraso {

Console::Console(TextScreen& screen, Keyboard& keyboard, TextDisplay& display)
    : screen_(screen), keyboard_(keyboard), display_(display) {}

void Console::SetColours(std::uint8_t foreground, std::uint8_t background) {
  screen_.SetColours(foreground, background);
}

void Console::ClearScreen() {
  if (history_ != nullptr) {
    // The rows up to the last written one, or up to the cursor's.
    int used = screen_.CursorY() + (screen_.CursorX() > 0 ? 1 : 0);
    // Text can stand below the cursor, so the search runs from the bottom up. With the cursor at
    // the start of row 3, used is 3; text in row 10 raises it to 11.
    for (int y = TextScreen::kHeight - 1; y >= used; --y) {
      if (!screen_.RowUtf8(y).empty()) {
        used = y + 1;
        break;
      }
    }
    for (int y = 0; y < used; ++y) Leaving(y);
    // Counts a whole screen even if fewer rows were handed over, so new rows get higher numbers
    // than the cleared ones.
    topLine_ += TextScreen::kHeight;
    history_->MarkCleared();
  }
  screen_.Clear();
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
  if (history_ == nullptr) return;
  stretchStarts_.push_back(topLine_ + static_cast<std::uint64_t>(screen_.CursorY()) +
                           (screen_.CursorX() > 0 ? 1u : 0u));
}

void Console::EndStretch() { BeginStretch(); }

void Console::Leaving(int y) {
  const std::uint64_t line = topLine_ + static_cast<std::uint64_t>(y);
  // A loop, because several starts may have been reached by the time a row leaves. NewStretch
  // comes before Add, so the row counts to the new stretch.
  while (!stretchStarts_.empty() && line >= stretchStarts_.front()) {
    stretchStarts_.pop_front();
    history_->NewStretch();
  }
  history_->Add(screen_, y);
}

void Console::Put(std::uint8_t ch) {
  // A glyph in the bottom right corner scrolls the screen at once.
  if (history_ != nullptr && screen_.CursorX() == TextScreen::kWidth - 1 &&
      screen_.CursorY() == TextScreen::kHeight - 1) {
    // Row 0 must be saved before the screen scrolls it away.
    Leaving(0);
    ++topLine_;
  }
  screen_.Put(ch);
}

void Console::PutText(std::string_view cp437) {
  if (history_ == nullptr) {
    screen_.Write(cp437);
    return;
  }
  // One character at a time, so that Put catches every scroll within a long text.
  for (char c : cp437) Put(static_cast<std::uint8_t>(c));
}

void Console::EndLine() {
  if (history_ != nullptr && screen_.CursorY() == TextScreen::kHeight - 1) {
    Leaving(0);
    ++topLine_;
  }
  screen_.LineEnd();
}

void Console::MoveToColumn(int column) {
  CheckBreakBeforeWrite();
  screen_.MoveToColumn(column > 0 ? column - 1 : 0);  // column - 1 would overflow at INT_MIN
  Written();
}

std::string Console::ReadLine() {
  CheckBreak();
  keyboard_.WillRead(Keyboard::Reading::Line);
  // Shows a prompt still held back by batching before the wait blocks.
  Flush();
  std::string line;
  const auto append = [&](std::uint8_t ch) {
    line += static_cast<char>(ch);
    Put(ch);  // wraps at the last column like any write
  };
  const auto removeLast = [&] {
    line.pop_back();
    screen_.Backspace();
  };
  for (;;) {
    const Key key = keyboard_.WaitKey();
    const std::size_t length = line.size();
    const bool room = length < static_cast<std::size_t>(kMaxLineLength);
    if (key == kKeyBreak || key == kKeyCtrlC) {
      breakPending_ = true;
      // Throws, since the break was just made pending; the line typed so far is dropped.
      CheckBreak();
    } else if (key == kKeyEnter) {
      EndLine();
      Flush();
      // An empty line replaces the remembered one too, leaving Ctrl-D and Ctrl-F nothing to
      // recall.
      previousLine_ = line;
      return line;
    } else if (key >= 32 && key <= 255) {
      if (room) append(static_cast<std::uint8_t>(key));
    } else if (key == kKeyBackspace || key == kKeyCtrlS) {
      if (!line.empty()) removeLast();
    } else if (key == kKeyEscape || key == kKeyCtrlA) {
      while (!line.empty()) removeLast();
    } else if (key == kKeyCtrlD) {
      // Recalls the character at the current position: after "100", typing 5 and Ctrl-D gives
      // "50", while Ctrl-F gives "500".
      if (room && length < previousLine_.size()) append(static_cast<std::uint8_t>(previousLine_[length]));
    } else if (key == kKeyCtrlF) {
      while (line.size() < static_cast<std::size_t>(kMaxLineLength) && line.size() < previousLine_.size())
        append(static_cast<std::uint8_t>(previousLine_[line.size()]));
    } else {
      continue;  // Tab, Ctrl-Z, cursor and function keys, ...: nothing to show
    }
    if (line.size() != length) Flush();
  }
}

Key Console::ReadKey() {
  CheckBreak();
  keyboard_.WillRead(Keyboard::Reading::Key);
  Flush();
  for (;;) {
    const Key key = keyboard_.WaitKey();
    if (key == kKeyNone) continue;
    if (key == kKeyBreak || key == kKeyCtrlC) {
      breakPending_ = true;
      CheckBreak();
    }
    return key;
  }
}

void Console::CheckBreak() {
  if (!breakPending_ && !keyboard_.TakeBreak()) return;
  // Reset before the throw, so that a later write does not raise the same break again. The lines
  // below avoid Write and LineEnd, which would check for a break themselves.
  breakPending_ = false;
  PutText("^C");
  EndLine();
  Flush();
  throw ProgramExit{255};
}

void Console::CheckBreakBeforeWrite() {
  // While writes are batched, asking the keyboard once a millisecond is as
  // prompt as a user can tell, and spares a system call per write.
  if (batchClock_ != nullptr && !breakPending_) {
    // An already pending break skips this throttle and acts at once.
    const double now = batchClock_->MonotonicSeconds();
    if (now - lastBreakPoll_ < kBreakPollInterval) return;
    lastBreakPoll_ = now;
  }
  CheckBreak();
}

void Console::Flush() {
  display_.Present(screen_);
  dirty_ = false;
  if (batchClock_ != nullptr) lastPresent_ = batchClock_->MonotonicSeconds();
}

void Console::SetBatching(Clock* clock, double intervalSeconds) {
  // Shows what the old setting held back, before the new interval starts counting.
  if (dirty_) Flush();
  batchClock_ = clock;
  batchInterval_ = intervalSeconds;
  lastPresent_ = clock != nullptr ? clock->MonotonicSeconds() : 0;
}

void Console::Exit(int code) {
  if (dirty_) Flush();
  throw ProgramExit{code};
}

void Console::Written() {
  dirty_ = true;
  // Without a clock every write is shown at once. With an interval of 0.05 s, a write 0.02 s after
  // the last present stays dirty until a later write or a Flush, as no timer runs here.
  if (batchClock_ == nullptr || batchClock_->MonotonicSeconds() - lastPresent_ >= batchInterval_) Flush();
}

}  // namespace kiraso
