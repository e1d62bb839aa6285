// Drawing the text screen with curses: colour pairs, glyphs, the 24-row
// window on the 25-row console, the notice for a terminal that is too small,
// and repaints after a resize or a stop.

#include <sys/ioctl.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "terminal/terminal_impl.hpp"
#include "terminal/terminal_shared.hpp"

namespace kiraso {
namespace {

// PC colour numbers (blue is 1, red 4) to curses' ANSI order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Words packed into lines of at most `width` characters; a longer word is split.
void Wrap(const std::wstring& text, std::size_t width, std::vector<std::wstring>* lines) {
  std::wstring line;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L' ', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring word = text.substr(start, end - start);
    start = end + 1;
    while (!word.empty()) {
      const std::size_t room = line.empty() ? width : (line.size() + 1 < width ? width - line.size() - 1 : 0);
      if (word.size() <= room) {
        line += (line.empty() ? L"" : L" ") + word;
        word.clear();
      } else if (line.empty()) {
        lines->push_back(word.substr(0, width));
        word.erase(0, width);
      } else {
        lines->push_back(line);
        line.clear();
      }
    }
  }
  lines->push_back(line);
}

// UTF-8 as the code points it writes; a broken sequence counts as one character.
std::wstring Wide(std::string_view utf8) {
  std::wstring out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t ch = extra == 0 ? lead : lead & (0x3F >> extra);
    std::size_t j = i + 1;
    for (int k = 0; k < extra && j < utf8.size() && (static_cast<unsigned char>(utf8[j]) & 0xC0) == 0x80; ++k, ++j) {
      ch = ch << 6 | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    out += static_cast<wchar_t>(ch);
    i = j;
  }
  return out;
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t ch : text) AppendUtf8(out, static_cast<char32_t>(ch));
  return out;
}

}  // namespace

using namespace terminal_detail;

short Terminal::Impl::PairFor(int foreground, int background) {
  short& pair = Pairs[foreground][background];
  if (pair != 0) return pair;
  if (NextPair >= COLOR_PAIRS) return 1;  // out of pairs: grey on black
  init_pair(NextPair, kCursesColour[foreground], kCursesColour[background]);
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

std::vector<std::string> NoticeLines(std::string_view notice, int columns, int rows) {
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  std::wstring words;
  const std::string_view size[2] = {"%1", "%2"};
  for (std::size_t i = 0; i < notice.size();) {
    if (notice.substr(i, 2) == size[0] || notice.substr(i, 2) == size[1]) {
      words += std::to_wstring(notice[i + 1] == '1' ? columns : rows);
      i += 2;
      continue;
    }
    const std::size_t next = std::min(notice.find('%', i + 1), notice.size());
    words += Wide(notice.substr(i, next - i));
    i = next;
  }
  std::vector<std::wstring> lines;
  for (std::size_t start = 0; start <= words.size();) {
    std::size_t end = words.find(L'\n', start);
    if (end == std::wstring::npos) end = words.size();
    if (end == start) {
      lines.emplace_back();
    } else {
      Wrap(words.substr(start, end - start), width, &lines);
    }
    start = end + 1;
  }
  std::vector<std::string> text;
  for (const std::wstring& line : lines) text.push_back(Utf8(line));
  return text;
}

int ViewTop(const TextScreen& screen, int terminalRows) {
  if (terminalRows >= TextScreen::kHeight) return 0;
  const int cursorRows = screen.CursorY() + 1;  // the rows down to the cursor's
  return cursorRows > terminalRows ? cursorRows - terminalRows : 0;
}

void Terminal::Impl::ShowNotice() {
  werase(stdscr);
  const std::vector<std::string> lines = NoticeLines(Notice, COLS, LINES);
  std::string text;
  for (std::size_t y = 0; y < lines.size(); ++y) {
    if (static_cast<int>(y) < LINES) mvwaddstr(stdscr, static_cast<int>(y), 0, lines[y].c_str());
    text += lines[y] + "\r\n";
  }
  wnoutrefresh(stdscr);
  doupdate();
  PublishRendered(text);  // what a signal leaves behind is what the user sees
}

void Terminal::Impl::NoteBreak() {
  if (TooSmall && !RawScreen) NoticeBreak = true;
}

// Puts the last presented screen on the display.
void Terminal::Impl::Draw() {
  if (LINES < kMinimumRows || COLS < TextScreen::kWidth) {
    TooSmall = true;
    ShowNotice();
    return;
  }
  if (TooSmall) {
    TooSmall = false;
    NoticeBreak = false;
    werase(stdscr);
    FullRedraw = true;
  }
  if (HasLast) {
    PublishText(Last);
    // H rows show the console's H rows that end with the cursor's row c
    // (c - H + 1 to c), or rows 1 to H while c is within them: 24 rows show
    // rows 2 to 25 while the cursor is on row 25.
    const int top = ViewTop(Last, LINES);
    const int rows = std::min(LINES, static_cast<int>(TextScreen::kHeight));
    if (top != DrawnTop) FullRedraw = true;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < TextScreen::kWidth; ++x) {
        const Cell& cell = Last.At(x, top + y);
        if (FullRedraw || !(cell == Drawn.At(x, top + y))) PutCell(x, y, cell);
      }
    }
    Drawn = Last;
    DrawnTop = top;
    FullRedraw = false;
    wmove(stdscr, std::clamp(Last.CursorY() - top, 0, rows - 1), std::clamp(Last.CursorX(), 0, TextScreen::kWidth - 1));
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
  int rows = 0, columns = 0;
  if (CursesSize(Fd, &rows, &columns) && (rows != LINES || columns != COLS)) resizeterm(rows, columns);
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
  Impl& p = *impl_;
  p.Last = screen;
  p.HasLast = true;
  if (!p.Active || p.RawScreen) {
    PublishText(screen);
    if (!p.Active) return;
  }
  p.Service();
  if (!p.RawScreen) p.Draw();  // publishes what it shows
}

void Terminal::BeginRawScreen() {
  Impl& p = *impl_;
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
  Impl& p = *impl_;
  if (!p.Active) return;
  p.RawScreen = false;
  p.WakeForResize = false;
  p.FullRedraw = true;
  clearok(curscr, TRUE);
  curs_set(1);
}

bool Terminal::TakeResize() {
  impl_->Service();
  const bool resized = impl_->ResizeSeen;
  impl_->ResizeSeen = false;
  return resized;
}

}  // namespace kiraso
