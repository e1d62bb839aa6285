/*
 * Checks how a Graphics object joins a Framebuffer to a GraphicsScreen: drawing needs an open
 * screen and changes the picture at once, while showing it is a separate step with a minimum
 * interval. The tests drive Gfx and read the outcome from the picture, from the recording screen
 * or from the text console beside it. A program end arrives as a thrown ProgramExit, so a test can
 * check the exit code and carry on.
 */
#include "chart/graphics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testing/memory_backend.hpp"
#include "testing/headless_graphics.hpp"

namespace kiraso {
namespace {

// A screen that wants at least half a second between two presents.
class SlowScreen final : public GraphicsScreen {
 public:
  bool Open() override { return true; }
  void Present(const Framebuffer& picture) override {
    ++Presents;
    // Remembers which state of the picture was shown, so a stale present can be told from a fresh
    // one without comparing pixels.
    LastGeneration = picture.Generation();
  }
  double PresentInterval() const override { return 0.5; }
  Key WaitKey(Keyboard& keyboard) override { return keyboard.WaitKey(); }
  void Close() override {}
  const char* Name() const override { return "slow"; }
  int Presents = 0;
  std::uint64_t LastGeneration = 0;
};

class GraphicsTest : public ::testing::Test, protected testing_support::HeadlessGraphics {};

TEST_F(GraphicsTest, DrawingWithoutAnOpenScreenEndsTheProgram) {
  const std::vector<std::pair<const char*, std::function<void(Graphics&)>>> draws = {
      {"SetColor", [](Graphics& g) { g.SetColor(1); }},
      {"Line", [](Graphics& g) { g.Line(0, 0, 10, 10); }},
      {"OutTextXY", [](Graphics& g) { g.OutTextXY(0, 0, "A"); }},
  };
  MemoryGraphicsScreen failing(false);
  // The four ways of having no open screen; crossed with the three draws they give twelve
  // combinations.
  const std::vector<std::pair<const char*, std::function<void(Graphics&)>>> states = {
      {"never opened", [](Graphics&) {}},
      {"null screen", [](Graphics& g) { g.Open(nullptr); }},
      {"screen fails to open", [&](Graphics& g) { g.Open(&failing); }},
      {"closed", [&](Graphics& g) {
         g.Open(&Memory);
         g.Close();
       }},
  };
  for (const auto& [stateName, prepare] : states) {
    for (const auto& [drawName, draw] : draws) {
      const std::string name = std::string(stateName) + ", " + drawName;
      // The text screen is shared by the twelve rounds, so it is wiped to bring the error message
      // back to row 0.
      Screen.Clear();
      Picture.Clear();
      Framebuffer picture;
      Graphics gfx(picture, Con);
      prepare(gfx);
      EXPECT_FALSE(gfx.IsOpen()) << name;
      try {
        draw(gfx);
        ADD_FAILURE() << name << ": no exit";
      } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.Code, 1) << name;
      }
      EXPECT_EQ(Screen.RowUtf8(0), "BGI Error: Graphics not initialized (use InitGraph)") << name;
      EXPECT_EQ(Screen.CursorY(), 1) << name;
      EXPECT_EQ(Display.Last, Screen) << name;
      // The refused draw must not have touched a single pixel before the exit.
      EXPECT_EQ(std::count(picture.Data().begin(), picture.Data().end(), 0), 640 * 480) << name;
    }
  }
}

TEST_F(GraphicsTest, OpenClearsThePictureAndDrawsThrough) {
  // Gives Open something to erase; on an untouched picture the blank check below would prove
  // nothing.
  Picture.SetColor(4);
  Picture.Line(0, 0, 639, 479);
  Gfx.Open(&Memory);
  EXPECT_TRUE(Gfx.IsOpen());
  EXPECT_EQ(Memory.Opened, 1);
  EXPECT_TRUE(Blank());
  EXPECT_EQ(Picture.Color(), 4) << "opening keeps the drawing colour";

  Gfx.SetColor(2);
  Gfx.Line(5, 5, 9, 5);
  Gfx.OutTextXY(20, 20, "\xDB");
  EXPECT_EQ(Picture.Color(), 2);
  EXPECT_EQ(Picture.At(5, 5), 2);
  EXPECT_EQ(Picture.At(9, 5), 2);
  // The full block fills its 8 by 8 cell, which starts at (20, 20), so (27, 27) is its last pixel.
  EXPECT_EQ(Picture.At(27, 27), 2);
  EXPECT_EQ(&Gfx.Frame(), &Picture);
  EXPECT_EQ(Memory.Presents, 0) << "drawing alone shows nothing";
  Gfx.Present(0, true);
  EXPECT_EQ(Memory.Presents, 1);
  EXPECT_EQ(Memory.Last.Data(), Picture.Data());
  Gfx.Close();
  EXPECT_EQ(Memory.Closed, 1);
  EXPECT_FALSE(Gfx.IsOpen());
}

TEST_F(GraphicsTest, PresentWaitsForTheScreensInterval) {
  SlowScreen slow;
  Gfx.Present(0, true);  // not open: nothing to show, no error
  Gfx.Open(&slow);
  struct Step {
    double Now;
    bool Force;
    int Presents;
  };
  // A forced present restarts the interval: at 10.6 only 0.4 has passed since the one at 10.2, so
  // it is held back, and 10.7 is the next to show.
  const Step steps[] = {
      {10.0, false, 1},  // the first present is never held back
      {10.2, false, 1}, {10.2, true, 2}, {10.6, false, 2}, {10.7, false, 3}, {11.2, false, 4},
  };
  for (const Step& step : steps) {
    Gfx.Line(0, 0, 1, 1);
    Gfx.Present(step.Now, step.Force);
    EXPECT_EQ(slow.Presents, step.Presents) << "at " << step.Now << (step.Force ? " forced" : "");
  }
  EXPECT_EQ(slow.LastGeneration, Picture.Generation());
}

TEST_F(GraphicsTest, WaitKeyLeavesABreakForTheConsole) {
  Gfx.Open(&Memory);
  Keys.Push('a');
  EXPECT_EQ(Gfx.WaitKey(), 'a');
  // The break comes back as a plain key here, but it stays pending: the first console write after
  // Close prints ^C and ends the program with 255.
  Keys.Push(kKeyBreak);
  EXPECT_EQ(Gfx.WaitKey(), kKeyBreak);
  Gfx.Close();
  try {
    Con.Write("closing line");
    ADD_FAILURE() << "the break was lost";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.Code, 255);
  }
  EXPECT_EQ(Screen.RowUtf8(0), "^C");
}

}  // namespace
}  // namespace kiraso
