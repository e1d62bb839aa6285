// The texts of both languages keep the console's and the chart's layout:
// every character exists in code page 437, no line reaches the last column
// (which would add an empty line), and every chart text fits its place.

#include "app/texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.hpp"

namespace kiraso {
namespace {

std::size_t CodePoints(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(Texts, EveryCharacterIsInCodePage437AndNoLineFillsTheRow) {
  for (const Language language : {Language::German, Language::English}) {
    const DialogueTexts& t = TextsFor(language);
    std::vector<std::string_view> lines = {t.Title, t.ThrowPrompt, t.ThrowRange, t.RunPrompt, t.RawListPrompt,
                                           t.RawListHeading, t.AbsoluteHeading, t.RelativeHeading,
                                           t.Chart.Prompt1, t.Chart.Prompt2, t.Chart.KeyPrompt};
    lines.insert(lines.end(), std::begin(t.Intro), std::end(t.Intro));
    lines.insert(lines.end(), std::begin(t.Runs), std::end(t.Runs));
    lines.insert(lines.end(), std::begin(t.Start), std::end(t.Start));
    for (const std::string_view line : lines) {
      EXPECT_EQ(Cp437FromUtf8(line).size(), CodePoints(line)) << line;
      EXPECT_LE(CodePoints(line), 79u) << line;
    }
    // The raw list's widest line: series 765000 of the largest n, then the
    // block frequencies from column 46.
    const std::size_t listed = t.RawList.Series.size() + std::string("765000: ").size() + 20;
    EXPECT_LT(listed, 46u);
    EXPECT_LE(45 + t.RawList.Kopf.size() + 3 + t.RawList.Zahl.size() + 3, 79u);
  }
}

// English breaks its lines between words and quotes with plain marks; the
// German keeps the original's hyphenation and guillemets.
TEST(Texts, EnglishLinesBreakBetweenWords) {
  const DialogueTexts& t = TextsFor(Language::English);
  std::vector<std::string_view> lines = {t.Chart.Prompt1, t.Chart.Prompt2};
  lines.insert(lines.end(), std::begin(t.Intro), std::end(t.Intro));
  lines.insert(lines.end(), std::begin(t.Runs), std::end(t.Runs));
  lines.insert(lines.end(), std::begin(t.Start), std::end(t.Start));
  for (const std::string_view line : lines) {
    const bool hyphenated = line.size() > 1 && line.back() == '-' && line[line.size() - 2] != ' ';
    EXPECT_FALSE(hyphenated) << line;
    EXPECT_EQ(line.find("\u00bb"), std::string_view::npos) << line;
    EXPECT_EQ(line.find("\u00ab"), std::string_view::npos) << line;
  }
  EXPECT_EQ(TextsFor(Language::German).Runs[0].back(), '-') << "the original's own break stays";
}

TEST(Texts, ChartTextsFitWhereTheyStand) {
  for (const Language language : {Language::German, Language::English}) {
    const ChartWords& w = TextsFor(language).Chart;
    struct Placed {
      std::string_view Text;
      int X;
    };
    for (const Placed& p : {Placed{w.KopfLegend, 10}, Placed{w.ZahlLegend, 10}, Placed{w.BandLegend, 10},
                            Placed{w.AxisCaption, 500}, Placed{w.AxisTitle, 27}, Placed{w.Half, 0}}) {
      EXPECT_EQ(Cp437FromUtf8(p.Text).size(), CodePoints(p.Text)) << p.Text;
      EXPECT_LE(p.X + 8 * static_cast<int>(CodePoints(p.Text)), 640) << p.Text;
    }
    // "0,5" / "0.5" ends before the vertical axis.
    EXPECT_LE(8 * static_cast<int>(CodePoints(w.Half)), 30);
  }
}

TEST(Texts, LanguagesByName) {
  Language language = Language::German;
  EXPECT_TRUE(ParseLanguage("EN", &language));
  EXPECT_EQ(language, Language::English);
  EXPECT_TRUE(ParseLanguage("de", &language));
  EXPECT_EQ(language, Language::German);
  for (const char* bad : {"", "d", "deu", "english", "fr"}) EXPECT_FALSE(ParseLanguage(bad, &language)) << bad;
}

}  // namespace
}  // namespace kiraso
