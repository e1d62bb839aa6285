// What the user types: keys from bytes, and the terminal's replies to
// queries kept apart from them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/terminal_fixture.hpp"

namespace kiraso {
namespace {

// The child reports each key as a decimal number while the test types one step at a time. Waiting
// for all keys of a step before typing the next keeps the lone Esc apart from the cursor key's
// bytes, which would otherwise follow it at once.
TEST_F(TerminalTest, TypedBytesArriveAsKeys) {
  struct Step {
    const char* Name;
    std::string Bytes;
    std::vector<Key> Keys;
  };
  const std::vector<Step> steps = {
      {"letter", "a", {'a'}},
      {"umlaut from UTF-8", "\xC3\xA4", {132}},
      {"Enter", "\r", {kKeyEnter}},
      {"lone Esc after its timeout", "\x1B", {kKeyEscape}},
      {"cursor key", "\x1B[A", {kKeyIgnored}},
      {"Ctrl-Z and Ctrl-\\ are plain bytes in raw mode", "\x1A\x1C", {26, 28}},
      {"several at once", "x\xC3\xB6y", {'x', 148, 'y'}},
  };
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    terminal->Present(SampleScreen());
    link.Report("ready");
    for (;;) {
      // A key that never comes ends the child after 2 s with kKeyNone reported, so the test fails
      // on a comparison instead of waiting on a silent child.
      const Key key = terminal->WaitKey(2000);
      link.Report(std::to_string(key));
      if (key == kKeyNone || key == 'q') return 0;
    }
  });
  ASSERT_EQ(NextReport(), "ready");
  for (const Step& step : steps) {
    Type(step.Bytes);
    for (Key key : step.Keys) EXPECT_EQ(NextReport(), std::to_string(key)) << step.Name;
  }
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, QueryTakesTheReplyAndKeepsWhatWasTypedBeforeIt) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    // The replies' bytes in order, printable for the report.
    const auto bytes = [](const std::vector<TerminalReply>& replies) {
      std::string text;
      for (const TerminalReply& reply : replies) text += reply.Bytes;
      for (char& c : text) c = c == '\x1B' ? 'E' : c;
      return text;
    };
    const std::vector<TerminalReply> replies = terminal->Query("\x1B[c", ReplyKind::DeviceAttributes, 2000);
    link.Report("reply " + bytes(replies));
    link.Report(std::to_string(terminal->WaitKey(1000)));
    link.Report(std::to_string(terminal->WaitKey(1000)));
    // Nobody answers this query, so it runs out its 100 ms and gives no reply bytes.
    link.Report("unanswered " + bytes(terminal->Query("\x1B[18t", ReplyKind::WindowReport, 100)));
    return 0;
  });
  // Typing starts only once the query is out, so the reply arrives with keys on both sides: x
  // (120) and y (121) must still come from WaitKey, in that order.
  ASSERT_TRUE(WaitForOutput("\x1B[c"));
  Type("x\x1B[?62;4cy");
  EXPECT_EQ(NextReport(), "reply E[?62;4c");
  EXPECT_EQ(NextReport(), "120");
  EXPECT_EQ(NextReport(), "121");
  EXPECT_EQ(NextReport(), "unanswered ");
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace kiraso
