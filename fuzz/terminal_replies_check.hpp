#pragma once
// What the terminal sends, keys and replies mixed, as a hostile or slow
// terminal might: replies to DA1, the cell size and the kitty query, with
// any numbers in them, other reports and control strings, unasked and
// several at once, between typed keys and pauses, and sometimes raw bytes.
// The key decoder must give every typed key and no key from a reply, each
// reply whole, of its kind and read right; what the probe makes of the
// replies must keep every cell size plausible and every picture within its
// bounds.

#include <algorithm>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/key_decoder.hpp"
#include "fuzz/fuzz_input.hpp"
#include "screens/chart_probe.hpp"

namespace kiraso::fuzz {

namespace replies_detail {

// A decimal number from the input: mostly small, sometimes anything up to
// twenty digits, so that every range check meets its edges.
inline std::string Number(ByteReader& in) {
  const std::uint8_t mode = in.Byte();
  if (mode % 4 != 0) return std::to_string(mode % 4 == 1 ? in.Byte() % 8 : (in.Byte() << 8 | in.Byte()) % 1100);
  std::string digits = std::to_string(static_cast<std::uint32_t>(in.Int32()));
  for (int more = in.Byte() % 4; more > 0; --more) digits += static_cast<char>('0' + in.Byte() % 10);
  return digits;
}

// Its value, saturated past 2^40.
inline std::uint64_t ValueOf(const std::string& digits) {
  std::uint64_t value = 0;
  for (char c : digits) value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 1ull << 40);
  return value;
}

// The numbers a reply reads as: each one, or none at all when one of them
// is past the int range.
inline std::vector<int> NumbersOf(const std::vector<std::string>& items) {
  std::vector<int> numbers;
  for (const std::string& item : items) {
    if (ValueOf(item) > 2147483647u) return {};
    numbers.push_back(static_cast<int>(ValueOf(item)));
  }
  return numbers;
}

inline TerminalReply Reply(ReplyKind kind, std::string bytes, std::vector<int> numbers = {}, bool isPrivate = false) {
  TerminalReply reply;
  reply.Kind = kind;
  reply.Bytes = std::move(bytes);
  reply.Numbers = std::move(numbers);
  reply.Private = isPrivate;
  return reply;
}

inline std::string Describe(const TerminalReply& r) {
  std::string text = "numbers";
  for (int n : r.Numbers) {
    text += ' ';
    text += std::to_string(n);
  }
  if (r.Private) text += ", private";
  text += ", keys ";
  text += r.KittyKeys;
  text += ", message ";
  text += r.KittyMessage;
  return text;
}

// Text inside a control string: printable, never ESC or BEL.
inline std::string StringBody(ByteReader& in) {
  std::string body;
  for (int n = in.Byte() % 24; n > 0; --n) body += static_cast<char>(' ' + in.Byte() % 95);
  return body;
}

}  // namespace replies_detail

inline std::string CheckTerminalReplies(const std::uint8_t* data, std::size_t size) {
  using namespace replies_detail;
  constexpr double kEscapeTimeout = 0.025;
  ByteReader in(data, size);
  KeyDecoder decoder(kEscapeTimeout);
  double now = 50.0;

  bool wild = false;  // raw bytes went in: only the invariants hold
  std::vector<Key> wantedKeys, gotKeys;
  std::vector<TerminalReply> wantedReplies, gotReplies;
  bool anyDa1 = false, sixel = false, kittyOk = false;
  int cellWidth = 0, cellHeight = 0;  // the last plausible cell size sent

  const auto take = [&] {
    while (decoder.HasKey()) gotKeys.push_back(decoder.NextKey());
    while (decoder.HasReply()) {
      gotReplies.push_back(decoder.NextReply());
    }
  };
  // Bytes as they arrive: a millisecond apart, well inside any timeout.
  const auto send = [&](const std::string& bytes) {
    for (char c : bytes) {
      now += 0.001;
      decoder.Feed(static_cast<std::uint8_t>(c), now);
    }
    take();
  };
  const auto reply = [&](TerminalReply wanted) {
    send(wanted.Bytes);
    wantedReplies.push_back(std::move(wanted));
  };

  while (!in.Empty()) {
    const std::uint8_t op = in.Byte();
    switch (op % 9) {
      case 0: {  // a typed key
        const std::uint8_t code = in.Byte();
        if (code == 0x1B) {
          send("\x1b");
          now += 0.05;  // a lone Esc ends by its timeout
          decoder.Tick(now);
          take();
          wantedKeys.push_back(kKeyEscape);
        } else if (code < 0x80) {
          send(std::string(1, static_cast<char>(code)));
          const bool backspace = code == 8 || code == 127, enter = code == 10 || code == 13;
          wantedKeys.push_back(code == 3 ? kKeyBreak : backspace ? kKeyBackspace : enter ? kKeyEnter : code);
        } else {
          std::string glyph;
          AppendUtf8(glyph, Cp437ToUnicode(code));
          send(glyph);
          wantedKeys.push_back(code);
        }
        break;
      }
      case 1:
      case 2: {  // DA1: ESC [ ? class ; attributes c
        std::string bytes = "\x1b[?";
        const int count = 1 + in.Byte() % 6;
        std::vector<std::string> items;
        std::vector<std::uint64_t> values;
        for (int i = 0; i < count; ++i) {
          const std::string n = Number(in);
          items.push_back(n);
          values.push_back(ValueOf(n));
          bytes += (i ? ";" : "") + n;
        }
        reply(Reply(ReplyKind::DeviceAttributes, bytes + "c", NumbersOf(items), true));
        // A number past the int range makes the probe skip the whole reply.
        if (std::all_of(values.begin(), values.end(), [](std::uint64_t v) { return v <= 2147483647u; })) {
          anyDa1 = true;
          sixel = sixel || std::find(values.begin() + 1, values.end(), 4u) != values.end();
        }
        break;
      }
      case 3:
      case 4: {  // the cell size: ESC [ 6 ; height ; width t
        const std::string height = Number(in), width = Number(in);
        reply(Reply(ReplyKind::WindowReport, "\x1b[6;" + height + ";" + width + "t", NumbersOf({"6", height, width})));
        const std::uint64_t h = ValueOf(height), w = ValueOf(width);
        if (h >= 1 && h <= kMaxCellPixels && w >= 1 && w <= kMaxCellPixels) {
          cellWidth = static_cast<int>(w);
          cellHeight = static_cast<int>(h);
        }
        break;
      }
      case 5: {  // the kitty graphics answer, ours or another image's
        const bool ok = in.Byte() % 2 == 0;
        const std::string image = Number(in), message = ok ? std::string("OK") : StringBody(in);
        TerminalReply kitty = Reply(ReplyKind::KittyGraphics, "\x1b_Gi=" + image + ";" + message + "\x1b\\");
        kitty.KittyKeys = "i=" + image;
        kitty.KittyMessage = message;
        reply(std::move(kitty));
        kittyOk = kittyOk || (image == "31" && message == "OK");
        break;
      }
      case 6: {  // any other report or control string
        const std::uint8_t which = in.Byte() % 4;
        if (which == 0) reply(Reply(ReplyKind::Other, "\x1b]" + Number(in) + ";" + StringBody(in) + "\x07"));
        if (which == 1) reply(Reply(ReplyKind::Other, "\x1bP" + StringBody(in) + "\x1b\\"));
        if (which == 2) {
          const std::string first = Number(in), second = Number(in);
          reply(Reply(ReplyKind::Other, "\x1b[?" + first + ";" + second + "n", NumbersOf({first, second}), true));
        }
        if (which == 3) reply(Reply(ReplyKind::Other, "\x1b[?" + Number(in) + "$y", {}, true));  // '$' is no number
        break;
      }
      case 7: {  // a pause, up to 2.5 s, told to the decoder or not
        now += in.Byte() * 0.01;
        if (in.Byte() % 2 == 0) decoder.Tick(now);
        take();
        break;
      }
      default: {  // raw bytes, at any moments
        wild = true;
        for (int n = in.Byte() % 16; n > 0 && !in.Empty(); --n) {
          const std::uint8_t byte = in.Byte();
          now += (in.Byte() % 64) * 0.001;
          decoder.Feed(byte, now);
        }
        take();
        break;
      }
    }
  }
  now += 1.0;
  decoder.Tick(now);
  take();
  if (decoder.PendingTimeout(now) >= 0) return "a sequence is still pending a second later";

  for (const Key key : gotKeys) {
    const bool code = key >= 0 && key <= 255;
    if (!code && key != kKeyIgnored && key != kKeyBreak && key != kKeyEscape && key != kKeyBackspace && key != kKeyEnter) {
      return "key " + std::to_string(key) + " is no key";
    }
  }
  for (const TerminalReply& r : gotReplies) {
    if (r.Bytes.empty() || r.Bytes[0] != '\x1b') return "a reply that does not begin with Esc";
  }
  if (!wild) {
    if (gotKeys != wantedKeys) {
      std::size_t at = 0;
      while (at < gotKeys.size() && at < wantedKeys.size() && gotKeys[at] == wantedKeys[at]) ++at;
      return "key " + std::to_string(at) + " is " +
             (at < gotKeys.size() ? std::to_string(gotKeys[at]) : std::string("missing")) + ", wanted " +
             (at < wantedKeys.size() ? std::to_string(wantedKeys[at]) : std::string("none"));
    }
    if (gotReplies.size() != wantedReplies.size()) {
      return std::to_string(gotReplies.size()) + " replies, wanted " + std::to_string(wantedReplies.size());
    }
    for (std::size_t i = 0; i < gotReplies.size(); ++i) {
      if (gotReplies[i].Kind != wantedReplies[i].Kind) return "reply " + std::to_string(i) + " of the wrong kind";
      if (gotReplies[i].Bytes != wantedReplies[i].Bytes) return "reply " + std::to_string(i) + " changed";
      const TerminalReply &got = gotReplies[i], &wanted = wantedReplies[i];
      if (got.Numbers != wanted.Numbers || got.Private != wanted.Private || got.KittyKeys != wanted.KittyKeys ||
          got.KittyMessage != wanted.KittyMessage) {
        return "reply " + std::to_string(i) + " read as " + Describe(got) + ", wanted " + Describe(wanted);
      }
    }
  }

  // What the probe makes of them.
  const TerminalAnswers answers = ReadAnswers(gotReplies);
  const bool noCell = answers.CellWidth == 0 && answers.CellHeight == 0;
  if (!noCell && !PlausibleCell(answers.CellWidth, answers.CellHeight)) {
    return "cell size " + std::to_string(answers.CellWidth) + " x " + std::to_string(answers.CellHeight) + " taken";
  }
  if (!wild) {
    if (answers.Answered != anyDa1 || answers.Sixel != sixel) return "DA1 read wrongly";
    if (answers.KittyOk != kittyOk) return "the kitty answer read wrongly";
    if (answers.CellWidth != cellWidth || answers.CellHeight != cellHeight) {
      return "cell size " + std::to_string(answers.CellWidth) + " x " + std::to_string(answers.CellHeight) +
             ", wanted " + std::to_string(cellWidth) + " x " + std::to_string(cellHeight);
    }
  }
  // Any terminal size with those answers: every picture stays in bounds.
  ByteReader sizes(data, size);
  for (int round = 0; round < 4; ++round) {
    const TerminalSize terminal{sizes.Int32() % 70000, sizes.Int32() % 70000, sizes.Int32() % 70000,
                                sizes.Int32() % 70000};
    const CellSize cell = PickCellSize(terminal, answers);
    if (!PlausibleCell(cell.Width, cell.Height)) return "picked an implausible cell";
    const PixelLayout pixels = PlanPixelLayout(terminal, cell);
    constexpr int kMostWidth = 640 * kMaxPixelScale, kMostHeight = 480 * kMaxPixelScale;
    if (pixels.ImageWidth < 1 || pixels.ImageWidth > kMostWidth || pixels.ImageHeight < 1 ||
        pixels.ImageHeight > kMostHeight) {
      return "picture of " + std::to_string(pixels.ImageWidth) + " x " + std::to_string(pixels.ImageHeight);
    }
    if (pixels.Columns < 1 || pixels.Rows < 1 ||
        static_cast<long>(pixels.Columns) * cell.Width > kMostWidth + kMaxCellPixels ||
        static_cast<long>(pixels.Rows) * cell.Height > kMostHeight + kMaxCellPixels) {
      return "picture over " + std::to_string(pixels.Columns) + " x " + std::to_string(pixels.Rows) + " cells";
    }
    const SymbolLayout symbols = PlanSymbolLayout(terminal, static_cast<double>(cell.Width) / cell.Height);
    if (symbols.Columns < 1 || symbols.Columns > kMaxTerminalColumns || symbols.Rows < 1 ||
        symbols.Rows > kMaxTerminalRows) {
      return "symbols over " + std::to_string(symbols.Columns) + " x " + std::to_string(symbols.Rows) + " cells";
    }
  }
  return {};
}

}  // namespace kiraso::fuzz
