#include "chart/chart_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/memory_backend.hpp"
#include "testing/headless_graphics.hpp"
#include "tests/chart/picture_check.hpp"

namespace kiraso {
namespace {

using testing_support::ExpectPictureHash;

class ChartFrameTest : public ::testing::Test, protected testing_support::HeadlessGraphics {
 protected:
  // Draws the frame for n after one key press; returns the exit code, or -1
  // when the program goes on.
  int Draw(std::int32_t n, GraphicsScreen* screen) {
    State.ThrowCount = n;
    Keys.Push('x');
    try {
      DrawChartFrame(State, Con, Gfx, screen);
    } catch (const ProgramExit& exit) {
      return exit.Code;
    }
    return -1;
  }
  static std::string Padded(std::string row) { return row + std::string(80 - row.size(), ' '); }

  SimulationState State;
};

TEST_F(ChartFrameTest, PromptsWaitsForAKeyAndShowsTheFrameOnce) {
  ASSERT_EQ(Draw(1000, &Memory), -1);
  EXPECT_EQ(Screen.Row(0),
            Padded("  \xFE Dr\x81"
                   "cken Sie eine beliebige Taste, um die relative H\x84ufigkeit in Abh\x84ngig-"));
  EXPECT_EQ(Screen.Row(1), Padded("    keit von der Wurfanzahl grafisch darzustellen."));
  EXPECT_EQ(Screen.Row(2), Padded(""));
  EXPECT_EQ(Screen.Row(3), Padded("    - TASTE -"));
  EXPECT_EQ(Screen.CursorX(), 13);
  EXPECT_EQ(Screen.CursorY(), 3);
  EXPECT_TRUE(Keys.Empty()) << "the key was taken";
  EXPECT_EQ(Memory.Opened, 1);
  EXPECT_EQ(Memory.Presents, 1);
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
  const Case cases[] = {{1000, "(max: 1000)"}, {7, "(max: 7)"}, {MaxThrowCount, "(max: 7649999)"}};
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
      const int width = static_cast<int>(t.Cp437.size()) * 8;
      for (int y = t.Y; y < t.Y + 8; ++y) {
        for (int x = t.X; x < t.X + width; ++x) {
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

TEST_F(ChartFrameTest, AScreenThatCannotOpenEndsWithTheGraphicsError) {
  MemoryGraphicsScreen failing(false);
  struct Case {
    const char* Name;
    GraphicsScreen* Screen;
  };
  const Case cases[] = {{"failing screen", &failing}, {"no screen", nullptr}};
  for (const Case& c : cases) {
    Screen.Clear();
    EXPECT_EQ(Draw(1000, c.Screen), 1) << c.Name;
    EXPECT_EQ(Screen.Row(3), Padded("    - TASTE -BGI Error: Graphics not initialized (use InitGraph)"))
        << c.Name;
    EXPECT_EQ(Screen.CursorX(), 0) << c.Name;
    EXPECT_EQ(Screen.CursorY(), 4) << c.Name;
    EXPECT_EQ(Display.Last, Screen) << c.Name;
    EXPECT_TRUE(Blank()) << c.Name << ": nothing of the chart is drawn";
  }
  EXPECT_EQ(failing.Opened, 1);
  EXPECT_EQ(failing.Presents, 0);
}

TEST_F(ChartFrameTest, ABreakTypedAheadEndsBeforeTheScreenOpens) {
  Keys.Push(KeyBreak);
  EXPECT_EQ(Draw(1000, &Memory), 255);
  EXPECT_EQ(Screen.RowUtf8(0), "^C");
  EXPECT_EQ(Memory.Opened, 0);
  EXPECT_TRUE(Blank());
}

}  // namespace
}  // namespace kiraso
