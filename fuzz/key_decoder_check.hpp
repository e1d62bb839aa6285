#pragma once
// The terminal key decoder fed arbitrary bytes at arbitrary moments: only
// valid keys come out, every Ctrl-C is one break, nothing waits past the Esc
// timeout, and plain text (ASCII and the UTF-8 of every code-page-437 glyph)
// comes out key for key.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "console/cp437.hpp"
#include "console/key_decoder.hpp"

namespace kiraso::fuzz {

inline std::string CheckKeyDecoder(const std::uint8_t* data, std::size_t size) {
  constexpr double kTimeout = 0.025;
  // Any bytes, each with the time that passed before it (0 to 63 ms); a flag
  // bit asks for a tick before the byte, another takes the keys at once.
  {
    KeyDecoder decoder(kTimeout);
    double now = 100.0;
    int breaksIn = 0, breaksOut = 0;
    const auto take = [&]() -> std::string {
      while (decoder.HasKey()) {
        const Key key = decoder.NextKey();
        const bool code = key >= 0 && key <= 255;
        if (!code && key != kKeyIgnored && key != kKeyBreak) return "key " + std::to_string(key) + " is no key";
        // Ctrl-C is a break, Line Feed an Enter, Delete a Backspace: never themselves.
        if (key == kKeyCtrlC || key == 10 || key == 127) return "key " + std::to_string(key) + " came through raw";
        breaksOut += key == kKeyBreak;
      }
      if (decoder.NextKey() != kKeyNone) return "NextKey gave a key after HasKey said none";
      return {};
    };
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      const std::uint8_t byte = data[i];
      const std::uint8_t timing = data[i + 1];
      now += (timing & 0x3F) * 0.001;
      if (timing & 0x40) decoder.Tick(now);
      decoder.Feed(byte, now);
      breaksIn += byte == 3;
      const double pending = decoder.PendingTimeout(now);
      if (pending > std::max(kTimeout, KeyDecoder::kReplyTimeout) + 1e-9 || (pending < 0 && pending != -1)) {
        return "pending timeout " + std::to_string(pending);
      }
      if (timing & 0x80) {
        if (std::string failure = take(); !failure.empty()) return failure;
      }
    }
    now += 1.0;
    decoder.Tick(now);
    if (decoder.PendingTimeout(now) >= 0) return "an escape sequence is still pending a second later";
    if (std::string failure = take(); !failure.empty()) return failure;
    if (breaksIn != breaksOut) {
      return std::to_string(breaksIn) + " Ctrl-C gave " + std::to_string(breaksOut) + " breaks";
    }
  }

  // The same bytes as text a user could type: ASCII other than Esc as it is,
  // every other byte as the UTF-8 of its code-page-437 glyph.
  {
    KeyDecoder decoder(kTimeout);
    std::string typed;
    std::vector<Key> wanted;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t code = data[i];
      if (code == 0x1B) continue;
      if (code < 0x80) {
        typed += static_cast<char>(code);
        wanted.push_back(code == 3 ? kKeyBreak : code == 127 ? kKeyBackspace : code == 10 ? kKeyEnter : code);
      } else {
        AppendUtf8(typed, Cp437ToUnicode(code));
        wanted.push_back(code);
      }
    }
    for (char c : typed) decoder.Feed(static_cast<std::uint8_t>(c), 5.0);
    decoder.Tick(5.0);
    std::vector<Key> got;
    while (decoder.HasKey()) got.push_back(decoder.NextKey());
    if (got != wanted) {
      std::size_t at = 0;
      while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
      return "typed text: key " + std::to_string(at) + " is " +
             (at < got.size() ? std::to_string(got[at]) : std::string("missing")) + ", wanted " +
             (at < wanted.size() ? std::to_string(wanted[at]) : std::string("none"));
    }
  }
  return {};
}

}  // namespace kiraso::fuzz
