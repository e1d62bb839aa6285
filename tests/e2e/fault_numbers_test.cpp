// Numbers at the edges, typed into the real program: the largest and
// smallest 32-bit values and one past them, in decimal and hexadecimal, a
// word longer than 32 characters, signs alone, and n out of its range. Each
// is taken, refused with the range line and asked again, or is a bad number
// (exit 106 with the error line).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/e2e/fault_support.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {
namespace {

// Each row of kCases becomes one run of the program in a pseudo-terminal, with no chart and a
// fixed clock. The test types the throw count at the first prompt, then the expected Outcome
// selects what else is typed and which exit code and screen rows must follow. Every branch waits
// for the program to exit, so the closing comparison of terminal settings sees what the program
// left behind. A failed ASSERT returns early and skips that comparison.
const char* const kFrozenTime = "2026-01-01 12:34:56.78";
const char* const kRangeLine = "    n mu\u00df zwischen 1 und 7649999 liegen.";

// NoRuns means both numbers are read without error, yet the program ends with exit code 0 and
// shows no chart.
enum class Outcome { Taken, OutOfRange, BadNumber, NoRuns };

struct NumberCase {
  const char* Name;
  const char* ThrowCount;
  const char* RunCount;
  Outcome Result;
  int Throws;  // n as taken, for Taken
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.Name; }

// $FFFFFFFF fits 32 bits and reads as -1, so it is out of range, while $100000000 needs a 33rd bit
// and is a bad number. The 33-character word loses its final 2, leaving 1 rather than 12. As run
// counts, $10000 (65536) and -2147483648 both have sixteen zero low bits and count as no runs.
const NumberCase kCases[] = {
    {"IntMaxAsN", "2147483647", "1", Outcome::OutOfRange, 0},
    {"IntMinAsN", "-2147483648", "1", Outcome::OutOfRange, 0},
    {"PastIntMax", "2147483648", "1", Outcome::BadNumber, 0},
    {"PastIntMin", "-2147483649", "1", Outcome::BadNumber, 0},
    {"HexAllOnesIsMinusOne", "$FFFFFFFF", "1", Outcome::OutOfRange, 0},
    {"HexPast32Bits", "$100000000", "1", Outcome::BadNumber, 0},
    {"HexLowerCase", "$ff", "1", Outcome::Taken, 255},
    {"WordOf33KeepsThe32First", "000000000000000000000000000000012", "1", Outcome::Taken, 1},
    {"PlusAlone", "+", "1", Outcome::BadNumber, 0},
    {"MinusAlone", "-", "1", Outcome::BadNumber, 0},
    {"DollarAlone", "$", "1", Outcome::BadNumber, 0},
    {"SignedPlus", "+7", "1", Outcome::Taken, 7},
    {"Zero", "0", "1", Outcome::OutOfRange, 0},
    {"MinusOne", "-1", "1", Outcome::OutOfRange, 0},
    {"OnePastTheLargestN", "7650000", "1", Outcome::OutOfRange, 0},
    {"TheLargestN", "7649999", "1", Outcome::Taken, 7649999},
    {"RunsPastIntMax", "10", "2147483648", Outcome::BadNumber, 0},
    {"RunsIntMinIsNone", "10", "-2147483648", Outcome::NoRuns, 0},
    {"RunsHex10000IsNone", "10", "$10000", Outcome::NoRuns, 0},
    {"RunsMinusAlone", "10", "-", Outcome::BadNumber, 0},
};

class FaultNumbersTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FaultNumbersTest, EachNumberIsTakenRefusedOrABadNumber) {
  const NumberCase& c = GetParam();
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=none"};
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  ASSERT_TRUE(session.WaitForText("    n = "));
  session.Send(std::string(c.ThrowCount) + "\r");

  switch (c.Result) {
    case Outcome::OutOfRange: {
      ASSERT_TRUE(session.WaitForText(kRangeLine)) << session.ScreenText();
      EXPECT_EQ(session.Row(8), kRangeLine);
      // The refusal can be on screen before the new prompt is, so row 9 is read only once output
      // has gone quiet.
      session.Settle();
      EXPECT_EQ(session.Row(9), "    n =");
      // Asked again: a good n and no runs end it quietly.
      session.Send("10\r0\r");
      EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
      break;
    }
    case Outcome::BadNumber: {
      // A run count of "1" marks the throw count as the bad number; a row testing a bad run count
      // must therefore use another text.
      const bool atN = std::string(c.RunCount) == "1";
      if (!atN) {
        ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
        session.Send(std::string(c.RunCount) + "\r");
      }
      EXPECT_EQ(session.WaitExit(), 106) << session.ScreenText();
      const std::string line = std::string("Runtime error 106 at ") + (atN ? "0000:0155." : "0000:0214.");
      EXPECT_EQ(session.Row(atN ? 8 : 13), line) << session.ScreenText();
      break;
    }
    case Outcome::NoRuns: {
      ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
      session.Send(std::string(c.RunCount) + "\r");
      EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
      // Row 13 is where a bad run count would put its error line.
      EXPECT_EQ(session.Row(13), "");
      break;
    }
    case Outcome::Taken: {
      ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = ")) << session.ScreenText();
      session.Send(std::string(c.RunCount) + "\rn\r");
      ASSERT_TRUE(session.WaitForText("- TASTE -", std::chrono::seconds(20))) << session.ScreenText();
      // Stays -1 if no row matches, which equals no expected count. Only the first matching row is
      // used, and its heads and tails must add up to n.
      int throws = -1;
      for (const std::string& row : session.Rows()) {
        int kopf = 0, zahl = 0;
        if (throws < 0 && std::sscanf(row.c_str(), "    Kopf: %d | Zahl: %d", &kopf, &zahl) == 2) throws = kopf + zahl;
      }
      EXPECT_EQ(throws, c.Throws) << session.ScreenText();
      session.Send(" ");
      // Lets the program handle the first key before the second, which ends it, is sent.
      session.Settle();
      session.Send(" ");
      EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
      break;
    }
  }
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

INSTANTIATE_TEST_SUITE_P(Edges, FaultNumbersTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kiraso::e2e
