// The Debian package as `make package` makes it, from the build tree the
// tests run from: its control fields, its dependencies against the libraries
// the program links, its files, and the program run from it. With CI=true
// and as root, it is also installed and removed for real with apt-get.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_session.hpp"
#include "tests/e2e/release_support.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// "libc6 (>= 2.34), libpng16-16 (>= 1.6.2-1) | libpng12" gives every package named.
std::set<std::string> DependsNames(const std::string& depends) {
  std::set<std::string> names;
  std::string name;
  bool inVersion = false;
  for (char c : depends + ",") {
    if (c == '(') inVersion = true;
    if (c == ')') inVersion = false;
    if (inVersion || c == ')') continue;
    if (c == ',' || c == '|' || c == ' ') {
      if (!name.empty()) names.insert(name);
      name.clear();
    } else {
      name += c;
    }
  }
  return names;
}

// The installed Debian package that holds `path`; /lib and /usr/lib are one
// folder on a merged /usr, but dpkg knows each file under one of the two names.
std::string OwningPackage(const fs::path& path) {
  std::vector<std::string> candidates = {path.string(), fs::weakly_canonical(path).string()};
  for (std::string p : std::vector<std::string>(candidates)) {
    if (p.rfind("/usr/", 0) == 0) candidates.push_back(p.substr(4));
    else candidates.push_back("/usr" + p);
  }
  for (const std::string& candidate : candidates) {
    const CommandResult owner = RunCommand({"dpkg-query", "-S", candidate});
    if (owner.ExitCode != 0) continue;
    std::string package = owner.Output.substr(0, owner.Output.find(':'));
    if (!package.empty()) return package;
  }
  return "";
}

// The libraries the program names itself (NEEDED, not what they need in
// turn), by the path the loader finds for each.
std::vector<fs::path> LinkedLibraries(const std::string& program) {
  std::set<std::string> needed;
  std::stringstream headers(RunCommand({"objdump", "-p", program}).Output);
  std::string line;
  while (std::getline(headers, line)) {
    std::stringstream words(line);
    std::string key, soname;
    if (words >> key >> soname && key == "NEEDED") needed.insert(soname);
  }
  std::vector<fs::path> libraries;
  std::stringstream loaded(RunCommand({"ldd", program}).Output);
  while (std::getline(loaded, line)) {
    // "\tlibpng16.so.16 => /lib/x86_64-linux-gnu/libpng16.so.16 (0x...)"
    std::stringstream words(line);
    std::string soname, arrow, path;
    if (words >> soname >> arrow >> path && arrow == "=>" && needed.count(soname)) libraries.emplace_back(path);
  }
  EXPECT_EQ(libraries.size(), needed.size()) << "the loader does not find every library the program needs";
  return libraries;
}

bool InstalledHere(const std::string& package) {
  const CommandResult status = RunCommand({"dpkg-query", "-W", "-f=${Status}", package});
  return status.ExitCode == 0 && status.Output == "install ok installed";
}

// n = 10, then N = 0: the program ends quietly with exit code 0.
void ShortDialogue(const std::string& program) {
  PtySession::Setup setup;
  setup.Args = {program, "--chart=none"};
  PtySession session(setup);
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send("10\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = ")) << session.ScreenText();
  session.Send("0\r");
  EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
}

class ReleasePackage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dpkg-deb", "dpkg-query", "ldd", "objdump"}) {
      if (!HaveProgram(tool)) GTEST_SKIP() << "needs " << tool;
    }
    const fs::path config = BuildDir() / "CPackConfig.cmake";
    ASSERT_TRUE(fs::exists(config)) << "no " << config;
    std::string cpack = CacheValue("CMAKE_CPACK_COMMAND");
    if (cpack.empty()) cpack = "cpack";
    // As `make package` does it, but into a scratch folder, so that the build
    // tree keeps no package it did not ask for.
    KeepInstallManifest keep;
    const CommandResult made = RunCommand({cpack, "--config", config.string(), "-G", "DEB", "-B", Out.Path().string()},
                                          {{"MAKEFLAGS", ""}}, seconds(240));
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    for (const fs::directory_entry& entry : fs::directory_iterator(Out.Path())) {
      if (entry.path().extension() == ".deb") Deb = entry.path();
    }
    ASSERT_FALSE(Deb.empty()) << made.Output;
  }

  std::string Field(const std::string& name) {
    return Trimmed(RunCommand({"dpkg-deb", "--field", Deb.string(), name}).Output);
  }

  void CheckControlFields();
  void CheckDependencies();
  void CheckFiles();
  void CheckExtractedProgram();
  void CheckAptInstallAndRemove();

  ScratchDir Out;
  fs::path Deb;
};

void ReleasePackage::CheckControlFields() {
  SCOPED_TRACE("control fields");
  EXPECT_EQ(Field("Package"), "kiraso");
  const std::string version = ProgramVersionLine().substr(std::string("kiraso ").size());
  EXPECT_EQ(Field("Version").rfind(version, 0), 0u) << Field("Version") << " is not of " << version;
  if (HaveProgram("dpkg")) {
    EXPECT_EQ(Field("Architecture"), Trimmed(RunCommand({"dpkg", "--print-architecture"}).Output));
  }
  EXPECT_NE(Field("Maintainer"), "");
  EXPECT_EQ(Field("Section"), "games");
  EXPECT_EQ(Deb.filename().string(), "kiraso_" + Field("Version") + "_" + Field("Architecture") + ".deb");
}

void ReleasePackage::CheckDependencies() {
  SCOPED_TRACE("Depends");
  const std::set<std::string> depends = DependsNames(Field("Depends"));
  const std::vector<fs::path> libraries = LinkedLibraries(ProgramPath());
  ASSERT_GE(libraries.size(), 6u) << "ldd found too little";
  for (const fs::path& library : libraries) {
    const std::string package = OwningPackage(library);
    ASSERT_NE(package, "") << "no package holds " << library;
    EXPECT_TRUE(depends.count(package)) << library << " comes from " << package << ", not in Depends: "
                                        << Field("Depends");
  }
  for (const char* needed : {"libncursesw6", "libtinfo6", "libchafa0", "libsdl2-2.0-0", "libpng16-16"}) {
    EXPECT_TRUE(depends.count(needed)) << needed;
  }
  for (const std::string& name : depends) {
    EXPECT_EQ(name.find("-dev"), std::string::npos) << "a runtime package must not need " << name;
  }
}

void ReleasePackage::CheckFiles() {
  SCOPED_TRACE("files");
  std::set<std::string> files;
  std::stringstream lines(RunCommand({"dpkg-deb", "--contents", Deb.string()}).Output);
  std::string line;
  while (std::getline(lines, line)) {
    // "-rwxr-xr-x root/root 250136 2026-12-22 14:00 ./usr/bin/kiraso"
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    const std::string path = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path;
    if (line[0] != 'd') files.insert(path);
  }
  EXPECT_EQ(files, (std::set<std::string>{"./usr/bin/kiraso", "./usr/share/man/man6/kiraso.6.gz"}));

  ScratchDir root;
  const CommandResult unpacked = RunCommand({"dpkg-deb", "-x", Deb.string(), root.Path().string()});
  ASSERT_EQ(unpacked.ExitCode, 0) << unpacked.Output;
  const fs::path gz = root.Path() / "usr/share/man/man6/kiraso.6.gz";
  const std::string packed = ReadWholeFile(gz);
  ASSERT_GE(packed.size(), 10u);
  // gzip -n: neither the file name (flag 0x08) nor a time stamp inside.
  EXPECT_EQ(packed[3] & 0x08, 0);
  EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0'));
  EXPECT_EQ(RunCommand({"gzip", "-dc", gz.string()}).Output, ReadWholeFile(ManualPagePath()));
}

void ReleasePackage::CheckExtractedProgram() {
  SCOPED_TRACE("program from the package");
  ScratchDir root;
  ASSERT_EQ(RunCommand({"dpkg-deb", "-x", Deb.string(), root.Path().string()}).ExitCode, 0);
  const std::string program = (root.Path() / "usr/bin/kiraso").string();
  const CommandResult version = RunCommand({program, "--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Output, ProgramVersionText());
  ShortDialogue(program);
}

void ReleasePackage::CheckAptInstallAndRemove() {
  const char* ci = std::getenv("CI");
  if (geteuid() != 0 || ci == nullptr || std::string(ci) != "true" || !HaveProgram("apt-get")) {
    std::printf("apt-get install and remove: only as root with CI=true\n");
    return;
  }
  if (InstalledHere("kiraso")) {
    std::printf("apt-get install and remove: skipped, kiraso is installed on this machine\n");
    return;
  }
  SCOPED_TRACE("apt-get install, then remove");
  const std::map<std::string, std::string> env = {{"DEBIAN_FRONTEND", "noninteractive"}};
  // Whatever happens below, the machine keeps no kiraso of ours.
  struct RemoveAfterwards {
    std::map<std::string, std::string> Env;
    ~RemoveAfterwards() {
      if (InstalledHere("kiraso")) RunCommand({"apt-get", "remove", "-y", "-qq", "kiraso"}, Env, seconds(120));
    }
  } removeAfterwards{env};

  const CommandResult install = RunCommand({"apt-get", "install", "-y", "-qq", "--no-install-recommends",
                                            "-o", "DPkg::Lock::Timeout=60", Deb.string()},
                                           env, seconds(180));
  ASSERT_EQ(install.ExitCode, 0) << install.Output;
  EXPECT_TRUE(InstalledHere("kiraso"));
  const CommandResult version = RunCommand({"/usr/bin/kiraso", "--version"});
  EXPECT_EQ(version.Output, ProgramVersionText());
  if (HaveProgram("man")) {
    EXPECT_EQ(RunCommand({"man", "-w", "kiraso"}).Output, "/usr/share/man/man6/kiraso.6.gz\n");
  }
  ShortDialogue("/usr/bin/kiraso");

  const CommandResult remove = RunCommand({"apt-get", "remove", "-y", "-qq", "-o", "DPkg::Lock::Timeout=60",
                                           "kiraso"},
                                          env, seconds(120));
  ASSERT_EQ(remove.ExitCode, 0) << remove.Output;
  EXPECT_FALSE(InstalledHere("kiraso"));
  EXPECT_FALSE(fs::exists("/usr/bin/kiraso"));
  EXPECT_FALSE(fs::exists("/usr/share/man/man6/kiraso.6.gz"));
}

// One test, so that the package is made once: each test runs in a process of its own.
TEST_F(ReleasePackage, ControlDependsFilesAndTheProgramItHolds) {
  CheckControlFields();
  CheckDependencies();
  CheckFiles();
  CheckExtractedProgram();
  CheckAptInstallAndRemove();
}

}  // namespace
}  // namespace kiraso::e2e
