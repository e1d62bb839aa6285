// Replacing a user's file: what is written arrives whole or not at all, the
// old file survives every failure byte for byte, nothing is left behind in
// the folder, and only regular files (or new ones) are ever written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "files/file_replacement.hpp"

namespace kiraso {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh folder per test, and what it holds.
class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kiraso_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) names.insert(entry.path().filename().string());
    return names;
  }

  // Writes `text` to `path` through a replacement; the reason on failure.
  static std::string Replace(const fs::path& path, const std::string& text) {
    FileReplacement file;
    std::string reason;
    if (!file.Begin(path.string(), &reason)) return reason;
    std::fwrite(text.data(), 1, text.size(), file.Stream());
    if (!file.Commit(&reason)) return reason;
    return "";
  }

  fs::path Dir;
};

TEST_F(FileReplacementTest, ANewFileGetsTheUsualPermissionsAndNothingElseIsLeft) {
  mode_t old = umask(027);
  EXPECT_EQ(Replace(Dir / "chart.png", "new"), "");
  umask(old);
  EXPECT_EQ(ReadAll(Dir / "chart.png"), "new");
  EXPECT_EQ(fs::status(Dir / "chart.png").permissions(), fs::perms(0640));
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
}

TEST_F(FileReplacementTest, AnOldFileIsReplacedWholeAndKeepsItsPermissions) {
  WriteAll(Dir / "chart.png", std::string(10000, 'o'));
  chmod((Dir / "chart.png").c_str(), 0600);
  EXPECT_EQ(Replace(Dir / "chart.png", "new"), "");
  EXPECT_EQ(ReadAll(Dir / "chart.png"), "new");
  EXPECT_EQ(fs::status(Dir / "chart.png").permissions(), fs::perms(0600));
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
}

TEST_F(FileReplacementTest, SymlinksAreFollowedToTheFileTheyName) {
  fs::create_directory(Dir / "real");
  WriteAll(Dir / "real" / "chart.png", "old");
  fs::create_symlink("real/chart.png", Dir / "relative");
  fs::create_symlink(Dir / "relative", Dir / "chained");
  fs::create_symlink("real/fresh.png", Dir / "dangling");

  EXPECT_EQ(Replace(Dir / "chained", "through two links"), "");
  EXPECT_EQ(ReadAll(Dir / "real" / "chart.png"), "through two links");
  EXPECT_TRUE(fs::is_symlink(Dir / "relative"));
  EXPECT_TRUE(fs::is_symlink(Dir / "chained"));

  EXPECT_EQ(Replace(Dir / "dangling", "made"), "");
  EXPECT_TRUE(fs::is_symlink(Dir / "dangling"));
  EXPECT_EQ(ReadAll(Dir / "real" / "fresh.png"), "made");
  EXPECT_EQ(Names(), (std::set<std::string>{"real", "relative", "chained", "dangling"}));
}

TEST_F(FileReplacementTest, OnlyRegularOrNewFilesAreWritten) {
  fs::create_directory(Dir / "folder");
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", Dir / "to-fifo");
  fs::create_symlink("loop", Dir / "loop");
  struct Case {
    fs::path Path;
    std::string Reason;
  };
  const Case cases[] = {
      {"", "no file name given"},
      {Dir / "folder", "Is a directory"},
      {Dir.string() + "/new/", "Is a directory"},
      {Dir / "fifo", "not a regular file"},  // opening it would wait for a reader
      {Dir / "to-fifo", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {Dir / "loop", "Too many levels of symbolic links"},
      {Dir / "missing" / "chart.png", "No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(Replace(c.Path, "x"), c.Reason) << c.Path;
  EXPECT_EQ(Names(), (std::set<std::string>{"folder", "fifo", "to-fifo", "loop"}));
}

TEST_F(FileReplacementTest, AReadOnlyFileIsLeftAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  WriteAll(Dir / "chart.png", "old");
  chmod((Dir / "chart.png").c_str(), 0444);
  EXPECT_EQ(Replace(Dir / "chart.png", "new"), "Permission denied");
  EXPECT_EQ(ReadAll(Dir / "chart.png"), "old");
}

TEST_F(FileReplacementTest, AnAbandonedFileLeavesTheOldOneAsItWas) {
  const std::string old("old chart \0 with a zero", 23);
  WriteAll(Dir / "chart.png", old);
  {
    FileReplacement file;
    std::string reason;
    ASSERT_TRUE(file.Begin((Dir / "chart.png").string(), &reason)) << reason;
    std::fputs("half a picture", file.Stream());
    std::fflush(file.Stream());
    EXPECT_EQ(Names().size(), 2u) << "the temporary file sits beside the target";
  }  // destroyed without Commit
  EXPECT_EQ(ReadAll(Dir / "chart.png"), old);
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
}

// A stand-in for the program's signal policy: what it was asked, and
// SIGXFSZ ignored from the first hold to the last release.
int Holds = 0, Releases = 0;
void HoldForTest() {
  if (Holds++ - Releases == 0) signal(SIGXFSZ, SIG_IGN);
}
void ReleaseForTest() {
  if (Holds - ++Releases == 0) signal(SIGXFSZ, SIG_DFL);
}

class FileSignalsTest : public FileReplacementTest {
 protected:
  void SetUp() override {
    FileReplacementTest::SetUp();
    Holds = Releases = 0;
    SetWritingSignals({&HoldForTest, &ReleaseForTest});
  }
  void TearDown() override {
    SetWritingSignals({});
    FileReplacementTest::TearDown();
  }
};

TEST_F(FileSignalsTest, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProgram) {
  const std::string old(3000, 'o');
  WriteAll(Dir / "chart.png", old);
  pid_t child = fork();
  if (child == 0) {
    rlimit limit{2048, 2048};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string reason = Replace(Dir / "chart.png", std::string(100000, 'n'));
    // SIGXFSZ is back to its default once the file is done with.
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    _exit(reason == "File too large" && now.sa_handler == SIG_DFL ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ReadAll(Dir / "chart.png") == old) << ReadAll(Dir / "chart.png").size() << " bytes";
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
}

TEST_F(FileSignalsTest, EveryFileBegunHoldsThePolicyUntilItIsDone) {
  std::string reason;
  auto first = std::make_unique<FileReplacement>();
  auto second = std::make_unique<FileReplacement>();
  ASSERT_TRUE(first->Begin((Dir / "runs.csv").string(), &reason)) << reason;
  ASSERT_TRUE(second->Begin((Dir / "curves.csv").string(), &reason)) << reason;
  EXPECT_EQ(Holds, 2);
  EXPECT_EQ(Releases, 0);
  first.reset();  // abandoned
  EXPECT_EQ(Releases, 1);
  EXPECT_TRUE(second->Commit(&reason)) << reason;
  EXPECT_EQ(Releases, 2);
  second->Abandon();  // done already: nothing more to give back
  // A file refused before it is written holds nothing it keeps.
  fs::create_directory(Dir / "folder");
  EXPECT_NE(Replace(Dir / "folder", "x"), "");
  EXPECT_EQ(Holds, Releases);
}

TEST_F(FileReplacementTest, TheEmergencyCleanupRemovesAFileBeingWritten) {
  WriteAll(Dir / "chart.png", "old");
  FileReplacement file;
  std::string reason;
  ASSERT_TRUE(file.Begin((Dir / "chart.png").string(), &reason)) << reason;
  ASSERT_EQ(Names().size(), 2u);
  RemoveUnfinishedFiles();  // what a fatal signal does
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
  EXPECT_EQ(ReadAll(Dir / "chart.png"), "old");
}

}  // namespace
}  // namespace kiraso
