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

namespace kiraso::e2e {
namespace {

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "kiraso_views_" + std::to_string(getpid()) + "_" + name;
}

TEST(ViewsE2E, ViewsInTurnInTmuxThenTheSummaryAndTheClosingLines) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string socket = TempPath("tmux");
  const std::string tmux = "tmux -S " + socket + " ";
  const std::string done = TempPath("exit");
  std::remove(done.c_str());
  const std::string command = tmux + "new-session -d -x 90 -y 30 -e LC_ALL=C.UTF-8 -e TZ=UTC \"" + ProgramPath() +
                              " --seed=1987 --show=difference,streaks --stats --chart=symbols; echo \\$? > " + done +
                              "; sleep 30\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto capture = [&] {
    std::string text;
    if (FILE* pipe = popen((tmux + "capture-pane -p").c_str(), "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
      pclose(pipe);
    }
    return text;
  };
  auto waitFor = [&](const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (capture().find(text) != std::string::npos) return true;
      usleep(50000);
    }
    return false;
  };
  auto keys = [&](const std::string& k) { ASSERT_EQ(std::system((tmux + "send-keys " + k).c_str()), 0) << k; };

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
  for (const char* text : {"+200", "-200", "(max: 1000)"}) EXPECT_NE(capture().find(text), std::string::npos) << text;
  keys("Space");
  // The next view on the same screen.
  EXPECT_TRUE(waitFor("L\u00e4ngste Folge gleicher Seiten")) << capture();
  EXPECT_EQ(capture().find("Kopf - Zahl"), std::string::npos) << capture();
  keys("Space");
  EXPECT_TRUE(waitFor("Zusammenfassung aller Durchl\u00e4ufe (N = 20, n = 1000):")) << capture();
  EXPECT_NE(capture().find("Mittlere l\u00e4ngste Folge gleicher Seiten"), std::string::npos) << capture();
  keys("Space");
  EXPECT_TRUE(waitFor("KiraSoft Mailbox")) << capture();
  std::string code;
  for (int i = 0; i < 100 && code.empty(); ++i) {
    if (FILE* f = std::fopen(done.c_str(), "r")) {
      char buffer[16] = {};
      if (std::fgets(buffer, sizeof buffer, f)) code = buffer;
      std::fclose(f);
    }
    if (code.empty()) usleep(50000);
  }
  EXPECT_EQ(code, "0\n");
  [[maybe_unused]] const int killed = std::system((tmux + "kill-server").c_str());
  std::remove(done.c_str());
  std::remove(socket.c_str());
}

TEST(ViewsE2E, BatchRunSavesEachViewUnderItsName) {
  const std::string stem = TempPath("chart");
  const DetachedResult run = RunDetached({ProgramPath(), "--throws=500", "--runs=10", "--seed=3",
                                          "--show=histogram,leads", "--save-chart=" + stem + ".png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  for (const char* view : {"histogram", "leads"}) {
    const std::string path = stem + "-" + view + ".png";
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_GT(info.st_size, 1000) << path;
    std::remove(path.c_str());
  }
  struct stat none {};
  EXPECT_NE(stat((stem + ".png").c_str(), &none), 0);
}

}  // namespace
}  // namespace kiraso::e2e
