// The views in the real program: one after the other in a terminal of
// symbols, the summary of all runs, and a batch run saving each view.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "tests/support/detached_run.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/support/tmux_pane.hpp"

namespace kiraso::e2e {
namespace {

// The process id keeps two runs of the tests at the same time apart: in process 4711, "chart"
// becomes "kiraso_views_4711_chart" in the temporary folder.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "kiraso_views_" + std::to_string(getpid()) + "_" + name;
}

// Each key is sent only after the text that asks for it has shown up, since a key sent early could
// answer the wrong question. The dialogue's prompts are asserted because the later steps depend on
// them; a view that is missing is only noted, and the test goes on.
TEST(ViewsE2E, ViewsInTurnInTmuxThenTheSummaryAndTheClosingLines) {
  // The shell's "command -v" ends with a code other than 0 when tmux is not found, so the test is
  // skipped there and does not fail.
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane(TempPath(""));
  ASSERT_TRUE(pane.Start(90, 30, {"LC_ALL=C.UTF-8", "TZ=UTC"},
                         std::string(ProgramPath()) + " --seed=1987 --show=difference,streaks --stats --chart=symbols"));
  auto capture = [&] { return pane.Capture(); };
  auto waitFor = [&](const std::string& text) { return pane.WaitFor(text); };
  auto keys = [&](const std::string& k) { EXPECT_TRUE(pane.Keys(k)) << k; };

  ASSERT_TRUE(waitFor("    n =")) << capture();
  keys("1000 Enter");
  ASSERT_TRUE(waitFor("Durchl\u00e4ufe =")) << capture();
  keys("20 Enter");
  ASSERT_TRUE(waitFor("(j/n) ?")) << capture();
  keys("n Enter");
  ASSERT_TRUE(waitFor("- TASTE -")) << capture();
  keys("Space");
  // Kopf - Zahl, its labels as text.
  EXPECT_TRUE(waitFor("\u2588\u2588: Kopf - Zahl")) << capture();
  // With n = 1000 the difference can reach 1000 at most, when every toss shows the same side; that
  // is the maximum in the label.
  for (const char* text : {"+200", "-200", "(max: 1000)"}) EXPECT_NE(capture().find(text), std::string::npos) << text;
  keys("Space");
  // The next view on the same screen.
  EXPECT_TRUE(waitFor("L\u00e4ngste Folge gleicher Seiten")) << capture();
  // The first view's title must be gone, so the second one has replaced it and is not merely drawn
  // below.
  EXPECT_EQ(capture().find("Kopf - Zahl"), std::string::npos) << capture();
  keys("Space");
  // N and n repeat the answers typed above, 20 runs of 1000 throws.
  EXPECT_TRUE(waitFor("Zusammenfassung aller Durchl\u00e4ufe (N = 20, n = 1000):")) << capture();
  EXPECT_NE(capture().find("Mittlere l\u00e4ngste Folge gleicher Seiten"), std::string::npos) << capture();
  keys("Space");
  EXPECT_TRUE(waitFor("KiraSoft Mailbox")) << capture();
  EXPECT_EQ(pane.WaitExitStatus(), "0\n");
}

TEST(ViewsE2E, BatchRunSavesEachViewUnderItsName) {
  // Kept without its extension, because the view's name goes in between: "chart.png" is saved as
  // "chart-histogram.png" and "chart-leads.png".
  const std::string stem = TempPath("chart");
  const DetachedResult run = RunDetached({ProgramPath(), "--throws=500", "--runs=10", "--seed=3",
                                          "--show=histogram,leads", "--save-chart=" + stem + ".png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  for (const char* view : {"histogram", "leads"}) {
    const std::string path = stem + "-" + view + ".png";
    // Zeroed, so that after a failed stat the size reads 0 and the check of the size fails as
    // well.
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_GT(info.st_size, 1000) << path;
    std::remove(path.c_str());
  }
  // With two views the name as given stands for neither, so no file may bear it.
  struct stat none {};
  EXPECT_NE(stat((stem + ".png").c_str(), &none), 0);
}

}  // namespace
}  // namespace kiraso::e2e
