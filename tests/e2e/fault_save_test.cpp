// --save-chart when the chart cannot be saved, driven against the real
// program. Where that can be known before the dialogue, the reason and exit
// code 1 come at once; a save that fails halfway comes after the chart and
// the closing lines, and ends with the reason and exit code 1. The old file,
// if there was one, is left byte for byte and nothing is left beside it; a
// FIFO or a device is refused, never opened.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/fault_support.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Not a PNG: whatever the user kept there before, 20,000 bytes of it.
std::string OldContents() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += static_cast<char>('A' + i * 7 % 26);
  return text;
}

class SaveFolder {
 public:
  SaveFolder() {
    std::string pattern = ::testing::TempDir() + "kiraso_save_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) Dir = pattern;
  }
  ~SaveFolder() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  fs::path Dir;
};

// Types a short dialogue with the chart shown as none, then the key after it.
int RunToTheEnd(PtySession& session) {
  AnswerDialogue(session, "100", "2", "n");
  if (!session.WaitForText("- TASTE -")) return -2;
  session.Send(" ");
  session.Settle();
  session.Send(" ");
  return session.WaitExit(seconds(10));
}

void ExpectReported(const PtySession& session, const std::string& path, const std::string& reason) {
  // A long path wraps the message onto the next row.
  std::string screen = session.ScreenText();
  std::erase(screen, '\n');
  const std::string message = "kiraso: kann die Grafik nicht nach '" + path + "' schreiben: " + reason;
  EXPECT_NE(screen.find(message), std::string::npos) << screen;
  EXPECT_LT(screen.find("KiraSoft Mailbox"), screen.find(message)) << screen;
}

struct PlaceCase {
  const char* Name;
  std::function<std::string(const fs::path&)> Prepare;  // the path to save to, in a fresh folder
  const char* Reason;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.Name; }

class FaultSaveChartTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FaultSaveChartTest, APlaceNoChartCanBeSavedIsReportedBeforeTheDialogue) {
  SaveFolder folder;
  const std::string path = GetParam().Prepare(folder.Dir);
  const std::set<std::string> before = Names(folder.Dir);
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=none", "--save-chart=" + path};
  setup.FakeTime = kFrozenTime;
  setup.Columns = 200;  // a blank where the line wraps would be lost
  PtySession session(setup);
  ExpectEndedBeforeTheDialogue(session, "kann die Grafik nicht nach '" + path + "' schreiben: " + GetParam().Reason);
  EXPECT_EQ(Names(folder.Dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Places, FaultSaveChartTest,
    ::testing::Values(
        PlaceCase{"NoSuchFolder", [](const fs::path&) { return std::string("/no-dir/c.png"); },
                  "Datei oder Ordner nicht gefunden"},
        PlaceCase{"Unwritable", [](const fs::path&) { return std::string("/sys/kiraso-chart.png"); },
                  "Keine Berechtigung (der Ordner lässt keine neue Datei anlegen, und die Datei wird durch eine "
                  "neue ersetzt)"},
        PlaceCase{"AFolder", [](const fs::path& dir) { return dir.string(); }, "Ist ein Ordner"},
        // Opening a FIFO waits for a reader that never comes.
        PlaceCase{"AFifo",
                  [](const fs::path& dir) {
                    mkfifo((dir / "fifo").c_str(), 0600);
                    return (dir / "fifo").string();
                  },
                  "keine gewöhnliche Datei"},
        PlaceCase{"ASymlinkToAFifo",
                  [](const fs::path& dir) {
                    mkfifo((dir / "fifo").c_str(), 0600);
                    fs::create_symlink("fifo", dir / "chart.png");
                    return (dir / "chart.png").string();
                  },
                  "keine gewöhnliche Datei"},
        PlaceCase{"ADevice", [](const fs::path&) { return std::string("/dev/full"); }, "keine gewöhnliche Datei"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A picture library that cannot be loaded (here a broken one found first on
// the library path) is found before the dialogue, not after the chart.
TEST(FaultSaveLibraryTest, APictureLibraryThatCannotBeLoadedIsSaidBeforeTheDialogue) {
  SaveFolder folder;
  std::ofstream(folder.Dir / "libpng16.so.16") << "not a library";
  const std::string path = (folder.Dir / "chart.png").string();
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=none", "--save-chart=" + path};
  setup.Env = {{"LD_LIBRARY_PATH", folder.Dir.string()}};
  setup.Columns = 250;
  PtySession session(setup);
  EXPECT_EQ(session.WaitExit(), 1) << session.ScreenText();
  const std::string said = "kiraso: kann die Grafik nicht nach '" + path +
                           "' schreiben: libpng16.so.16 kann nicht geladen werden: ";
  EXPECT_EQ(session.ScreenText().rfind(said, 0), 0u) << session.ScreenText();
  EXPECT_EQ(session.RawOutput().find("n = "), std::string::npos) << "the dialogue began";
  EXPECT_FALSE(fs::exists(path));
}

// A save that fails halfway: under a file size limit (SIGXFSZ would kill the
// program with the terminal raw) and on a full disk. The old file stays.
bool CanMountPrivateTmpfs() {
  return std::system("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' >/dev/null 2>&1") == 0;
}

TEST(FaultSaveHalfwayTest, AFileSizeLimitKeepsTheOldChartAndEndsWithExitCode1) {
  SaveFolder folder;
  const fs::path chart = folder.Dir / "chart.png";
  std::ofstream(chart, std::ios::binary) << OldContents();
  PtySession::Setup setup;
  // 4 blocks of 512 bytes: the old file is larger, the new one cannot be written.
  setup.Args = {"sh", "-c", "ulimit -f 4 && exec \"$@\"", "sh", ProgramPath(), "--chart=none",
                "--save-chart=" + chart.string()};
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  EXPECT_EQ(RunToTheEnd(session), 1) << session.ScreenText();
  ExpectReported(session, chart.string(), "Datei zu groß");
  EXPECT_TRUE(session.LeftAsFound());
  EXPECT_TRUE(ReadAll(chart) == OldContents()) << ReadAll(chart).size() << " bytes";
  EXPECT_EQ(Names(folder.Dir), std::set<std::string>{"chart.png"});
}

TEST(FaultSaveHalfwayTest, AFullDiskKeepsTheOldChartAndEndsWithExitCode1) {
  if (!CanMountPrivateTmpfs()) GTEST_SKIP() << "needs unshare and a private tmpfs";
  SaveFolder folder;
  std::ofstream(folder.Dir / "old.png", std::ios::binary) << OldContents();
  // A 64 KB disk of its own, in a mount namespace of its own: the old chart,
  // then a file that takes all the space left. What is left there afterwards
  // is listed for the test, since the disk goes with the namespace.
  const std::string script =
      "d=\"$2/disk\"; mkdir \"$d\" && mount -t tmpfs -o size=64k tmpfs \"$d\" || exit 97\n"
      "cp \"$2/old.png\" \"$d/chart.png\" && head -c 1000000 /dev/zero >\"$d/filler\" 2>/dev/null\n"
      "\"$1\" --chart=none --save-chart=\"$d/chart.png\"; rc=$?\n"
      "cmp -s \"$2/old.png\" \"$d/chart.png\" && echo same >\"$2/result\"; ls -A \"$d\" >>\"$2/result\"\n"
      "exit $rc\n";
  PtySession::Setup setup;
  setup.Args = {"unshare", "-rm", "sh", "-c", script, "sh", ProgramPath(), folder.Dir.string()};
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  EXPECT_EQ(RunToTheEnd(session), 1) << session.ScreenText();
  ExpectReported(session, (folder.Dir / "disk" / "chart.png").string(), "Kein Platz mehr auf dem Gerät");
  EXPECT_TRUE(session.LeftAsFound());
  EXPECT_EQ(ReadAll(folder.Dir / "result"), "same\nchart.png\nfiller\n");
}

// Replacing a chart that is there: through the user's symlink, keeping the
// file's permissions, nothing left beside it.
TEST(FaultSaveReplaceTest, AnOldChartIsReplacedThroughTheUsersSymlink) {
  SaveFolder folder;
  fs::create_directory(folder.Dir / "charts");
  const fs::path real = folder.Dir / "charts" / "latest.png";
  std::ofstream(real, std::ios::binary) << OldContents();
  chmod(real.c_str(), 0600);
  fs::create_symlink("charts/latest.png", folder.Dir / "chart.png");
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=none", "--save-chart=" + (folder.Dir / "chart.png").string()};
  setup.FakeTime = kFrozenTime;
  PtySession session(setup);
  EXPECT_EQ(RunToTheEnd(session), 0) << session.ScreenText();
  EXPECT_TRUE(session.LeftAsFound());
  EXPECT_TRUE(fs::is_symlink(folder.Dir / "chart.png"));
  EXPECT_EQ(ReadAll(real).substr(1, 3), "PNG");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0600));
  EXPECT_EQ(Names(folder.Dir / "charts"), std::set<std::string>{"latest.png"});
}

// A batch run that is ended by a signal while its tables are written: the
// old tables stay as they were and nothing is left beside them.
class FaultSaveSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(FaultSaveSignalTest, ABatchEndedMidwayLeavesTheOldTables) {
  SaveFolder folder;
  const fs::path runs = folder.Dir / "runs.csv", curves = folder.Dir / "curves.csv";
  std::ofstream(runs, std::ios::binary) << OldContents();
  std::ofstream(curves, std::ios::binary) << OldContents();
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--throws=7649999", "--runs=65535", "--csv=" + runs.string(),
                "--curves-csv=" + curves.string()};
  PtySession session(setup);
  // Running, its tables begun: two files open in the folder, unnamed (or
  // named beside the old ones, where the filesystem has no unnamed files).
  auto begun = [&] {
    int open = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(session.Pid()) + "/fd", error)) {
      const fs::path target = fs::read_symlink(entry.path(), error);
      if (!error && target.parent_path() == folder.Dir && target.filename() != "runs.csv" &&
          target.filename() != "curves.csv") {
        ++open;
      }
    }
    return open;
  };
  const auto deadline = std::chrono::steady_clock::now() + seconds(10);
  while (begun() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_EQ(begun(), 2) << "the tables were not begun";
  session.Signal(GetParam());
  EXPECT_EQ(session.WaitExit(seconds(10)), 128 + GetParam());
  EXPECT_EQ(Names(folder.Dir), (std::set<std::string>{"curves.csv", "runs.csv"}));
  EXPECT_TRUE(ReadAll(runs) == OldContents());
  EXPECT_TRUE(ReadAll(curves) == OldContents());
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultSaveSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                           return info.param == SIGTERM ? "Sigterm" : info.param == SIGINT ? "Sigint" : "Sighup";
                         });

}  // namespace
}  // namespace kiraso::e2e
