// Outputs that are one file: by inode through links and hard links, by
// folder and name for files still to be made.

#include "files/same_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kiraso {
namespace {

namespace fs = std::filesystem;

TEST(SameFileTest, OutputsAreComparedAsTheFilesTheyName) {
  std::string pattern = ::testing::TempDir() + "kiraso_same_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // The stream is a temporary and closes at the end of the statement, so the file is there before
  // the hard link to it is made.
  std::ofstream(dir / "a.csv") << "a";
  std::ofstream(dir / "b.csv") << "b";
  fs::create_directory(dir / "sub");
  fs::create_symlink("a.csv", dir / "link");
  fs::create_hard_link(dir / "a.csv", dir / "hard");
  // Its target is never created. The path is read from the link's own folder and leads through
  // "sub" back up, so it names the same place as "fresh.csv".
  fs::create_symlink("sub/../fresh.csv", dir / "dangling");
  const auto at = [&](const char* name) { return (dir / name).string(); };
  struct Case {
    std::vector<std::string> Paths;
    // Positions in Paths of the two that are one file, or nothing when all differ. For b.csv,
    // a.csv and link it is 1 and 2, as the link leads to a.csv.
    std::optional<std::pair<std::size_t, std::size_t>> Same;
  };
  const Case cases[] = {
      {{at("a.csv"), at("a.csv")}, {{0, 1}}},
      {{at("a.csv"), at("b.csv")}, std::nullopt},
      {{at("b.csv"), at("a.csv"), at("link")}, {{1, 2}}},
      {{at("hard"), at("a.csv")}, {{0, 1}}},
      {{at("fresh.csv"), at("sub/../fresh.csv")}, {{0, 1}}},
      {{at("dangling"), at("fresh.csv")}, {{0, 1}}},
      {{at("fresh.csv"), at("sub/fresh.csv")}, std::nullopt},
      {{at("fresh.csv"), at("fresh.png")}, std::nullopt},
      {{"", ""}, std::nullopt},
      {{at("missing/x"), at("missing/x")}, std::nullopt},  // no place to write them at all
  };
  for (const Case& c : cases) {
    std::vector<OutputPath> outputs;
    // Every output bears the same option name, so only the paths can decide the answer.
    for (const std::string& path : c.Paths) outputs.push_back({"--out", path});
    const auto same = FindSameFile(outputs, false);
    // Stops on a mismatch, so that below, when a pair was found, the expected one is there to be
    // read.
    ASSERT_EQ(same.has_value(), c.Same.has_value()) << c.Paths[0] << " " << c.Paths[1];
    if (same) {
      EXPECT_EQ(same->First, c.Same->first) << c.Paths[0];
      EXPECT_EQ(same->Second, c.Same->second) << c.Paths[0];
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kiraso
