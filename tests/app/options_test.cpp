#include "app/options.hpp"

#include <gtest/gtest.h>

namespace kiraso {
namespace {

TEST(Options, NoArgumentsMeanThePlainProgram) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, nullptr, &options, &error));
  EXPECT_EQ(options.Chart, ChartMode::Auto);
  EXPECT_TRUE(options.SaveChart.empty());
  EXPECT_FALSE(options.Seed.has_value());
}

TEST(Options, ParsesEachOption) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--chart=none", "--save-chart=out dir/a.png", "--seed=0xDEADBEEF"}, "window",
                           &options, &error))
      << error;
  EXPECT_EQ(options.Chart, ChartMode::None);  // the option wins over the environment
  EXPECT_EQ(options.SaveChart, "out dir/a.png");
  EXPECT_EQ(options.Seed, 0xDEADBEEFu);
}

TEST(Options, EnvironmentChoosesTheChartWhenNoOptionDoes) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, "symbols", &options, &error));
  EXPECT_EQ(options.Chart, ChartMode::Symbols);
  EXPECT_FALSE(ParseOptions({}, "bogus", &options, &error));
}

TEST(Options, SeedsAreThirtyTwoBitNumbers) {
  struct Case {
    const char* Arg;
    bool Ok;
    std::uint32_t Seed;
  };
  const Case cases[] = {
      {"--seed=0", true, 0},          {"--seed=4294967295", true, 0xFFFFFFFFu},
      {"--seed=0x1f", true, 31},      {"--seed=4294967296", false, 0},
      {"--seed=-1", false, 0},        {"--seed=", false, 0},
      {"--seed=12x", false, 0},       {"--seed=0x", false, 0},
      {"--seed=0x100000000", false, 0},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    EXPECT_EQ(ParseOptions({c.Arg}, nullptr, &options, &error), c.Ok) << c.Arg;
    if (c.Ok) {
      EXPECT_EQ(options.Seed, c.Seed) << c.Arg;
    }
  }
}

TEST(Options, RejectsUnknownOptionsAndModes) {
  for (const char* arg : {"--frobnicate", "-x", "--chart=vga", "--save-chart=", "plain"}) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseOptions({arg}, nullptr, &options, &error)) << arg;
    EXPECT_FALSE(error.empty()) << arg;
  }
}

}  // namespace
}  // namespace kiraso
