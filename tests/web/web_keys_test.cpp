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
      {U'€', kKeyIgnored},   // no code page 437 character
      {0x1F600, kKeyIgnored},  // beyond the basic plane
      {13, kKeyEnter},
      {8, kKeyBackspace},
      {27, kKeyEscape},
      {1, kKeyCtrlA},
      {6, kKeyCtrlF},
      {9, 9},                 // Tab reaches the line editor, which ignores it
      {127, kKeyIgnored},      // Delete is no character
      {3, kKeyBreak},
      {kPageKeyBreak, kKeyBreak},
      {kPageKeyIgnored, kKeyIgnored},
      {kPageKeyNone, kKeyNone},
      {-42, kKeyIgnored},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyFromPage(c.Page), c.Expected) << "page key " << c.Page;
}

}  // namespace
}  // namespace kiraso
