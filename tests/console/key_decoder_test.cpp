/*
 * Feeds raw terminal bytes to KeyDecoder and checks what comes out of its two queues, one for keys
 * and one for terminal replies. Bytes go in through Feed with their arrival time, and Tick passes
 * a later time so that an escape still waiting can time out. No real clock is read, so the timing
 * cases give the same result on each run. The tables use a fresh decoder per row, so that no
 * unfinished state carries over.
 */
#include "console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kiraso {
namespace {

// Bytes that arrive together at one time.
struct Burst {
  std::string Bytes;
  double At = 0;
};

// Gives every byte of a burst the same arrival time, ticks at most once after the last burst, and
// then drains the key queue. Replies stay queued in the decoder for the caller to read.
std::vector<Key> Decode(KeyDecoder& decoder, const std::vector<Burst>& bursts, double tickAt) {
  for (const Burst& burst : bursts)
    for (char c : burst.Bytes) decoder.Feed(static_cast<std::uint8_t>(c), burst.At);
  if (tickAt >= 0) decoder.Tick(tickAt);
  std::vector<Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.NextKey());
  return keys;
}

constexpr double kNoTick = -1;

TEST(KeyDecoder, ByteSequencesGiveKeys) {
  struct Case {
    const char* Name;
    // Splitting bytes over bursts shows that state survives between reads: C3 at 0 and 9F at 0.5
    // still make the one character 225.
    std::vector<Burst> Bursts;
    // Brackets the default escape timeout: an escape fed at 1.0 is still held back at 1.01 and
    // comes out as kKeyEscape at 1.03.
    double TickAt;
    std::vector<Key> Keys;
  };
  // The literals are split after some hex escapes because a following a or b would be read as a
  // further hex digit. Characters beyond ASCII come out as code page 437 codes: C3 A4 is U+00E4,
  // which is 132 there, while the euro sign has no code and gives no key. The smiley would be code
  // 1, the same value as ctrl-a, so it is dropped too.
  const Case cases[] = {
      {"ascii", {{"aZ 1~"}}, kNoTick, {'a', 'Z', ' ', '1', '~'}},
      {"utf-8 a-umlaut", {{"\xC3\xA4"}}, kNoTick, {132}},
      {"utf-8 in two reads", {{"\xC3", 0}, {"\x9F", 0.5}}, kNoTick, {225}},
      {"no-break space", {{"\xC2\xA0"}}, kNoTick, {255}},
      {"euro has no code", {{"\xE2\x82\xAC" "x"}}, kNoTick, {'x'}},
      {"typed smiley is no ctrl-a", {{"\xE2\x98\xBA"}}, kNoTick, {}},
      {"invalid bytes", {{"\xFF\x80\xC0\xAF\xF5" "a"}}, kNoTick, {'a'}},
      {"cut-off utf-8", {{"\xC3" "a\xE2\x82" "b"}}, kNoTick, {'a', 'b'}},
      {"surrogate", {{"\xED\xA0\x80" "b"}}, kNoTick, {'b'}},
      {"del and backspace", {{"\x7f\x08"}}, kNoTick, {kKeyBackspace, kKeyBackspace}},
      {"cr and lf", {{"\r\n"}}, kNoTick, {kKeyEnter, kKeyEnter}},
      {"ctrl-c", {{"\x03"}}, kNoTick, {kKeyBreak}},
      {"other controls", {{std::string("\x01\x04\x06\x09\x13\x1a\0", 7)}}, kNoTick, {1, 4, 6, 9, 19, 26, 0}},
      {"lone esc before its timeout", {{"\x1b", 1.0}}, 1.01, {}},
      {"lone esc after its timeout", {{"\x1b", 1.0}}, 1.03, {kKeyEscape}},
      {"lone esc then a late key", {{"\x1b", 1.0}, {"a", 1.2}}, kNoTick, {kKeyEscape, 'a'}},
      {"esc esc", {{"\x1b\x1b", 1.0}}, 1.1, {kKeyEscape, kKeyEscape}},
      {"esc then ctrl-c", {{"\x1b\x03"}}, kNoTick, {kKeyEscape, kKeyBreak}},
      {"ctrl-c inside sequences", {{"\x1b[1\x03\x1b]11;\x03\x1b[M \x03"}}, kNoTick,
       {kKeyIgnored, kKeyBreak, kKeyIgnored, kKeyBreak, kKeyIgnored, kKeyBreak}},
      {"alt-x", {{"\x1b", 1.0}, {"x", 1.01}}, kNoTick, {kKeyIgnored}},
      {"alt-enter", {{"\x1b\r"}}, kNoTick, {kKeyIgnored}},
      {"alt-a-umlaut", {{"\x1b\xC3\xA4" "b"}}, kNoTick, {kKeyIgnored, 'b'}},
      {"cursor up", {{"\x1b[A"}}, kNoTick, {kKeyIgnored}},
      {"cursor up, application mode", {{"\x1bOA"}}, kNoTick, {kKeyIgnored}},
      {"F1 with a modifier", {{"\x1bO2P"}}, kNoTick, {kKeyIgnored}},
      {"F5", {{"\x1b[15~"}}, kNoTick, {kKeyIgnored}},
      {"ctrl-right", {{"\x1b[1;5C" "q"}}, kNoTick, {kKeyIgnored, 'q'}},
      {"cut-off sequence, tick", {{"\x1b[1;", 1.0}}, 1.1, {kKeyIgnored}},
      {"cut-off sequence, late key", {{"\x1b[1", 1.0}, {"q", 1.1}}, kNoTick, {kKeyIgnored, 'q'}},
      {"sequence broken by a control", {{"\x1b[1\r"}}, kNoTick, {kKeyIgnored, kKeyEnter}},
      {"sequence broken by esc", {{"\x1b[1\x1b[B"}}, kNoTick, {kKeyIgnored, kKeyIgnored}},
      {"bracketed paste", {{"\x1b[200~a\xC3\xBC\r\x1b[201~"}}, kNoTick, {'a', 129, kKeyEnter}},
      {"sgr mouse", {{"\x1b[<0;10;5M\x1b[<0;10;5m" "k"}}, kNoTick, {kKeyIgnored, kKeyIgnored, 'k'}},
      {"x10 mouse", {{"\x1b[M !!" "k"}}, kNoTick, {kKeyIgnored, 'k'}},
      {"x10 mouse, high bytes", {{"\x1b[M\xE0\xC3\xA4" "k"}}, kNoTick, {kKeyIgnored, 'k'}},
      {"osc reply ended by bel", {{"\x1b]11;rgb:0000/0000/0000\x07" "z"}}, kNoTick, {'z'}},
      {"osc reply ended by st", {{"\x1b]11;rgb:0/0/0\x1b\\" "z"}}, kNoTick, {'z'}},
      {"dcs reply cut by a new sequence", {{"\x1bP1$r\x1b[A" "z"}}, kNoTick, {kKeyIgnored, 'z'}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    EXPECT_EQ(Decode(decoder, c.Bursts, c.TickAt), c.Keys) << c.Name;
  }
}

// Keys around a reply keep their order, and the reply holds its exact bytes from the introducer to
// the terminator. A ctrl-c in the middle gives the reply up: ESC [ ? 62 ^C ; 4 c yields
// kKeyIgnored, kKeyBreak and then the rest as typed keys.
TEST(KeyDecoder, TerminalRepliesComeOutAsRepliesNeverAsKeys) {
  const std::string longDa1 = "\x1b[?64;1;2;4;6;9;15;16;17;18;21;22;28;29;41;42;43;44;45;46;47;48;49;50c";
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<Key> Keys;
    std::vector<std::pair<ReplyKind, std::string>> Replies;
  };
  // The kitty error text contains the letter c, which ends a device attributes reply; inside the
  // ESC _ string it must not end anything.
  const Case cases[] = {
      {"da1 between keys", "a\x1b[?62;4cb", {'a', 'b'}, {{ReplyKind::DeviceAttributes, "\x1b[?62;4c"}}},
      {"a long da1 kept whole", longDa1 + "x", {'x'}, {{ReplyKind::DeviceAttributes, longDa1}}},
      {"cell size", "\x1b[6;20;10t", {}, {{ReplyKind::WindowReport, "\x1b[6;20;10t"}}},
      {"kitty ok", "\x1b_Gi=31;OK\x1b\\q", {'q'}, {{ReplyKind::KittyGraphics, "\x1b_Gi=31;OK\x1b\\"}}},
      {"kitty error with a c in it", "\x1b_Gi=31;ENOTSUPPORTED:cannot\x1b\\\x1b[?1;2c", {},
       {{ReplyKind::KittyGraphics, "\x1b_Gi=31;ENOTSUPPORTED:cannot\x1b\\"},
        {ReplyKind::DeviceAttributes, "\x1b[?1;2c"}}},
      {"several at once", "\x1b[6;16;8t\x1b[?62;4c", {},
       {{ReplyKind::WindowReport, "\x1b[6;16;8t"}, {ReplyKind::DeviceAttributes, "\x1b[?62;4c"}}},
      {"osc colour", "\x1b]11;rgb:0/0/0\x07", {}, {{ReplyKind::Other, "\x1b]11;rgb:0/0/0\x07"}}},
      {"private mode report", "\x1b[?2026;2$y", {}, {{ReplyKind::Other, "\x1b[?2026;2$y"}}},
      {"a key is not a reply", "\x1b[A\x1b[1;5C", {kKeyIgnored, kKeyIgnored}, {}},
      {"ctrl-c inside a reply", "\x1b[?62\x03;4c", {kKeyIgnored, kKeyBreak, ';', '4', 'c'}, {}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    EXPECT_EQ(Decode(decoder, {{c.Bytes}}, kNoTick), c.Keys) << c.Name;
    std::vector<std::pair<ReplyKind, std::string>> replies;
    while (decoder.HasReply()) {
      TerminalReply reply = decoder.NextReply();
      replies.emplace_back(reply.Kind, reply.Bytes);
    }
    EXPECT_EQ(replies, c.Replies) << c.Name;
  }
}

// An empty parameter counts as 0, so ESC [ ? ; 4 ; c gives 0, 4, 0. One parameter that does not
// fit an int empties the whole list: 2147483647 is kept, but 62;2147483648 gives no numbers, not
// even the 62. A colon or an intermediate such as $ has the same effect.
TEST(KeyDecoder, RepliesComeReadWithTheirNumbersAndKittyMessage) {
  struct Case {
    const char* Name;
    std::string Bytes;
    ReplyKind Kind;
    std::vector<int> Numbers;
    // True exactly in the rows whose sequence has a ? right after ESC [, whatever the kind of
    // reply.
    bool Private;
    std::string KittyKeys, KittyMessage;
  };
  const Case cases[] = {
      {"da1", "\x1b[?63;1;2;4c", ReplyKind::DeviceAttributes, {63, 1, 2, 4}, true, "", ""},
      {"empty numbers are 0", "\x1b[?;4;c", ReplyKind::DeviceAttributes, {0, 4, 0}, true, "", ""},
      {"no numbers at all", "\x1b[?c", ReplyKind::DeviceAttributes, {0}, true, "", ""},
      {"a number past the int range", "\x1b[?62;2147483648c", ReplyKind::DeviceAttributes, {}, true, "", ""},
      {"the int range's last", "\x1b[?2147483647c", ReplyKind::DeviceAttributes, {2147483647}, true, "", ""},
      {"an intermediate", "\x1b[?62$c", ReplyKind::DeviceAttributes, {}, true, "", ""},
      {"a colon", "\x1b[?62:4c", ReplyKind::DeviceAttributes, {}, true, "", ""},
      {"cell size", "\x1b[6;20;10t", ReplyKind::WindowReport, {6, 20, 10}, false, "", ""},
      {"private window report", "\x1b[?6;20;10t", ReplyKind::WindowReport, {6, 20, 10}, true, "", ""},
      {"sixel geometry", "\x1b[?2;0;1000;780S", ReplyKind::GraphicsAttributes, {2, 0, 1000, 780}, true, "", ""},
      {"mode report", "\x1b[?2026;2$y", ReplyKind::Other, {}, true, "", ""},
      {"kitty ok", "\x1b_Gi=31;OK\x1b\\", ReplyKind::KittyGraphics, {}, false, "i=31", "OK"},
      {"kitty error, bel", "\x1b_Gi=31,p=2;ENOENT:gone\a", ReplyKind::KittyGraphics, {}, false, "i=31,p=2",
       "ENOENT:gone"},
      {"kitty without a message", "\x1b_Gi=31\x1b\\", ReplyKind::KittyGraphics, {}, false, "i=31", ""},
      {"osc", "\x1b]11;rgb:0/0/0\a", ReplyKind::Other, {}, false, "", ""},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    for (char b : c.Bytes) decoder.Feed(static_cast<std::uint8_t>(b), 0);
    // ASSERT ends the whole test here, because the checks below mean nothing without a reply to
    // read.
    ASSERT_TRUE(decoder.HasReply()) << c.Name;
    const TerminalReply reply = decoder.NextReply();
    EXPECT_EQ(reply.Kind, c.Kind) << c.Name;
    EXPECT_EQ(reply.Numbers, c.Numbers) << c.Name;
    EXPECT_EQ(reply.Private, c.Private) << c.Name;
    EXPECT_EQ(reply.KittyKeys, c.KittyKeys) << c.Name;
    EXPECT_EQ(reply.KittyMessage, c.KittyMessage) << c.Name;
    EXPECT_FALSE(decoder.HasReply()) << c.Name;
    EXPECT_FALSE(decoder.HasKey()) << c.Name;
  }
}

// Nobody reads the replies while 1000 of them arrive, so the decoder has to bound its queue. Any
// limit that leaves 1 to 64 of them passes.
TEST(KeyDecoder, EndlessRepliesKeepOnlyTheLatest) {
  KeyDecoder decoder;
  for (int i = 0; i < 1000; ++i)
    for (char c : std::string("\x1b[?62;4c")) decoder.Feed(static_cast<std::uint8_t>(c), 0);
  int count = 0;
  while (decoder.HasReply()) {
    EXPECT_EQ(decoder.NextReply().Kind, ReplyKind::DeviceAttributes);
    ++count;
  }
  EXPECT_GT(count, 0);
  EXPECT_LE(count, 64);
  EXPECT_FALSE(decoder.HasKey());
}

// Puts 10000 parameter bytes into one sequence and expects the decoder still to find its end and
// read the following b as a plain key.
TEST(KeyDecoder, EndlessSequencesStayHarmless) {
  const struct {
    const char* Name;
    std::string Start, End;
    std::vector<Key> Keys;
  } cases[] = {
      {"csi", "\x1b[", "A", {kKeyIgnored, 'b'}},
      {"ss3", "\x1bO", "A", {kKeyIgnored, 'b'}},
      {"osc", "\x1b]", "\a", {'b'}},
      {"paste marker lookalike", "\x1b[200", "~", {kKeyIgnored, 'b'}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    // For the lookalike the parameter becomes 200 followed by 10000 ones, which must not be taken
    // for the 200 that opens a paste.
    std::string bytes = c.Start + std::string(10000, '1') + c.End + "b";
    EXPECT_EQ(Decode(decoder, {{bytes}}, kNoTick), c.Keys) << c.Name;
    // Never completed: the timeout still ends it.
    EXPECT_EQ(Decode(decoder, {{c.Start + std::string(10000, ';'), 2.0}}, 3.0), std::vector<Key>{kKeyIgnored})
        << c.Name;
  }
}

// PendingTimeout tells how long an escape may still wait before Tick gives it out; a negative
// value means that none is waiting.
TEST(KeyDecoder, PendingTimeoutCountsDownOnlyForEscapes) {
  KeyDecoder decoder(0.05);
  EXPECT_LT(decoder.PendingTimeout(0), 0);
  decoder.Feed(0x1B, 1.0);
  // The deadline is 1.0 + 0.05 = 1.05, so 0.03 is left at 1.02. Past the deadline the result stays
  // at 0, since a negative one would mean that nothing is pending.
  EXPECT_NEAR(decoder.PendingTimeout(1.02), 0.03, 1e-9);
  EXPECT_EQ(decoder.PendingTimeout(1.5), 0);
  decoder.Tick(1.04);
  EXPECT_FALSE(decoder.HasKey());
  // The deadline itself already counts as timed out, whereas 1.04 did not.
  decoder.Tick(1.05);
  EXPECT_EQ(decoder.NextKey(), kKeyEscape);
  EXPECT_EQ(decoder.NextKey(), kKeyNone);
  EXPECT_LT(decoder.PendingTimeout(1.05), 0);

  decoder.Feed(0xC3, 2.0);  // half a character waits for its next byte, not for time
  EXPECT_LT(decoder.PendingTimeout(2.0), 0);
}

}  // namespace
}  // namespace kiraso
