#include "sim/random_source.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kiraso {
namespace {

TEST(RandomSourceTest, FirstOutputsForFixedSeedsArePinned) {
  RandomSource fromZero(0);
  const std::array<std::uint32_t, 6> expectedFromZero{1u, 134775814u, 3698175007u, 870078620u, 1172187917u, 2884733762u};
  for (const std::uint32_t expected : expectedFromZero) {
    fromZero.Draw(2);
    EXPECT_EQ(fromZero.Seed, expected);
  }

  RandomSource faces(0x12345678u);
  const std::array<int, 8> expectedFaces{1, 0, 1, 1, 1, 1, 1, 1};
  for (const int expected : expectedFaces) EXPECT_EQ(faces.RandomFace(), expected);
  EXPECT_EQ(faces.Seed, 0xCA4744F0u);

  // A wider range maps the seed as floor(seed * range / 2^32).
  RandomSource dice(0x12345678u);
  const std::array<std::uint32_t, 8> expectedDraws{4, 2, 5, 5, 5, 5, 3, 4};
  for (const std::uint32_t expected : expectedDraws) EXPECT_EQ(dice.Draw(6), expected);
}

// A face is Kopf exactly when the new seed lies below the threshold: at the
// edges of every threshold, and for the fair one the same faces as the top bit.
TEST(RandomSourceTest, FaceIsKopfBelowTheThreshold) {
  struct Case {
    std::uint32_t Threshold;
    std::uint32_t Seed;  // the seed after the draw
    int Face;
  };
  const Case cases[] = {
      {kFairThreshold, 0x7FFFFFFFu, 0}, {kFairThreshold, 0x80000000u, 1}, {kFairThreshold, 0u, 0},
      {1u, 0u, 0},                      {1u, 1u, 1},                      {1u, 0xFFFFFFFFu, 1},
      {0xFFFFFFFFu, 0xFFFFFFFEu, 0},    {0xFFFFFFFFu, 0xFFFFFFFFu, 1},    {0x55555555u, 0x55555554u, 0},
      {0x55555555u, 0x55555555u, 1},    {0x80000001u, 0x80000000u, 0},    {0x7FFFFFFFu, 0x7FFFFFFFu, 1},
  };
  // The seed before the one wanted: one step back is 2^32 - 1 steps on.
  const JumpAhead back = JumpAhead::Steps((std::uint64_t{1} << 32) - 1);
  for (const Case& c : cases) {
    RandomSource random(back.Apply(c.Seed), c.Threshold);
    EXPECT_EQ(random.RandomFace(), c.Face) << std::hex << c.Threshold << " " << c.Seed;
    EXPECT_EQ(random.Seed, c.Seed);
  }
  RandomSource fair(0x12345678u), topBit(0x12345678u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(fair.RandomFace(), static_cast<int>(topBit.Draw(2)));
}

TEST(RandomSourceTest, JumpAheadEqualsSteppingOneAtATime) {
  const std::uint32_t seeds[] = {0u, 1u, 0x12345678u, 0xFFFFFFFFu};
  const std::uint64_t distances[] = {0, 1, 2, 3, 10, 255, 1000, 65537};
  for (const std::uint32_t seed : seeds) {
    for (const std::uint64_t k : distances) {
      RandomSource stepped(seed);
      for (std::uint64_t i = 0; i < k; ++i) stepped.Draw(2);
      EXPECT_EQ(JumpAhead::Steps(k).Apply(seed), stepped.Seed) << "seed " << seed << " k " << k;
      RandomSource skipped(seed);
      skipped.Skip(k);
      EXPECT_EQ(skipped.Seed, stepped.Seed);
    }
  }
}

TEST(RandomSourceTest, JumpAheadComposesAndWrapsAtThePeriod) {
  const std::uint32_t seed = 0xDEADBEEFu;
  const std::uint64_t a = 7649999, b = 123456789;
  EXPECT_EQ(JumpAhead::Steps(a + b).Apply(seed), JumpAhead::Steps(b).Apply(JumpAhead::Steps(a).Apply(seed)));
  // The generator has full period 2^32.
  const JumpAhead period = JumpAhead::Steps(std::uint64_t{1} << 32);
  EXPECT_EQ(period.Multiplier, 1u);
  EXPECT_EQ(period.Increment, 0u);
  EXPECT_NE(JumpAhead::Steps(std::uint64_t{1} << 31).Apply(seed), seed);
}

}  // namespace
}  // namespace kiraso
