#include "console/key_decoder.hpp"

#include <algorithm>
#include <utility>

#include "console/cp437.hpp"

namespace kiraso {
namespace {

constexpr char Esc = '\x1b';
// Longer sequences are still recognised, their middle is just not kept. Long
// enough for every reply a terminal gives to the queries we send.
constexpr std::size_t MaxPending = 256;
// A terminal that answers without end must not fill memory.
constexpr std::size_t MaxReplies = 64;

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

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, double now) {
  Tick(now);
  const char c = static_cast<char>(byte);
  const auto start = [&] {
    Pending.assign(1, c);
    PendingSince = now;
  };
  const auto emit = [&](Key key) { Keys.push_back(key); };
  const auto reply = [&](ReplyKind kind) {
    if (Replies.size() == MaxReplies) Replies.pop_front();
    Replies.push_back(TerminalReply{kind, Pending + c});
    Pending.clear();
  };

  if (Pending.empty()) {
    if (byte == 0x1B || Utf8Length(byte) > 0) {
      start();
    } else if (byte == 3) {
      emit(KeyBreak);
    } else if (byte == 8 || byte == 127) {
      emit(KeyBackspace);
    } else if (byte == 10 || byte == 13) {
      emit(KeyEnter);
    } else if (byte < 0x80) {
      emit(byte);
    }  // else a stray continuation or impossible byte: nothing
    return;
  }

  if (Pending[0] != Esc) {  // inside a UTF-8 character
    const int length = Utf8Length(static_cast<std::uint8_t>(Pending[0]));
    if (!Continues(Pending, byte)) {
      Pending.clear();  // cut off: dropped, the byte stands on its own
      Feed(byte, now);
      return;
    }
    Pending += c;
    if (static_cast<int>(Pending.size()) < length) return;
    // Typed glyphs of control codes (such as U+263A for code 1) are not keys.
    const auto code = UnicodeToCp437(DecodeUtf8(Pending));
    if (code && *code >= 0x80) emit(*code);
    Pending.clear();
    return;
  }

  // From here on Pending holds an escape sequence.
  const auto restart = [&] {  // the sequence is broken off: the byte begins anew
    Pending.clear();
    Feed(byte, now);
  };
  const auto finish = [&](Key key) {
    if (key != KeyNone) emit(key);
    Pending.clear();
  };
  const auto keep = [&] {
    if (Pending.size() < MaxPending) Pending += c;
    PendingSince = now;
  };

  if (byte == 3) {  // a break is never swallowed by a sequence
    Flush();
    emit(KeyBreak);
    return;
  }
  if (Pending.size() == 1) {
    if (byte == 0x1B) {
      emit(KeyEscape);
      start();
    } else if (c == '[' || c == 'O' || StartsString(c) || Utf8Length(byte) > 0) {
      keep();
    } else {
      finish(KeyIgnored);  // Alt with a key
    }
    return;
  }

  const char kind = Pending[1];
  if (kind == '[') {
    if (Pending.size() >= 3 && Pending[2] == 'M') {  // X10 mouse report: three raw bytes
      keep();
      if (Pending.size() == 6) finish(KeyIgnored);
    } else if (byte >= 0x20 && byte <= 0x3F) {
      keep();  // parameters and intermediates
    } else if (byte >= 0x40 && byte <= 0x7E) {
      if (Pending.size() == 2 && c == 'M') {
        keep();
      } else if (c == 't') {
        reply(ReplyKind::WindowReport);
      } else if (Pending.size() >= 3 && Pending[2] == '?') {
        // No key sends a private marker: DA1 and the other private reports.
        reply(c == 'c' ? ReplyKind::DeviceAttributes : ReplyKind::Other);
      } else {
        const std::string full = Pending + c;
        // Bracketed paste markers: the pasted text arrives as ordinary keys.
        finish(full == "\x1b[200~" || full == "\x1b[201~" ? KeyNone : KeyIgnored);
      }
    } else {
      emit(KeyIgnored);
      restart();
    }
  } else if (kind == 'O') {
    if (byte >= 0x20 && byte <= 0x3F) {
      keep();
    } else if (byte >= 0x40 && byte <= 0x7E) {
      finish(KeyIgnored);
    } else {
      emit(KeyIgnored);
      restart();
    }
  } else if (StartsString(kind)) {
    const ReplyKind stringKind =
        kind == '_' && Pending.size() >= 3 && Pending[2] == 'G' ? ReplyKind::KittyGraphics : ReplyKind::Other;
    if (Pending.back() == Esc) {
      if (c == '\\') {
        reply(stringKind);
      } else {
        Pending.assign(1, Esc);  // a new sequence began inside the string
        Feed(byte, now);
      }
    } else if (byte == 0x07) {
      reply(stringKind);
    } else if (byte == 0x1B) {
      Pending += c;  // kept even past the limit: it may begin the terminator
      PendingSince = now;
    } else {
      keep();
    }
  } else {  // Alt with a non-ASCII character
    const std::string_view utf8 = std::string_view(Pending).substr(1);
    if (!Continues(utf8, byte)) {
      emit(KeyIgnored);
      restart();
      return;
    }
    keep();
    if (static_cast<int>(Pending.size()) - 1 == Utf8Length(static_cast<std::uint8_t>(kind))) finish(KeyIgnored);
  }
}

void KeyDecoder::Tick(double now) {
  if (PendingTimeout(now) == 0) Flush();
}

double KeyDecoder::PendingTimeout(double now) const {
  // Only escape sequences wait for time; a cut-off UTF-8 character is
  // dropped by the byte that follows it.
  if (Pending.empty() || Pending[0] != Esc) return -1;
  // A private-marker sequence is a reply on its way, never a key: a slow link
  // may deliver it in pieces.
  const bool reply = Pending.size() >= 3 && Pending[1] == '[' && Pending[2] == '?';
  return std::max(0.0, PendingSince + (reply ? ReplyTimeout : EscapeTimeout) - now);
}

Key KeyDecoder::NextKey() {
  if (Keys.empty()) return KeyNone;
  const Key key = Keys.front();
  Keys.pop_front();
  return key;
}

TerminalReply KeyDecoder::NextReply() {
  if (Replies.empty()) return {};
  TerminalReply next = std::move(Replies.front());
  Replies.pop_front();
  return next;
}

void KeyDecoder::Flush() {
  if (Pending.empty()) return;
  if (Pending[0] == Esc) Keys.push_back(Pending.size() == 1 ? KeyEscape : KeyIgnored);
  Pending.clear();
}

}  // namespace kiraso
