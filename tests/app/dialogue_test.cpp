/*
 * Plays whole dialogues through RunProgram with a screen, keyboard, display and chart screen kept
 * in memory, then checks the rows, the exit code and the state left behind. The keys are queued
 * before the program starts, and the keyboard keeps a picture of the screen for the keys asked
 * for, so a test can look at a prompt as well as at the end. A fixed seed and clock make the
 * thrown faces repeatable, which the expected rows depend on.
 */
#include "app/dialogue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/framebuffer.hpp"
#include "testing/memory_backend.hpp"
#include "tests/support/german_dialogue.hpp"

namespace kiraso {
namespace {

// Each row comes out as an indented, quoted literal with a comma, the form the expected lists
// have. Quotes inside a row are not escaped.
std::string Dump(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "      \"" + row + "\",\n";
  return text;
}

class DialogueTest : public ::testing::Test {
 protected:
  // The seed given here overwrites settings.Seed on each call, so a test that sets its own seed
  // must pass it in or call RunProgram itself.
  DialogueOutcome Run(const std::string& typed, std::uint32_t seed = 0x12345678u) {
    keyboard.Keys.Type(typed);
    settings.Seed = seed;
    return RunProgram(*state, console, graphics, &chartScreen, clock, settings);
  }
  // The screen at the moment the i-th key (0-based) was asked for.
  std::vector<std::string> ScreenBeforeKey(size_t i) const {
    // An index past the last key asked for gives an empty list, so a dialogue that ended early
    // fails the comparison instead of reading outside the vector.
    return i < keyboard.Before.size() ? ScreenRows(keyboard.Before[i]) : std::vector<std::string>{};
  }
  std::vector<std::string> FinalScreen() const { return ScreenRows(screen); }

  // Members are built in the order they stand here, and later ones take references to earlier
  // ones: the console needs screen, keyboard and display, the graphics need picture and console.
  // Keep that order.
  std::unique_ptr<SimulationState> state = std::make_unique<SimulationState>();
  TextScreen screen;
  SnapshotKeyboard keyboard{screen};
  MemoryDisplay display;
  Console console{screen, keyboard, display};
  Framebuffer picture;
  Graphics graphics{picture, console};
  MemoryGraphicsScreen chartScreen;
  FixedClock clock{TimeOfDay{12, 34, 56, 78}};
  Settings settings;
};

// The wanted rows are variadic because the preprocessor would split a braced list at its commas;
// __VA_ARGS__ joins it again. The do-while makes the macro one statement.
#define EXPECT_ROWS(actual, ...)                                   \
  do {                                                             \
    const std::vector<std::string> rowsActual = (actual);          \
    const std::vector<std::string> rowsWanted = __VA_ARGS__;       \
    EXPECT_EQ(rowsActual, rowsWanted) << Dump(rowsActual);         \
  } while (0)

TEST_F(DialogueTest, SummaryWithoutRawListAndTheClosingLines) {
  // Counted from 0, "10" and Enter are keys 0 to 2, "1" and Enter 3 and 4, "n" and Enter 5 and 6,
  // so the first blank is key 7.
  const DialogueOutcome outcome = Run("10\r1\rn\r  ");
  EXPECT_EQ(outcome.ExitCode, 0);
  // Key 7 is the chart prompt's key; the first rows have scrolled away.
  const golden::DialogueRun run = {.Throws = "10", .Runs = "1", .RawList = "n", .RawListRows = {},
                                   .Kopf = "2", .Zahl = "8", .RelativeKopf = "0,20", .RelativeZahl = "0,80"};
  EXPECT_ROWS(ScreenBeforeKey(7), golden::LastRows(golden::UntilKeyPrompt(run), TextScreen::kHeight));
  EXPECT_EQ(state->FaceCount[0] + state->FaceCount[1], 10);
  EXPECT_ROWS(FinalScreen(), golden::kClosing);
  EXPECT_EQ(screen.CursorY(), 6);  // four empty lines after the mailbox line
  EXPECT_EQ(chartScreen.Opened, 1);
  EXPECT_EQ(chartScreen.Closed, 1);
}

TEST_F(DialogueTest, RawListOfTwentyFiveThrows) {
  const DialogueOutcome outcome = Run("25\r1\rj\r  ");
  EXPECT_EQ(outcome.ExitCode, 0);
  // In the list 0 is Kopf and 1 is Zahl. The rows hold 2, 7 and 3 zeros, together 12 Kopf of 25,
  // which is 0,48. The third row has only five throws and shows no shares.
  const golden::DialogueRun run = {.Throws = "25",
                                   .Runs = "1",
                                   .RawList = "j",
                                   .RawListRows = {"    Serie 1: 1 0 1 1 1 1 1 1 0 1             | Kopf: 0,2 | Zahl: 0,8",
                                                   "    Serie 2: 1 0 1 0 1 0 0 0 0 0             | Kopf: 0,7 | Zahl: 0,3",
                                                   "    Serie 3: 0 1 1 0 0"},
                                   .Kopf = "12",
                                   .Zahl = "13",
                                   .RelativeKopf = "0,48",
                                   .RelativeZahl = "0,52"};
  EXPECT_ROWS(ScreenBeforeKey(7), golden::LastRows(golden::UntilKeyPrompt(run), TextScreen::kHeight));
}

TEST_F(DialogueTest, RefusesThrowCountsOutsideTheRangeAndAsksAgain) {
  // Each refusal takes two rows, the input and the message, so the inputs stand in rows 7, 9, 11
  // and 13. The last 0 is the run count.
  const DialogueOutcome outcome = Run("0\r7650000\r-1\r5\r0\r");
  EXPECT_EQ(outcome.ExitCode, 0);
  const std::vector<std::string> rows = FinalScreen();
  ASSERT_GE(rows.size(), 15u);
  EXPECT_EQ(rows[7], "    n = 0");
  EXPECT_EQ(rows[8], "    n mu\u00df zwischen 1 und 7649999 liegen.");
  EXPECT_EQ(rows[9], "    n = 7650000");
  EXPECT_EQ(rows[11], "    n = -1");
  EXPECT_EQ(rows[13], "    n = 5");
  EXPECT_EQ(state->ThrowCount, 5);
}

TEST_F(DialogueTest, NumberErrorsEndWith106) {
  struct Case {
    const char* Typed;
    int Row;
    const char* Line;
  };
  // An Enter on a blank line costs one row, which moves the error from row 8 to row 10 in the
  // second case. The third passes the throw count and fails at the run count, with another
  // address.
  const Case cases[] = {
      {"abc\r", 8, "Runtime error 106 at 0000:0155."},
      {"\r  \r2x\r", 10, "Runtime error 106 at 0000:0155."},
      {"10\r$\r", 13, "Runtime error 106 at 0000:0214."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    // One fixture serves all the cases, so state and queued keys are renewed for each.
    state = std::make_unique<SimulationState>();
    keyboard.Keys = ScriptedKeyboard();
    const DialogueOutcome outcome = Run(c.Typed);
    EXPECT_EQ(outcome.ExitCode, 106);
    const std::vector<std::string> rows = FinalScreen();
    ASSERT_GT(rows.size(), static_cast<size_t>(c.Row)) << Dump(rows);
    EXPECT_EQ(rows[c.Row], c.Line) << Dump(rows);
    EXPECT_EQ(rows.size(), static_cast<size_t>(c.Row + 1)) << Dump(rows);
  }
}

TEST_F(DialogueTest, RunCountIsTakenModulo65536) {
  // 65536 leaves 0 in sixteen bits: no run, no chart, and still a normal end.
  EXPECT_EQ(Run("10\r65536\r").ExitCode, 0);
  EXPECT_EQ(state->RunCount, 0);
  EXPECT_EQ(chartScreen.Opened, 0);
  EXPECT_EQ(FinalScreen().size(), 13u);  // nothing after the prompt line
}

TEST_F(DialogueTest, ManyRunsAreAllDrawnAndCountedDown) {
  EXPECT_EQ(Run("100\r3\r\r  ").ExitCode, 0);
  // RunCount is used up by the runs, so 0 here means that all three were made.
  EXPECT_EQ(state->RunCount, 0);
  EXPECT_TRUE(state->ShowRawList);  // a bare Enter counts as yes
}

TEST_F(DialogueTest, BreakDuringTheChartActsAtTheFirstClosingLine) {
  // Break is no character of a typed text, so it is pushed behind the others and Run is not used.
  // The blank before it answers the chart prompt.
  keyboard.Keys.Type("10\r1\rn\r ");
  keyboard.Keys.Push(kKeyBreak);
  settings.Seed = 1;
  const DialogueOutcome outcome = RunProgram(*state, console, graphics, &chartScreen, clock, settings);
  EXPECT_EQ(outcome.ExitCode, 255);
  EXPECT_ROWS(FinalScreen(), {"^C"});
}

TEST_F(DialogueTest, SummaryPercentagesUseTheProgramsOwnArithmetic) {
  struct Case {
    int Count, Throws;
    const char* Text;
  };
  // 21 of 40 is exactly 0,525 and goes down, 1 of 8 is exactly 0,125 and goes up. Neither rounding
  // halves up nor rounding them to even gives both.
  const Case cases[] = {{21, 40, "0,52"}, {23, 40, "0,58"}, {1, 3, "0,33"}, {2, 3, "0,67"},
                        {1, 8, "0,13"},   {7, 8, "0,88"},   {0, 10, "0,00"}, {10, 10, "1,00"},
                        {1, 20, "0,05"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFraction2(SummaryPercent(c.Count, c.Throws)), c.Text) << c.Count << " of " << c.Throws;
  }
}

}  // namespace
}  // namespace kiraso
