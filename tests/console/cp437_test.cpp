/*
 * Checks the conversion between code page 437 and Unicode in both directions, first for single
 * characters and then for whole UTF-8 strings. Codes 1 to 255 must survive a round trip, code 0
 * becomes a blank, and input that the code page cannot show is dropped while its neighbours stay.
 */
#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiraso {
namespace {

TEST(Cp437, EveryCodeSurvivesTheTripThroughUnicode) {
  // Starts at 1 because code 0 turns into a space, which does not lead back to 0.
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(UnicodeToCp437(glyph), code) << "code " << code << " glyph U+" << std::hex << static_cast<std::uint32_t>(glyph);
  }
}

TEST(Cp437, CodeZeroShowsAsBlank) { EXPECT_EQ(Cp437ToUnicode(0), U' '); }

TEST(Cp437, NamedGlyphs) {
  struct Case {
    std::uint8_t Code;
    char32_t Glyph;
  };
  const Case cases[] = {
      {1, U'☺'},   {2, U'☻'},   {3, U'♥'},   {16, U'►'},  {17, U'◄'},  {30, U'▲'},    {31, U'▼'},
      {65, U'A'},  {126, U'~'}, {127, U'⌂'}, {128, U'Ç'}, {129, U'ü'}, {130, U'é'},   {132, U'ä'},
      {142, U'Ä'}, {148, U'ö'}, {153, U'Ö'}, {154, U'Ü'}, {174, U'«'}, {175, U'»'},   {176, U'░'},
      {196, U'─'}, {219, U'█'}, {224, U'α'}, {225, U'ß'}, {254, U'■'}, {255, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.Code), c.Glyph) << "code " << int(c.Code);
    EXPECT_EQ(UnicodeToCp437(c.Glyph), c.Code) << "code " << int(c.Code);
  }
}

TEST(Cp437, ControlsMapToThemselvesAndForeignCharactersToNothing) {
  // Codes 1 to 31 are thus reached from two characters: U+001F and the glyph ▼ both give 31.
  for (char32_t control : {U'\0', U'\a', U'\b', U'\t', U'\n', U'\r', U'\x1b', U'\x1f'})
    EXPECT_EQ(UnicodeToCp437(control), static_cast<std::uint8_t>(control));
  // 0x80 and 0x9F would fit in a byte, but as Unicode characters they are not the codes of the
  // same number.
  for (char32_t foreign : {char32_t{0x80}, char32_t{0x9F}, U'€', U'ł', U'Ā', U'中', char32_t{0x1F600}, char32_t{0x10FFFF}})
    EXPECT_EQ(UnicodeToCp437(foreign), std::nullopt) << "U+" << std::hex << static_cast<std::uint32_t>(foreign);
}

TEST(Cp437, FromUtf8DropsWhatItCannotShow) {
  struct Case {
    const char* Name;
    std::string Utf8;
    std::string Cp437;
  };
  // Some literals are split before the b because it is a hex digit and would be read as part of
  // the escape. A broken sequence loses its own bytes only: the b that cuts one off is kept.
  // Dropping the euro sign leaves the blanks on both sides.
  const Case cases[] = {
      {"ascii", "n = 12", "n = 12"},
      {"umlauts and quotes", "Münze »x« ■", "M\x81nze \xAFx\xAE \xFE"},
      {"no euro", "5 € ab", "5  ab"},
      {"stray continuation", "a\x80" "b", "ab"},
      {"impossible lead bytes", "a\xC0\xC1\xF5\xFF" "b", "ab"},
      {"overlong slash", "a\xC0\xAF" "b", "ab"},
      {"overlong three bytes", "a\xE0\x80\xAF" "b", "ab"},
      {"surrogate", "a\xED\xA0\x80" "b", "ab"},
      {"beyond U+10FFFF", "a\xF4\x90\x80\x80" "b", "ab"},
      {"cut off by ascii", "\xC3" "a\xE2\x96" "b", "ab"},
      {"cut off at the end", "a\xE2\x96", "a"},
      {"four-byte character", "a\xF0\x9F\x98\x80" "b", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437FromUtf8(c.Utf8), c.Cp437) << c.Name;
}

TEST(Cp437, ToUtf8AndBackKeepsEveryCode) {
  std::string all;
  for (int code = 1; code < 256; ++code) all += static_cast<char>(code);
  EXPECT_EQ(Cp437FromUtf8(Cp437ToUtf8(all)), all);
  EXPECT_EQ(Cp437ToUtf8("\xFE Kiraso 1.oo"), "■ Kiraso 1.oo");
  // The explicit length carries the zero byte into the string, which a plain literal would end at.
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");
}

}  // namespace
}  // namespace kiraso
