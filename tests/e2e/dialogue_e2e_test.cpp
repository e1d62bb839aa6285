// The built program in a pseudo-terminal, driven as a user would, with the
// clock frozen so that the seed is fixed.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/german_dialogue.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/support/screen_rows.hpp"

namespace kiraso::e2e {
namespace {

const char* const kFrozenTime = "2026-01-01 12:34:56.78";

const golden::DialogueRun& kRun = golden::kFrozenClockRun;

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
    setup.FakeTime = kFrozenTime;
    return setup;
  }
};

TEST_F(DialogueE2E, WholeDialogueWithTheRawListReadsScreenByScreen) {
  PtySession session(Setup());
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Settle();
  ExpectScreen(session, golden::UntilQuestion(kRun, golden::Question::Throws));
  EXPECT_EQ(session.CursorRow(), 7);
  EXPECT_EQ(session.CursorColumn(), 8);

  session.Send("25\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
  session.Send("1\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? "));
  session.Settle();
  ExpectScreen(session, golden::UntilQuestion(kRun, golden::Question::RawList));

  session.Send("j\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Settle();
  ExpectScreen(session, golden::LastRows(golden::UntilKeyPrompt(kRun), 25));
  // Light grey on black, set explicitly.
  EXPECT_EQ(session.ForegroundIndex(4, 24), 7);
  EXPECT_EQ(session.BackgroundIndex(4, 24), 0);
  EXPECT_EQ(session.BackgroundIndex(79, 0), 0);

  session.Send(" ");
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  ExpectScreen(session, golden::kClosing);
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

const ShortEnding kShortEndings[] = {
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

INSTANTIATE_TEST_SUITE_P(Endings, DialogueEndingE2E, ::testing::ValuesIn(kShortEndings),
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
