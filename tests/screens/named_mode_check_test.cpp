// A chart mode asked for by name, checked before the dialogue: the terminal
// asked with a long wait, its answers kept for the screen, and every way a
// mode can be missing told apart.

#include "screens/named_mode_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/terminal_probe.hpp"
#include "tests/screens/fake_raw_terminal.hpp"

namespace kiraso {
namespace {

constexpr const char* kDa1Plain = "\x1b[?62;22c";
constexpr const char* kDa1Sixel = "\x1b[?62;4;22c";
constexpr const char* kKittyOk = "\x1b_Gi=31;OK\x1b\\";
constexpr const char* kGeometry = "\x1b[?2;0;1000;1000S";

TEST(NamedModeCheckTest, TheTerminalIsAskedWithTheLongWaitAndEveryAnswerCounts) {
  struct Case {
    const char* Name;
    ChartMode Mode;
    std::vector<std::string> Replies;  // one per query
    Environment Env;
    ModeProblem Problem;
    std::size_t Queries;
  };
  const Case cases[] = {
      {"sixels, answered", ChartMode::Sixels, {kDa1Sixel, std::string(kGeometry) + kDa1Sixel}, {}, ModeProblem::None, 2},
      {"sixels, silent", ChartMode::Sixels, {}, {}, ModeProblem::TerminalSilent, 1},
      {"sixels, not listed", ChartMode::Sixels, {kDa1Plain}, {}, ModeProblem::NoSixels, 1},
      {"sixels in tmux", ChartMode::Sixels, {kDa1Plain}, {{"TMUX", "/tmp/tmux-0/default,1,0"}},
       ModeProblem::NoSixelsInsideMultiplexer, 1},
      {"kitty, answered", ChartMode::Kitty, {std::string(kKittyOk) + kDa1Plain}, {}, ModeProblem::None, 1},
      {"kitty, not answered", ChartMode::Kitty, {kDa1Plain}, {}, ModeProblem::NoKitty, 1},
      {"kitty, silent", ChartMode::Kitty, {}, {}, ModeProblem::TerminalSilent, 1},
      {"symbols need no answer", ChartMode::Symbols, {}, {}, ModeProblem::None, 0},
      {"iterm is taken on the environment's word", ChartMode::Iterm, {}, {}, ModeProblem::None, 0},
      {"none", ChartMode::None, {}, {}, ModeProblem::None, 0},
      {"a window on Wayland alone", ChartMode::Window, {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, ModeProblem::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeTerminal terminal;
    terminal.LongestWaitMs = kNamedModeProbeTimeoutMs;
    terminal.Replies.assign(c.Replies.begin(), c.Replies.end());
    const ModeCheck check = CheckNamedMode(c.Mode, terminal, c.Env, kNamedModeProbeTimeoutMs, 100);
    EXPECT_EQ(check.Problem, c.Problem);
    EXPECT_EQ(terminal.Requests.size(), c.Queries);
    for (const int wait : terminal.Waits) EXPECT_EQ(wait, kNamedModeProbeTimeoutMs);
    EXPECT_EQ(check.Probed, c.Queries > 0);
    if (c.Mode == ChartMode::Sixels && c.Problem == ModeProblem::None) {
      // Kept for the screen, which then asks nothing again.
      EXPECT_TRUE(check.Answers.Sixel);
      EXPECT_TRUE(check.Answers.SixelGeometryAsked);
      EXPECT_EQ(check.Answers.SixelWidth, 1000);
    }
  }
  // Waiting at least a second, where the automatic choice waits a fifth.
  EXPECT_GE(kNamedModeProbeTimeoutMs, 1000);
  EXPECT_LT(kProbeTimeoutMs, kNamedModeProbeTimeoutMs);
}

TEST(NamedModeCheckTest, AWindowIsCheckedWithTheXServerOfDisplay) {
  FakeTerminal terminal;
  // Nothing listens at display 97 on this machine's sockets (the end-to-end
  // tests cover a server that takes the connection and stays silent).
  const Environment x = {{"DISPLAY", ":97"}};
  EXPECT_EQ(CheckNamedMode(ChartMode::Window, terminal, x, kNamedModeProbeTimeoutMs, 100).Problem,
            ModeProblem::NoDisplayServer);
  const Environment both = {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", "wayland-0"}};
  EXPECT_EQ(CheckNamedMode(ChartMode::Window, terminal, both, kNamedModeProbeTimeoutMs, 100).Problem,
            ModeProblem::None);
  EXPECT_TRUE(terminal.Requests.empty());
}

}  // namespace
}  // namespace kiraso
