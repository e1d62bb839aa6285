// The batch run against the dialogue for the same seed and answers, and the
// tables against the runs computed one throw at a time.

#include "app/batch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "sim/run_statistics.hpp"
#include "console/cp437.hpp"
#include "chart/headless_chart.hpp"
#include "app/series_summary.hpp"
#include "picture/framebuffer.hpp"
#include "sim/throw_run.hpp"
#include "testing/memory_backend.hpp"
#include "tests/app/memory_tables.hpp"

namespace kiraso {
namespace {

// Gathers what RunBatch writes, one string for each call of Line. Nothing empties Lines, so a list
// handed to a second run holds the lines of both.
class LineList final : public LineOutput {
 public:
  // Builds a string of its own from the view, so the rows outlast the buffer the caller formatted
  // them in.
  void Line(std::string_view utf8) override { Lines.emplace_back(utf8); }
  std::vector<std::string> Lines;
};

// Puts each row in quotes on a line of its own, so a failure message shows blanks at a row's end
// and rows that are empty.
std::string Dump(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "  \"" + row + "\"\n";
  return text;
}

// The dialogue in memory, answered with n, N and the raw-list answer.
struct DialogueRun {
  // settings.Tables points at this object's own tables member, so a DialogueRun has to stay where
  // it was built: a copy would still write into the tables of the first.
  DialogueRun(Language language, std::uint32_t seed) {
    settings.Seed = seed;
    settings.Lang = language;
    settings.Tables = &tables;
  }
  DialogueOutcome Run(std::int32_t n, int runs, bool rawList) {
    // For n = 25, runs = 2 and a raw list the keys are "25\r2\rj\r" and two blanks, one for the
    // chart's prompt and one for the end of the chart. The letter j is typed for both languages. A
    // further wait without a time limit would find the script empty and throw.
    keyboard.Keys.Type(std::to_string(n) + "\r" + std::to_string(runs) + "\r" + (rawList ? "j" : "n") + "\r  ");
    return RunProgram(*state, console, graphics, &chartScreen, clock, settings);
  }
  // The screen when the chart's key prompt waits.
  std::vector<std::string> PromptScreen() const {
    // The keyboard copies the screen at each wait without a time limit. The last copy belongs to
    // the wait that ends the chart, so the one before it is the prompt. With fewer than two waits
    // the result is empty, and the caller's size check fails instead of an index running out of
    // range.
    return keyboard.Before.size() >= 2 ? ScreenRows(keyboard.Before[keyboard.Before.size() - 2])
                                       : std::vector<std::string>{};
  }

  std::unique_ptr<SimulationState> state = std::make_unique<SimulationState>();
  // Members are built in the order they are declared, and those below take references to those
  // above: keyboard to screen, console to screen, keyboard and display, graphics to picture and
  // console. Keep that order when adding or moving one.
  TextScreen screen;
  SnapshotKeyboard keyboard{screen};
  MemoryDisplay display;
  Console console{screen, keyboard, display};
  Framebuffer picture;
  Graphics graphics{picture, console};
  MemoryGraphicsScreen chartScreen;
  // Now gives this same time at each call, while MonotonicSeconds moves on by 0.001 per call, so
  // no result hangs on the real time.
  FixedClock clock{TimeOfDay{12, 34, 56, 78}};
  MemoryTableFiles tables;
  Settings settings;
};

// Sets only what the dialogue would ask for, plus language and seed; tables, views, saver and
// statistics are left for the test to add. Runs is 16 bits wide here, so a count above 65535 would
// wrap, whereas DialogueRun::Run types the number out as it is.
Settings Batch(std::int32_t n, std::uint16_t runs, bool rawList, Language language, std::uint32_t seed) {
  Settings settings;
  settings.Throws = n;
  settings.Runs = runs;
  settings.RawList = rawList;
  settings.Lang = language;
  settings.Seed = seed;
  return settings;
}

// One setting played through both programs; the number of runs is not part of it, as the test uses
// 2 throughout.
struct Case {
  std::int32_t Throws;
  bool RawList;
  Language Lang;
  std::uint32_t Seed;
};

// Raw lists ending in a full and in a short series line, none, both languages.
const Case kCases[] = {
    {25, true, Language::German, 1987},      {30, true, Language::German, 7},
    {7, true, Language::English, 0xFFFFFFFF}, {1000, false, Language::German, 42},
    {1, false, Language::English, 0},          {40, true, Language::English, 99},
};

// Both sides start from the same seed but share no state: the dialogue is driven by keys and read
// back from its screen copy, the batch by Settings and read from its lines. Texts, numbers and
// layout must therefore agree row for row.
TEST(Batch, WritesWhatTheDialogueShowsForTheSameSeed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("n = " + std::to_string(c.Throws));
    DialogueRun dialogue(c.Lang, c.Seed);
    ASSERT_EQ(dialogue.Run(c.Throws, 2, c.RawList).ExitCode, 0);
    FixedClock clock;
    LineList out;
    ASSERT_EQ(RunBatch(Batch(c.Throws, 2, c.RawList, c.Lang, c.Seed), clock, out).ExitCode, 0);

    // The dialogue's screen ends with those lines, then an empty line and the chart prompt.
    const std::vector<std::string> screen = dialogue.PromptScreen();
    // Counted from the last row that isn't empty, as ScreenRows drops the empty ones below it. The
    // first of the five is the empty line, which is checked on its own further down.
    const std::size_t promptRows = 5;
    // Without this check the iterators below could start before the first row. A batch without raw
    // list writes 7 lines, so the screen then needs at least 12 rows.
    ASSERT_GE(screen.size(), out.Lines.size() + promptRows) << Dump(screen);
    // Takes as many rows as the batch wrote, ending just above the prompt. With 7 lines these are
    // the 12th to the 6th row from the end; whatever stands higher, such as the questions, is left
    // out.
    const std::vector<std::string> shown(screen.end() - static_cast<std::ptrdiff_t>(out.Lines.size() + promptRows),
                                         screen.end() - static_cast<std::ptrdiff_t>(promptRows));
    EXPECT_EQ(out.Lines, shown) << "batch:\n" << Dump(out.Lines) << "dialogue:\n" << Dump(screen);
    EXPECT_EQ(screen[screen.size() - promptRows], "");
    // The batch begins at the raw list's heading or at the summary's.
    EXPECT_EQ(out.Lines.front(), std::string(c.RawList ? TextsFor(c.Lang).RawListHeading
                                                       : TextsFor(c.Lang).AbsoluteHeading));
  }
}

// The figures can be checked by hand. A 0 is Kopf and a 1 is Zahl: the three series hold 4, 6 and
// 3 zeros, which makes 13 of 25, or 0,52. The third series has only 5 throws and so gets no
// frequencies and no blanks after its last digit.
TEST(Batch, RawListLinesAreTrimmedAndTheBlockFrequenciesStandAtColumn46) {
  FixedClock clock;
  LineList out;
  RunBatch(Batch(25, 1, true, Language::German, 1987), clock, out);
  const std::vector<std::string> expected = {
      "  \u25a0 Urliste:",
      "",
      "    Serie 1: 0 1 0 1 1 0 1 0 1 1             | Kopf: 0,4 | Zahl: 0,6",
      "    Serie 2: 1 0 1 1 0 0 0 1 0 0             | Kopf: 0,6 | Zahl: 0,4",
      "    Serie 3: 1 0 0 0 1",
      "  \u25a0 Absolute H\u00e4ufigkeit Ai:",
      "",
      "    Kopf: 13 | Zahl: 12",
      "",
      "  \u25a0 Relative H\u00e4ufigkeit Hi:",
      "",
      "    Kopf: 0,52 | Zahl: 0,48",
  };
  EXPECT_EQ(out.Lines, expected) << Dump(out.Lines);
  // find counts from 0, so 45 is column 46. Bytes and columns agree here because the text before
  // the bar is plain ASCII.
  EXPECT_EQ(out.Lines[2].find('|'), 45u);
}

// Every run as the plain loop computes it, one after the other from `seed`.
std::vector<std::unique_ptr<SimulationState>> PlainRuns(std::int32_t n, int runs, std::uint32_t seed) {
  std::vector<std::unique_ptr<SimulationState>> states;
  // One source serves all runs, so run 2 begins with the throw after the last of run 1. Made anew
  // inside the loop, it would give the same run each time.
  RandomSource random(seed);
  NullRawListSink sink;
  for (int r = 0; r < runs; ++r) {
    auto state = std::make_unique<SimulationState>();
    state->ThrowCount = n;
    RunThrowsPlain(*state, random, sink);
    states.push_back(std::move(state));
  }
  return states;
}

// Splits at CRLF and drops it: "a\r\nb\r\n" gives a and b. Empty text gives no rows, so a table
// that was never committed shows up as a wrong row count in the caller.
std::vector<std::string> CsvRows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't stand in a
    // function that returns one. The break below ends the loop instead, and the unfinished rest is
    // left out of the rows.
    EXPECT_NE(end, std::string::npos) << "a row without CRLF";
    if (end == std::string::npos) break;
    rows.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return rows;
}

// Checks the tables against two separate reckonings: PlainRuns gives the totals and the curve
// entries, and a second source stepped throw by throw gives the counts at each sampled throw.
TEST(RunTablesTest, TablesHoldEveryRunAsThePlainLoopComputesIt) {
  // n below and above 30000 (SampleStep 1 and 2), n not a multiple of the
  // step; the rows formatted here, and ahead on the threads computing the runs.
  for (const int threads : {1, 3}) {
    for (const std::int32_t n : {7, 30000, 30001}) {
      SCOPED_TRACE("n = " + std::to_string(n) + " threads " + std::to_string(threads));
      const int runs = 5;
      const std::uint32_t seed = 0xC0FFEEu;
      MemoryTableFiles files;
      Settings settings = Batch(n, runs, false, Language::German, seed);
      settings.Threads = threads;
      settings.RunsCsv = "runs.csv";
      settings.CurvesCsv = "curves.csv";
      settings.Tables = &files;
      FixedClock clock;
      LineList out;
      ASSERT_EQ(RunBatch(settings, clock, out).ExitCode, 0);

      const auto plain = PlainRuns(n, runs, seed);
      const std::vector<std::string> runRows = CsvRows(files.Committed["runs.csv"]);
      ASSERT_EQ(runRows.size(), static_cast<std::size_t>(runs + 1));
      EXPECT_EQ(runRows[0], "run,throws,kopf,zahl,relative_kopf,relative_zahl");
      for (int r = 0; r < runs; ++r) {
        const SimulationState& s = *plain[static_cast<std::size_t>(r)];
        // The char variable swallows each separator between the numbers. If a field can't be read,
        // the stream stays failed and the fields after it keep their 0.
        std::istringstream row(runRows[static_cast<std::size_t>(r + 1)]);
        int run = 0, throws = 0, kopf = 0, zahl = 0;
        double relativeKopf = 0, relativeZahl = 0;
        char comma = 0;
        row >> run >> comma >> throws >> comma >> kopf >> comma >> zahl >> comma >> relativeKopf >> comma >>
            relativeZahl;
        EXPECT_EQ(run, r + 1);
        EXPECT_EQ(throws, n);
        EXPECT_EQ(kopf, s.FaceCount[0]);
        EXPECT_EQ(zahl, s.FaceCount[1]);
        // Rounding to six decimals moves a value by at most half a unit of the last place, 0.5e-6;
        // the 1e-12 on top allows for the rounding of the double arithmetic.
        EXPECT_NEAR(relativeKopf, static_cast<double>(s.FaceCount[0]) / n, 0.5e-6 + 1e-12);
        EXPECT_NEAR(relativeZahl, static_cast<double>(s.FaceCount[1]) / n, 0.5e-6 + 1e-12);
      }

      const std::vector<std::string> curveRows = CsvRows(files.Committed["curves.csv"]);
      const std::int32_t step = SampleStepFor(n);
      // One row for each full step and one more for the end of the run. For n = 30001 with step 2
      // that is 15000 + 1 rows, for n = 7 with step 1 it is 7 + 1.
      const std::size_t perRun = static_cast<std::size_t>(n / step) + 1;
      ASSERT_EQ(curveRows.size(), 1 + runs * perRun);
      EXPECT_EQ(curveRows[0], "run,throw,kopf_percent,zahl_percent,kopf,zahl");
      // Starts behind the heading and runs on through all runs, as the rows of one run follow
      // directly on those of the run before.
      std::size_t at = 1;
      // Seeded once, outside the loop over the runs. Each run must draw exactly n faces from it,
      // or all the runs after it would be compared with the wrong throws.
      RandomSource stepping(seed);
      for (int r = 0; r < runs; ++r) {
        const SimulationState& s = *plain[static_cast<std::size_t>(r)];
        // The counts after every throw of the run, stepped here.
        std::vector<std::int32_t> zahlAfter(static_cast<std::size_t>(n) + 1);
        for (std::int32_t t = 1; t <= n; ++t) {
          // A face is 0 for Kopf and 1 for Zahl, so adding it up counts the Zahl throws. Entry 0
          // stands for the time before the first throw, and Kopf follows as the throw number less
          // this count.
          zahlAfter[static_cast<std::size_t>(t)] = zahlAfter[static_cast<std::size_t>(t - 1)] + stepping.RandomFace();
        }
        for (std::size_t k = 0; k < perRun; ++k, ++at) {
          // The last row stands at n and not at the next multiple of the step. For n = 30001 the
          // rows go 2, 4, up to 30000, then 30001, where the multiple would be 30002. With step 1
          // the throw n appears twice: 7 throws give 1 to 7 and 7 again.
          const std::int32_t throwNumber = k + 1 == perRun ? n : static_cast<std::int32_t>(k + 1) * step;
          const std::int32_t zahl = zahlAfter[static_cast<std::size_t>(throwNumber)];
          const std::string want = std::to_string(r + 1) + "," + std::to_string(throwNumber) + "," +
                                   std::to_string(s.KopfCurve[k]) + "," + std::to_string(s.ZahlCurve[k]) + "," +
                                   std::to_string(throwNumber - zahl) + "," + std::to_string(zahl);
          if (curveRows[at] != want) {
            // Stops the whole test at the first wrong row, as one shifted entry would otherwise
            // report thousands of rows after it.
            ADD_FAILURE() << "row " << at << ": " << curveRows[at] << ", wanted " << want;
            return;
          }
        }
      }
    }
  }
}

// Without the curves table the chart computes only the entries it draws; the
// runs table is the same.
TEST(RunTablesTest, TheRunsTableAloneHoldsTheSameCounts) {
  for (const std::int32_t n : {10, 1000, 100001}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    // Each call has its own files and clock, so the two tables compared come from separate runs of
    // the batch and differ only in whether curves were asked for.
    auto tablesOf = [&](bool curves) {
      MemoryTableFiles files;
      Settings settings = Batch(n, 40, false, Language::German, 0xBADC0DEu);
      settings.RunsCsv = "runs.csv";
      if (curves) settings.CurvesCsv = "curves.csv";
      settings.Tables = &files;
      FixedClock clock;
      LineList out;
      EXPECT_EQ(RunBatch(settings, clock, out).ExitCode, 0);
      return files.Committed["runs.csv"];
    };
    const std::string alone = tablesOf(false);
    // The heading and 40 runs. This also keeps two empty tables from passing as equal.
    EXPECT_EQ(CsvRows(alone).size(), 41u);
    EXPECT_EQ(alone, tablesOf(true));
  }
}

// Compares everything committed on both sides, names as well as contents, so a table that only one
// of them writes fails the test too.
TEST(RunTablesTest, TheDialogueWritesTheSameTablesAsTheBatch) {
  DialogueRun dialogue(Language::German, 5);
  dialogue.settings.RunsCsv = "r.csv";
  dialogue.settings.CurvesCsv = "c.csv";
  ASSERT_EQ(dialogue.Run(100, 4, false).ExitCode, 0);

  MemoryTableFiles files;
  Settings settings = Batch(100, 4, false, Language::German, 5);
  settings.RunsCsv = "r.csv";
  settings.CurvesCsv = "c.csv";
  settings.Tables = &files;
  FixedClock clock;
  LineList out;
  ASSERT_EQ(RunBatch(settings, clock, out).ExitCode, 0);
  EXPECT_EQ(dialogue.tables.Committed, files.Committed);
  EXPECT_EQ(CsvRows(files.Committed["r.csv"]).size(), 5u);
}

TEST(RunTablesTest, RelativeFrequenciesRoundToSixDecimals) {
  struct Row {
    std::int32_t Count, Throws;
    const char* Text;
  };
  // The small values lie on either side of half a unit of the last place: 1/2000000 is exactly
  // 0.0000005 and goes up, 1/2000001 is just below and goes to zero. Likewise 3/7649999 is about
  // 0.00000039 and 4/7649999 about 0.00000052.
  for (const Row& r : {Row{1, 3, "0.333333"}, Row{2, 3, "0.666667"}, Row{0, 5, "0.000000"}, Row{5, 5, "1.000000"},
                       Row{1, 8, "0.125000"}, Row{1, 2000000, "0.000001"}, Row{1, 2000001, "0.000000"},
                       Row{3, 7649999, "0.000000"}, Row{4, 7649999, "0.000001"}}) {
    EXPECT_EQ(SixDecimals(r.Count, r.Throws), r.Text) << r.Count << "/" << r.Throws;
  }
}

// In the language of the run, the system's reasons too.
TEST(RunTablesTest, FilesThatCannotBeWrittenAreReportedAndTheOthersKept) {
  const struct {
    Language Lang;
    std::vector<std::string> Errors;
  } cases[] = {
      {Language::English,
       {"cannot write table to 'missing/r.csv': No such file or directory",
        "cannot write table to 'full.csv': No space left on device"}},
      {Language::German,
       {"kann die Tabelle nicht nach 'missing/r.csv' schreiben: Datei oder Ordner nicht gefunden",
        "kann die Tabelle nicht nach 'full.csv' schreiben: Kein Platz mehr auf dem Gerät"}},
  };
  for (const auto& c : cases) {
    MemoryTableFiles files;
    // The two tables fail at different points, the runs table when it is created and the curves
    // table when it is committed. Both errors are expected, the one for the runs table first.
    files.FailCreate = {"missing/r.csv"};
    files.FailCommit = {"full.csv"};
    Settings settings = Batch(10, 2, false, c.Lang, 1);
    settings.RunsCsv = "missing/r.csv";
    settings.CurvesCsv = "full.csv";
    settings.Tables = &files;
    FixedClock clock;
    LineList out;
    const BatchOutcome outcome = RunBatch(settings, clock, out);
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Errors, c.Errors);
    EXPECT_TRUE(files.Committed.empty());
    // The summary is written all the same.
    EXPECT_EQ(out.Lines.size(), 7u);
  }
}

TEST(RunTablesTest, TheFirstTableThatCannotBeBegunIsNamedEarlyAndNothingIsWritten) {
  MemoryTableFiles files;
  files.FailCreate = {"b.csv"};
  const Language en = Language::English;
  // An empty path stands for a table not asked for, and an empty result for no error.
  EXPECT_EQ(TableEarlyError(files, "", "", en), "");
  EXPECT_EQ(TableEarlyError(files, "a.csv", "", en), "");
  EXPECT_EQ(TableEarlyError(files, "a.csv", "b.csv", en), "cannot write table to 'b.csv': No such file or directory");
  // With both paths failing, only the runs table is named, as it is tried first.
  files.FailCreate = {"a.csv", "b.csv"};
  EXPECT_EQ(TableEarlyError(files, "a.csv", "b.csv", en), "cannot write table to 'a.csv': No such file or directory");
  EXPECT_EQ(TableEarlyError(files, "a.csv", "b.csv", Language::German),
            "kann die Tabelle nicht nach 'a.csv' schreiben: Datei oder Ordner nicht gefunden");
  EXPECT_TRUE(files.Committed.empty());
  // The check leaves nothing behind: as many files were given up as were created.
  EXPECT_EQ(files.Abandoned, files.Created);
}

TEST(RunTablesTest, AnInterruptedSeriesWritesNoTable) {
  DialogueRun dialogue(Language::German, 3);
  dialogue.settings.RunsCsv = "r.csv";
  // Typed here and not through Run, as only one blank is wanted, for the chart's prompt. The break
  // comes before a key is needed to close the chart.
  dialogue.keyboard.Keys.Type("1000\r5000\rn\r ");
  // Ctrl-C once the chart shows, while the series is computed.
  dialogue.keyboard.BreakWhen = [&] { return dialogue.chartScreen.Presents > 0; };
  const DialogueOutcome outcome = RunProgram(*dialogue.state, dialogue.console, dialogue.graphics,
                                             &dialogue.chartScreen, dialogue.clock, dialogue.settings);
  EXPECT_EQ(outcome.ExitCode, 255);
  EXPECT_TRUE(dialogue.tables.Committed.empty());
  // The runs table had already been begun when the break came. It must be given up and not
  // committed, and that doesn't count as a table error.
  EXPECT_EQ(dialogue.tables.Created, 1);
  EXPECT_EQ(dialogue.tables.Abandoned, 1);
  EXPECT_TRUE(outcome.TableErrors.empty());
}

// Pictures kept by the name they were saved under.
class MemorySaver final : public PictureSaver {
 public:
  // Keeps a copy of the picture, so drawing the next view on the same framebuffer can't change one
  // saved earlier. It reports success each time and leaves the error text alone.
  bool Save(const Framebuffer& picture, const std::string& path, std::string*) override {
    Saved.emplace_back(path, picture);
    return true;
  }
  std::vector<std::pair<std::string, Framebuffer>> Saved;
};

// Several views: each saved as STEM-VIEW.EXT in its order, the frequency
// chart among them as it is alone; one view keeps the name as given.
TEST(ViewsTest, EachViewIsSavedUnderItsOwnName) {
  MemorySaver alone;
  Settings plain = Batch(300, 20, false, Language::German, 11);
  plain.SaveChart = "out/chart.png";
  plain.Saver = &alone;
  FixedClock clock;
  LineList out;
  ASSERT_EQ(RunBatch(plain, clock, out).ExitCode, 0);
  ASSERT_EQ(alone.Saved.size(), 1u);

  MemorySaver several;
  Settings views = plain;
  // The copy of plain still points at the first saver; without this line the three pictures would
  // land there and upset the comparison below.
  views.Saver = &several;
  // The frequency chart stands second on purpose for the check: it must come out the same after
  // another view has been drawn.
  views.Views = {ChartView::Streaks, ChartView::Frequency, ChartView::Difference};
  LineList out2;
  ASSERT_EQ(RunBatch(views, clock, out2).ExitCode, 0);
  EXPECT_EQ(out2.Lines, out.Lines);  // the first run's summary as ever
  ASSERT_EQ(several.Saved.size(), 3u);
  EXPECT_EQ(several.Saved[0].first, "out/chart-streaks.png");
  EXPECT_EQ(several.Saved[1].first, "out/chart-frequency.png");
  EXPECT_EQ(several.Saved[2].first, "out/chart-difference.png");
  // Pixels and texts are held apart in the picture, so both have to be compared.
  EXPECT_TRUE(several.Saved[1].second.Data() == alone.Saved[0].second.Data());
  EXPECT_TRUE(several.Saved[1].second.Texts() == alone.Saved[0].second.Texts());

  MemorySaver one;
  Settings single = plain;
  single.Saver = &one;
  // A view other than the frequency chart, which shows that the name depends on the number of
  // views and not on which one it is.
  single.Views = {ChartView::Histogram};
  ASSERT_EQ(RunBatch(single, clock, out2).ExitCode, 0);
  ASSERT_EQ(one.Saved.size(), 1u);
  EXPECT_EQ(one.Saved[0].first, "out/chart.png");
}

// With --stats the runs table gains each run's statistics, equal to the
// plain loop's, whichever view comes first; the tables are otherwise those
// of the frequency chart.
TEST(ViewsTest, RunsTableWithStatistics) {
  const std::int32_t n = 1001;
  const int runs = 6;
  MemoryTableFiles plainFiles;
  Settings plain = Batch(n, runs, false, Language::German, 77);
  plain.RunsCsv = "r.csv";
  plain.CurvesCsv = "c.csv";
  plain.Tables = &plainFiles;
  FixedClock clock;
  LineList out;
  ASSERT_EQ(RunBatch(plain, clock, out).ExitCode, 0);
  // No views named, and then a view that isn't the frequency chart. The curves table must be the
  // same in both cases.
  for (const std::vector<ChartView>& views : {std::vector<ChartView>{}, std::vector<ChartView>{ChartView::Leads}}) {
    MemoryTableFiles files;
    Settings stats = plain;
    stats.Tables = &files;
    stats.Stats = true;
    stats.Views = views;
    ASSERT_EQ(RunBatch(stats, clock, out).ExitCode, 0);
    EXPECT_EQ(files.Committed["c.csv"], plainFiles.Committed["c.csv"]);
    const std::vector<std::string> rows = CsvRows(files.Committed["r.csv"]);
    const std::vector<std::string> plainRows = CsvRows(plainFiles.Committed["r.csv"]);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(runs + 1));
    EXPECT_EQ(rows[0], "run,throws,kopf,zahl,relative_kopf,relative_zahl,longest_run,ties,kopf_leads,last_tie");
    std::uint32_t seed = 77;
    for (int r = 1; r <= runs; ++r) {
      const RunStatistics s = StepStatistics(seed, n);
      // The row must be the one from the run without statistics with four fields added at its end,
      // so the old columns may neither move nor change.
      EXPECT_EQ(rows[static_cast<std::size_t>(r)],
                plainRows[static_cast<std::size_t>(r)] + "," + std::to_string(s.LongestRun) + "," +
                    std::to_string(s.Ties) + "," + std::to_string(s.KopfLeads) + "," + std::to_string(s.LastTie));
      // Moves the seed on by n steps, one for each throw, so the next run starts where this one
      // ended, as in a series computed straight through.
      seed = JumpAhead::Steps(n).Apply(seed);
    }
  }
}

// The summary of all runs after the first run's, in a batch run: figures
// from every run, each beside its expected value.
TEST(ViewsTest, BatchPrintsTheSummaryOfAllRuns) {
  FixedClock clock;
  LineList plain, stats;
  ASSERT_EQ(RunBatch(Batch(500, 30, false, Language::English, 3), clock, plain).ExitCode, 0);
  Settings settings = Batch(500, 30, false, Language::English, 3);
  settings.Stats = true;
  ASSERT_EQ(RunBatch(settings, clock, stats).ExitCode, 0);
  // Needed before the comparison below: std::equal with three iterators reads as many lines from
  // stats as plain has.
  ASSERT_GT(stats.Lines.size(), plain.Lines.size() + 10);
  EXPECT_TRUE(std::equal(plain.Lines.begin(), plain.Lines.end(), stats.Lines.begin()));
  EXPECT_EQ(stats.Lines[plain.Lines.size()], "");
  EXPECT_EQ(stats.Lines[plain.Lines.size() + 1], "  \u25a0 Summary of all runs (N = 30, n = 500):");
  std::vector<RunStatistics> runs;
  std::uint32_t seed = 3;
  double mean = 0;
  for (int r = 0; r < 30; ++r) {
    runs.push_back(StepStatistics(seed, 500));
    // Each run adds its share of Kopf divided by the 30 runs, so the sum is the mean frequency,
    // reckoned apart from SummarizeRuns.
    mean += runs.back().Kopf / 500.0 / 30;
    seed = JumpAhead::Steps(500).Apply(seed);
  }
  const SeriesSummary summary = SummarizeRuns(runs, 500);
  EXPECT_NEAR(summary.MeanFrequency, mean, 1e-12);
  const std::vector<std::string> lines = SummaryScreenLines(summary, TextsFor(Language::English));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // The summary starts one line after the empty line that follows the first run's output. The
    // screen's lines may end in blanks which the batch trims, hence the loop above.
    EXPECT_EQ(stats.Lines[plain.Lines.size() + 1 + i], line);
  }
}

// The summary screen fits the console in both languages, the repeat line
// included, and shows an expected lead and ties for a fair coin only.
TEST(ViewsTest, SummaryScreenFitsTheConsole) {
  // Filled by hand for three runs of 1000 throws, in the order Kopf, longest run, ties, Kopf
  // leads, last tie. The means checked at the end follow from these.
  std::vector<RunStatistics> runs(3);
  runs[0] = {400, 9, 20, 500, 980};
  runs[1] = {500, 11, 31, 250, 1000};
  runs[2] = {600, 10, 3, 900, 12};
  for (const Language language : {Language::German, Language::English}) {
    for (const std::uint64_t threshold : {std::uint64_t{kFairThreshold}, std::uint64_t{1288490189}}) {
      SeriesSummary summary = SummarizeRuns(runs, 1000, threshold);
      // Set by hand to get the longest form of the screen; these three runs don't set it
      // themselves, as the last check shows.
      summary.Repeats = true;
      const std::vector<std::string> lines = SummaryScreenLines(summary, TextsFor(language));
      EXPECT_LE(lines.size() + 2, 25u);  // with the empty line and the key prompt
      for (const std::string& line : lines) {
        // Measured in CP437, where a character takes one byte and one column. In UTF-8 an ä counts
        // as two, and a German line that fits could seem too long.
        EXPECT_LE(Cp437FromUtf8(line).size(), 80u) << line;
      }
      EXPECT_EQ(lines.back(), std::string(TextsFor(language).Summary.Repeats));
      // The ties line is third from the end only while the repeat line is there as the last.
      const std::string ties = lines[lines.size() - 3];
      // The expected value stands at the right of the line, so text beyond position 60 means that
      // it is shown.
      const bool expectedShown = ties.find_last_not_of(' ') > 60;
      EXPECT_EQ(expectedShown, threshold == kFairThreshold) << ties;
    }
  }
  const SeriesSummary fair = SummarizeRuns(runs, 1000);
  EXPECT_NEAR(fair.MeanFrequency, 0.5, 1e-12);
  // The frequencies 0.4, 0.5 and 0.6 lie 0.1, 0 and 0.1 from their mean. The squares add up to
  // 0.02, and divided by 3 - 1 runs the root is 0.1; dividing by 3 would give about 0.082.
  EXPECT_NEAR(fair.Deviation, 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(fair.Minimum, 0.4);
  EXPECT_DOUBLE_EQ(fair.Maximum, 0.6);
  EXPECT_NEAR(fair.OutsideShare, 2.0 / 3, 1e-12);
  EXPECT_NEAR(fair.MeanLongestRun, 10, 1e-12);
  // Kopf leads for 500, 250 and 900 of 1000 throws: the mean is 550, or 0.55.
  EXPECT_NEAR(fair.MeanLeadShare, 0.55, 1e-12);
  EXPECT_NEAR(fair.MeanTies, 18, 1e-12);
  EXPECT_FALSE(fair.Repeats);
}

// In the dialogue each view follows the key that closes the one before, on
// the same screen; --stats then shows its screen before the closing lines.
TEST(ViewsTest, DialogueShowsTheViewsInTurnAndThenTheSummary) {
  DialogueRun dialogue(Language::German, 9);
  dialogue.settings.Views = {ChartView::Histogram, ChartView::Frequency};
  dialogue.settings.Stats = true;
  // Four blanks: one for the chart's prompt, one to end each of the two views and one for the
  // summary.
  dialogue.keyboard.Keys.Type("200\r10\rn\r    ");
  const DialogueOutcome outcome = RunProgram(*dialogue.state, dialogue.console, dialogue.graphics,
                                             &dialogue.chartScreen, dialogue.clock, dialogue.settings);
  EXPECT_EQ(outcome.ExitCode, 0);
  // Both views share one opening of the screen, which is closed once after the last.
  EXPECT_EQ(dialogue.chartScreen.Opened, 1);
  EXPECT_EQ(dialogue.chartScreen.Closed, 1);
  // Key waits: the chart's prompt, each view's end, the summary.
  const std::vector<TextScreen>& waits = dialogue.keyboard.Before;
  ASSERT_GE(waits.size(), 4u);
  const std::vector<std::string> summary = ScreenRows(waits[waits.size() - 1]);
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary[0], "  \u25a0 Zusammenfassung aller Durchl\u00e4ufe (N = 10, n = 200):");
  EXPECT_EQ(summary.back(), "    - TASTE -");
  // The last picture is the frequency chart.
  HeadlessChart chart;
  // Only the frame is drawn here, without the runs, so one pixel and the first text are compared
  // and not the whole picture.
  chart.DrawFrame(200);
  EXPECT_EQ(dialogue.chartScreen.Last.At(30, 100), chart.Picture().At(30, 100));
  EXPECT_EQ(dialogue.chartScreen.Last.Texts().front(), chart.Picture().Texts().front());
}

}  // namespace
}  // namespace kiraso
