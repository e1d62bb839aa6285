// The built program in a pseudo-terminal, driven as a user would, with the
// clock frozen so that the seed is fixed.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_session.hpp"
#include "tests/support/screen_rows.hpp"

namespace kiraso::e2e {
namespace {

const char* const FrozenTime = "2026-01-01 12:34:56.78";

// Compares whole screens and prints the actual rows, ready to paste, when they differ.
void ExpectScreen(const PtySession& session, const std::vector<std::string>& expected) {
  EXPECT_TRUE(SameRows(session.Rows(), expected));
}

class DialogueE2E : public ::testing::Test {
 protected:
  PtySession::Setup Setup(std::vector<std::string> extraArgs = {}) {
    PtySession::Setup setup;
    setup.Args = {ProgramPath(), "--chart=none"};
    setup.Args.insert(setup.Args.end(), extraArgs.begin(), extraArgs.end());
    setup.FakeTime = FrozenTime;
    return setup;
  }
};

TEST_F(DialogueE2E, WholeDialogueWithTheRawListReadsScreenByScreen) {
  PtySession session(Setup());
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Settle();
  ExpectScreen(session, {
      "\u25a0 Kiraso 1.oo",
      "",
      "",
      "  \u25a0 Dieses Programm simuliert den Wurf einer M\u00fcnze und wertet die ermittelten",
      "    Zufallsdaten stochastisch aus. Bitte bestimmen Sie daf\u00fcr die Anzahl der",
      "    \u00bbM\u00fcnzw\u00fcrfe\u00ab n.",
      "",
      "    n =",
  });
  EXPECT_EQ(session.CursorRow(), 7);
  EXPECT_EQ(session.CursorColumn(), 8);

  session.Send("25\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
  session.Send("1\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? "));
  session.Settle();
  ExpectScreen(session, {
      "\u25a0 Kiraso 1.oo",
      "",
      "",
      "  \u25a0 Dieses Programm simuliert den Wurf einer M\u00fcnze und wertet die ermittelten",
      "    Zufallsdaten stochastisch aus. Bitte bestimmen Sie daf\u00fcr die Anzahl der",
      "    \u00bbM\u00fcnzw\u00fcrfe\u00ab n.",
      "",
      "    n = 25",
      "",
      "  \u25a0 Sie k\u00f6nnen den Vorgang mehr als einmal ablaufen lassen. Wenn Sie das w\u00fcn-",
      "    schen, w\u00e4hlen Sie einen Wert >1.",
      "",
      "    Anzahl Durchl\u00e4ufe = 1",
      "",
      "  \u25a0 Kiraso 1.oo wird gleich beginnen, die Zufallswerte zu ermitteln. Wenn Sie,",
      "    m\u00f6" "chten, werden alle Zufallswerte der ersten Reihe auf dem Bildschirm dar-",
      "    gestellt.",
      "",
      "    Urliste anzeigen (j/n) ?",
  });

  session.Send("j\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Settle();
  ExpectScreen(session, {
      "    Anzahl Durchl\u00e4ufe = 1",
      "",
      "  \u25a0 Kiraso 1.oo wird gleich beginnen, die Zufallswerte zu ermitteln. Wenn Sie,",
      "    m\u00f6" "chten, werden alle Zufallswerte der ersten Reihe auf dem Bildschirm dar-",
      "    gestellt.",
      "",
      "    Urliste anzeigen (j/n) ? j",
      "",
      "  \u25a0 Urliste:",
      "",
      "    Serie 1: 1 1 1 1 1 0 1 1 1 0             | Kopf: 0,2 | Zahl: 0,8",
      "    Serie 2: 0 0 1 0 0 0 1 0 1 1             | Kopf: 0,6 | Zahl: 0,4",
      "    Serie 3: 1 0 1 1 0",
      "  \u25a0 Absolute H\u00e4ufigkeit Ai:",
      "",
      "    Kopf: 10 | Zahl: 15",
      "",
      "  \u25a0 Relative H\u00e4ufigkeit Hi:",
      "",
      "    Kopf: 0,40 | Zahl: 0,60",
      "",
      "  \u25a0 Dr\u00fc" "cken Sie eine beliebige Taste, um die relative H\u00e4ufigkeit in Abh\u00e4ngig-",
      "    keit von der Wurfanzahl grafisch darzustellen.",
      "",
      "    - TASTE -",
  });
  // Light grey on black, set explicitly.
  EXPECT_EQ(session.ForegroundIndex(4, 24), 7);
  EXPECT_EQ(session.BackgroundIndex(4, 24), 0);
  EXPECT_EQ(session.BackgroundIndex(79, 0), 0);

  session.Send(" ");
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  ExpectScreen(session, {
      "",
      "  More programs by KiraSoft in the KiraSoft Mailbox: 01632 960418, 24 h, 8N1.",
  });
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

// The short ways out of the dialogue: each types its answers at their
// prompts (then sends a signal, if any) and leaves these rows and exit code.
struct ShortEnding {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Answers;  // a prompt, then what is typed there
  int Signal;                                                 // 0: none
  int ExitCode;
  std::vector<std::pair<int, std::string>> Rows;              // row number, its text
};

void PrintTo(const ShortEnding& c, std::ostream* out) { *out << c.Name; }

const ShortEnding ShortEndings[] = {
    {"ABadNumberLeavesTheErrorLineAndExits106", {{"    n = ", "zehn\r"}}, 0, 106,
     {{7, "    n = zehn"}, {8, "Runtime error 106 at 0000:0155."}}},
    {"NoRunsEndsQuietly", {{"    n = ", "10\r"}, {"Anzahl Durchl\u00e4ufe = ", "65536\r"}}, 0, 0,
     {{12, "    Anzahl Durchl\u00e4ufe = 65536"}, {13, ""}}},
    {"BreakKeyAtAPromptWritesCaretCAndExits255", {{"    n = ", "12\x03"}}, 0, 255, {{7, "    n = 12^C"}}},
    {"SigintAtAPromptActsLikeTheBreakKey", {{"    n = ", ""}}, SIGINT, 255, {{7, "    n = ^C"}}},
};

class DialogueEndingE2E : public DialogueE2E, public ::testing::WithParamInterface<ShortEnding> {};

TEST_P(DialogueEndingE2E, LeavesItsRowsAndExitCodeAndTheTerminalAsItWas) {
  const ShortEnding& c = GetParam();
  PtySession session(Setup());
  for (const auto& [prompt, typed] : c.Answers) {
    ASSERT_TRUE(session.WaitForText(prompt)) << session.ScreenText();
    session.Send(typed);
  }
  if (c.Signal != 0) session.Signal(c.Signal);
  EXPECT_EQ(session.WaitExit(), c.ExitCode);
  for (const auto& [row, text] : c.Rows) EXPECT_EQ(session.Row(row), text) << "row " << row;
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

INSTANTIATE_TEST_SUITE_P(Endings, DialogueEndingE2E, ::testing::ValuesIn(ShortEndings),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DialogueE2E, WithoutATerminalItSaysSoOnStandardError) {
  // setsid leaves the program without a controlling terminal.
  const std::string command =
      "setsid -w sh -c '\"" + std::string(ProgramPath()) + "\" 2>&1 </dev/null'; echo \"exit=$?\"";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  EXPECT_NE(output.find("no terminal"), std::string::npos) << output;
  EXPECT_NE(output.find("exit=1"), std::string::npos) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
}

}  // namespace
}  // namespace kiraso::e2e
