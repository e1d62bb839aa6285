// The automatic choice over a stand-in terminal: what is asked and which
// screen opens.

#include "screens/auto_screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "picture/framebuffer.hpp"
#include "screens/terminal_probe.hpp"
#include "testing/memory_backend.hpp"
#include "tests/screens/fake_raw_terminal.hpp"
#include "tests/screens/screens_check.hpp"

namespace kiraso {
namespace {

// Queues the terminal's replies in a fake and counts the calls of the window factory, so a test
// can check both what was asked and what was opened. The factory captures the fixture and reads
// WindowOpens when it runs, not when Window() is called.
class AutoScreenTest : public ::testing::Test {
 protected:
  FakeTerminal Terminal;
  int WindowsMade = 0;
  bool WindowOpens = true;
  std::function<std::unique_ptr<GraphicsScreen>()> Window() {
    return [this] {
      ++WindowsMade;
      return std::make_unique<MemoryGraphicsScreen>(WindowOpens);
    };
  }
  std::string Choose(const Environment& env, const char* reply) {
    // A null reply queues nothing, which stands for a silent terminal.
    if (reply) Terminal.Replies.push_back(reply);
    auto screen = MakeAutoScreen(Terminal, env, Window());
    EXPECT_STREQ(screen->Name(), "auto");  // nothing is probed before Open()
    EXPECT_TRUE(Terminal.Requests.empty());
    EXPECT_TRUE(screen->Open());
    return screen->Name();
  }
};

TEST_F(AutoScreenTest, SixelWhenTheTerminalSaysSo) {
  // The 4 among the attributes means sixel, so the display in the environment goes unused. It also
  // brings a second request, for the picture size, again closed by DA1.
  EXPECT_EQ(Choose({{"TERM", "xterm"}, {"DISPLAY", ":0"}}, "\x1b[?63;1;2;4;6c"), "sixels");
  EXPECT_EQ(WindowsMade, 0);
  ASSERT_EQ(Terminal.Requests.size(), 2u);
  EXPECT_EQ(Terminal.Requests[0], "\x1b[c");
  EXPECT_EQ(Terminal.Requests[1], std::string(kSixelGeometryQuery) + std::string(kDa1Query));
}

TEST_F(AutoScreenTest, KittyOnlyWhenTheEnvironmentAndTheTerminalAgree) {
  // The kitty answer settles the choice in one request; no sixel size is asked for.
  EXPECT_EQ(Choose({{"TERM", "xterm-kitty"}}, "\x1b_Gi=31;OK\x1b\\\x1b[?62;c"), "kitty");
  ASSERT_EQ(Terminal.Requests.size(), 1u);
  EXPECT_TRUE(Terminal.Requests[0].starts_with(kKittyQuery));
}

TEST_F(AutoScreenTest, ItermOnTheEnvironmentsWord) {
  // The reply has neither a 4 nor a kitty answer, so LC_TERMINAL alone decides.
  EXPECT_EQ(Choose({{"TERM", "xterm-256color"}, {"LC_TERMINAL", "iTerm2"}}, "\x1b[?62;22c"), "iterm");
}

TEST_F(AutoScreenTest, WindowWhenThereArePixelsNowhereButADisplay) {
  EXPECT_EQ(Choose({{"TERM", "xterm"}, {"DISPLAY", ":0"}}, "\x1b[?62;22c"), "memory");
  EXPECT_EQ(WindowsMade, 1);
  EXPECT_EQ(Terminal.Begins, 0);  // the terminal screen stays with the text
}

TEST_F(AutoScreenTest, SymbolsWhenTheWindowFails) {
  WindowOpens = false;
  // Symbols come last: the window is tried once, and only its failure leads to drawing on the
  // terminal.
  EXPECT_EQ(Choose({{"TERM", "xterm"}, {"DISPLAY", ":0"}}, nullptr), "symbols");
  EXPECT_EQ(WindowsMade, 1);
  EXPECT_EQ(Terminal.Begins, 1);
}

TEST_F(AutoScreenTest, SymbolsWithoutDisplayOrPixels) {
  EXPECT_EQ(Choose({{"TERM", "xterm"}}, "\x1b[?62;22c"), "symbols");
  EXPECT_EQ(WindowsMade, 0);
}

TEST_F(AutoScreenTest, InsideTmuxOnlySymbolsAndNothingAsked) {
  EXPECT_EQ(Choose({{"TERM", "tmux-256color"}, {"TMUX", "/tmp/t,1,0"}, {"DISPLAY", ":0"}}, nullptr), "symbols");
  // Choose has already opened the screen, so the empty list covers Open() as well as the time
  // before it.
  EXPECT_TRUE(Terminal.Requests.empty());
  EXPECT_EQ(WindowsMade, 0);
}

TEST_F(AutoScreenTest, ForwardsToTheScreenItOpened) {
  Terminal.Replies.push_back("\x1b[?62;22c");
  auto screen = MakeAutoScreen(Terminal, {{"TERM", "xterm"}, {"DISPLAY", ":0"}}, [] {
    return std::make_unique<MemoryGraphicsScreen>(true);
  });
  ASSERT_TRUE(screen->Open());
  EXPECT_DOUBLE_EQ(screen->PresentInterval(), 0);  // the memory screen's
  ScriptedKeyboard keyboard{'k'};
  EXPECT_EQ(screen->WaitKey(keyboard), 'k');
  screen->Present(SamplePicture());
  screen->Close();
  // The picture went to the memory screen that was opened, and nothing was drawn on the terminal.
  EXPECT_TRUE(Terminal.Writes.empty());
}

}  // namespace
}  // namespace kiraso
