// The terminal picture screens over a stand-in terminal: what is asked and
// what is written.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "picture/framebuffer.hpp"
#include "screens/terminal_picture_screen.hpp"
#include "screens/terminal_probe.hpp"
#include "testing/memory_backend.hpp"
#include "tests/screens/fake_raw_terminal.hpp"
#include "tests/screens/screens_check.hpp"

namespace kiraso {
namespace {

class TerminalScreenTest : public ::testing::Test {
 protected:
  // Its 100 x 40 cells over 1000 x 800 pixels make cells of 10 x 20. Tests that loop over cases
  // build a terminal for each case instead, because the recorded requests, writes and counts add
  // up over its life.
  FakeTerminal Terminal;
  Environment Env = {{"TERM", "xterm"}};
};

TEST_F(TerminalScreenTest, ExplicitPixelModesOpenOnlyWhenTheTerminalConfirms) {
  const struct {
    ChartMode Mode;
    const char* Reply;
    bool Opens;
    bool AsksKitty;
  } cases[] = {
      {ChartMode::Sixels, "\x1b[?62;22c", false, false},
      {ChartMode::Sixels, "", false, false},
      {ChartMode::Sixels, "\x1b[?63;1;2;4;6c", true, false},
      {ChartMode::Kitty, "\x1b[?62;22c", false, true},
      {ChartMode::Kitty, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, true},
  };
  for (const auto& c : cases) {
    FakeTerminal terminal;
    // One reply is scripted even where sixel asks twice. The second query then gets an empty list,
    // which must not keep the screen from opening.
    terminal.Replies.push_back(c.Reply);
    auto screen = MakeTerminalPictureScreen(terminal, c.Mode, Env);
    SCOPED_TRACE(std::string(ChartModeName(c.Mode)) + " " + Visible(c.Reply));
    EXPECT_EQ(screen->Open(), c.Opens);
    // The raw screen may begin only after the terminal has confirmed the mode, so a refusal leaves
    // the user's screen untouched.
    EXPECT_EQ(terminal.Begins, c.Opens ? 1 : 0);
    // A terminal with sixel is asked for its largest sixel picture too.
    const bool sixel = c.Opens && c.Mode == ChartMode::Sixels;
    // This has to be an ASSERT, since the checks below index into Requests.
    ASSERT_EQ(terminal.Requests.size(), sixel ? 2u : 1u);
    if (sixel) {
      EXPECT_EQ(terminal.Requests[1], std::string(kSixelGeometryQuery) + std::string(kDa1Query));
    }
    // The device attributes request goes last because its reply ends the wait: a terminal that
    // ignores the kitty query still answers this one, and the silence before it means no.
    EXPECT_TRUE(terminal.Requests[0].ends_with(kDa1Query));
    EXPECT_EQ(terminal.Requests[0].find(kKittyQuery) != std::string::npos, c.AsksKitty);
    EXPECT_EQ(terminal.Requests[0].find(kCellSizeQuery), std::string::npos);  // the window size told it
    EXPECT_STREQ(screen->Name(), ChartModeName(c.Mode));
  }
}

TEST_F(TerminalScreenTest, ItermAndSymbolsOpenWithoutAsking) {
  for (ChartMode mode : {ChartMode::Iterm, ChartMode::Symbols}) {
    FakeTerminal terminal;
    auto screen = MakeTerminalPictureScreen(terminal, mode, Env);
    EXPECT_TRUE(screen->Open()) << ChartModeName(mode);
    EXPECT_TRUE(terminal.Requests.empty()) << ChartModeName(mode);
    EXPECT_EQ(terminal.Begins, 1);
    // With no frame measured yet, the interval is at its lower limit.
    EXPECT_DOUBLE_EQ(screen->PresentInterval(), 0.2);
  }
}

TEST_F(TerminalScreenTest, AsksForTheCellSizeWhenTheWindowSizeHasNoPixels) {
  Terminal.Dimensions = {120, 45, 0, 0};
  // The cell reply gives the height before the width: 17 high and 9 wide. The same batch ends with
  // the device attributes, whose 4 stands for sixel.
  Terminal.Replies.push_back("\x1b[6;17;9t\x1b[?63;4c");
  auto screen = MakeTerminalPictureScreen(Terminal, ChartMode::Sixels, Env);
  ASSERT_TRUE(screen->Open());
  ASSERT_EQ(Terminal.Requests.size(), 2u);
  EXPECT_EQ(Terminal.Requests[0], "\x1b[16t\x1b[c");
  screen->Present(SamplePicture());
  ASSERT_EQ(Terminal.Writes.size(), 1u);
  // 72 x 9 is 648 wide. 29 x 17 would be 493 high, but sixel bands are six pixels high, so the
  // picture is cut to 82 bands, 492.
  EXPECT_NE(Terminal.Writes[0].find("\"1;1;648;492"), std::string::npos);  // 72 x 29 cells of 9 x 17
}

TEST_F(TerminalScreenTest, SixelPictureGrowsOnlyAsFarAsTheTerminalShowsSixels) {
  // The window has room for 1280 x 960 but not for three times the picture, as 1440 is more than
  // its 1200 rows of pixels. A limit of 1000 x 780 is narrower than 1280 and brings the factor
  // back to one; 2000 x 2000 leaves it at two.
  const struct {
    const char* Geometry;
    const char* Size;
  } cases[] = {
      {"\x1b[?63;4c", "\"1;1;1280;960"},                         // no limit told: twice the size
      {"\x1b[?2;0;1000;780S\x1b[?63;4c", "\"1;1;640;480"},       // xterm's 1000 x 1000 at most
      {"\x1b[?2;0;2000;2000S\x1b[?63;4c", "\"1;1;1280;960"},
  };
  for (const auto& c : cases) {
    FakeTerminal terminal;
    terminal.Dimensions = {200, 60, 2000, 1200};
    // The order matters, as the fake hands out one reply per query: the first confirms sixel, the
    // second answers the question about its geometry.
    terminal.Replies = {"\x1b[?63;4c", c.Geometry};
    auto screen = MakeTerminalPictureScreen(terminal, ChartMode::Sixels, Env);
    ASSERT_TRUE(screen->Open());
    screen->Present(SamplePicture());
    ASSERT_EQ(terminal.Writes.size(), 1u);
    EXPECT_NE(terminal.Writes[0].find(c.Size), std::string::npos) << Visible(c.Geometry);
  }
}

TEST_F(TerminalScreenTest, KittyErrorTextRefusesTheKittyScreenInOneQuery) {
  // The attributes after the error do list sixel, yet a screen asked for as kitty must fail rather
  // than switch protocols, and must not go on to ask for the sixel geometry.
  Terminal.Replies = {"\x1b_Gi=31;EINVAL:bad chunk\x1b\\\x1b[?62;4c"};
  auto screen = MakeTerminalPictureScreen(Terminal, ChartMode::Kitty, Env);
  EXPECT_FALSE(screen->Open());
  EXPECT_EQ(Terminal.Requests.size(), 1u);
}

TEST_F(TerminalScreenTest, PresentsEachNewPictureInOneWriteAndSkipsUnchangedOnes) {
  auto screen = MakeTerminalPictureScreen(Terminal, ChartMode::Symbols, Env);
  ASSERT_TRUE(screen->Open());
  Framebuffer picture = SamplePicture();
  screen->Present(picture);
  ASSERT_EQ(Terminal.Writes.size(), 1u);
  EXPECT_TRUE(Terminal.Writes[0].starts_with("\x1b[H\x1b[0m")) << Visible(Terminal.Writes[0].substr(0, 20));
  screen->Present(picture);
  EXPECT_EQ(Terminal.Writes.size(), 1u);
  // One pixel is enough to make the picture new, even if the symbols drawn for it hardly change.
  picture.PutPixel(5, 5);
  screen->Present(picture);
  ASSERT_EQ(Terminal.Writes.size(), 2u);
  // A resize redraws the same picture on a cleared screen.
  Terminal.PendingResizes = 1;
  // The picture is the same as in the last call, so only the pending resize can cause the third
  // write.
  Terminal.Dimensions = {60, 20, 600, 400};
  screen->Present(picture);
  ASSERT_EQ(Terminal.Writes.size(), 3u);
  EXPECT_TRUE(Terminal.Writes[2].starts_with("\x1b[H\x1b[2J\x1b[H")) << Visible(Terminal.Writes[2].substr(0, 20));
  EXPECT_NE(Terminal.Writes[2], Terminal.Writes[1]);
}

TEST_F(TerminalScreenTest, PresentIntervalGrowsWithASlowTerminalAndShrinksAgain) {
  Terminal.Dimensions = {20, 8, 200, 160};  // small, so that drawing itself is quick
  auto screen = MakeTerminalPictureScreen(Terminal, ChartMode::Symbols, Env);
  ASSERT_TRUE(screen->Open());
  EXPECT_DOUBLE_EQ(screen->PresentInterval(), 0.2);  // before any frame
  Framebuffer picture = SamplePicture();
  // The fake sleeps this long inside WriteRaw, so the frame takes at least 0.3 s and the interval
  // must reach 4 x 0.3 = 1.2 s.
  Terminal.WriteTime = std::chrono::milliseconds(300);
  screen->Present(picture);
  const double slow = screen->PresentInterval();
  EXPECT_GE(slow, 4 * 0.3) << "at most a quarter of the time may go to frames";
  Terminal.WriteTime = std::chrono::milliseconds(0);
  // Without a changed pixel the second Present would be skipped, and no quick frame would be
  // measured to bring the interval down.
  picture.PutPixel(5, 5);
  screen->Present(picture);
  ASSERT_EQ(Terminal.Writes.size(), 2u);
  EXPECT_LT(screen->PresentInterval(), slow);
  EXPECT_GE(screen->PresentInterval(), 0.2);
}

TEST_F(TerminalScreenTest, WaitRedrawsOnResizeAndReturnsTheFirstKey) {
  auto screen = MakeTerminalPictureScreen(Terminal, ChartMode::Symbols, Env);
  ASSERT_TRUE(screen->Open());
  screen->Present(SamplePicture());
  ASSERT_EQ(Terminal.Writes.size(), 1u);
  // The two kKeyNone entries stand for polls without a key, which keep the wait going before 'x'
  // ends it; 'y' must not be returned in its place.
  ScriptedKeyboard keyboard{kKeyNone, kKeyNone, 'x', 'y'};
  Terminal.PendingResizes = 1;
  EXPECT_EQ(screen->WaitKey(keyboard), 'x');
  // One write comes from Present and one from the redraw inside WaitKey, which needs no new
  // picture from the caller.
  EXPECT_EQ(Terminal.Writes.size(), 2u);
  ScriptedKeyboard breaking{kKeyBreak};
  EXPECT_EQ(screen->WaitKey(breaking), kKeyBreak);
}

TEST_F(TerminalScreenTest, CloseClearsTheScreenAndHandsItBack) {
  // Kitty pictures are deleted by a command of their own, sent ahead of the clearing and in the
  // same write. The empty reply for symbols is never used, since that mode asks nothing.
  const struct {
    ChartMode Mode;
    const char* Reply;
    const char* Bytes;
  } cases[] = {
      {ChartMode::Symbols, "", "\x1b[H\x1b[2J"},
      {ChartMode::Sixels, "\x1b[?62;4c", "\x1b[H\x1b[2J"},
      {ChartMode::Kitty, "\x1b_Gi=31;OK\x1b\\\x1b[?62c", "\x1b_Ga=d\x1b\\\x1b[H\x1b[2J"},
  };
  for (const auto& c : cases) {
    FakeTerminal terminal;
    terminal.Replies.push_back(c.Reply);
    auto screen = MakeTerminalPictureScreen(terminal, c.Mode, Env);
    ASSERT_TRUE(screen->Open());
    screen->Close();
    screen->Close();  // a second close does nothing
    SCOPED_TRACE(ChartModeName(c.Mode));
    // Nothing was presented, so the single write is the one from the first Close.
    ASSERT_EQ(terminal.Writes.size(), 1u);
    EXPECT_EQ(terminal.Writes[0], c.Bytes);
    EXPECT_EQ(terminal.Ends, 1);
  }
}

}  // namespace
}  // namespace kiraso
