#pragma once
// What the terminal's parts share with its signal handlers. Handlers may only
// use async-signal-safe calls, so everything they write is rendered
// beforehand, here. Internal to terminal/.

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "console/text_screen.hpp"

namespace kiraso {

class Terminal;

namespace terminal_detail {

constexpr std::size_t kTextCapacity = 8192;  // 25 rows of 80 three-byte glyphs fit easily

struct SharedState {
  std::atomic<bool> Sigint{false};
  std::atomic<bool> Winch{false};
  std::atomic<bool> Continued{false};
  std::atomic<int> Device{-1};  // the terminal in raw mode, -1 when none is
  int WakeRead = -1;            // self-pipe: a signal wakes a waiting poll()
  int WakeWrite = -1;
  termios Saved{};  // as the terminal was found
  termios Raw{};    // as we run it
  bool AltScreen = false;
  // Leaves the alternate screen, resets attributes and shows the cursor.
  char Leave[256] = {};
  std::size_t LeaveLength = 0;
  // Enters the alternate screen again after a stop.
  char Enter[128] = {};
  std::size_t EnterLength = 0;
  // The last text screen as lines, double-buffered: Present fills the buffer
  // not in use and then flips the index.
  char Text[2][kTextCapacity] = {};
  std::size_t TextLength[2] = {0, 0};
  std::atomic<int> TextIndex{0};
  // Set once Restore has left the curses screen and writes the end itself:
  // an ending handler then only drops what is unsent and gives the settings
  // back, instead of writing the screen a second time.
  std::atomic<bool> Left{false};
};

extern SharedState Shared;
extern Terminal* LiveTerminal;  // restored by the exit hook

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers need lock-free flags");

// Takes the break flag SIGINT set.
bool TakeSigint();

// The self-pipe that wakes a waiting poll() when a signal arrives.
void EnsureWakePipe();
void DrainWakePipe();

// Restores the live terminal when the program exits without doing so.
void InstallExitHook();

// Ends the program at once with `code`, as an ending signal does: what is
// unsent dropped, the settings given back, the files being written removed.
[[noreturn]] void EndAtOnce(int code);

// The screen's text as the normal screen should keep it: every row up to the
// last written one or the cursor's, trailing blanks cut.
std::string RenderText(const TextScreen& screen);
// Makes the screen's text the one a handler reprints.
void PublishText(const TextScreen& screen);
// The same for text rendered already (lines ending in "\r\n").
void PublishRendered(const std::string& text);
void CopyInto(char* target, std::size_t capacity, std::size_t* length, const std::string& bytes);

}  // namespace terminal_detail
}  // namespace kiraso
