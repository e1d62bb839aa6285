#pragma once
// Deciding where the chart can be shown: what the environment and the
// terminal's own answers say, and how big the picture is drawn. Pure
// functions, so each decision can be checked with a table of cases.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.hpp"
#include "picture/chart_mode.hpp"
#include "terminal/terminal.hpp"

namespace kiraso {

using Environment = std::map<std::string, std::string, std::less<>>;

// The process environment as a map.
Environment ProcessEnvironment();
// An environment as C interfaces read it (chafa's terminal database,
// execve): "NAME=value" strings and a null-ended array of pointers to them.
class EnvironmentBlock {
 public:
  explicit EnvironmentBlock(const Environment& env);
  EnvironmentBlock(const EnvironmentBlock&) = delete;
  EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
  char** Envp() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// tmux ($TMUX, TERM=tmux*) or GNU screen ($STY, TERM=screen*): pixels do not
// pass through reliably, so only symbols are used there.
bool InsideMultiplexer(const Environment& env);
// DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay(const Environment& env);

// The pixel protocol chafa's terminal database knows for this environment:
// Kitty, Sixels or Iterm, else None. Kitty is also assumed from
// $KITTY_WINDOW_ID, since the terminal is asked before it is used anyway.
ChartMode EnvironmentPixelMode(const Environment& env);
// Whether the environment's terminal takes 24-bit colour sequences.
bool EnvironmentHasTrueColor(const Environment& env);

// The probe sent to the terminal: the kitty graphics query (when asked for),
// the cell size request (when asked for), and always DA1 last, which every
// terminal answers, so the reply ends with DA1's 'c' and nobody waits for a
// timeout when the others are ignored.
inline constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view kCellSizeQuery = "\x1b[16t";
inline constexpr std::string_view kDa1Query = "\x1b[c";
std::string ProbeRequest(bool askKitty, bool askCellSize);
// The largest sixel picture the terminal shows now (XTSMGRAPHICS, read the
// sixel geometry), asked only of terminals that said they have sixel, and
// followed by DA1 as well.
inline constexpr std::string_view kSixelGeometryQuery = "\x1b[?2;1;0S";

// A character cell of a real terminal is 1 to 512 pixels each way; any
// other size, from a reply or the window size, is ignored.
inline constexpr int kMaxCellPixels = 512;
bool PlausibleCell(long width, long height);

// `size` with columns and rows cut to the largest terminal, the pixels cut
// with them (so that a cell keeps its size) and to 8192 each way.
TerminalSize BoundedSize(const TerminalSize& size);

struct TerminalAnswers {
  bool Answered = false;  // a DA1 reply came
  bool Sixel = false;     // DA1 lists attribute 4
  bool KittyOk = false;   // the kitty query was answered with OK
  int CellWidth = 0;      // from "ESC [ 6 ; H ; W t", 0 when absent or implausible
  int CellHeight = 0;
  int SixelWidth = 0;     // from "ESC [ ? 2 ; 0 ; W ; H S", 0 when absent
  int SixelHeight = 0;
  bool SixelGeometryAsked = false;  // the geometry was asked for (answered or not)
};
// What the replies to the probe say; a reply whose numbers are unreadable
// says nothing.
TerminalAnswers ReadAnswers(const std::vector<TerminalReply>& replies);

// The pixel protocol to use: kitty when the environment says so and the
// terminal confirms it, iTerm2 images on the environment's word, sixel when
// DA1 says so; None otherwise.
ChartMode PickPixelMode(ChartMode fromEnvironment, const TerminalAnswers& answers);

// What the automatic choice tries, in order, before falling back to symbols;
// inside tmux or screen nothing but symbols.
struct AutoPlan {
  bool TryPixels = false;
  bool TryWindow = false;
  bool operator==(const AutoPlan&) const = default;
};
AutoPlan PlanAuto(const Environment& env);

// Whether the window size tells the pixels too (TIOCGWINSZ ws_xpixel/ws_ypixel),
// giving a plausible cell.
bool SizeHasPixels(const TerminalSize& size);

// The size of one character cell in pixels: from the terminal's window size,
// else from its answer, else 10 x 20; always plausible.
struct CellSize {
  int Width = 10;
  int Height = 20;
};
CellSize PickCellSize(const TerminalSize& size, const TerminalAnswers& answers);

// Where a pixel picture goes: the picture's size in pixels and the cells it
// covers. The picture is 640 x 480 times the largest whole factor (at most
// kMaxPixelScale) that fits the terminal's pixels, and within `limit` where
// the terminal has one (0 for none); where not even 640 x 480 fits, it is
// shrunk keeping its aspect. The last row stays free so that the terminal
// does not scroll.
struct PixelLayout {
  int ImageWidth = 0;
  int ImageHeight = 0;
  int Columns = 0;
  int Rows = 0;
};
// 2560 x 1920: sharp on any screen, and a frame stays a few megabytes.
inline constexpr int kMaxPixelScale = 4;
struct PixelLimit {
  int Width = 0;
  int Height = 0;
};
// Sizes beyond the largest terminal and implausible cells are bounded first.
PixelLayout PlanPixelLayout(const TerminalSize& size, CellSize cell, PixelLimit limit = {});
// `cell` when plausible, else 10 x 20.
CellSize BoundedCell(CellSize cell);

// The cells a block-symbol picture fills: as much of the terminal as keeps
// the 4:3 aspect for the given font width/height ratio, the last row free.
struct SymbolLayout {
  int Columns = 0;
  int Rows = 0;
};
SymbolLayout PlanSymbolLayout(const TerminalSize& size, double fontRatio);

}  // namespace kiraso
