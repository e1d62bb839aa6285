// The real program in terminals that misbehave or are used roughly: resized
// below 80 x 16 and back, keys without a code at every prompt, pastes of
// 10,000 characters, odd locales and terminal types, redirected streams.
// Whatever happens, the dialogue goes on or ends the way it defines, and the
// terminal's settings are as they were.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/fault_support.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";
const char* const kNotice = "Kiraso braucht ein Terminal von mindestens 80 x 16 Zeichen.";

// Returns the setup and not a session, so a test can still change the environment before the
// program starts.
PtySession::Setup Program(const std::string& chart) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=" + chart};
  setup.FakeTime = kFrozenTime;
  return setup;
}

// The Kopf and Zahl counts of the summary line, -1 when it is not shown.
int SummaryThrows(const PtySession& session) {
  for (const std::string& row : session.Rows()) {
    int kopf = 0, zahl = 0;
    // The result 2 means that both numbers were read; a blank in the format matches any run of
    // blanks, so padded counts are found too. The sum is n however the coins fell, and the first
    // matching row decides: n = 100 with two runs gives 100, not 200.
    if (std::sscanf(row.c_str(), "    Kopf: %d | Zahl: %d", &kopf, &zahl) == 2) return kopf + zahl;
  }
  return -1;
}

// Ends the chart and the closing lines with two keys; the program must end with 0.
void FinishNormally(PtySession& session) {
  ASSERT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
  session.Send(" ");
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
  // The program has ended by now, so its closing text needs no longer wait than this.
  EXPECT_TRUE(session.WaitForText("KiraSoft Mailbox", milliseconds(100))) << session.ScreenText();
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

TEST(FaultTerminalTest, ShrunkBelow80x16AtAPromptAndEnlargedAgainKeepsWhatWasTyped) {
  PtySession session(Program("none"));
  ASSERT_TRUE(session.WaitForText("    n = "));
  session.Send("12");
  session.Settle();
  // 20 rows would be enough; the 60 columns alone bring up the notice.
  session.Resize(60, 20);
  ASSERT_TRUE(session.WaitForText(kNotice)) << session.ScreenText();
  session.Send("3");  // typed while the screen is too small
  session.Settle();
  session.Resize(100, 30);
  ASSERT_TRUE(session.WaitForText("    n = 123")) << session.ScreenText();
  // Passes only after the full 50 ms without the notice, hence the short limit.
  EXPECT_FALSE(session.WaitForText(kNotice, milliseconds(50)));
  session.Send("\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
  session.Send("1\rn\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  // The screen showed 123 above; the sum proves that the program also threw 123 times, so the
  // digit typed under the notice reached the number itself.
  EXPECT_EQ(SummaryThrows(session), 123) << session.ScreenText();
  FinishNormally(session);
}

// The parameter is the value given to --chart.
class FaultChartResizeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultChartResizeTest, ResizedWhileTheChartIsShownTheProgramGoesOn) {
  PtySession session(Program(GetParam()));
  AnswerDialogue(session, "1000", "3", "n");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Send(" ");
  session.Settle();
  // Both resizes fall between the two keys. The pause after each one matters: window size signals
  // that arrive close together can merge, and the program might then never see the small size.
  session.Resize(60, 20);
  session.Settle();
  session.Resize(120, 40);
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
  EXPECT_TRUE(session.WaitForText("KiraSoft Mailbox", milliseconds(100))) << session.ScreenText();
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

// The last argument makes the chart mode the end of the test's name, in place of a running number.
INSTANTIATE_TEST_SUITE_P(Charts, FaultChartResizeTest, ::testing::Values("none", "symbols"),
                         [](const auto& info) { return std::string(info.param); });

// Cursor, function and Alt keys, Tab, Ctrl-Z and Ctrl-\: none of them types anything.
const char* const kKeysWithoutText =
    "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1bOP\x1bOQ\x1b[15~\x1b[24~\x1b[1;5C\x1b[3~"
    "\x1bx\x1b\xc3\xa4\t\x1a\x1c";

TEST(FaultTerminalTest, KeysWithoutTextAndALoneEscAtEveryPromptAndKeyWait) {
  PtySession session(Program("none"));
  ASSERT_TRUE(session.WaitForText("    n = "));
  // A lone Esc clears what was typed; it needs its timeout to pass first.
  session.Send(std::string("9") + kKeysWithoutText + "9");
  session.Settle();
  // The two nines stand side by side, so none of the keys between them left a character in the
  // input.
  EXPECT_EQ(session.Row(7), "    n = 99");
  session.Send("\x1b");
  session.Settle();
  EXPECT_EQ(session.Row(7), "    n =");
  session.Send(std::string("2") + kKeysWithoutText + "5\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
  // The 7 here and the j at the next prompt have to be cleared by the Esc. If they stayed, the
  // answers would be 71 and jn, and the screen checks below look for 1 and n alone. Without the
  // pause the Esc would run together with the escape sequences that follow.
  session.Send("7\x1b");
  session.Settle();
  session.Send(std::string(kKeysWithoutText) + "1\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? "));
  session.Send("j\x1b");
  session.Settle();
  session.Send(std::string(kKeysWithoutText) + "n\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
  const std::string screen = session.ScreenText();
  EXPECT_NE(screen.find("    Anzahl Durchl\u00e4ufe = 1\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("    Urliste anzeigen (j/n) ? n\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Urliste:"), std::string::npos) << screen;
  EXPECT_EQ(SummaryThrows(session), 25) << screen;
  // At the key waits a cursor key and a lone Esc are keys like any other.
  session.Send("\x1b[A");
  session.Settle();
  session.Send("\x1b");
  EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
  EXPECT_TRUE(session.WaitForText("KiraSoft Mailbox", milliseconds(100))) << session.ScreenText();
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

TEST(FaultTerminalTest, TenThousandDigitsPastedAtAPromptAreABadNumber) {
  PtySession session(Program("none"));
  ASSERT_TRUE(session.WaitForText("    n = "));
  // The two sequences around the digits mark a bracketed paste. The Enter comes after the end
  // mark, so it is a key press and not part of the pasted text.
  session.Send("\x1b[200~" + std::string(10000, '7') + "\x1b[201~\r");
  // The exit code is the number of the runtime error that row 9 shows.
  EXPECT_EQ(session.WaitExit(), 106) << session.ScreenText();
  // The line holds 126 characters at most: 72 on the prompt's row, 54 below.
  EXPECT_EQ(session.Row(7), "    n = " + std::string(72, '7'));
  EXPECT_EQ(session.Row(8), std::string(54, '7'));
  EXPECT_EQ(session.Row(9), "Runtime error 106 at 0000:0155.");
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

TEST(FaultTerminalTest, TenThousandCharactersPastedAfterANumberAreCutAtTheLineLength) {
  PtySession session(Program("none"));
  ASSERT_TRUE(session.WaitForText("    n = "));
  // The blanks and the number make 5 characters, so 9995 more give 10,000. There are no paste
  // marks here: the text arrives as if typed very fast.
  session.Send("  42 " + std::string(9995, 'x') + "\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = ")) << session.ScreenText();
  // Of the 126 characters kept, 72 fit beside the prompt: the 5 of the number with its blanks and
  // 67 x. The other 54 x go to this row, 121 in all.
  EXPECT_EQ(session.Row(8), std::string(54, 'x'));
  session.Send("1\rn\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  // The blanks before the number and everything after the one behind it do not count: the line is
  // read as 42.
  EXPECT_EQ(SummaryThrows(session), 42) << session.ScreenText();
  FinishNormally(session);
}

// Env is set and Unset is removed for the program under test. Name ends the test's name, so it may
// hold only letters, digits and underscores.
struct Surroundings {
  const char* Name;
  std::map<std::string, std::string> Env;
  std::vector<std::string> Unset;
};

// GoogleTest finds this by the type's namespace and uses it to show the parameter; without it the
// raw bytes of the struct would be printed.
void PrintTo(const Surroundings& s, std::ostream* out) { *out << s.Name; }

class FaultSurroundingsTest : public ::testing::TestWithParam<Surroundings> {};

TEST_P(FaultSurroundingsTest, TheDialogueRunsToItsEndWithTheGlyphsShown) {
  PtySession::Setup setup = Program("symbols");
  setup.Env = GetParam().Env;
  setup.Unset = GetParam().Unset;
  PtySession session(setup);
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  // The expected characters are the same for each case, even under the C locale or with no locale
  // set.
  EXPECT_EQ(session.Row(0), "\u25a0 Kiraso 1.oo");
  EXPECT_EQ(session.Row(5), "    \u00bbM\u00fcnzw\u00fcrfe\u00ab n.");
  session.Send("100\r2\rj\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
  EXPECT_EQ(SummaryThrows(session), 100) << session.ScreenText();
  FinishNormally(session);
}

// The first four cases vary the locale, the last four the terminal type.
INSTANTIATE_TEST_SUITE_P(
    Places, FaultSurroundingsTest,
    ::testing::Values(Surroundings{"CLocale", {{"LANG", "C"}, {"LC_ALL", "C"}}, {}},
                      Surroundings{"PosixLocale", {{"LC_ALL", "POSIX"}}, {"LANG"}},
                      Surroundings{"Latin1LocaleNotInstalled", {{"LC_ALL", "de_DE.ISO-8859-1"}}, {}},
                      Surroundings{"NoLocaleAtAll", {}, {"LANG", "LC_ALL", "LC_CTYPE"}},
                      Surroundings{"TermUnset", {}, {"TERM"}},
                      Surroundings{"TermUnknown", {{"TERM", "no-such-terminal-9000"}}, {}},
                      Surroundings{"TermDumb", {{"TERM", "dumb"}}, {}},
                      Surroundings{"TermVt100", {{"TERM", "vt100"}}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FaultTerminalTest, RedirectedStandardStreamsDoNotMatterWhileThereIsATerminal) {
  PtySession::Setup setup;
  // The word after the script becomes $0, so the program's path needs no quoting inside the
  // script. exec replaces the shell, so the exit code that the session sees is the program's own.
  // With all three streams on /dev/null, the dialogue can only appear if the program opens its
  // terminal itself.
  setup.Args = {"sh", "-c", "exec \"$0\" --chart=none </dev/null >/dev/null 2>&1", ProgramPath()};
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  AnswerDialogue(session, "10", "1", "n");
  FinishNormally(session);
}

}  // namespace
}  // namespace kiraso::e2e
