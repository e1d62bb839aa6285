// What `make run` asks of a fresh machine: the bootstrap installs only what
// the program needs, and the build configures and builds the program alone,
// with no test or benchmark targets, and starts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/release/release_support.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::set<std::string> BootstrapPackages(const std::vector<std::string>& sets) {
  std::vector<std::string> command = {(SourceDir() / "scripts/bootstrap.sh").string(), "--list"};
  command.insert(command.end(), sets.begin(), sets.end());
  const CommandResult listed = RunCommand(command);
  EXPECT_EQ(listed.ExitCode, 0) << listed.Output;
  std::set<std::string> packages;
  std::stringstream lines(listed.Output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) packages.insert(line);
  }
  return packages;
}

TEST(ReleaseMake, BootstrapForTheProgramLeavesOutWhatOnlyTestsNeed) {
  const std::set<std::string> program = BootstrapPackages({});
  const std::set<std::string> tests = BootstrapPackages({"--test"});
  for (const char* needed : {"build-essential", "cmake", "pkg-config", "libncurses-dev", "libchafa-dev",
                             "libsdl2-dev", "libpng-dev"}) {
    EXPECT_TRUE(program.count(needed)) << needed;
  }
  for (const char* testOnly : {"libgtest-dev", "libgmock-dev", "libbenchmark-dev", "lintian", "xvfb", "clang"}) {
    EXPECT_FALSE(program.count(testOnly)) << testOnly << " is not needed to run the program";
    EXPECT_TRUE(tests.count(testOnly)) << testOnly;
  }
  EXPECT_TRUE(std::includes(tests.begin(), tests.end(), program.begin(), program.end()));
  EXPECT_TRUE(BootstrapPackages({"--cross-arm64"}).count("libchafa-dev:arm64"));
  EXPECT_NE(RunCommand({(SourceDir() / "scripts/bootstrap.sh").string(), "--no-such-set"}).ExitCode, 0);
}

// `make check` installs and runs only what the unit tests need: no browser,
// no X server, no emscripten; and it leaves out the tests that read the page.
TEST(ReleaseMake, CheckNeedsNeitherThePageNorADisplay) {
  const std::set<std::string> unit = BootstrapPackages({"--unit"});
  EXPECT_TRUE(unit.count("libgtest-dev"));
  for (const char* notNeeded : {"emscripten", "chromium", "xvfb", "xterm", "tmux", "qemu-user"}) {
    EXPECT_FALSE(unit.count(notNeeded)) << notNeeded << " is not needed by the unit tests";
  }
  if (!HaveProgram("make")) GTEST_SKIP() << "needs make";
  const std::string recipe =
      RunCommand({"make", "--no-print-directory", "-n", "-C", SourceDir().string(), "check"}, {{"MAKEFLAGS", ""}})
          .Output;
  EXPECT_NE(recipe.find("bootstrap.sh --unit"), std::string::npos) << recipe;
  EXPECT_NE(recipe.find("-L unit -LE page"), std::string::npos) << recipe;
  EXPECT_EQ(recipe.find("bootstrap.sh --test"), std::string::npos) << recipe;
}

// `make run` for real, into a scratch build tree.
TEST(ReleaseMake, RunBuildsTheProgramAloneAndStartsIt) {
  if (!HaveProgram("make")) GTEST_SKIP() << "needs make";
  ScratchDir scratch;
  const fs::path build = scratch.Path() / "build";
  const std::vector<std::string> make = {"make", "--no-print-directory", "-C", SourceDir().string(), "run",
                                         "BUILD=" + build.string(), "JOBS=4", "ARGS=--version"};

  // The bootstrap it calls is the program's, without --test.
  std::vector<std::string> dryRun = make;
  dryRun.push_back("-n");
  const std::string recipe = RunCommand(dryRun, {{"MAKEFLAGS", ""}}).Output;
  std::stringstream lines(recipe);
  std::string line;
  int bootstraps = 0;
  while (std::getline(lines, line)) {
    if (line.find("bootstrap.sh") == std::string::npos) continue;
    ++bootstraps;
    EXPECT_EQ(line.find("--"), std::string::npos) << line;
  }
  EXPECT_EQ(bootstraps, 1) << recipe;

  const CommandResult run = RunCommand(make, {{"MAKEFLAGS", ""}}, seconds(280));
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find(ProgramVersionText()), std::string::npos) << run.Output;

  // Configured without the tests and benchmarks, and nothing else built.
  const CommandResult targets = RunCommand({"cmake", "--build", build.string(), "--target", "help"});
  EXPECT_NE(targets.Output.find("... kiraso\n"), std::string::npos) << targets.Output;
  for (const char* absent : {"kiraso_tests", "kiraso_bench", "fuzz_targets"}) {
    EXPECT_EQ(targets.Output.find(absent), std::string::npos) << absent << " is configured";
  }
  EXPECT_FALSE(fs::exists(build / "tests"));
  EXPECT_FALSE(fs::exists(build / "bench"));
}

}  // namespace
}  // namespace kiraso::e2e
