/*
 * Makes text fit to echo in two passes. Printable copies plain ASCII and valid UTF-8 and writes
 * escapes for the rest; PrintableOnConsole then decodes that result character by character into
 * code page 437. The second pass does no checking of its own and relies on the first having left
 * only whole characters.
 */
#include "app/printable.hpp"

#include "console/cp437.hpp"

namespace kiraso {
namespace {

// The length of the valid UTF-8 character at `text[at]` that is no C1
// control (U+0080 to U+009F), or 0.
std::size_t PrintableUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so they get
  // length 0, as do stray continuation bytes.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  // Refuses overlong forms, such as E0 80 AF for "/", as well as surrogates and C1 controls.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code <= 0x9F) return 0;
  return length;
}

void AppendEscape(std::string& out, unsigned char byte) {
  static const char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      // Doubled so that a backslash and "e" in the input can't be mistaken for the escape of ESC.
      if (c == '\\') out += '\\';
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    if (c >= 0x80) {
      // On 0 only this one byte is escaped below, and the scan resumes at the next.
      if (const std::size_t length = PrintableUtf8(text, at)) {
        out.append(text.substr(at, length));
        at += length;
        continue;
      }
    }
    switch (c) {
      case 0x1B: out += "\\e"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        AppendEscape(out, c);
    }
    ++at;
  }
  return out;
}

std::string PrintableOnConsole(std::string_view text) {
  const std::string printable = Printable(text);
  const std::string_view rest(printable);
  std::string out;
  for (std::size_t at = 0; at < rest.size();) {
    const auto lead = static_cast<unsigned char>(rest[at]);
    // Printable leaves ASCII and whole UTF-8 characters only.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift yields the lead byte's payload mask: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(rest[at + i]) & 0x3F);
    if (const auto glyph = UnicodeToCp437(code)) {
      out += static_cast<char>(*glyph);
    } else {
      for (std::size_t i = 0; i < length; ++i) AppendEscape(out, static_cast<unsigned char>(rest[at + i]));
    }
    at += length;
  }
  return out;
}

}  // namespace kiraso
