// The real program as users have it: a terminal of 16 to 24 rows shows as
// many of the console's 25, the window that ends with the cursor's row; a
// smaller one shows a notice that says how to leave; and after every end the terminal holds the
// whole session, as its scrollback would had the console been the terminal.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/german_dialogue.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/support/screen_rows.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";

PtySession::Setup Program(int columns, int rows) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=none"};
  setup.FakeTime = kFrozenTime;
  setup.Columns = columns;
  setup.Rows = rows;
  return setup;
}

std::vector<std::string> Slice(const std::vector<std::string>& rows, std::size_t from, std::size_t to) {
  return std::vector<std::string>(rows.begin() + static_cast<long>(from), rows.begin() + static_cast<long>(to));
}

// Rows `from` to `to` of `rows`, then `more`.
std::vector<std::string> Slice(const std::vector<std::string>& rows, std::size_t from, std::size_t to,
                               const std::vector<std::string>& more) {
  std::vector<std::string> slice = Slice(rows, from, to);
  slice.insert(slice.end(), more.begin(), more.end());
  return slice;
}

// The whole session of n = 25, N = 1 with the raw list, up to the key prompt,
// for the frozen clock's seed.
const std::vector<std::string> kSession = golden::UntilKeyPrompt(golden::kFrozenClockRun);

const std::vector<std::string>& Closing = golden::kClosing;

TEST(TwentyFourRowsTest, WholeDialogueScreenByScreenThenTheSessionInTheScrollback) {
  PtySession session(Program(80, 24));
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Settle();
  EXPECT_TRUE(SameRows(session.Rows(), Slice(kSession, 0, 7, {"    n ="})));
  EXPECT_EQ(session.CursorRow(), 7);
  EXPECT_EQ(session.CursorColumn(), 8);

  session.Send("25\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
  session.Send("1\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? "));
  session.Settle();
  EXPECT_TRUE(SameRows(session.Rows(), Slice(kSession, 0, 18, {"    Urliste anzeigen (j/n) ?"})));

  // From here the cursor is on the console's row 25: rows 2 to 25 are shown.
  session.Send("j\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Settle();
  EXPECT_TRUE(SameRows(session.Rows(), Slice(kSession, 13, 37)));
  EXPECT_EQ(session.CursorRow(), 23);
  EXPECT_EQ(session.CursorColumn(), 13);
  EXPECT_TRUE(session.Scrollback().empty()) << "nothing scrolls on the alternate screen";

  session.Send(" ");
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  // The closing lines in view as before, everything else above them.
  EXPECT_TRUE(SameRows(session.Rows(), Closing));
  EXPECT_TRUE(SameRows(session.Scrollback(), kSession));
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

// Fewer rows, down to 16 (tmux in a terminal of 24 gives 23): the rows that
// end with the cursor's, and the same session after the end.
TEST(ShortTerminalTest, SixteenToTwentyThreeRowsShowTheRowsThatEndWithTheCursor) {
  for (const int rows : {16, 23}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    PtySession session(Program(80, rows));
    ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
    session.Send("25\r");
    ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
    session.Send("1\r");
    ASSERT_TRUE(session.WaitForText("(j/n) ? "));
    session.Settle();
    // The cursor on the console's row 19: rows 4 to 19 in 16 rows, rows 1 to 19 (and blanks) in 23.
    const std::size_t first = rows < 19 ? 19 - static_cast<std::size_t>(rows) : 0;
    EXPECT_TRUE(SameRows(session.Rows(), Slice(kSession, first, 18, {"    Urliste anzeigen (j/n) ?"})));
    EXPECT_EQ(session.CursorRow(), std::min(rows, 19) - 1);

    // On row 25: its last `rows` rows.
    session.Send("j\r");
    ASSERT_TRUE(session.WaitForText("- TASTE -"));
    session.Settle();
    EXPECT_TRUE(SameRows(session.Rows(), Slice(kSession, 37 - static_cast<std::size_t>(rows), 37)));
    EXPECT_EQ(session.CursorRow(), rows - 1);
    EXPECT_EQ(session.CursorColumn(), 13);

    session.Send(" ");
    session.Settle();
    session.Send(" ");
    EXPECT_EQ(session.WaitExit(), 0);
    EXPECT_TRUE(SameRows(session.Scrollback(), kSession));
    EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
  }
}

TEST(TwentyFourRowsTest, TheWindowMovesDownWhenTheCursorReachesRow25AndABreakKeepsBoth) {
  PtySession session(Program(80, 24));
  ASSERT_TRUE(session.WaitForText("    n = "));
  // Empty lines at a number prompt only move the cursor on.
  for (int i = 0; i < 16; ++i) session.Send("\r");
  session.Settle();
  EXPECT_TRUE(SameRows(session.Rows(), Slice(kSession, 0, 7, {"    n ="})));
  EXPECT_EQ(session.CursorRow(), 23);

  session.Send("\r");
  session.Settle();
  EXPECT_TRUE(SameRows(session.Rows(), Slice(kSession, 1, 7, {"    n ="})));
  EXPECT_EQ(session.CursorRow(), 23);
  EXPECT_EQ(session.CursorColumn(), 0);

  // ^C on row 25 scrolls the title off the console: it stays in the scrollback.
  session.Send("\x03");
  EXPECT_EQ(session.WaitExit(), 255);
  std::vector<std::string> last = Slice(kSession, 2, 7, {"    n ="});
  last.resize(22);
  last.push_back("^C");
  EXPECT_TRUE(SameRows(session.Rows(), last));
  EXPECT_TRUE(SameRows(session.Scrollback(), Slice(kSession, 0, 2)));
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}

TEST(AfterTheEndTest, ErrorLine106WithTheLinesThatScrolledOffAboveIt) {
  PtySession session(Program(80, 25));
  ASSERT_TRUE(session.WaitForText("    n = "));
  for (int i = 0; i < 20; ++i) session.Send("\r");
  session.Send("zehn\r");
  EXPECT_EQ(session.WaitExit(), 106);
  std::vector<std::string> last = {kSession[5], "", "    n ="};
  last.resize(22);
  last.push_back("zehn");
  last.push_back("Runtime error 106 at 0000:0155.");
  EXPECT_TRUE(SameRows(session.Rows(), last));
  EXPECT_TRUE(SameRows(session.Scrollback(), Slice(kSession, 0, 5)));
}

// The numbers of the series lines in order, and the one cut-off line between them.
struct SeriesLines {
  std::vector<long> Numbers;
  std::vector<long> Omitted;  // the counts of "... N Zeilen ausgelassen ..." lines
  std::size_t Last = 0;       // the index of the last series line
};

SeriesLines FindSeries(const std::vector<std::string>& lines) {
  SeriesLines found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    long number = 0;
    char rest[64] = {};
    if (std::sscanf(lines[i].c_str(), "    Serie %ld:", &number) == 1) {
      found.Numbers.push_back(number);
      found.Last = i;
    } else if (std::sscanf(lines[i].c_str(), "    ... %ld Zeilen ausgelassen %63s", &number, rest) == 2 &&
               std::string(rest) == "...") {
      found.Omitted.push_back(number);
    }
  }
  return found;
}

TEST(AfterTheEndTest, ALongRawListKeepsItsFirstAndLastThousandLines) {
  PtySession session(Program(80, 24));
  ASSERT_TRUE(session.WaitForText("    n = "));
  session.Send("100000\r1\rj\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -", seconds(60))) << session.ScreenText();
  session.Send(" ");
  session.Settle();
  session.Send(" ");
  ASSERT_EQ(session.WaitExit(), 0);
  EXPECT_TRUE(SameRows(session.Rows(), Closing));

  const std::vector<std::string>& kept = session.Scrollback();
  ASSERT_GT(kept.size(), 22u);
  std::vector<std::string> before = Slice(kSession, 0, 22);
  before[7] = "    n = 100000";
  EXPECT_TRUE(SameRows(Slice(kept, 0, 22), before)) << "the dialogue before the list";
  const SeriesLines series = FindSeries(kept);
  std::vector<long> expected;
  for (long k = 1; k <= 1000; ++k) expected.push_back(k);
  for (long k = 9001; k <= 10000; ++k) expected.push_back(k);
  EXPECT_EQ(series.Numbers, expected);
  EXPECT_EQ(series.Omitted, std::vector<long>{8000});
  EXPECT_EQ(kept.at(22 + 1000), "    ... 8000 Zeilen ausgelassen ...");
  // The summary follows the list; its counts are the whole run's.
  ASSERT_GT(kept.size(), series.Last + 4);
  EXPECT_EQ(kept[series.Last + 1], "");
  EXPECT_EQ(kept[series.Last + 2], "  \u25a0 Absolute H\u00e4ufigkeit Ai:");
  int kopf = 0, zahl = 0;
  ASSERT_EQ(std::sscanf(kept[series.Last + 4].c_str(), "    Kopf: %d | Zahl: %d", &kopf, &zahl), 2);
  EXPECT_EQ(kopf + zahl, 100000);
  EXPECT_EQ(kept.back(), "    - TASTE -");
}

TEST(AfterTheEndTest, ABreakDuringALongRawListLeavesItsStartAndItsEndWithTheCaret) {
  PtySession session(Program(80, 25));
  ASSERT_TRUE(session.WaitForText("    n = "));
  session.Send("7649999\r1\rj\r");
  // Well past the first 2000 lines, so that some are cut.
  const auto far = [&] {
    const std::vector<long> shown = FindSeries(session.Rows()).Numbers;
    return !shown.empty() && shown.back() > 3000;
  };
  for (int i = 0; i < 600 && !far(); ++i) session.Settle(milliseconds(50));
  ASSERT_TRUE(far()) << session.ScreenText();
  session.Send("\x03");
  ASSERT_EQ(session.WaitExit(), 255);

  std::vector<std::string> all = session.Scrollback();
  const std::vector<std::string> view = WithoutTrailingEmptyRows(session.Rows());
  all.insert(all.end(), view.begin(), view.end());
  ASSERT_FALSE(all.empty());
  EXPECT_NE(all.back().find("^C"), std::string::npos) << all.back();
  const SeriesLines series = FindSeries(all);
  ASSERT_EQ(series.Omitted.size(), 1u);
  ASSERT_GT(series.Numbers.size(), 1000u);
  // Consecutive numbers, with the cut-off line's count as the only gap.
  for (std::size_t i = 1; i < series.Numbers.size(); ++i) {
    const long step = i == 1000 ? series.Omitted[0] + 1 : 1;
    ASSERT_EQ(series.Numbers[i] - series.Numbers[i - 1], step) << "at " << i;
  }
  EXPECT_EQ(series.Numbers.front(), 1);
}

// Below 80 x 16 the notice says how to leave; leaving then keeps the notice,
// not a dialogue screen that was never shown.
TEST(NoticeTest, LeavingWhileTheNoticeIsShownLeavesTheNotice) {
  const struct {
    const char* Name;
    int Columns, Rows;
    int Signal;  // 0: the break key
    int Exit;
    std::vector<std::string> Left;
    const char* Lang = "de";
  } cases[] = {
      {"break key at 60 x 20", 60, 20, 0, 255,
       {"Kiraso braucht ein Terminal von mindestens 80 x 16 Zeichen.", "Jetzt: 60 x 20.",
        "Bitte vergr\u00f6\u00dfern Sie es, oder beenden Sie mit Strg-C.", "",
        "Kiraso needs a terminal of 80 x 16 or more. Enlarge it, or", "quit with Ctrl-C.", "^C"}},
      {"SIGINT at 80 x 15", 80, 15, SIGINT, 255,
       {"Kiraso braucht ein Terminal von mindestens 80 x 16 Zeichen.", "Jetzt: 80 x 15.",
        "Bitte vergr\u00f6\u00dfern Sie es, oder beenden Sie mit Strg-C.", "",
        "Kiraso needs a terminal of 80 x 16 or more. Enlarge it, or quit with Ctrl-C.", "^C"}},
      {"SIGTERM at 80 x 15", 80, 15, SIGTERM, 128 + SIGTERM,
       {"Kiraso braucht ein Terminal von mindestens 80 x 16 Zeichen.", "Jetzt: 80 x 15.",
        "Bitte vergr\u00f6\u00dfern Sie es, oder beenden Sie mit Strg-C.", "",
        "Kiraso needs a terminal of 80 x 16 or more. Enlarge it, or quit with Ctrl-C."}},
      // In English, the English lines alone.
      {"break key at 60 x 20 in English", 60, 20, 0, 255,
       {"Kiraso needs a terminal of 80 x 16 or more.", "Now: 60 x 20.", "Please enlarge it, or quit with Ctrl-C.",
        "^C"},
       "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PtySession::Setup setup = Program(c.Columns, c.Rows);
    setup.Args.push_back(std::string("--lang=") + c.Lang);
    PtySession session(setup);
    ASSERT_TRUE(session.WaitForText("Ctrl-C.")) << session.ScreenText();
    std::vector<std::string> shown = c.Left;
    if (shown.back() == "^C") shown.pop_back();
    EXPECT_TRUE(SameRows(session.Rows(), shown));
    if (c.Signal == 0) {
      session.Send("\x03");
    } else {
      session.Signal(c.Signal);
    }
    EXPECT_EQ(session.WaitExit(), c.Exit);
    EXPECT_TRUE(SameRows(session.Rows(), c.Left));
    EXPECT_TRUE(session.Scrollback().empty());
    EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
  }
}

}  // namespace
}  // namespace kiraso::e2e
