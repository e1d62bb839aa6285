// The chart modes' names, as --chart and KIRASO_CHART give them.

#include "picture/chart_mode.hpp"

#include <gtest/gtest.h>

namespace kiraso {
namespace {

TEST(ChartModeTest, ParsesEveryNameAndGivesItBack) {
  const struct {
    const char* Text;
    ChartMode Mode;
  } cases[] = {{"auto", ChartMode::Auto},       {"kitty", ChartMode::Kitty},   {"sixels", ChartMode::Sixels},
               {"iterm", ChartMode::Iterm},     {"symbols", ChartMode::Symbols}, {"window", ChartMode::Window},
               {"none", ChartMode::None},       {"SIXELS", ChartMode::Sixels}, {"sixel", ChartMode::Sixels},
               {"Window", ChartMode::Window}};
  // The table also holds two capitalised spellings and the short form "sixel", all of which must
  // give the same modes as the plain names.
  for (const auto& c : cases) {
    ChartMode mode = ChartMode::Auto;
    ASSERT_TRUE(ParseChartMode(c.Text, &mode)) << c.Text;
    EXPECT_EQ(mode, c.Mode) << c.Text;
  }
  // This round trip needs one spelling per mode, the one ChartModeName gives. A new mode has to be
  // added to this list by hand.
  for (ChartMode mode : {ChartMode::Auto, ChartMode::Kitty, ChartMode::Sixels, ChartMode::Iterm, ChartMode::Symbols,
                         ChartMode::Window, ChartMode::None}) {
    // Starting from None means that a parser reporting success without storing a mode fails for
    // the other six modes.
    ChartMode back = ChartMode::None;
    ASSERT_TRUE(ParseChartMode(ChartModeName(mode), &back)) << ChartModeName(mode);
    EXPECT_EQ(back, mode);
  }
}

TEST(ChartModeTest, RejectsOtherWordsAndLeavesTheModeAlone) {
  for (const char* text : {"", "pixels", "auto ", " kitty", "sixelss", "x11", "iterm2"}) {
    // Symbols is the mode of none of these words, so a failed parse that stored a default such as
    // Auto would show up here.
    ChartMode mode = ChartMode::Symbols;
    EXPECT_FALSE(ParseChartMode(text, &mode)) << '"' << text << '"';
    EXPECT_EQ(mode, ChartMode::Symbols) << text;
  }
}

}  // namespace
}  // namespace kiraso
