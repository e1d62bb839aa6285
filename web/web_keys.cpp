/*
 * Sorts out the page's special key values, then converts the rest to code page 437.
 */
#include "web/web_keys.hpp"

#include <optional>

#include "console/cp437.hpp"

namespace kiraso {

Key KeyFromPage(int pageKey) {
  if (pageKey == kPageKeyNone) return kKeyNone;
  if (pageKey == kPageKeyBreak || pageKey == kKeyCtrlC) return kKeyBreak;
  // Negative values must not reach the cast to char32_t below.
  if (pageKey < 0 || pageKey == 127) return kKeyIgnored;
  const std::optional<std::uint8_t> code = UnicodeToCp437(static_cast<char32_t>(pageKey));
  if (!code) return kKeyIgnored;
  return *code;
}

}  // namespace kiraso
