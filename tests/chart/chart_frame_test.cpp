/*
 * Draws the chart frame into a picture in memory and checks the prompt on the text screen, the
 * pixels, the texts kept with the picture, and the exits on a break key or a screen that does not
 * open. Most tests go through the fixture's Draw, which queues a key and calls DrawChartFrame. Two
 * tests then render the picture as block symbols and search the resulting grid for the labels, so
 * they depend on the kept texts as well as on the pixels.
 */
#include "chart/chart_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/curve_plot.hpp"
#include "picture/block_symbols.hpp"
#include "testing/memory_backend.hpp"
#include "testing/headless_graphics.hpp"
#include "tests/chart/picture_check.hpp"
#include "tests/picture/symbol_grid.hpp"

namespace kiraso {
namespace {

using testing_support::ExpectPictureHash;

// GoogleTest builds a new fixture for each test, so nothing carries over between tests. Within one
// test the picture, the text screen and the key queue do persist, which is why the loops clear
// what they compare.
class ChartFrameTest : public ::testing::Test, protected testing_support::HeadlessGraphics {
 protected:
  // Draws the frame for n after one key press; returns the exit code, or -1
  // when the program goes on.
  int Draw(std::int32_t n, GraphicsScreen* screen) {
    State.ThrowCount = n;
    // Queued before the call, which waits for a key. A key the test pushed earlier is taken first.
    Keys.Push('x');
    try {
      DrawChartFrame(State, Con, Gfx, screen);
    } catch (const ProgramExit& exit) {
      // The tests expect 1 for the graphics error and 255 for a break, so -1 stays free to mean no
      // exit.
      return exit.Code;
    }
    return -1;
  }
  // The row must not be longer than 80 bytes: the subtraction is unsigned and would wrap to a huge
  // count.
  static std::string Padded(std::string row) { return row + std::string(80 - row.size(), ' '); }

  SimulationState State;
};

TEST_F(ChartFrameTest, PromptsWaitsForAKeyAndShowsTheFrameOnce) {
  ASSERT_EQ(Draw(1000, &Memory), -1);
  // The literal is split after \x81 because a hex escape swallows every hex digit that follows,
  // and the c of the next word is one.
  EXPECT_EQ(Screen.Row(0),
            Padded("  \xFE Dr\x81"
                   "cken Sie eine beliebige Taste, um die relative H\x84ufigkeit in Abh\x84ngig-"));
  EXPECT_EQ(Screen.Row(1), Padded("    keit von der Wurfanzahl grafisch darzustellen."));
  EXPECT_EQ(Screen.Row(2), Padded(""));
  EXPECT_EQ(Screen.Row(3), Padded("    - TASTE -"));
  // Four blanks and the nine characters of the prompt end at column 13, counted from 0; no line
  // break follows them.
  EXPECT_EQ(Screen.CursorX(), 13);
  EXPECT_EQ(Screen.CursorY(), 3);
  EXPECT_TRUE(Keys.Empty()) << "the key was taken";
  EXPECT_EQ(Memory.Opened, 1);
  EXPECT_EQ(Memory.Presents, 1);
  // Equal only if nothing is drawn after the picture was presented.
  EXPECT_EQ(Memory.Last.Data(), Picture.Data());
  EXPECT_EQ(Picture.Color(), 2) << "the frame leaves colour 2 for what follows";
}

TEST_F(ChartFrameTest, GoldenFrames) {
  struct Case {
    std::int32_t N;
    std::uint64_t Hash;
  };
  const Case cases[] = {
      {1000, 0xC5C100047D6F6673ull},
      {7, 0xC9522453CF60B63Bull},
  };
  for (const Case& c : cases) {
    // Keeps pixels of the case before out of this hash.
    Picture.Clear();
    ASSERT_EQ(Draw(c.N, &Memory), -1);
    ExpectPictureHash(Picture, c.Hash, "chart_frame_" + std::to_string(c.N));
  }
}

TEST_F(ChartFrameTest, ArrowTipsSitOnTheAxes) {
  ASSERT_EQ(Draw(1000, &Memory), -1);
  EXPECT_EQ(Picture.At(638, 380), 2);
  EXPECT_EQ(Picture.At(30, 95), 2);
  EXPECT_EQ(Picture.At(30, 94), 0) << "nothing above the apex";
  EXPECT_EQ(Picture.At(29, 95), 0);
  EXPECT_EQ(Picture.At(31, 95), 0);
  for (int y = 100; y <= 380; ++y) EXPECT_EQ(Picture.At(30, y), 2) << "vertical axis at y " << y;
  // Both lines start two pixels left of the vertical axis at x 30, so they cross it like tick
  // marks.
  for (int x = 28; x <= 639; ++x) {
    EXPECT_EQ(Picture.At(x, 240), 2) << "0,5 level at x " << x;
    EXPECT_EQ(Picture.At(x, 380), 2) << "horizontal axis at x " << x;
  }
}

TEST_F(ChartFrameTest, LabelsAndLegend) {
  // Each text must appear in its colour at its place, exactly as drawn alone.
  struct Text {
    int X, Y;
    std::uint8_t Colour;
    std::string Cp437;
  };
  struct Case {
    std::int32_t N;
    std::string MaxLabel;
  };
  const Case cases[] = {{1000, "(max: 1000)"}, {7, "(max: 7)"}, {kMaxThrowCount, "(max: 7649999)"}};
  for (const Case& c : cases) {
    Picture.Clear();
    ASSERT_EQ(Draw(c.N, &Memory), -1);
    const Text texts[] = {
        {10, 50, 1, "\xDB\xDB: Kopf"},
        {10, 70, 3, "\xDB\xDB: Zahl"},
        {500, 390, 2, "Anzahl der W\x81rfe"},
        {500, 410, 2, c.MaxLabel},
        {17, 95, 2, "1"},
        {0, 235, 2, "0,5"},
    };
    for (const Text& t : texts) {
      Framebuffer alone;
      alone.SetColor(t.Colour);
      alone.OutTextXY(t.X, t.Y, t.Cp437);
      // CP437 has one byte per character, so bytes times 8 is the width: the 16 characters of the
      // caption take 128 pixels, x 500 to 627.
      const int width = static_cast<int>(t.Cp437.size()) * 8;
      for (int y = t.Y; y < t.Y + 8; ++y) {
        for (int x = t.X; x < t.X + width; ++x) {
          // Background pixels are compared too, so a line running through a text fails as well as
          // a missing stroke.
          ASSERT_EQ(Picture.At(x, y), alone.At(x, y))
              << "n = " << c.N << ", text \"" << t.Cp437 << "\" at pixel " << x << "," << y << "\n"
              << testing_support::Dump(Picture, t.X, t.Y, t.X + width - 1, t.Y + 7);
        }
      }
    }
  }
}

TEST_F(ChartFrameTest, KeepsEveryTextItDrawsForScreensOfCharacters) {
  ASSERT_EQ(Draw(1000, &Memory), -1);
  // Compared as a vector, so the order of drawing counts too. The bytes \x10 and \x1E are CP437's
  // arrow heads, which the symbol grid shows as U+25BA and U+25B2.
  const std::vector<PictureText> expected = {
      {10, 50, 1, "\xDB\xDB: Kopf"},
      {10, 70, 3, "\xDB\xDB: Zahl"},
      {500, 390, 2, "Anzahl der W\x81rfe"},
      {500, 410, 2, "(max: 1000)"},
      {632, 377, 2, "\x10"},
      {17, 95, 2, "1"},
      {27, 95, 2, "\x1E Relative H\x84ufigkeit"},
      {0, 235, 2, "0,5"},
      {17, 376, 2, "0"},
  };
  EXPECT_EQ(Picture.Texts(), expected);
  EXPECT_EQ(Memory.Last.Texts(), expected) << "the screen gets them with the picture";
}

TEST_F(ChartFrameTest, ReadsAsTextInBlockSymbolsAtTheSizesOfCommonTerminals) {
  ASSERT_EQ(Draw(1000, &Memory), -1);
  // Two curves that start apart and meet at 0,5, as a run does.
  State.SampleStep = 1;
  for (int k = 0; k <= 1000; ++k) {
    // Integer division: 95 at k = 0, 50 + 900 / 40 = 72 at k = 20, and 50 from k = 881 on. Zahl is
    // the rest to 100, so it climbs from 5 to 50.
    State.KopfCurve[k] = static_cast<std::uint8_t>(50 + 45 * 20 / (20 + k));
    State.ZahlCurve[k] = static_cast<std::uint8_t>(100 - State.KopfCurve[k]);
  }
  PlotCurves(State, Gfx);
  const struct {
    std::string Text;
    int Colour;
  } texts[] = {{"\u2588\u2588: Kopf", 1},      {"\u2588\u2588: Zahl", 3},     {"\u25b2 Relative H\u00e4ufigkeit", 2},
               {"Anzahl der W\u00fcrfe", 2}, {"(max: 1000)", 2},          {"0,5", 2}};
  // The grids a symbols chart has in 80 x 24, 80 x 25, 100 x 30 and 160 x 50 terminals.
  const std::pair<int, int> sizes[] = {{61, 23}, {64, 24}, {77, 29}, {130, 49}};
  for (SymbolSet set : {SymbolSet::Quad, SymbolSet::Sextant, SymbolSet::Braille}) {
    for (const auto& [columns, rows] : sizes) {
      const testing_support::SymbolGrid grid =
          testing_support::ParseSymbols(RenderBlockSymbols(Picture, columns, rows, false, set));
      std::string shown;
      for (int y = 0; y < rows; ++y) shown += grid.Row(y) + "\n";
      SCOPED_TRACE(std::string(SymbolSetName(set)) + " " + std::to_string(columns) + " x " + std::to_string(rows) +
                   "\n" + shown);
      for (const auto& t : texts) {
        const auto [x, y] = grid.Find(t.Text);
        // Has to stop the test here, since a negative x must not reach grid.At below.
        ASSERT_GE(x, 0) << t.Text;
        EXPECT_EQ(grid.At(x, y).Fg, t.Colour) << t.Text;
        EXPECT_EQ(grid.At(x, y).Bg, 0) << t.Text;
      }
      // The arrow head ends the horizontal axis; the axis is whole from the
      // corner to it, and the caption and the largest n lie below it, in order.
      const auto [arrowX, axis] = grid.Find("\u25ba");
      ASSERT_GE(arrowX, columns - 2);  // the axis goes on beneath it to the edge
      const int zeroX = static_cast<int>(grid.Row(axis).find('0'));
      EXPECT_LT(zeroX, 4) << "the 0 beside the axis";
      // In the picture the 0 ends at x 24 and the axis begins at x 28; starting three cells on
      // skips that gap.
      for (int x = zeroX + 3; x < arrowX; ++x) EXPECT_NE(grid.At(x, axis).Glyph, " ") << "axis column " << x;
      const int caption = grid.Find("Anzahl der W\u00fcrfe").second;
      EXPECT_GT(caption, axis);
      EXPECT_GT(grid.Find("(max: 1000)").second, caption);
      // 0,5 stands where its line starts.
      const auto [halfX, halfY] = grid.Find("0,5");
      EXPECT_EQ(halfX, 0);
      // The label fills columns 0 to 2 with one-byte characters, so byte 3 is the cell right
      // behind it.
      EXPECT_NE(grid.Row(halfY).substr(3, 4), "    ");
      EXPECT_NE(grid.At(columns - 2, halfY).Glyph, " ");
      // The arrow head tops the vertical axis, the 1 stands left of it.
      const auto [arrowUpX, arrowUpY] = grid.Find("\u25b2");
      EXPECT_NE(grid.At(arrowUpX, arrowUpY + 2).Glyph, " ");
      const std::size_t one = grid.Row(arrowUpY).find('1');
      // The 1 must stand one to three cells left of the arrow: with the arrow in column 5,
      // positions 2, 3 and 4 pass. Adding 4 avoids an unsigned subtraction that could wrap, and
      // npos fails the second half.
      EXPECT_TRUE(one + 4 > static_cast<std::size_t>(arrowUpX) && one < static_cast<std::size_t>(arrowUpX)) << one;
    }
  }
}

TEST_F(ChartFrameTest, AllFourLegendsReadInBlockSymbolsOneUnderTheOther) {
  // The band's legend and the first run's, in two colours, over Kopf and Zahl.
  ChartLook look;
  look.Band = true;
  State.ThrowCount = 1000;
  Keys.Push('x');
  // Called directly because Draw has no parameter for the look.
  DrawChartFrame(State, Con, Gfx, &Memory, look);
  DrawFirstRunLegend(look.Words, Gfx);
  const std::string legends[] = {"\u2588\u2588: Durchlauf 1", "\u00b7\u00b7: 95 %-Band", "\u2588\u2588: Kopf",
                                 "\u2588\u2588: Zahl"};
  const std::pair<int, int> sizes[] = {{61, 23}, {58, 22}, {64, 24}, {77, 29}, {130, 49}};
  for (const auto& [columns, rows] : sizes) {
    const testing_support::SymbolGrid grid =
        testing_support::ParseSymbols(RenderBlockSymbols(Picture, columns, rows, false));
    std::string shown;
    for (int y = 0; y < rows; ++y) shown += grid.Row(y) + "\n";
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows) + "\n" + shown);
    // Starting at -1 lets the first legend stand in row 0; the strict comparison then keeps any
    // two from sharing a row.
    int above = -1;
    for (const std::string& legend : legends) {
      const auto [x, y] = grid.Find(legend);
      ASSERT_GE(x, 0) << legend;
      EXPECT_GT(y, above) << legend;
      above = y;
    }
    const auto [x, y] = grid.Find(legends[0]);
    EXPECT_EQ(grid.At(x, y).Fg, 9);
    // The two sample blocks differ in colour, 9 and then 11, and the text after them returns to 9.
    EXPECT_EQ(grid.At(x + 1, y).Fg, 11);
    EXPECT_EQ(grid.At(x + 2, y).Fg, 9);
  }
}

TEST_F(ChartFrameTest, AScreenThatCannotOpenEndsWithTheGraphicsError) {
  MemoryGraphicsScreen failing(false);
  struct Case {
    const char* Name;
    GraphicsScreen* Screen;
  };
  const Case cases[] = {{"failing screen", &failing}, {"no screen", nullptr}};
  for (const Case& c : cases) {
    // Removes the prompt and error of the case before. The picture is left alone, as it must still
    // be blank.
    Screen.Clear();
    EXPECT_EQ(Draw(1000, c.Screen), 1) << c.Name;
    // The message follows the prompt on the same row, from column 13, and its line break leaves
    // the cursor at the start of row 4.
    EXPECT_EQ(Screen.Row(3), Padded("    - TASTE -BGI Error: Graphics not initialized (use InitGraph)"))
        << c.Name;
    EXPECT_EQ(Screen.CursorX(), 0) << c.Name;
    EXPECT_EQ(Screen.CursorY(), 4) << c.Name;
    // The error must have reached the display before the exit, not just the screen's buffer.
    EXPECT_EQ(Display.Last, Screen) << c.Name;
    EXPECT_TRUE(Blank()) << c.Name << ": nothing of the chart is drawn";
  }
  // A failed attempt to open counts as well; the case without a screen adds none.
  EXPECT_EQ(failing.Opened, 1);
  EXPECT_EQ(failing.Presents, 0);
}

TEST_F(ChartFrameTest, ABreakTypedAheadEndsBeforeTheScreenOpens) {
  // Goes ahead of the x that Draw queues, so the wait for a key meets the break first and the
  // screen is never opened.
  Keys.Push(kKeyBreak);
  EXPECT_EQ(Draw(1000, &Memory), 255);
  EXPECT_EQ(Screen.RowUtf8(0), "^C");
  EXPECT_EQ(Memory.Opened, 0);
  EXPECT_TRUE(Blank());
}

}  // namespace
}  // namespace kiraso
