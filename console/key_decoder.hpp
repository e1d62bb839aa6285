#pragma once
// Turns the bytes a terminal sends into keys: UTF-8 to code page 437, escape
// sequences of cursor, function and Alt keys to KeyIgnored, and a lone Esc
// to KeyEscape once nothing follows it within the timeout.

#include <cstdint>
#include <deque>
#include <string>

#include "console/keys.hpp"

namespace kiraso {

class KeyDecoder {
 public:
  explicit KeyDecoder(double escapeTimeoutSeconds = 0.025) : EscapeTimeout(escapeTimeoutSeconds) {}

  // Feeds one byte that arrived at time `now` (seconds, any monotonic origin).
  void Feed(std::uint8_t byte, double now);
  // Tells the decoder the time; completes a lone Esc or a cut-off sequence
  // whose timeout has run out.
  void Tick(double now);
  // Seconds until a pending Esc times out, or a negative value when none is pending.
  double PendingTimeout(double now) const;

  bool HasKey() const { return !Keys.empty(); }
  Key NextKey();  // KeyNone when there is none

 private:
  double EscapeTimeout;
  std::deque<Key> Keys;
  std::string Pending;   // bytes of an unfinished escape sequence or UTF-8 character
  double PendingSince = 0;
  void Flush();          // resolve Pending as far as it goes
};

}  // namespace kiraso
