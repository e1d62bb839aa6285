#pragma once
// A key press as the console sees it.

namespace kiraso {

// 0..255: a code-page-437 character code, control codes included
// (Enter 13, Backspace 8, Esc 27, Ctrl-A 1, Ctrl-C 3, ...).
// Values from 256 on are the special keys below.
using Key = int;

inline constexpr Key KeyNone = -1;       // no key (a timed wait ran out)
inline constexpr Key KeyIgnored = 256;   // cursor, function, Alt and other keys with no code
inline constexpr Key KeyBreak = 257;     // the break key: Ctrl-C typed, or SIGINT
inline constexpr Key KeyClose = 258;     // the chart window was closed

inline constexpr Key KeyCtrlA = 1;
inline constexpr Key KeyCtrlC = 3;
inline constexpr Key KeyCtrlD = 4;
inline constexpr Key KeyCtrlF = 6;
inline constexpr Key KeyBackspace = 8;
inline constexpr Key KeyEnter = 13;
inline constexpr Key KeyCtrlS = 19;
inline constexpr Key KeyEscape = 27;

}  // namespace kiraso
