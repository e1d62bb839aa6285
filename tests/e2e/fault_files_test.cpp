// The files the program writes, against what others may have prepared: a
// link planted in a shared folder, and who may read a file while it is
// being replaced.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/detached_run.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 34567;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "kiraso-files-XXXXXX").string();
    Root = mkdtemp(pattern.data());
    chmod(Root.c_str(), 0755);  // a plain user must reach the shared folder
  }
  ~Folder() { fs::remove_all(Root); }
  fs::path Root;
};

// Another user plants a link in a shared folder (sticky, everyone may write)
// to a private file of the user, or to where that user would make one; the
// user's --save-chart there is refused, and nothing is written anywhere.
// Run as root and as a plain user, whatever fs.protected_symlinks says.
TEST(FaultFilesE2E, ALinkPlantedInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  for (const bool plain : {false, true}) {
    Folder dir;
    const uid_t victim = plain ? kNobody : 0;
    fs::create_directory(dir.Root / "home");
    fs::create_directory(dir.Root / "shared");
    chmod((dir.Root / "shared").c_str(), 01777);
    const fs::path important = dir.Root / "home" / "important.txt";
    {
      std::ofstream(important) << "private";
    }
    chmod(important.c_str(), 0600);
    ASSERT_EQ(chown((dir.Root / "home").c_str(), victim, victim), 0);
    ASSERT_EQ(chown(important.c_str(), victim, victim), 0);
    const fs::path planted = dir.Root / "shared" / "chart.png";
    const fs::path dangling = dir.Root / "shared" / "other.png";
    fs::create_symlink(important, planted);
    fs::create_symlink(dir.Root / "home" / "chosen.txt", dangling);
    ASSERT_EQ(lchown(planted.c_str(), kStranger, kStranger), 0);
    ASSERT_EQ(lchown(dangling.c_str(), kStranger, kStranger), 0);

    for (const fs::path& link : {planted, dangling}) {
      std::vector<std::string> args = {ProgramPath(), "--throws=10", "--runs=2", "--save-chart=" + link.string()};
      if (plain) {
        args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
      }
      const DetachedResult run = RunDetached(args);
      EXPECT_EQ(run.ExitCode, 1) << run.Err;
      EXPECT_EQ(run.Err, "kiraso: kann die Grafik nicht nach '" + link.string() +
                             "' schreiben: der Pfad führt über eine symbolische Verknüpfung in einem Ordner "
                             "mit Sticky-Bit, in den andere schreiben dürfen, und sie gehört weder Ihnen noch dem "
                             "Besitzer des Ordners\n")
          << (plain ? "as a plain user" : "as root");
    }
    EXPECT_EQ(ReadAll(important), "private");
    EXPECT_EQ(fs::status(important).permissions(), fs::perms(0600));
    EXPECT_FALSE(fs::exists(dir.Root / "home" / "chosen.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root / "home"), fs::directory_iterator()), 1);
  }
}

// The leak checker of a sanitized build cannot run under a tracer.
constexpr const char* kNoLeakCheckUnderTrace =
    "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; ";

// A private table's replacement is made with no more rights than the old
// one has, not widened and then narrowed: the calls the program makes, as
// strace shows them, create every file with the old file's mode.
TEST(FaultFilesE2E, APrivateFilesReplacementIsNeverReadableByOthers) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  Folder dir;
  const fs::path table = dir.Root / "runs.csv";
  {
    std::ofstream(table) << "old";
  }
  chmod(table.c_str(), 0600);
  const fs::path trace = dir.Root / "trace";
  // umask 0: whatever the program asks for is what the file gets.
  const std::string script = std::string("umask 0; ") + kNoLeakCheckUnderTrace + "exec \"$@\"";
  const DetachedResult run = RunDetached({"sh", "-c", script, "sh", "/usr/bin/strace", "-f", "-qq",
                                          "-e", "trace=open,openat", "-o", trace.string(), ProgramPath(),
                                          "--throws=10", "--runs=2", "--csv=" + table.string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string calls = ReadAll(trace);
  const std::regex creating(R"((O_CREAT|O_TMPFILE)[^)]*, (0[0-7]+)\))");
  int created = 0;
  for (std::sregex_iterator at(calls.begin(), calls.end(), creating), end; at != end; ++at) {
    EXPECT_EQ((*at)[2].str(), "0600") << at->str();
    ++created;
  }
  EXPECT_GE(created, 1) << calls;
  EXPECT_EQ(fs::status(table).permissions(), fs::perms(0600));
}

// Two outputs that are one file, or one and the file standard output goes
// to: a usage error before any work, and every file as it was.
TEST(FaultFilesE2E, OutputsThatAreOneFileAreRefusedBeforeAnyWork) {
  Folder dir;
  const std::string at = dir.Root.string() + "/";
  const std::string batch = "\"$0\" --lang=en --throws=10 --runs=2 ";
  struct Case {
    std::string Command;  // run by sh with the program as $0, in the folder
    std::string Message;  // after "kiraso: "
  };
  const Case cases[] = {
      {batch + "--csv=x --curves-csv=x", "--csv and --curves-csv name the same file 'x'"},
      {batch + "--csv=same.png --save-chart=./same.png", "--save-chart and --csv name the same file './same.png'"},
      {batch + "--csv=old.txt --curves-csv=hard.txt", "--csv and --curves-csv name the same file 'old.txt'"},
      {batch + "--csv=o.txt > o.txt", "--csv and standard output name the same file 'o.txt'"},
      {batch + "--csv=/dev/stdout > o.txt", "--csv and standard output name the same file '/dev/stdout'"},
      {"\"$0\" --lang=en --chart=none --save-chart=chart --csv=link.txt",
       "--save-chart and --csv name the same file 'chart'"},
      {batch + "--curves-csv=x --csv=x", "--csv and --curves-csv name the same file 'x'"},
      {batch + "--report=r.html --csv=./r.html", "--csv and --report name the same file './r.html'"},
      // Each view's chart is a file of its own.
      {batch + "--show=frequency,histogram --save-chart=c.png --csv=c-histogram.png",
       "--save-chart and --csv name the same file 'c-histogram.png'"},
      {"\"$0\" --throws=10 --runs=2 --csv=x --curves-csv=x", "--csv und --curves-csv nennen dieselbe Datei 'x'"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir.Root / "o.txt");
    fs::remove_all(dir.Root / "x");
    fs::remove_all(dir.Root / "same.png");
    fs::remove_all(dir.Root / "r.html");
    {
      std::ofstream(dir.Root / "old.txt") << "old";
    }
    fs::remove(dir.Root / "hard.txt");
    fs::remove(dir.Root / "link.txt");
    fs::create_hard_link(dir.Root / "old.txt", dir.Root / "hard.txt");
    fs::create_symlink("hard.txt", dir.Root / "link.txt");
    fs::remove(dir.Root / "chart");  // a chart's name: no extension is a PNG
    fs::create_symlink("old.txt", dir.Root / "chart");
    const DetachedResult run = RunDetached({"sh", "-c", "cd \"$1\" && " + c.Command, ProgramPath(), at});
    EXPECT_EQ(run.ExitCode, 2) << c.Command << ": " << run.Err;
    const std::string tryHelp = c.Message.find("nennen") != std::string::npos
                                    ? "Mehr dazu mit 'kiraso --help'.\n"
                                    : "Try 'kiraso --help' for more information.\n";
    EXPECT_EQ(run.Err, "kiraso: " + c.Message + "\n" + tryHelp) << c.Command;
    EXPECT_EQ(ReadAll(dir.Root / "old.txt"), "old") << c.Command;
    EXPECT_FALSE(fs::exists(dir.Root / "x")) << c.Command;
    EXPECT_FALSE(fs::exists(dir.Root / "same.png")) << c.Command;
    EXPECT_FALSE(fs::exists(dir.Root / "r.html")) << c.Command;
    if (fs::exists(dir.Root / "o.txt")) {
      EXPECT_EQ(ReadAll(dir.Root / "o.txt"), "") << c.Command;  // the summary not written either
    }
  }
  // A pipe is no file: the summary goes on, and the table is refused as
  // what it is, not as a file that is not there.
  const DetachedResult piped =
      RunDetached({"bash", "-c", "set -o pipefail; \"$0\" --lang=en --throws=10 --runs=2 --csv=/dev/stdout | cat",
                   ProgramPath()});
  EXPECT_EQ(piped.ExitCode, 1);
  EXPECT_EQ(piped.Err, "kiraso: cannot write table to '/dev/stdout': not a regular file\n");
}

}  // namespace
}  // namespace kiraso::e2e
