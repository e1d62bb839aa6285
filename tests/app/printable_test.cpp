#include "app/printable.hpp"

#include <gtest/gtest.h>

namespace kiraso {
namespace {

TEST(PrintableTest, EscapesWhatATerminalWouldActOn) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"window", "window"},
      {"Häufigkeit ■", "Häufigkeit ■"},                       // UTF-8 stays
      {"\x1b[31mred\x1b]0;title\x07", "\\e[31mred\\e]0;title\\x07"},
      {"a\tb\r\nc\x7f", "a\\tb\\r\\nc\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},                       // C1 CSI as UTF-8
      {"\x9b" "2J", "\\x9b2J"},                                // C1 CSI as one byte
      {"\xc3", "\\xc3"},                                       // cut off
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},                     // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                     // a surrogate
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.In), c.Out) << c.Out;
}

// On the console, what code page 437 cannot show is escaped rather than dropped.
TEST(PrintableTest, OnTheConsoleEveryCharacterLeavesATrace) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"not '1'", "not '1'"},
      {"Häufigkeit ■", "H\x84ufigkeit \xfe"},
      {"not '\xe2\x80\xae" "1'", "not '\\xe2\\x80\\xae1'"},  // right-to-left override
      {"\xf0\x9f\x98\x80", "\\xf0\\x9f\\x98\\x80"},     // an emoji
      {"\x1b[2J\t", "\\e[2J\\t"},
      {"\xc3", "\\xc3"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableOnConsole(c.In), c.Out) << c.In;
}

}  // namespace
}  // namespace kiraso
