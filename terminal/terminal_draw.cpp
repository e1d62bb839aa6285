// Drawing the text screen with curses: colour pairs, glyphs, the notice for
// a terminal that is too small, and repaints after a resize or a stop.

#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "console/cp437.hpp"
#include "terminal/terminal_impl.hpp"
#include "terminal/terminal_shared.hpp"

namespace kiraso {
namespace {

// PC colour numbers (blue is 1, red 4) to curses' ANSI order.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr const char* NoticeLine = "Kiraso braucht ein Terminal von mindestens 80 x 25 Zeichen.";

}  // namespace

using namespace terminal_detail;

short Terminal::Impl::PairFor(int foreground, int background) {
  short& pair = Pairs[foreground][background];
  if (pair != 0) return pair;
  if (NextPair >= COLOR_PAIRS) return 1;  // out of pairs: grey on black
  init_pair(NextPair, CursesColour[foreground], CursesColour[background]);
  pair = NextPair++;
  return pair;
}

void Terminal::Impl::PutCell(int x, int y, Cell cell) {
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.Char)), 0};
  if (glyph[0] == 0 || wcwidth(glyph[0]) != 1) glyph[0] = L' ';  // one cell each, always
  const int foreground = cell.Attr & 0x0F;
  const int background = (cell.Attr >> 4) & 0x07;
  attr_t attrs = (foreground & 8) != 0 ? A_BOLD : A_NORMAL;
  short pair = 0;
  if (Colour) {
    pair = PairFor(foreground & 7, background);
  } else if (background != 0) {
    attrs |= A_REVERSE;
  }
  cchar_t ch{};
  setcchar(&ch, glyph, attrs, pair, nullptr);
  mvwadd_wch(stdscr, y, x, &ch);  // ERR at the bottom right corner, drawn all the same
}

void Terminal::Impl::ShowNotice() {
  werase(stdscr);
  mvwaddstr(stdscr, 0, 0, NoticeLine);
  char size[64];
  std::snprintf(size, sizeof size, "Jetzt: %d x %d.", COLS, LINES);
  const int row = std::min(LINES - 1, static_cast<int>(std::strlen(NoticeLine)) / std::max(COLS, 1) + 1);
  mvwaddstr(stdscr, row, 0, size);
  wnoutrefresh(stdscr);
  doupdate();
}

// Puts the last presented screen on the display.
void Terminal::Impl::Draw() {
  if (LINES < TextScreen::Height || COLS < TextScreen::Width) {
    TooSmall = true;
    ShowNotice();
    return;
  }
  if (TooSmall) {
    TooSmall = false;
    werase(stdscr);
    FullRedraw = true;
  }
  if (HasLast) {
    for (int y = 0; y < TextScreen::Height; ++y) {
      for (int x = 0; x < TextScreen::Width; ++x) {
        const Cell& cell = Last.At(x, y);
        if (FullRedraw || !(cell == Drawn.At(x, y))) PutCell(x, y, cell);
      }
    }
    Drawn = Last;
    FullRedraw = false;
    wmove(stdscr, std::clamp(Last.CursorY(), 0, TextScreen::Height - 1),
          std::clamp(Last.CursorX(), 0, TextScreen::Width - 1));
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::Impl::ShowCursor(bool visible) {
  // Sent twice over so that curses emits it even when it believes the
  // terminal already shows it that way (after a stop, for instance).
  curs_set(visible ? 0 : 1);
  curs_set(visible ? 1 : 0);
}

// Acts on a resize or a continue after a stop.
void Terminal::Impl::Service() {
  if (!Active) return;
  const bool continued = Shared.Continued.exchange(false);
  const bool resized = Shared.Winch.exchange(false);
  if (!continued && !resized) return;
  if (continued) {
    tcsetattr(Fd, TCSADRAIN, &Shared.Raw);
    ShowCursor(!RawScreen);
  }
  winsize size{};
  if (ioctl(Fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  FullRedraw = true;
  ResizeSeen = true;
  if (RawScreen) {
    WakeForResize = true;
  } else {
    Draw();
  }
}

void Terminal::Present(const TextScreen& screen) {
  Impl& p = *P;
  p.Last = screen;
  p.HasLast = true;
  PublishText(screen);
  if (!p.Active) return;
  p.Service();
  if (!p.RawScreen) p.Draw();
}

void Terminal::BeginRawScreen() {
  Impl& p = *P;
  if (!p.Active) return;
  p.Service();
  p.RawScreen = true;
  curs_set(0);
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  p.FullRedraw = true;
}

void Terminal::EndRawScreen() {
  Impl& p = *P;
  if (!p.Active) return;
  p.RawScreen = false;
  p.WakeForResize = false;
  p.FullRedraw = true;
  clearok(curscr, TRUE);
  curs_set(1);
}

bool Terminal::TakeResize() {
  P->Service();
  const bool resized = P->ResizeSeen;
  P->ResizeSeen = false;
  return resized;
}

}  // namespace kiraso
