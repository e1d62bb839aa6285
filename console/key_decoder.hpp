#pragma once
// Turns the bytes a terminal sends into keys and replies: UTF-8 to code page
// 437, escape sequences of cursor, function and Alt keys to kKeyIgnored, a lone
// Esc to kKeyEscape once nothing follows it within the timeout, and what the
// terminal answers to a query (device attributes, window reports, graphics
// attributes, kitty graphics, other control strings) to replies, which are
// never keys. Each reply comes read: its kind and its parameters.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"

namespace kiraso {

enum class ReplyKind {
  DeviceAttributes,    // DA1: ESC [ ? class ; attributes c
  WindowReport,        // ESC [ Ps ; ... t, the cell size (6 ; height ; width) among them
  GraphicsAttributes,  // XTSMGRAPHICS: ESC [ ? item ; status ; values S, the sixel geometry among them
  KittyGraphics,       // ESC _ G keys ; message ST (ESC and backslash, or BEL)
  Other,               // any other private report or control string
};

struct TerminalReply {
  ReplyKind Kind = ReplyKind::Other;
  std::string Bytes;  // the whole reply, Esc first (the middle of a very long one left out)
  // A control sequence's numbers, after the private marker when it has one:
  // ESC [ ? 62 ; 4 c gives 62, 4, and an empty number is 0. Empty when the
  // parameters hold anything but digits and semicolons, or a number past
  // the int range: such a reply says nothing anyone reads.
  std::vector<int> Numbers;
  bool Private = false;  // the sequence has the private marker '?'
  // A kitty graphics reply: the keys before the first ';' (i=31) and the
  // message after it (OK, or an error), without the terminator.
  std::string KittyKeys;
  std::string KittyMessage;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(double escapeTimeoutSeconds = 0.025) : escapeTimeout_(escapeTimeoutSeconds) {}

  // How long a reply that has begun (ESC [ ?) may take to arrive in full:
  // no key starts that way, and a slow link delivers replies in pieces.
  static constexpr double kReplyTimeout = 0.5;

  // Feeds one byte that arrived at time `now` (seconds, any monotonic origin).
  void Feed(std::uint8_t byte, double now);
  // Tells the decoder the time; completes a lone Esc or a cut-off sequence
  // whose timeout has run out.
  void Tick(double now);
  // Seconds until a pending Esc or sequence times out, or a negative value
  // when none is pending.
  double PendingTimeout(double now) const;

  bool HasKey() const { return !keys_.empty(); }
  Key NextKey();  // kKeyNone when there is none

  bool HasReply() const { return !replies_.empty(); }
  TerminalReply NextReply();  // Kind Other and no bytes when there is none

 private:
  // One function for each state the bytes so far leave the decoder in.
  void FeedFirst(std::uint8_t byte, double now);      // nothing pending: a key, or the start of one
  void FeedUtf8(std::uint8_t byte, double now);       // inside a UTF-8 character
  void FeedEscape(std::uint8_t byte, double now);     // after a lone Esc
  void FeedCsi(std::uint8_t byte, double now);        // ESC [
  void FeedSs3(std::uint8_t byte, double now);        // ESC O
  void FeedString(std::uint8_t byte, double now);     // ESC P, X, ], ^ or _: a control string
  void FeedAltUtf8(std::uint8_t byte, double now);    // Esc before a UTF-8 character

  void Start(std::uint8_t byte, double now);  // the byte begins a sequence
  void Keep(std::uint8_t byte, double now);   // the sequence goes on (its middle dropped when very long)
  void Finish(Key key);                       // the sequence is a key (kKeyNone: nothing)
  void Restart(std::uint8_t byte, double now);  // the sequence is broken off: the byte begins anew
  void Reply(ReplyKind kind, std::uint8_t last);  // the sequence, ended by `last`, is a reply
  void Flush();  // resolve the pending bytes as far as they go

  double escapeTimeout_;
  std::deque<Key> keys_;
  std::deque<TerminalReply> replies_;
  std::string pending_;  // bytes of an unfinished escape sequence or UTF-8 character
  double pendingSince_ = 0;
};

}  // namespace kiraso
