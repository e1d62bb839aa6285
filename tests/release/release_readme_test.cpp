// The README shows what the program really does: its session transcript is
// the screen of a run with the same seed and answers, its chart picture is
// what --save-chart writes for them, and every picture it shows is there and small.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_session.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/release/release_support.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;

// The answers docs/make_pictures.sh and the README use.
const char* const kSeed = "--seed=1987";

std::string Readme() { return ReadWholeFile(SourceDir() / "README.md"); }

// The lines of the code blocks below a "## " heading, one vector per block.
std::vector<std::vector<std::string>> CodeBlocks(const std::string& heading) {
  std::vector<std::vector<std::string>> blocks;
  std::stringstream lines(Readme());
  std::string line;
  bool inSection = false, inBlock = false;
  while (std::getline(lines, line)) {
    // A "## " line inside a code block is content, so it neither opens nor closes a section. "###
    // " headings do not match the prefix, so subsections stay part of the section above them.
    if (line.rfind("## ", 0) == 0 && !inBlock) inSection = line == "## " + heading;
    if (!inSection) continue;
    // Any line starting with ``` toggles the block, whatever language name follows it. The fence
    // lines are not stored, and a block with no lines still counts as one, which keeps the indices
    // the tests use in step with the README.
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      if (inBlock) blocks.emplace_back();
    } else if (inBlock) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  // Each row gets its own line end, the last one included, so a list with one empty row differs
  // from an empty list.
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

PtySession::Setup SeededRun(std::vector<std::string> extra) {
  // The extra arguments come after the common ones. No chart is shown on these runs, but
  // --save-chart can still be passed to have one written.
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), kSeed, "--chart=none"};
  setup.Args.insert(setup.Args.end(), extra.begin(), extra.end());
  return setup;
}

TEST(ReleaseReadme, SessionTranscriptIsTheScreenOfTheSameRun) {
  const std::vector<std::vector<std::string>> blocks = CodeBlocks("A session");
  // Must stop here on failure: both blocks are indexed below, the transcript as 0 and the closing
  // lines as 1.
  ASSERT_EQ(blocks.size(), 2u) << "the transcript and the closing lines";
  EXPECT_NE(Readme().find(std::string("`kiraso ") + kSeed + "`"), std::string::npos);

  PtySession session(SeededRun({}));
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send("25\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
  session.Send("3\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? "));
  session.Settle();
  // The 25 rows scroll once the raw list comes: the transcript is the first
  // screen up to the question, then the last screen from the answered question on.
  std::vector<std::string> transcript = WithoutTrailingEmptyRows(session.Rows());
  ASSERT_FALSE(transcript.empty());
  // Drops the row with the still unanswered question; the same row comes back with its "j" as the
  // first one taken from the later screen.
  transcript.pop_back();
  session.Send("j\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Settle();
  const std::vector<std::string> last = WithoutTrailingEmptyRows(session.Rows());
  // Compares whole rows, so the four leading spaces and the typed answer must match exactly. Rows
  // above it on this screen are already in the transcript and are left out.
  const auto answered = std::find(last.begin(), last.end(), "    Urliste anzeigen (j/n) ? j");
  ASSERT_NE(answered, last.end()) << session.ScreenText();
  transcript.insert(transcript.end(), answered, last.end());
  EXPECT_EQ(Joined(blocks[0]), Joined(transcript)) << "the README's transcript is stale";

  // Ending the run takes two keys, with a pause between them; the closing lines are then read from
  // the screen that remains after the exit.
  session.Send(" ");
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(Joined(WithoutTrailingEmptyRows(blocks[1])), Joined(WithoutTrailingEmptyRows(session.Rows())));
}

TEST(ReleaseReadme, ChartPictureIsWhatSaveChartWritesForTheSameRun) {
  ScratchDir scratch;
  const fs::path saved = scratch.Path() / "chart.png";
  PtySession session(SeededRun({"--save-chart=" + saved.string()}));
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send("1000\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = "));
  session.Send("8\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? "));
  session.Send("n\r");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Send(" ");
  // Waits at most 100 rounds for the file and stops as soon as it exists, which need not mean that
  // it is complete. That is why the contents are compared only after the program has ended.
  for (int i = 0; i < 100 && !fs::exists(saved); ++i) session.Settle(std::chrono::milliseconds(50));
  session.Send(" ");
  ASSERT_EQ(session.WaitExit(), 0) << session.ScreenText();
  // The bytes must agree, not just the pixels. EXPECT_TRUE on the comparison keeps the binary
  // contents out of a failure message, where EXPECT_EQ would print them.
  EXPECT_TRUE(ReadWholeFile(saved) == ReadWholeFile(SourceDir() / "docs/chart.png"))
      << "docs/chart.png is not what the program draws now: run docs/make_pictures.sh";
}

// Lines without their ends: one '\r' before the '\n' is dropped, so CRLF files compare equal to
// the README's lines. A final line end adds no empty line.
std::vector<std::string> FileLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::stringstream text(ReadWholeFile(path));
  std::string line;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The curves table's last row, as the README tells it: the row before it
// again exactly when n is a multiple of the sample step (1 up to 30000,
// 2 up to 59999, ...).
TEST(ReleaseReadme, TheCurvesTablesLastRowIsWhatItSays) {
  // The text searched for spans a line break, so rewrapping this paragraph of the README fails the
  // test even if the words stay the same.
  EXPECT_NE(Readme().find("When n is a multiple of SampleStep (every n up to\n30000, every even n up to 59999"),
            std::string::npos);
  ScratchDir scratch;
  const fs::path curves = scratch.Path() / "curves.csv";
  // With step 2, 59998 = 2 * 29999 is a multiple and its last row comes twice, while the odd 30001
  // and 59999 get a last row that differs from the one before. 25 has step 1, so it repeats too.
  for (const auto& [n, repeats] : std::vector<std::pair<int, bool>>{{25, true}, {30001, false}, {59998, true},
                                                                   {59999, false}, {90000, true}}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    ASSERT_EQ(RunCommand({ProgramPath(), "--throws=" + std::to_string(n), "--runs=1", "--seed=7",
                          "--curves-csv=" + curves.string()})
                  .ExitCode,
              0);
    const std::vector<std::string> rows = FileLines(curves);
    ASSERT_GE(rows.size(), 3u);
    // All rounds write to the same path, so the last row has to name this round's n, such as
    // "1,25,"; a table left from the round before would fail here.
    EXPECT_EQ(rows[rows.size() - 1].rfind("1," + std::to_string(n) + ",", 0), 0u) << rows.back();
    EXPECT_EQ(rows[rows.size() - 1] == rows[rows.size() - 2], repeats) << rows[rows.size() - 2];
  }
}

// The batch example, the two tables and the band picture are what the
// commands the README names give.
TEST(ReleaseReadme, BatchExampleTablesAndBandPictureAreWhatTheProgramWrites) {
  // The blocks are taken by position: the batch example, the runs table, then the start of the
  // curves table. Further blocks may follow, but one put in front of these shifts them all.
  const std::vector<std::vector<std::string>> blocks = CodeBlocks("Options");
  ASSERT_GE(blocks.size(), 3u);
  const std::vector<std::string>& batch = blocks[0];
  ASSERT_FALSE(batch.empty());
  // The command is only compared as text; the arguments actually run are spelled out again below,
  // so a change to the example has to be made in both places.
  EXPECT_EQ(batch[0], "$ kiraso --throws=25 --runs=3 --raw-list --seed=1987");
  const CommandResult run = RunCommand({ProgramPath(), "--throws=25", "--runs=3", "--raw-list", "--seed=1987"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::string shown;
  // Starts at 1 to leave out the command line itself.
  for (std::size_t i = 1; i < batch.size(); ++i) shown += batch[i] + "\n";
  EXPECT_EQ(run.Output, shown);

  ScratchDir scratch;
  const fs::path runs = scratch.Path() / "runs.csv";
  const fs::path curves = scratch.Path() / "curves.csv";
  ASSERT_EQ(RunCommand({ProgramPath(), "--throws=25", "--runs=3", "--seed=1987", "--csv=" + runs.string(),
                        "--curves-csv=" + curves.string()})
                .ExitCode,
            0);
  EXPECT_EQ(FileLines(runs), blocks[1]);
  std::vector<std::string> start = blocks[2];
  ASSERT_EQ(start.back(), "...");
  // The "..." stands for the rows the README leaves out, so only as many written rows as it shows
  // are compared.
  start.pop_back();
  std::vector<std::string> written = FileLines(curves);
  // Without the min, a table shorter than the README's would be padded with empty lines.
  written.resize(std::min(written.size(), start.size()));
  EXPECT_EQ(written, start);

  const fs::path band = scratch.Path() / "chart-band.png";
  ASSERT_EQ(RunCommand({ProgramPath(), "--throws=1000", "--runs=8", "--seed=1987", "--band", "--lang=en",
                        "--save-chart=" + band.string()})
                .ExitCode,
            0);
  EXPECT_TRUE(ReadWholeFile(band) == ReadWholeFile(SourceDir() / "docs/chart-band.png"))
      << "docs/chart-band.png is not what the program draws now: run docs/make_pictures.sh";
}

TEST(ReleaseReadme, EveryPictureItShowsIsThereAndSmall) {
  std::set<std::string> shown;
  // Kept in a variable because the regex iterators point into the string; they would dangle on a
  // temporary.
  const std::string readme = Readme();
  // Group 1 is the path between the parentheses. The alternative text must not be empty: a picture
  // written as ![](...) is not found and then counts as not shown.
  const std::regex image(R"(!\[[^\]]+\]\(([^)]+)\))");
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), image); it != std::sregex_iterator(); ++it) {
    shown.insert((*it)[1].str());
  }
  std::set<std::string> pictures;
  // Looks only at docs itself, not at folders below it.
  for (const fs::directory_entry& entry : fs::directory_iterator(SourceDir() / "docs")) {
    if (entry.path().extension() != ".png") continue;
    pictures.insert("docs/" + entry.path().filename().string());
    EXPECT_LT(entry.file_size(), 100u * 1024u) << entry.path();
    EXPECT_EQ(ReadWholeFile(entry.path()).substr(1, 3), "PNG") << entry.path();
  }
  // Holds both ways: a picture in docs that the README does not show fails, and so does one shown
  // that is not a .png directly in docs.
  EXPECT_EQ(shown, pictures);
  // Keeps two empty or nearly empty sets from passing as equal.
  EXPECT_GE(shown.size(), 2u);
}

// The licence: MIT in LICENSE, with the holder --version names, and named in the README.
TEST(ReleaseReadme, NamesTheMitLicenceThatLicenseHolds) {
  const std::string licence = ReadWholeFile(SourceDir() / "LICENSE");
  EXPECT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 The Kiraso developers\n\n", 0), 0u) << licence;
  EXPECT_NE(licence.find("THE SOFTWARE IS PROVIDED \"AS IS\""), std::string::npos);
  // The whole section, heading included, up to the next "## " line; unlike CodeBlocks, it keeps
  // the plain text and ignores code fences.
  const std::vector<std::string> section = [] {
    std::vector<std::string> lines;
    std::stringstream text(Readme());
    std::string line;
    bool in = false;
    while (std::getline(text, line)) {
      if (line.rfind("## ", 0) == 0) in = line == "## Licence";
      if (in) lines.push_back(line);
    }
    return lines;
  }();
  // "." does not match a line end, so the words and the link to LICENSE must stand on one line, as
  // in "[MIT licence](LICENSE)".
  EXPECT_TRUE(std::regex_search(Joined(section), std::regex("MIT licence.*\\(LICENSE\\)"))) << Joined(section);
}

}  // namespace
}  // namespace kiraso::e2e
