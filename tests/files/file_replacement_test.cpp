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

#include <grp.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "files/file_replacement.hpp"

namespace kiraso {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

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

// A fresh folder per test, and what it holds; every test runs with the
// unnamed temporary file and with the named one that stands in for it where
// the filesystem has none.
class FileReplacementTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    FileReplacement::NamedTemporaryOnly = GetParam();
    std::string pattern = ::testing::TempDir() + "kiraso_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override {
    FileReplacement::NamedTemporaryOnly = false;
    fs::remove_all(Dir);
  }
  static bool Named() { return GetParam(); }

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

TEST_P(FileReplacementTest, ANewFileGetsTheUsualPermissionsAndNothingElseIsLeft) {
  mode_t old = umask(027);
  EXPECT_EQ(Replace(Dir / "chart.png", "new"), "");
  umask(old);
  EXPECT_EQ(ReadAll(Dir / "chart.png"), "new");
  EXPECT_EQ(fs::status(Dir / "chart.png").permissions(), fs::perms(0640));
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
}

TEST_P(FileReplacementTest, AnOldFileIsReplacedWholeAndKeepsItsPermissions) {
  WriteAll(Dir / "chart.png", std::string(10000, 'o'));
  chmod((Dir / "chart.png").c_str(), 0600);
  EXPECT_EQ(Replace(Dir / "chart.png", "new"), "");
  EXPECT_EQ(ReadAll(Dir / "chart.png"), "new");
  EXPECT_EQ(fs::status(Dir / "chart.png").permissions(), fs::perms(0600));
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
}

TEST_P(FileReplacementTest, SymlinksAreFollowedToTheFileTheyName) {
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

TEST_P(FileReplacementTest, OnlyRegularOrNewFilesAreWritten) {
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
      {Dir / "fifo" / "chart.png", "Not a directory"},
      {Dir.string() + "/folder/..", "Is a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(Replace(c.Path, "x"), c.Reason) << c.Path;
  // /dev/stdout when it is a pipe: the system's link names no path ("pipe:[...]").
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_EQ(Replace("/proc/self/fd/" + std::to_string(pipeEnds[1]), "x"), "not a regular file");
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(Names(), (std::set<std::string>{"folder", "fifo", "to-fifo", "loop"}));
}

TEST_P(FileReplacementTest, AReadOnlyFileIsLeftAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  WriteAll(Dir / "chart.png", "old");
  chmod((Dir / "chart.png").c_str(), 0444);
  EXPECT_EQ(Replace(Dir / "chart.png", "new"), "Permission denied");
  EXPECT_EQ(ReadAll(Dir / "chart.png"), "old");
}

TEST_P(FileReplacementTest, AnAbandonedFileLeavesTheOldOneAsItWas) {
  const std::string old("old chart \0 with a zero", 23);
  WriteAll(Dir / "chart.png", old);
  {
    FileReplacement file;
    std::string reason;
    ASSERT_TRUE(file.Begin((Dir / "chart.png").string(), &reason)) << reason;
    std::fputs("half a picture", file.Stream());
    std::fflush(file.Stream());
    // A named temporary file sits beside the target; an unnamed one is nowhere.
    EXPECT_EQ(Names().size(), Named() ? 2u : 1u);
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

TEST_P(FileSignalsTest, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProgram) {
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

TEST_P(FileSignalsTest, EveryFileBegunHoldsThePolicyUntilItIsDone) {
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

TEST_P(FileReplacementTest, TheEmergencyCleanupRemovesAFileBeingWritten) {
  WriteAll(Dir / "chart.png", "old");
  FileReplacement file;
  std::string reason;
  ASSERT_TRUE(file.Begin((Dir / "chart.png").string(), &reason)) << reason;
  ASSERT_EQ(Names().size(), Named() ? 2u : 1u);
  RemoveUnfinishedFiles();  // what a fatal signal does
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
  EXPECT_EQ(ReadAll(Dir / "chart.png"), "old");
}

// What `work` says when run by a plain user (nobody), in a child process:
// root's rights would hide what the folder's and file's modes allow.
std::string AsPlainUser(const std::function<std::string()>& work) {
  if (geteuid() != 0) return work();
  int result[2];
  if (pipe(result) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    std::string said = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                               setresuid(kNobody, kNobody, kNobody) == 0
                           ? work()
                           : "cannot become a plain user";
    [[maybe_unused]] const ssize_t n = write(result[1], said.data(), said.size());
    _exit(0);
  }
  close(result[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(result[0]);
  waitpid(child, nullptr, 0);
  return said;
}

TEST_P(FileReplacementTest, AWritableFileInAFolderThatIsNotSaysTheFolderIsAtFault) {
  fs::create_directory(Dir / "locked");
  WriteAll(Dir / "locked" / "chart.png", "old");
  chmod((Dir / "locked" / "chart.png").c_str(), 0666);
  chmod((Dir / "locked").c_str(), 0555);
  chmod(Dir.c_str(), 0755);
  const fs::path target = Dir / "locked" / "chart.png";
  EXPECT_EQ(AsPlainUser([&] { return Replace(target, "new"); }), kFolderNotWritable);
  EXPECT_EQ(ReadAll(target), "old");
  chmod((Dir / "locked").c_str(), 0755);
}

// The kernel's rule for links in shared folders (fs.protected_symlinks),
// applied whatever the system is set to: in a sticky folder that everyone
// may write to, a link is followed only when it is the user's own or the
// folder owner's.
TEST_P(FileReplacementTest, LinksPlantedInASharedFolderAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  constexpr uid_t kFolderOwner = 23456;
  constexpr uid_t kStranger = 34567;
  fs::create_directory(Dir / "victim");
  fs::create_directory(Dir / "victim" / "folder");
  fs::create_directory(Dir / "shared");
  chmod(Dir.c_str(), 0755);
  WriteAll(Dir / "victim" / "important.txt", "private");
  chmod((Dir / "victim" / "important.txt").c_str(), 0600);
  struct Case {
    const char* Name;
    const char* Target;  // under victim/
    uid_t LinkOwner;
    mode_t FolderMode;
    bool Followed;
  };
  const Case cases[] = {
      {"stranger.png", "important.txt", kStranger, 01777, false},
      {"dangling.png", "made-by-the-planter.txt", kStranger, 01777, false},
      {"on-the-way", "folder", kStranger, 01777, false},  // a folder on the way to the file
      {"owner.png", "owners.txt", kFolderOwner, 01777, true},
      {"mine.png", "mine.txt", 0, 01777, true},
      {"not-sticky.png", "not-sticky.txt", kStranger, 0777, true},
      {"sticky-only.png", "sticky-only.txt", kStranger, 01755, true},
  };
  for (const Case& c : cases) {
    chmod((Dir / "shared").c_str(), c.FolderMode);
    ASSERT_EQ(chown((Dir / "shared").c_str(), kFolderOwner, kFolderOwner), 0);
    const fs::path link = Dir / "shared" / c.Name;
    fs::create_symlink(Dir / "victim" / c.Target, link);
    ASSERT_EQ(lchown(link.c_str(), c.LinkOwner, c.LinkOwner), 0);
    const fs::path named = c.Target == std::string("folder") ? link / "chart.png" : link;
    const std::string said = Replace(named, "PNG");
    if (c.Followed) {
      EXPECT_EQ(said, "") << c.Name;
      EXPECT_EQ(ReadAll(Dir / "victim" / c.Target), "PNG") << c.Name;
    } else {
      EXPECT_EQ(said, kSharedLink) << c.Name;
    }
  }
  // Nothing written anywhere: the private file as it was, nothing made.
  EXPECT_EQ(ReadAll(Dir / "victim" / "important.txt"), "private");
  EXPECT_EQ(fs::status(Dir / "victim" / "important.txt").permissions(), fs::perms(0600));
  EXPECT_FALSE(fs::exists(Dir / "victim" / "made-by-the-planter.txt"));
  EXPECT_TRUE(fs::is_empty(Dir / "victim" / "folder"));
  // To a plain user root's link is a stranger's too.
  chmod((Dir / "shared").c_str(), 01777);
  EXPECT_EQ(AsPlainUser([&] { return Replace(Dir / "shared" / "mine.png", "x"); }), kSharedLink);
}

// Killed while writing (SIGKILL, the OOM killer): nothing is left in the folder.
TEST_P(FileReplacementTest, AProgramKilledWhileWritingLeavesNothingBehind) {
  if (Named()) GTEST_SKIP() << "a named temporary file is left; only an unnamed one cannot be";
  WriteAll(Dir / "runs.csv", "old");
  const pid_t child = fork();
  if (child == 0) {
    FileReplacement file;
    std::string reason;
    if (!file.Begin((Dir / "runs.csv").string(), &reason)) _exit(1);
    std::fputs(std::string(1 << 20, 'n').c_str(), file.Stream());
    std::fflush(file.Stream());
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Names(), std::set<std::string>{"runs.csv"});
  EXPECT_EQ(ReadAll(Dir / "runs.csv"), "old");
}

// The file being written never has rights the old one had not, not even
// before it is complete: looked at through the descriptor the writer holds.
TEST_P(FileReplacementTest, TheFileBeingWrittenHasThePrivateFilesRightsFromTheStart) {
  WriteAll(Dir / "private.csv", "old");
  chmod((Dir / "private.csv").c_str(), 0600);
  const mode_t old = umask(0);
  FileReplacement file;
  std::string reason;
  ASSERT_TRUE(file.Begin((Dir / "private.csv").string(), &reason)) << reason;
  umask(old);
  std::set<mode_t> modes;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.parent_path() != Dir || target.filename() == "private.csv") continue;
    struct stat st {};
    if (stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) modes.insert(st.st_mode & 07777);
  }
  EXPECT_EQ(modes, std::set<mode_t>{0600});
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, FileReplacementTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Named" : "Unnamed"); });
INSTANTIATE_TEST_SUITE_P(TemporaryFiles, FileSignalsTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Named" : "Unnamed"); });

}  // namespace
}  // namespace kiraso
