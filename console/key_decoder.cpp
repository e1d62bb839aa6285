#include "console/key_decoder.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "console/cp437.hpp"

namespace kiraso {
namespace {

constexpr char kEsc = '\x1b';
// Longer sequences are still recognised, their middle is just not kept. Long
// enough for every reply a terminal gives to the queries we send.
constexpr std::size_t kMaxPending = 256;
// A terminal that answers without end must not fill memory.
constexpr std::size_t kMaxReplies = 64;

// The number of bytes a UTF-8 character with this lead byte has; 0 when the
// byte cannot start one.
int Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow the bytes in `head` (lead first); the second
// byte's range rules out overlong forms, surrogates and values past U+10FFFF.
bool Continues(std::string_view head, std::uint8_t byte) {
  std::uint8_t low = 0x80, high = 0xBF;
  if (head.size() == 1) {
    const auto lead = static_cast<std::uint8_t>(head[0]);
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

char32_t DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  char32_t ch = lead & (bytes.size() == 2 ? 0x1F : bytes.size() == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < bytes.size(); ++i) ch = (ch << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
  return ch;
}

// Introducers of control strings (DCS, SOS, OSC, PM, APC): terminal replies, never keys.
bool StartsString(char c) { return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_'; }

// The numbers of a control sequence's parameters "62;4" (an empty one is 0);
// false on any byte but digits and semicolons, or a number past the int range.
bool ReadNumbers(std::string_view text, std::vector<int>* numbers) {
  numbers->clear();
  if (text.find_first_not_of("0123456789;") != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find(';', start);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string_view item = text.substr(start, stop - start);
    int value = 0;
    if (!item.empty()) {
      const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
      if (error != std::errc() || end != item.data() + item.size()) return false;
    }
    numbers->push_back(value);
    start = stop + 1;
  }
  return true;
}

// Reads what a whole reply says: a control sequence's numbers, a kitty
// graphics reply's keys and message.
void ReadReply(TerminalReply* reply) {
  const std::string_view bytes = reply->Bytes;
  if (bytes[1] == '[') {
    std::string_view parameters = bytes.substr(2, bytes.size() - 3);  // between "ESC [" and the final byte
    reply->Private = parameters.starts_with('?');
    if (reply->Private) parameters.remove_prefix(1);
    if (!ReadNumbers(parameters, &reply->Numbers)) reply->Numbers.clear();
  } else if (reply->Kind == ReplyKind::KittyGraphics) {
    std::string_view body = bytes.substr(3);  // after "ESC _ G"
    body.remove_suffix(body.ends_with('\a') ? 1 : 2);
    const std::size_t semicolon = body.find(';');
    reply->KittyKeys = body.substr(0, semicolon);
    if (semicolon != std::string_view::npos) reply->KittyMessage = body.substr(semicolon + 1);
  }
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, double now) {
  Tick(now);
  if (pending_.empty()) return FeedFirst(byte, now);
  if (pending_[0] != kEsc) return FeedUtf8(byte, now);
  if (byte == 3) {  // a break is never swallowed by a sequence
    Flush();
    keys_.push_back(kKeyBreak);
    return;
  }
  if (pending_.size() == 1) return FeedEscape(byte, now);
  const char kind = pending_[1];
  if (kind == '[') {
    FeedCsi(byte, now);
  } else if (kind == 'O') {
    FeedSs3(byte, now);
  } else if (StartsString(kind)) {
    FeedString(byte, now);
  } else {
    FeedAltUtf8(byte, now);
  }
}

void KeyDecoder::FeedFirst(std::uint8_t byte, double now) {
  if (byte == 0x1B || Utf8Length(byte) > 0) {
    Start(byte, now);
  } else if (byte == 3) {
    keys_.push_back(kKeyBreak);
  } else if (byte == 8 || byte == 127) {
    keys_.push_back(kKeyBackspace);
  } else if (byte == 10 || byte == 13) {
    keys_.push_back(kKeyEnter);
  } else if (byte < 0x80) {
    keys_.push_back(byte);
  }  // else a stray continuation or impossible byte: nothing
}

void KeyDecoder::FeedUtf8(std::uint8_t byte, double now) {
  if (!Continues(pending_, byte)) {
    Restart(byte, now);  // cut off: dropped, the byte stands on its own
    return;
  }
  pending_ += static_cast<char>(byte);
  if (static_cast<int>(pending_.size()) < Utf8Length(static_cast<std::uint8_t>(pending_[0]))) return;
  // Typed glyphs of control codes (such as U+263A for code 1) are not keys.
  const auto code = UnicodeToCp437(DecodeUtf8(pending_));
  if (code && *code >= 0x80) keys_.push_back(*code);
  pending_.clear();
}

void KeyDecoder::FeedEscape(std::uint8_t byte, double now) {
  const char c = static_cast<char>(byte);
  if (byte == 0x1B) {
    keys_.push_back(kKeyEscape);
    Start(byte, now);
  } else if (c == '[' || c == 'O' || StartsString(c) || Utf8Length(byte) > 0) {
    Keep(byte, now);
  } else {
    Finish(kKeyIgnored);  // Alt with a key
  }
}

void KeyDecoder::FeedCsi(std::uint8_t byte, double now) {
  const char c = static_cast<char>(byte);
  if (pending_.size() >= 3 && pending_[2] == 'M') {  // X10 mouse report: three raw bytes
    Keep(byte, now);
    if (pending_.size() == 6) Finish(kKeyIgnored);
  } else if (byte >= 0x20 && byte <= 0x3F) {
    Keep(byte, now);  // parameters and intermediates
  } else if (byte < 0x40 || byte > 0x7E) {
    keys_.push_back(kKeyIgnored);
    Restart(byte, now);
  } else if (pending_.size() == 2 && c == 'M') {
    Keep(byte, now);
  } else if (c == 't') {
    Reply(ReplyKind::WindowReport, byte);
  } else if (pending_.size() >= 3 && pending_[2] == '?') {
    // No key sends a private marker: DA1, the graphics attributes and the other private reports.
    Reply(c == 'c' ? ReplyKind::DeviceAttributes : c == 'S' ? ReplyKind::GraphicsAttributes : ReplyKind::Other, byte);
  } else {
    const std::string full = pending_ + c;
    // Bracketed paste markers: the pasted text arrives as ordinary keys.
    Finish(full == "\x1b[200~" || full == "\x1b[201~" ? kKeyNone : kKeyIgnored);
  }
}

void KeyDecoder::FeedSs3(std::uint8_t byte, double now) {
  if (byte >= 0x20 && byte <= 0x3F) {
    Keep(byte, now);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    Finish(kKeyIgnored);
  } else {
    keys_.push_back(kKeyIgnored);
    Restart(byte, now);
  }
}

void KeyDecoder::FeedString(std::uint8_t byte, double now) {
  const bool kitty = pending_[1] == '_' && pending_.size() >= 3 && pending_[2] == 'G';
  const ReplyKind kind = kitty ? ReplyKind::KittyGraphics : ReplyKind::Other;
  if (pending_.back() == kEsc) {
    if (byte == '\\') {
      Reply(kind, byte);
    } else {
      pending_.assign(1, kEsc);  // a new sequence began inside the string
      Feed(byte, now);
    }
  } else if (byte == 0x07) {
    Reply(kind, byte);
  } else if (byte == 0x1B) {
    pending_ += kEsc;  // kept even past the limit: it may begin the terminator
    pendingSince_ = now;
  } else {
    Keep(byte, now);
  }
}

void KeyDecoder::FeedAltUtf8(std::uint8_t byte, double now) {
  const std::string_view utf8 = std::string_view(pending_).substr(1);
  if (!Continues(utf8, byte)) {
    keys_.push_back(kKeyIgnored);
    Restart(byte, now);
    return;
  }
  Keep(byte, now);
  if (static_cast<int>(pending_.size()) - 1 == Utf8Length(static_cast<std::uint8_t>(pending_[1]))) {
    Finish(kKeyIgnored);
  }
}

void KeyDecoder::Start(std::uint8_t byte, double now) {
  pending_.assign(1, static_cast<char>(byte));
  pendingSince_ = now;
}

void KeyDecoder::Keep(std::uint8_t byte, double now) {
  if (pending_.size() < kMaxPending) pending_ += static_cast<char>(byte);
  pendingSince_ = now;
}

void KeyDecoder::Finish(Key key) {
  if (key != kKeyNone) keys_.push_back(key);
  pending_.clear();
}

void KeyDecoder::Restart(std::uint8_t byte, double now) {
  pending_.clear();
  Feed(byte, now);
}

void KeyDecoder::Reply(ReplyKind kind, std::uint8_t last) {
  TerminalReply reply;
  reply.Kind = kind;
  reply.Bytes = pending_ + static_cast<char>(last);
  ReadReply(&reply);
  if (replies_.size() == kMaxReplies) replies_.pop_front();
  replies_.push_back(std::move(reply));
  pending_.clear();
}

void KeyDecoder::Tick(double now) {
  if (PendingTimeout(now) == 0) Flush();
}

double KeyDecoder::PendingTimeout(double now) const {
  // Only escape sequences wait for time; a cut-off UTF-8 character is
  // dropped by the byte that follows it.
  if (pending_.empty() || pending_[0] != kEsc) return -1;
  // A private-marker sequence is a reply on its way, never a key: a slow link
  // may deliver it in pieces.
  const bool reply = pending_.size() >= 3 && pending_[1] == '[' && pending_[2] == '?';
  return std::max(0.0, pendingSince_ + (reply ? kReplyTimeout : escapeTimeout_) - now);
}

Key KeyDecoder::NextKey() {
  if (keys_.empty()) return kKeyNone;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

TerminalReply KeyDecoder::NextReply() {
  if (replies_.empty()) return {};
  TerminalReply next = std::move(replies_.front());
  replies_.pop_front();
  return next;
}

void KeyDecoder::Flush() {
  if (pending_.empty()) return;
  if (pending_[0] == kEsc) keys_.push_back(pending_.size() == 1 ? kKeyEscape : kKeyIgnored);
  pending_.clear();
}

}  // namespace kiraso
