// `cmake --install` of the build tree the tests run from, into scratch
// folders, and `make uninstall` taking it away again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_session.hpp"
#include "tests/release/release_support.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;

struct InstallCase {
  const char* Name;
  bool UseDestDir;  // PREFIX=/usr/local under DESTDIR, else PREFIX itself is the scratch folder
};

TEST(ReleaseInstall, InstallPutsProgramManualPageMenuEntryAndIconsUnderThePrefixAndUninstallTakesThemAway) {
  std::string cmake = CacheValue("CMAKE_COMMAND");
  if (cmake.empty()) cmake = "cmake";
  if (!HaveProgram("make")) GTEST_SKIP() << "needs make";
  KeepInstallManifest keep;

  for (const InstallCase& c : {InstallCase{"PREFIX", false}, InstallCase{"DESTDIR", true}}) {
    SCOPED_TRACE(c.Name);
    ScratchDir scratch;
    const std::string prefix = c.UseDestDir ? "/usr/local" : scratch.Path().string();
    std::map<std::string, std::string> env;
    if (c.UseDestDir) env["DESTDIR"] = scratch.Path().string();
    const fs::path root = c.UseDestDir ? scratch.Path() / "usr/local" : scratch.Path();

    const CommandResult install = RunCommand({cmake, "--install", BuildDir().string(), "--prefix", prefix}, env);
    ASSERT_EQ(install.ExitCode, 0) << install.Output;
    std::vector<std::string> expected;
    for (const char* file : {"bin/kiraso", "share/applications/kiraso.desktop",
                             "share/icons/hicolor/128x128/apps/kiraso.png",
                             "share/icons/hicolor/256x256/apps/kiraso.png", "share/icons/hicolor/48x48/apps/kiraso.png",
                             "share/man/de/man1/kiraso.1", "share/man/man1/kiraso.1"}) {
      expected.push_back(fs::relative(root / file, scratch.Path()).string());
    }
    EXPECT_EQ(FilesUnder(scratch.Path()), expected);

    const fs::path program = root / "bin/kiraso";
    EXPECT_EQ(access(program.c_str(), X_OK), 0);
    const CommandResult version = RunCommand({program.string(), "--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Output, ProgramVersionText());
    const fs::path page = root / "share/man/man1/kiraso.1";
    EXPECT_EQ(ReadWholeFile(page), ReadWholeFile(ManualPagePath()));
    if (HaveProgram("man")) {
      // As `man kiraso` finds it once the prefix is on the manual path.
      const CommandResult where = RunCommand({"man", "-M", (root / "share/man").string(), "-w", "kiraso"});
      EXPECT_EQ(where.Output, page.string() + "\n");
      // In a German locale (-L: this machine may have none installed), the
      // German page; man looks for it only on a manual path it was given as MANPATH.
      const CommandResult german =
          RunCommand({"man", "-L", "de", "-w", "kiraso"}, {{"MANPATH", (root / "share/man").string()}});
      EXPECT_EQ(german.Output, (root / "share/man/de/man1/kiraso.1").string() + "\n");
    }
    EXPECT_EQ(ReadWholeFile(root / "share/man/de/man1/kiraso.1"), ReadWholeFile(GermanManualPagePath()));

    std::vector<std::string> uninstall = {"make", "--no-print-directory", "-C", SourceDir().string(), "uninstall",
                                          "PREFIX=" + prefix};
    if (c.UseDestDir) uninstall.push_back("DESTDIR=" + scratch.Path().string());
    const CommandResult removed = RunCommand(uninstall, {{"MAKEFLAGS", ""}});
    EXPECT_EQ(removed.ExitCode, 0) << removed.Output;
    EXPECT_EQ(FilesUnder(scratch.Path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kiraso::e2e
