#pragma once
// Turns the bytes a terminal sends into keys and replies: UTF-8 to code page
// 437, escape sequences of cursor, function and Alt keys to KeyIgnored, a lone
// Esc to KeyEscape once nothing follows it within the timeout, and what the
// terminal answers to a query (device attributes, window reports, kitty
// graphics, other control strings) to replies, which are never keys.

#include <cstdint>
#include <deque>
#include <string>

#include "console/keys.hpp"

namespace kiraso {

enum class ReplyKind {
  DeviceAttributes,  // DA1: ESC [ ? Ps ; ... c
  WindowReport,      // ESC [ Ps ; ... t, the cell size among them
  KittyGraphics,     // ESC _ G ... ST (ESC and backslash)
  Other,             // any other private report or control string
};

struct TerminalReply {
  ReplyKind Kind = ReplyKind::Other;
  std::string Bytes;  // the whole reply, Esc first (the middle of a very long one left out)
};

class KeyDecoder {
 public:
  explicit KeyDecoder(double escapeTimeoutSeconds = 0.025) : EscapeTimeout(escapeTimeoutSeconds) {}

  // How long a reply that has begun (ESC [ ?) may take to arrive in full:
  // no key starts that way, and a slow link delivers replies in pieces.
  static constexpr double ReplyTimeout = 0.5;

  // Feeds one byte that arrived at time `now` (seconds, any monotonic origin).
  void Feed(std::uint8_t byte, double now);
  // Tells the decoder the time; completes a lone Esc or a cut-off sequence
  // whose timeout has run out.
  void Tick(double now);
  // Seconds until a pending Esc or sequence times out, or a negative value
  // when none is pending.
  double PendingTimeout(double now) const;

  bool HasKey() const { return !Keys.empty(); }
  Key NextKey();  // KeyNone when there is none

  bool HasReply() const { return !Replies.empty(); }
  TerminalReply NextReply();  // Kind Other and no bytes when there is none

 private:
  double EscapeTimeout;
  std::deque<Key> Keys;
  std::deque<TerminalReply> Replies;
  std::string Pending;   // bytes of an unfinished escape sequence or UTF-8 character
  double PendingSince = 0;
  void Flush();          // resolve Pending as far as it goes
};

}  // namespace kiraso
