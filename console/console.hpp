#pragma once
// The text console: writes, the line editor, key waits and the break key, on
// a TextScreen mirrored to a display.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/devices.hpp"
#include "console/text_history.hpp"
#include "console/text_screen.hpp"

namespace kiraso {

// Thrown to end the program with an exit code; caught only in main (and in
// tests). The console has already written whatever the exit path shows.
struct ProgramExit {
  int Code = 0;
};

class Console {
 public:
  static constexpr int kMaxLineLength = 126;

  Console(TextScreen& screen, Keyboard& keyboard, TextDisplay& display);

  void SetColours(std::uint8_t foreground, std::uint8_t background);
  void ClearScreen();
  void Write(std::string_view cp437);
  void LineEnd();
  void MoveToColumn(int column);  // 1-based
  // Reads a line with echo and the editing keys; the cursor ends at column 1
  // of the next row. Returns the typed characters (code page 437).
  std::string ReadLine();
  // One key press without echo.
  Key ReadKey();

  // Acts on a pending break: writes "^C" and a line end and ends with 255.
  // Called first by every write and read.
  void CheckBreak();
  // A break seen elsewhere (e.g. during the chart's key wait) takes effect at
  // the next console write or read.
  void PendBreak() { breakPending_ = true; }
  // Shows the screen now (writes are shown at once, or batched by time when
  // SetBatching is on; reads always show everything first).
  void Flush();
  // Batch presents during long runs of writes: at most one per interval.
  void SetBatching(Clock* clock, double intervalSeconds);

  [[noreturn]] void Exit(int code);

  // Records every line that leaves the screen from now on in `history`
  // (null: none is kept).
  void KeepHistory(TextHistory* history) { history_ = history; }
  // The lines written from here on until EndStretch form one stretch of the
  // history, which a long one keeps only the start and the end of. The
  // cursor's row belongs to it unless text stands there already.
  void BeginStretch();
  // The cursor's row belongs to the stretch when text stands there.
  void EndStretch();

  // The session's number of the screen's top row (counted while a history
  // is kept): row y holds line TopLineNumber() + y.
  std::uint64_t TopLineNumber() const { return topLine_; }

  TextScreen& Screen() { return screen_; }
  Keyboard& Keys() { return keyboard_; }

 private:
  void Written();
  void CheckBreakBeforeWrite();
  // The screen's own operations, with the lines they push off the screen kept.
  void Put(std::uint8_t ch);
  void PutText(std::string_view cp437);
  void EndLine();
  void Leaving(int y);
  static constexpr double kBreakPollInterval = 0.001;

  TextScreen& screen_;
  Keyboard& keyboard_;
  TextDisplay& display_;
  std::string previousLine_;
  Clock* batchClock_ = nullptr;
  double batchInterval_ = 0;
  double lastPresent_ = 0;
  double lastBreakPoll_ = -1;
  bool dirty_ = false;
  bool breakPending_ = false;
  TextHistory* history_ = nullptr;
  std::uint64_t topLine_ = 0;                // the number of the screen's top row in the session
  std::deque<std::uint64_t> stretchStarts_;  // the first line number of each stretch to come
};

}  // namespace kiraso
