#pragma once
// A key press as the console sees it.

namespace kiraso {

// 0..255: a code-page-437 character code, control codes included
// (Enter 13, Backspace 8, Esc 27, Ctrl-A 1, Ctrl-C 3, ...).
// Values from 256 on are the special keys below.
using Key = int;

inline constexpr Key kKeyNone = -1;       // no key (a timed wait ran out)
inline constexpr Key kKeyIgnored = 256;   // cursor, function, Alt and other keys with no code
inline constexpr Key kKeyBreak = 257;     // the break key: Ctrl-C typed, or SIGINT
inline constexpr Key kKeyClose = 258;     // the chart window was closed

inline constexpr Key kKeyCtrlA = 1;
inline constexpr Key kKeyCtrlC = 3;
inline constexpr Key kKeyCtrlD = 4;
inline constexpr Key kKeyCtrlF = 6;
inline constexpr Key kKeyBackspace = 8;
inline constexpr Key kKeyEnter = 13;
inline constexpr Key kKeyCtrlS = 19;
inline constexpr Key kKeyEscape = 27;

}  // namespace kiraso
