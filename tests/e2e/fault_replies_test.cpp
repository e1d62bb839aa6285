// Hostile terminal replies against the real program: a terminal that claims
// sixel graphics and gives absurd cell sizes, in its replies or its window
// size. The chart is still shown, a key ends it, and the terminal is left as
// it was found.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/fault_support.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";
const char* const kSixelDa1 = "\x1b[?62;4;22c";

struct ReplyCase {
  const char* Name;
  const char* CellReply;  // the answer to "ESC [ 16 t"
  int PixelWidth = 0;     // the window size in pixels; 0 x 0 makes the program ask
  int PixelHeight = 0;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.Name; }

class FaultRepliesTest : public ::testing::TestWithParam<std::tuple<ReplyCase, const char*>> {};

TEST_P(FaultRepliesTest, AbsurdCellSizesAreIgnoredAndTheChartIsShown) {
  const auto& [reply, mode] = GetParam();
  PtySession::Setup setup = AnsweringTerminal({ProgramPath(), std::string("--chart=") + mode}, kSixelDa1, kFrozenTime);
  setup.Answers.push_back({"\x1b[16t", reply.CellReply});
  setup.PixelWidth = reply.PixelWidth;
  setup.PixelHeight = reply.PixelHeight;
  PtySession terminal(setup);
  AnswerDialogue(terminal, "100", "2", "n");
  ASSERT_TRUE(terminal.WaitForOutput("- TASTE -"));
  terminal.Send(" ");
  EXPECT_TRUE(terminal.WaitForOutput("\x1bP", seconds(10))) << "no sixel picture";
  terminal.Settle();
  terminal.Send(" ");
  EXPECT_EQ(terminal.WaitExit(seconds(10)), 0);
  EXPECT_NE(terminal.RawOutput().find("KiraSoft Mailbox"), std::string::npos);
  EXPECT_TRUE(terminal.LeftAsFound());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FaultRepliesTest,
    ::testing::Combine(
        ::testing::Values(ReplyCase{"LargestInt", "\x1b[6;2147483647;2147483647t"},
                          ReplyCase{"HundredThousand", "\x1b[6;100000;100000t"},
                          ReplyCase{"PastTheLargestInt", "\x1b[6;99999999999;99999999999t"},
                          ReplyCase{"Zero", "\x1b[6;0;0t"},
                          ReplyCase{"OnePixel", "\x1b[6;1;1t"},
                          // 65535 pixels over 100 x 40 cells: cells of 655 x 1638 pixels.
                          ReplyCase{"HugeWindowPixelsAndReply", "\x1b[6;2147483647;2147483647t", 65535, 65535}),
        ::testing::Values("sixels", "auto")),
    [](const auto& info) { return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param); });

// A slow link: every answer comes long after the probe gave up waiting.
// The chart falls back to symbols and stays until a key is pressed; the late
// replies are dropped, never taken for that key.
TEST(FaultLateRepliesTest, ALateReplyIsNoKeyPress) {
  PtySession::Setup setup = AnsweringTerminal({ProgramPath(), "--chart=auto"}, kSixelDa1, kFrozenTime);
  setup.Answers.push_back({"\x1b[16t", "\x1b[6;20;10t"});
  setup.PixelWidth = setup.PixelHeight = 0;
  setup.AnswerDelayMs = 700;
  PtySession terminal(setup);
  AnswerDialogue(terminal, "100", "2", "n");
  ASSERT_TRUE(terminal.WaitForOutput("- TASTE -"));
  terminal.Send(" ");
  ASSERT_TRUE(terminal.WaitForOutput("\u2580", seconds(10))) << "no symbols chart";
  // The replies arrive meanwhile; the chart must still be waiting for its key.
  EXPECT_EQ(terminal.WaitExit(milliseconds(2000)), -1) << "the chart ended by itself";
  terminal.Send(" ");
  EXPECT_EQ(terminal.WaitExit(seconds(10)), 0);
  EXPECT_NE(terminal.RawOutput().find("KiraSoft Mailbox"), std::string::npos);
  EXPECT_TRUE(terminal.LeftAsFound());
}

// A slow link and a chart mode asked for by name: the mode is probed before
// the dialogue, long enough for an answer half a second late, which then
// shows the chart; one 1.5 s late is decided before the dialogue as well
// (the chart shown, or the mode refused in one line), never with the
// graphics error after the user has answered every question.
class FaultSlowLinkTest : public ::testing::TestWithParam<int> {};

TEST_P(FaultSlowLinkTest, ANamedModeIsDecidedBeforeTheDialogue) {
  PtySession::Setup setup = AnsweringTerminal({ProgramPath(), "--chart=sixels"}, kSixelDa1, "");
  setup.AnswerDelayMs = GetParam();
  PtySession terminal(setup);
  int status = -1;
  bool prompted = false;
  const auto deadline = std::chrono::steady_clock::now() + seconds(10);
  while (!prompted && status < 0 && std::chrono::steady_clock::now() < deadline) {
    prompted = terminal.WaitForText("    n = ", milliseconds(50));
    if (!prompted) status = terminal.WaitExit(milliseconds(50));
  }
  if (!prompted) {
    // Refused before the dialogue, in one line that names the mode.
    EXPECT_GT(GetParam(), 1000) << "an answer half a second late is waited for: " << terminal.ScreenText();
    EXPECT_EQ(status, 1) << terminal.ScreenText();
    EXPECT_NE(terminal.ScreenText().find("sixels"), std::string::npos) << terminal.ScreenText();
    EXPECT_EQ(terminal.RawOutput().find("n = "), std::string::npos) << "the dialogue began";
    EXPECT_TRUE(terminal.LeftAsFound());
    return;
  }
  AnswerDialogue(terminal, "100", "2", "n");
  ASSERT_TRUE(terminal.WaitForOutput("- TASTE -"));
  terminal.Send(" ");
  EXPECT_TRUE(terminal.WaitForOutput("\x1bP", seconds(10))) << "no sixel picture: " << terminal.ScreenText();
  terminal.Settle();
  terminal.Send(" ");
  EXPECT_EQ(terminal.WaitExit(seconds(10)), 0) << terminal.ScreenText();
  EXPECT_NE(terminal.RawOutput().find("KiraSoft Mailbox"), std::string::npos);
  EXPECT_TRUE(terminal.LeftAsFound());
}

INSTANTIATE_TEST_SUITE_P(Delays, FaultSlowLinkTest, ::testing::Values(500, 1500),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
}  // namespace kiraso::e2e
