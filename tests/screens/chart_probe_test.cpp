// Deciding where the chart goes: the terminal's answers, the environment,
// and how big the picture is drawn.

#include "screens/chart_probe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/chart_mode.hpp"
#include "tests/screens/screens_check.hpp"

namespace kiraso {
namespace {

// ---------------------------------------------------------------- terminal answers

TEST(TerminalAnswersTest, ReadsDa1KittyAndCellSizeReplies) {
  // Answered needs a complete DA1 reply, ESC [ ? numbers c; a reply cut off before the c counts
  // for nothing. Sixel needs a 4 after the first number, and KittyOk needs both the id 31 and OK.
  // The cell size reply gives the height first: 6;20;10t is a cell 10 wide and 20 high. If either
  // side is out of range both stay 0, but the DA1 that follows is still read.
  const struct {
    const char* Reply;
    bool Answered, Sixel, KittyOk;
    int CellWidth, CellHeight;
  } cases[] = {
      {"", false, false, false, 0, 0},
      {"\x1b[?62;22c", true, false, false, 0, 0},
      {"\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, false, 0, 0},  // xterm -ti vt340
      {"\x1b[?62;4c", true, true, false, 0, 0},
      {"\x1b[?62;14;44c", true, false, false, 0, 0},   // 14 and 44 are not 4
      {"\x1b[?4;62c", true, false, false, 0, 0},       // the first number is the class, not an attribute
      {"\x1b[?62;4", false, false, false, 0, 0},       // cut off
      {"\x1b[62;4c", false, false, false, 0, 0},       // not a DA1 reply
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, false, true, 0, 0},
      {"\x1b_Gi=31;ENOENT:no such image\x1b\\\x1b[?62c", true, false, false, 0, 0},
      {"\x1b_Gi=7;OK\x1b\\\x1b[?62c", true, false, false, 0, 0},  // someone else's image
      {"\x1b[6;20;10t\x1b[?62;4c", true, true, false, 10, 20},
      {"\x1b[6;0;0t\x1b[?62c", true, false, false, 0, 0},
      // A cell is 1 to 512 pixels each way; anything else is ignored.
      {"\x1b[6;512;1t\x1b[?62c", true, false, false, 1, 512},
      {"\x1b[6;513;10t\x1b[?62c", true, false, false, 0, 0},
      {"\x1b[6;20;513t\x1b[?62c", true, false, false, 0, 0},
      {"\x1b[6;100000;100000t\x1b[?62;4c", true, true, false, 0, 0},
      {"\x1b[6;2147483647;2147483647t\x1b[?62;4c", true, true, false, 0, 0},
      {"\x1b[6;99999999999;10t\x1b[?62c", true, false, false, 0, 0},
      {"\x1b[?2;0;4c", true, true, false, 0, 0},  // a DA1 that begins like the sixel geometry
      {"\x1b[6;17t\x1b[?1;2c", true, false, false, 0, 0},
      {"\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?65;1;4;9c", true, true, true, 8, 16},
      {"abc\x1b[?", false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    TerminalAnswers a = ReadAnswers(DecodeReplies(c.Reply));
    SCOPED_TRACE(Visible(c.Reply));
    EXPECT_EQ(a.Answered, c.Answered);
    EXPECT_EQ(a.Sixel, c.Sixel);
    EXPECT_EQ(a.KittyOk, c.KittyOk);
    EXPECT_EQ(a.CellWidth, c.CellWidth);
    EXPECT_EQ(a.CellHeight, c.CellHeight);
  }
}

TEST(TerminalAnswersTest, ReadsTheSixelGeometry) {
  // A good reply is ?2;0;width;height S, where the 0 is the success status. A failure status, a
  // missing number, a zero size, another item than 2 or a missing final S leaves both sides at 0.
  // No DA1 is needed for the size to count, as the second row shows.
  const struct {
    const char* Reply;
    int Width, Height;
  } cases[] = {
      {"\x1b[?2;0;1000;780S\x1b[?63;4c", 1000, 780},  // xterm -ti vt340 in 200 x 60 cells
      {"\x1b[?2;0;1000;780S", 1000, 780},
      {"\x1b[?2;3;0S\x1b[?63;4c", 0, 0},  // a failure status
      {"\x1b[?2;0;0;0S", 0, 0},
      {"\x1b[?2;0;1000S", 0, 0},
      {"\x1b[?1;0;1024S", 0, 0},  // the colour registers, not the size
      {"\x1b[?2;0;1000;780", 0, 0},
  };
  for (const auto& c : cases) {
    TerminalAnswers a = ReadAnswers(DecodeReplies(c.Reply));
    EXPECT_EQ(a.SixelWidth, c.Width) << Visible(c.Reply);
    EXPECT_EQ(a.SixelHeight, c.Height) << Visible(c.Reply);
  }
}

TEST(TerminalAnswersTest, ProbeAsksDa1LastSoEveryTerminalEndsTheReply) {
  // The first flag adds the kitty query and the second the cell size query. A terminal that does
  // not know those stays silent on them but still answers DA1, so with DA1 last its reply shows
  // that nothing more is to come.
  EXPECT_EQ(ProbeRequest(false, false), "\x1b[c");
  EXPECT_EQ(ProbeRequest(false, true), "\x1b[16t\x1b[c");
  EXPECT_EQ(ProbeRequest(true, true), std::string(kKittyQuery) + "\x1b[16t\x1b[c");
}

TEST(TerminalAnswersTest, PixelModeNeedsTheTerminalsWordForKittyAndSixel) {
  TerminalAnswers none;
  TerminalAnswers sixel;
  sixel.Answered = sixel.Sixel = true;
  TerminalAnswers kitty;
  kitty.Answered = kitty.KittyOk = true;
  // Kitty needs the environment and the terminal to agree, so either one alone gives None. Sixel
  // rests on the terminal's answer only: it wins over an environment of None or Kitty, and an
  // environment that says Sixels is not believed without it. Iterm is taken from the environment
  // and stays even when the terminal reports sixel.
  const struct {
    ChartMode Environment;
    TerminalAnswers Answers;
    ChartMode Expected;
  } cases[] = {
      {ChartMode::None, none, ChartMode::None},     {ChartMode::None, sixel, ChartMode::Sixels},
      {ChartMode::None, kitty, ChartMode::None},    {ChartMode::Kitty, kitty, ChartMode::Kitty},
      {ChartMode::Kitty, none, ChartMode::None},    {ChartMode::Kitty, sixel, ChartMode::Sixels},
      {ChartMode::Sixels, none, ChartMode::None},   {ChartMode::Sixels, sixel, ChartMode::Sixels},
      {ChartMode::Iterm, none, ChartMode::Iterm},   {ChartMode::Iterm, sixel, ChartMode::Iterm},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PickPixelMode(c.Environment, c.Answers), c.Expected)
        << ChartModeName(c.Environment) << " sixel=" << c.Answers.Sixel << " kitty=" << c.Answers.KittyOk;
  }
}

// ---------------------------------------------------------------- environment

TEST(ChartEnvironmentTest, PlansTheAutomaticChoice) {
  // The plan's first flag is true outside a multiplexer, and the second needs a display as well,
  // so within tmux or screen both are false even with DISPLAY set. TERM alone can give the
  // multiplexer away, as screen.xterm-256color does. Variables that are set but empty count as
  // absent.
  const struct {
    Environment Env;
    bool Multiplexer, Display;
    AutoPlan Plan;
  } cases[] = {
      {{{"TERM", "xterm-256color"}}, false, false, {true, false}},
      {{{"TERM", "xterm"}, {"DISPLAY", ":0"}}, false, true, {true, true}},
      {{{"TERM", "xterm"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false, true, {true, true}},
      {{{"TERM", "xterm"}, {"DISPLAY", ""}}, false, false, {true, false}},
      {{{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}, {"DISPLAY", ":0"}}, true, true, {false, false}},
      {{{"TERM", "screen.xterm-256color"}}, true, false, {false, false}},
      {{{"TERM", "xterm"}, {"STY", "1234.pts-0.host"}}, true, false, {false, false}},
      {{{"TERM", "xterm"}, {"TMUX", ""}}, false, false, {true, false}},
      {{}, false, false, {true, false}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& [k, v] : c.Env) label += k + "=" + v + " ";
    EXPECT_EQ(InsideMultiplexer(c.Env), c.Multiplexer) << label;
    EXPECT_EQ(HasDisplay(c.Env), c.Display) << label;
    EXPECT_EQ(PlanAuto(c.Env), c.Plan) << label;
  }
}

TEST(ChartEnvironmentTest, KnowsPixelTerminalsFromChafasDatabase) {
  // KITTY_WINDOW_ID is enough for kitty even when TERM names a plain xterm, and LC_TERMINAL does
  // the same for iTerm2.
  const struct {
    Environment Env;
    ChartMode Expected;
  } cases[] = {
      {{{"TERM", "xterm-kitty"}}, ChartMode::Kitty},
      {{{"TERM", "xterm-256color"}, {"KITTY_WINDOW_ID", "1"}}, ChartMode::Kitty},
      {{{"TERM", "foot"}}, ChartMode::Sixels},
      {{{"TERM", "xterm-256color"}, {"LC_TERMINAL", "iTerm2"}}, ChartMode::Iterm},
      {{{"TERM", "xterm"}}, ChartMode::None},  // an xterm with sixel only says so when asked
      {{{"TERM", "linux"}}, ChartMode::None},
      {{}, ChartMode::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnvironmentPixelMode(c.Env), c.Expected) << EnvironmentBlock(c.Env).Envp()[0];
  }
  EXPECT_TRUE(EnvironmentHasTrueColor({{"TERM", "xterm"}, {"COLORTERM", "truecolor"}}));
  EXPECT_FALSE(EnvironmentHasTrueColor({{"TERM", "linux"}}));
}

// ---------------------------------------------------------------- layout

TEST(ChartLayoutTest, CellSizeFromWindowSizeThenAnswerThenDefault) {
  TerminalAnswers answered;
  answered.CellWidth = 9;
  answered.CellHeight = 18;
  // The window's pixels divided by its cells come first: 800 / 80 by 480 / 24 gives 10 x 20.
  // Without pixels or without cells the terminal's answer is used, and without that 10 x 20. In
  // the 100 x 40 row 65535 / 100 is 655, past 512, so the answer of 9 x 18 is taken.
  const struct {
    TerminalSize Size;
    TerminalAnswers Answers;
    int Width, Height;
  } cases[] = {
      {{80, 24, 800, 480}, answered, 10, 20},
      {{80, 24, 0, 0}, answered, 9, 18},
      {{80, 24, 0, 0}, {}, 10, 20},
      {{0, 0, 800, 480}, {}, 10, 20},
      {{120, 40, 1080, 680}, {}, 9, 17},
      // A window size giving cells past 512 pixels is not believed.
      {{100, 40, 65535, 65535}, answered, 9, 18},
      {{1, 1, 65535, 65535}, {}, 10, 20},
      {{1, 1, 512, 512}, {}, 512, 512},
      // A huge terminal keeps its cell size.
      {{10000, 10000, 60000, 60000}, {}, 6, 6},
  };
  for (const auto& c : cases) {
    CellSize cell = PickCellSize(c.Size, c.Answers);
    EXPECT_EQ(cell.Width, c.Width) << c.Size.Columns << "x" << c.Size.Rows << " " << c.Size.PixelWidth;
    EXPECT_EQ(cell.Height, c.Height) << c.Size.Columns << "x" << c.Size.Rows << " " << c.Size.PixelHeight;
  }
}

TEST(ChartLayoutTest, PixelPictureGrowsByWholeFactorsAndShrinksOnlyWhenTheTerminalIsSmaller) {
  // The picture is 640 x 480 and one row stays free. For 200 x 60 cells of 10 x 20 there is room
  // for 2000 x 1180, which holds it 3 times across but only 2 times down, so it is drawn at 1280 x
  // 960. With 24 rows only 23 * 20 = 460 pixels are left, so it shrinks to 460 * 4 / 3 = 613 wide.
  // Columns and rows round up: 613 / 10 takes 62 columns.
  const struct {
    TerminalSize Size;
    CellSize Cell;
    PixelLimit Limit;
    PixelLayout Expected;
  } cases[] = {
      {{64, 25}, {10, 20}, {}, {640, 480, 64, 24}},        // exactly enough, last row free
      {{200, 60}, {10, 20}, {}, {1280, 960, 128, 48}},     // twice, not 2000 x 1180
      {{127, 49}, {10, 20}, {}, {640, 480, 64, 24}},       // one column short of twice
      {{400, 120}, {10, 20}, {}, {2560, 1920, 256, 96}},   // four times at most
      {{200, 60}, {6, 13}, {1000, 780}, {640, 480, 107, 37}},  // xterm's sixel limit
      {{300, 100}, {10, 20}, {2000, 2000}, {1920, 1440, 192, 72}},
      {{120, 45}, {9, 17}, {}, {640, 480, 72, 29}},        // cells need not divide the picture
      {{64, 24}, {10, 20}, {}, {613, 460, 62, 23}},        // one row short: height decides
      {{80, 24}, {6, 13}, {}, {398, 299, 67, 23}},
      {{40, 100}, {10, 20}, {}, {400, 300, 40, 15}},       // narrow: width decides
      {{100, 40}, {10, 20}, {600, 600}, {600, 450, 60, 23}},
      {{0, 0}, {10, 20}, {}, {613, 460, 62, 23}},          // unknown size: 80 x 24
      {{1, 1}, {10, 20}, {}, {10, 7, 1, 1}},
  };
  for (const auto& c : cases) {
    PixelLayout l = PlanPixelLayout(c.Size, c.Cell, c.Limit);
    SCOPED_TRACE(std::to_string(c.Size.Columns) + "x" + std::to_string(c.Size.Rows) + " cells of " +
                 std::to_string(c.Cell.Width) + "x" + std::to_string(c.Cell.Height) + ", limit " +
                 std::to_string(c.Limit.Width) + "x" + std::to_string(c.Limit.Height));
    EXPECT_EQ(l.ImageWidth, c.Expected.ImageWidth);
    EXPECT_EQ(l.ImageHeight, c.Expected.ImageHeight);
    EXPECT_EQ(l.Columns, c.Expected.Columns);
    EXPECT_EQ(l.Rows, c.Expected.Rows);
    // An unknown height counts as 24 rows, and a terminal of one row still gets a picture one row
    // high.
    EXPECT_LE(l.Rows, std::max(1, (c.Size.Rows > 0 ? c.Size.Rows : 24) - 1));
  }
}

TEST(ChartLayoutTest, HugeTerminalsAreTreatedAsTheLargestOne) {
  // Cells are held to 1000 x 500 and pixels to 8192 each way. When cells are cut, the pixels
  // shrink with them: 60000 / 10000 is 6 per cell, so 1000 columns keep 6000 pixels. Cutting the
  // cells alone would make each one look larger. Negative values become 0.
  const struct {
    TerminalSize Size, Bounded;
  } cases[] = {
      {{80, 25, 800, 500}, {80, 25, 800, 500}},
      {{1000, 500, 8192, 8192}, {1000, 500, 8192, 8192}},
      {{10000, 10000, 0, 0}, {1000, 500, 0, 0}},
      {{10000, 10000, 60000, 60000}, {1000, 500, 6000, 3000}},   // cells of 6 x 6 stay so
      {{2000, 400, 65535, 65535}, {1000, 400, 8192, 8192}},
      {{-5, -1, -10, 7}, {0, 0, 0, 7}},
  };
  for (const auto& c : cases) {
    TerminalSize b = BoundedSize(c.Size);
    SCOPED_TRACE(std::to_string(c.Size.Columns) + "x" + std::to_string(c.Size.Rows));
    EXPECT_EQ(b.Columns, c.Bounded.Columns);
    EXPECT_EQ(b.Rows, c.Bounded.Rows);
    EXPECT_EQ(b.PixelWidth, c.Bounded.PixelWidth);
    EXPECT_EQ(b.PixelHeight, c.Bounded.PixelHeight);
  }
  // The symbol layout has to hold to the same bounds when it is handed the raw size.
  SymbolLayout symbols = PlanSymbolLayout({10000, 10000}, 0.5);
  EXPECT_LE(symbols.Columns, kMaxTerminalColumns);
  EXPECT_LE(symbols.Rows, kMaxTerminalRows);
}

TEST(ChartLayoutTest, SymbolsFillTheTerminalKeepingFourToThree) {
  // FontRatio is a cell's width over its height. At 0.5, the 24 usable rows of 80 x 25 want 24 * 4
  // / 3 / 0.5 = 64 columns, so height decides; in 100 x 80 the width does. A size or ratio of 0
  // falls back to 80 x 24 and 0.5.
  const struct {
    TerminalSize Size;
    double FontRatio;
  } cases[] = {{{80, 25}, 0.5}, {{200, 50}, 0.5}, {{100, 80}, 0.5}, {{160, 45}, 0.45}, {{0, 0}, 0.5}, {{80, 25}, 0}};
  for (const auto& c : cases) {
    SymbolLayout l = PlanSymbolLayout(c.Size, c.FontRatio);
    int columns = c.Size.Columns > 0 ? c.Size.Columns : 80;
    int rows = (c.Size.Rows > 0 ? c.Size.Rows : 24) - 1;
    double ratio = c.FontRatio > 0 ? c.FontRatio : 0.5;
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows) + " gave " + std::to_string(l.Columns) + "x" +
                 std::to_string(l.Rows));
    EXPECT_LE(l.Columns, columns);
    EXPECT_LE(l.Rows, rows);
    // One cell of slack allows for rounding to whole cells, as does the 0.1 on the aspect below.
    EXPECT_TRUE(l.Columns >= columns - 1 || l.Rows >= rows - 1);  // fills one way
    double aspect = l.Columns * ratio / l.Rows;
    EXPECT_NEAR(aspect, 4.0 / 3.0, 0.1);
  }
}

}  // namespace
}  // namespace kiraso
