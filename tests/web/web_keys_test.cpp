#include "web/web_keys.hpp"

#include <gtest/gtest.h>

namespace kiraso {
namespace {

TEST(WebKeysTest, PageKeysBecomeConsoleKeys) {
  const struct {
    int Page;
    Key Expected;
  } cases[] = {
      {'7', '7'},
      {'a', 'a'},
      {'$', '$'},
      {U'ä', 132},
      {U'Ö', 153},
      {U'ß', 225},
      {U'µ', 230},
      {U'€', KeyIgnored},   // no code page 437 character
      {0x1F600, KeyIgnored},  // beyond the basic plane
      {13, KeyEnter},
      {8, KeyBackspace},
      {27, KeyEscape},
      {1, KeyCtrlA},
      {6, KeyCtrlF},
      {9, 9},                 // Tab reaches the line editor, which ignores it
      {127, KeyIgnored},      // Delete is no character
      {3, KeyBreak},
      {kPageKeyBreak, KeyBreak},
      {kPageKeyIgnored, KeyIgnored},
      {kPageKeyNone, KeyNone},
      {-42, KeyIgnored},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyFromPage(c.Page), c.Expected) << "page key " << c.Page;
}

}  // namespace
}  // namespace kiraso
