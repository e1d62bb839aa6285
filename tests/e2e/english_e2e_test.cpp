// The whole dialogue with --lang=en, screen by screen, in a pseudo-terminal;
// the locale never chooses the language.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {
namespace {

// Each test runs the program on its own pseudo-terminal, waits for a prompt, types answers and
// checks the text on the screen and the exit code. Whole screens are compared only once the output
// has come to rest, and the fixed seed makes the tossed values in them repeatable. Dump turns the
// rows seen into C++ string literals, so a failed comparison prints a list that can be pasted as
// the new expectation.
std::string Dump(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "      \"" + row + "\",\n";
  return text;
}

// `expected` may stop at its last non-empty row: resize pads it with empty rows, so everything
// below must be blank. Rows are written without the space that ends a prompt: "    n = " is
// awaited, "    n =" compared.
void ExpectScreen(const PtySession& session, const std::vector<std::string>& expected) {
  std::vector<std::string> rows = session.Rows();
  std::vector<std::string> want = expected;
  want.resize(rows.size());
  EXPECT_EQ(rows, want) << "actual screen:\n" << Dump(rows);
}

PtySession::Setup English(std::map<std::string, std::string> env = {}) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--lang=en", "--seed=1987", "--chart=none"};
  setup.Env = std::move(env);
  return setup;
}

TEST(EnglishE2E, WholeDialogueScreenByScreen) {
  PtySession session(English());
  ASSERT_TRUE(session.WaitForText("    n = "));
  // The awaited text can appear while more output is still on its way, so the screen must come to
  // rest before all of it is compared.
  session.Settle();
  ExpectScreen(session, {
      "\u25a0 Kiraso 1.oo",
      "",
      "",
      "  \u25a0 This program simulates the tossing of a coin and evaluates the random data",
      "    obtained by statistical means. For this, please set the number of",
      "    \"coin tosses\" n.",
      "",
      "    n =",
  });

  // Both numbers are typed ahead. 0 is refused with the range message and the question is put
  // again, which then takes 25.
  session.Send("0\r25\r");
  ASSERT_TRUE(session.WaitForText("Number of runs = "));
  session.Send("3\r");
  ASSERT_TRUE(session.WaitForText("(y/n)? "));
  session.Settle();
  ExpectScreen(session, {
      "\u25a0 Kiraso 1.oo",
      "",
      "",
      "  \u25a0 This program simulates the tossing of a coin and evaluates the random data",
      "    obtained by statistical means. For this, please set the number of",
      "    \"coin tosses\" n.",
      "",
      "    n = 0",
      "    n must lie between 1 and 7649999.",
      "    n = 25",
      "",
      "  \u25a0 You can have the process run more than once. If you wish to do so,",
      "    enter a value >1.",
      "",
      "    Number of runs = 3",
      "",
      "  \u25a0 Kiraso 1.oo will now begin to determine the random values. If you like,",
      "    all the random values of the first run will be shown on the",
      "    monitor.",
      "",
      "    Show the raw list (y/n)?",
  });

  session.Send("y\r");
  ASSERT_TRUE(session.WaitForText("- KEY -"));
  session.Settle();
  // The screen is full with these 25 rows; the 14 above "Number of runs" have scrolled off. A 0 is
  // heads: series 1 has four in ten, hence 0.4, and 4 + 6 + 3 = 13 of 25 gives 0.52. The last
  // series has only five tosses and shows no frequencies.
  ExpectScreen(session, {
      "    Number of runs = 3",
      "",
      "  \u25a0 Kiraso 1.oo will now begin to determine the random values. If you like,",
      "    all the random values of the first run will be shown on the",
      "    monitor.",
      "",
      "    Show the raw list (y/n)? y",
      "",
      "  \u25a0 Raw list:",
      "",
      "    Series 1: 0 1 0 1 1 0 1 0 1 1            | Heads: 0.4 | Tails: 0.6",
      "    Series 2: 1 0 1 1 0 0 0 1 0 0            | Heads: 0.6 | Tails: 0.4",
      "    Series 3: 1 0 0 0 1",
      "  \u25a0 Absolute frequency Ai:",
      "",
      "    Heads: 13 | Tails: 12",
      "",
      "  \u25a0 Relative frequency Ri:",
      "",
      "    Heads: 0.52 | Tails: 0.48",
      "",
      "  \u25a0 Press any key to chart the relative frequency as a function of the",
      "    number of tosses.",
      "",
      "    - KEY -",
  });

  session.Send(" ");
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  ExpectScreen(session, {
      "",
      "  More programs by KiraSoft in the KiraSoft Mailbox: 01632 960418, 24 h, 8N1.",
  });
  EXPECT_TRUE(session.LeftAsFound());
}

TEST(EnglishE2E, OnlyALowerCaseNTurnsTheRawListOffAndBadNumbersStayError106) {
  PtySession off(English());
  ASSERT_TRUE(off.WaitForText("    n = "));
  off.Send("10\r1\rn\r");
  ASSERT_TRUE(off.WaitForText("- KEY -"));
  // The capital R and the colon matter: the question itself contains "raw list" and stays on the
  // screen.
  EXPECT_EQ(off.ScreenText().find("Raw list:"), std::string::npos);
  off.Send("  ");
  EXPECT_EQ(off.WaitExit(), 0);

  PtySession upper(English());
  ASSERT_TRUE(upper.WaitForText("    n = "));
  // A capital N counts as yes, so the list appears.
  upper.Send("10\r1\rN\r");
  ASSERT_TRUE(upper.WaitForText("- KEY -"));
  EXPECT_NE(upper.ScreenText().find("  \u25a0 Raw list:"), std::string::npos);
  upper.Send("  ");
  EXPECT_EQ(upper.WaitExit(), 0);

  PtySession bad(English());
  ASSERT_TRUE(bad.WaitForText("    n = "));
  bad.Send("ten\r");
  // Text that is no number ends the program, whereas 0 is merely asked again.
  EXPECT_EQ(bad.WaitExit(), 106);
  EXPECT_EQ(bad.Row(8), "Runtime error 106 at 0000:0155.");
}

TEST(EnglishE2E, TheLocaleNeverChoosesTheLanguage) {
  for (const char* locale : {"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8"}) {
    PtySession::Setup german;
    // No --lang here, so German must come from the default even with LANGUAGE set to en.
    german.Args = {ProgramPath(), "--chart=none"};
    german.Env = {{"LANG", locale}, {"LC_ALL", locale}, {"LANGUAGE", "en"}};
    PtySession session(german);
    ASSERT_TRUE(session.WaitForText("    n = ")) << locale;
    EXPECT_NE(session.ScreenText().find("Dieses Programm"), std::string::npos) << locale;
    // Ctrl-C at the first prompt ends the run with 255, sparing the rest of the dialogue.
    session.Send("\x03");
    EXPECT_EQ(session.WaitExit(), 255);
  }
  // The reverse case: a German locale must not override --lang=en.
  PtySession english(English({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}));
  ASSERT_TRUE(english.WaitForText("    n = "));
  EXPECT_NE(english.ScreenText().find("This program"), std::string::npos);
  english.Send("\x03");
  EXPECT_EQ(english.WaitExit(), 255);
}

}  // namespace
}  // namespace kiraso::e2e
