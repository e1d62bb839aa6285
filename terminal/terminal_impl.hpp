#pragma once
// The terminal's state, shared by its parts: opening and restoring
// (terminal_open.cpp), drawing (terminal_draw.cpp) and input
// (terminal_input.cpp). Internal to terminal/.

// Function forms only: curses' macros (clear, erase, move, timeout...) would
// collide with ordinary C++ names.
#define NCURSES_NOMACROS
#include <curses.h>

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.hpp"
#include "console/text_screen.hpp"
#include "terminal/terminal.hpp"

namespace kiraso {

struct Terminal::Impl {
  int Fd = -1;
  FILE* In = nullptr;
  FILE* Out = nullptr;
  SCREEN* Screen = nullptr;
  bool Active = false;  // curses mode on and not yet restored
  bool Colour = false;
  short Pairs[8][8] = {};  // allocated colour pairs by PC foreground and background
  short NextPair = 2;

  KeyDecoder Decoder;
  std::deque<Key> Queue;  // decoded keys not yet taken
  // Replies to the query under way; replies nobody waits for are dropped.
  bool Querying = false;
  std::vector<TerminalReply> Replies;
  bool DeviceLost = false;
  // Seconds on a clock that never stands still: a frozen system clock must
  // not keep a lone Esc or a timed wait from ending.
  double Clock = 0;

  TextScreen Last;  // as presented
  bool HasLast = false;
  TextScreen Drawn;  // as handed to curses
  int DrawnTop = 0;  // the console row on the terminal's top row
  bool FullRedraw = true;
  bool TooSmall = false;
  bool NoticeBreak = false;  // a break was taken while the notice was shown
  std::string Notice;        // its words, as SetNotice gives them
  const TextHistory* History = nullptr;
  bool RawScreen = false;      // a chart screen owns the display
  bool ResizeSeen = false;     // for TakeResize
  bool WakeForResize = false;  // ends a timed key wait during a chart
  std::string ResetBytes;      // plain attributes, visible cursor
  std::string EraseLineBytes;  // blanks the rest of the cursor's row
  std::string EraseBelowBytes; // blanks the screen from the cursor on
  std::string HomeBytes;       // cursor top left

  // --- input (terminal_input.cpp)
  double Now();
  void Drain();
  void FeedBytes(const unsigned char* bytes, std::size_t count);
  bool ReadChunk();
  void Pump(int waitMs);
  void ReadAvailable();

  // --- drawing (terminal_draw.cpp)
  short PairFor(int foreground, int background);
  void PutCell(int x, int y, Cell cell);
  void ShowNotice();
  void NoteBreak();
  void Draw();
  void ShowCursor(bool visible);
  void Service();
};

// The terminal's size in cells as curses is to use it, cut to the largest
// terminal; false when the device does not tell.
bool CursesSize(int fd, int* rows, int* columns);

// Milliseconds for poll(), rounded up.
int ToMilliseconds(double seconds);

// The fewest rows that show the console: 16 to 24 show a window of its 25 rows.
constexpr int kMinimumRows = 16;
// The console row shown on the terminal's top row: with fewer rows than the
// console has, the window ends with the cursor's row once the cursor is
// below the terminal's height, and starts at the top before.
int ViewTop(const TextScreen& screen, int terminalRows);
// The notice for a terminal that is too small: `notice` (as SetNotice takes
// it) as lines of at most `columns` characters (UTF-8).
std::vector<std::string> NoticeLines(std::string_view notice, int columns, int rows);

}  // namespace kiraso
