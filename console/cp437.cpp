/*
 * Both directions rest on one glyph table built at compile time: going to Unicode indexes it by
 * code, going back searches a sorted reverse of it. UTF-8 input is decoded one character at a
 * time, and each whole character then goes through the reverse lookup. UTF-8 output takes each
 * glyph from the table and encodes it. The tables are constant, so no call depends on an earlier
 * one.
 */
#include "console/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kiraso {
namespace {

// What each code shows on a PC screen. Code 0 is drawn as a blank.
constexpr std::array<char32_t, 256> kGlyphs = [] {
  std::array<char32_t, 256> table{};
  constexpr char32_t low[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0}; // 248
  for (int i = 0; i < 32; ++i) table[i] = low[i];
  for (int i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
  table[127] = 0x2302;
  for (int i = 0; i < 128; ++i) table[128 + i] = high[i];
  return table;
}();

using Pair = std::pair<char32_t, std::uint8_t>;

// kGlyphs of codes 1..31 and 127..255, plus look-alikes people type for
// some of them, sorted by character for a binary search.
constexpr auto kReverse = [] {
  constexpr Pair aliases[] = {
      {0x03B2, 225},  // Greek beta for the sharp s
      {0x03BC, 230},  // Greek mu for the micro sign
      {0x2126, 234},  // ohm sign for Omega
  };
  // The size must match what the loops below add: 31 low codes, 129 from 127 to 255, and the
  // aliases. A new alias adjusts it by itself. Codes 0 and 32..126 stay out, since their
  // characters lie below 0x80 and are never searched for.
  std::array<Pair, 31 + 129 + std::size(aliases)> table{};
  std::size_t n = 0;
  for (int code = 1; code < 256; ++code) {
    if (code >= 32 && code < 127) continue;
    table[n++] = {kGlyphs[code], static_cast<std::uint8_t>(code)};
  }
  for (const Pair& alias : aliases) table[n++] = alias;
  // Pairs compare by character first, the order the binary search relies on.
  std::sort(table.begin(), table.end());
  return table;
}();

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return kGlyphs[code]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
  // Returning here keeps control characters as keys: 13 stays 13, while the glyph U+266A is found
  // in the table and also gives 13.
  if (ch < 0x80) return static_cast<std::uint8_t>(ch);  // ASCII, controls and DEL included
  // Code 0 is below every stored code, so the search lands on the entry for this character itself
  // if there is one.
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), Pair{ch, 0});
  if (it != kReverse.end() && it->first == ch) return it->second;
  return std::nullopt;
}

std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  // Each character takes at least one byte and gives at most one code, so the result never
  // outgrows this.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    int length = 0;
    char32_t ch = 0;
    // The second byte's range rules out overlong forms, surrogates and
    // values beyond U+10FFFF.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      length = 1;
      ch = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      ch = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      ch = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {  // a stray continuation or an impossible lead byte
      ++i;
      continue;
    }
    int taken = 1;
    // Each following byte adds six bits: E2 82 A7 goes from 2 to 0x82 to 0x20A7, which is code
    // 158.
    for (; taken < length && i + taken < utf8.size(); ++taken) {
      const auto next = static_cast<std::uint8_t>(utf8[i + taken]);
      if (next < low || next > high) break;
      ch = (ch << 6) | (next & 0x3F);
      // The narrowed range holds for the second byte alone; later ones may be any continuation
      // byte.
      low = 0x80;
      high = 0xBF;
    }
    // The byte that broke the character is not counted in `taken`, so it is read again as a lead:
    // C3 41 loses C3 but still gives "A". A character cut off by the end of the text is dropped
    // too.
    i += taken;
    if (taken < length) continue;  // cut off: drop it, resume at the offending byte
    if (auto code = UnicodeToCp437(ch)) out += static_cast<char>(*code);
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+2588 becomes E2 96 88.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // No glyph in the table reaches 0x10000, so three bytes per code are enough.
  out.reserve(cp437.size() * 3);
  // Where char is signed, codes from 128 on would be negative indexes without the cast.
  for (char c : cp437) AppendUtf8(out, kGlyphs[static_cast<std::uint8_t>(c)]);
  return out;
}

}  // namespace kiraso
