/*
 * Checks that a SeriesRunner, on one thread or several, hands out the same runs in the same order
 * as a plain loop drawing from one random source. Each NextRun fills the caller's state and leaves
 * in the caller's source the seed at which that run ended, and the tests compare both after every
 * run. They also go past the planned number of runs, inspect the text prepared ahead for each run,
 * and destroy runners with most of their work undone.
 */
#include "sim/series.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sim/random_source.hpp"
#include "sim/series_plan.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

// Compares the curves over their full length, including entries past the last one a run writes.
// The callers make both states afresh and keep n fixed, so those entries must agree too.
void ExpectSameRun(const SimulationState& expected, const SimulationState& actual, const std::string& where) {
  EXPECT_EQ(actual.FaceCount, expected.FaceCount) << where;
  EXPECT_EQ(actual.BlockCount, expected.BlockCount) << where;
  EXPECT_EQ(actual.SampleStep, expected.SampleStep) << where;
  EXPECT_TRUE(actual.KopfCurve == expected.KopfCurve) << where;
  EXPECT_TRUE(actual.ZahlCurve == expected.ZahlCurve) << where;
}

struct SeriesCase {
  std::int32_t N;
  std::uint32_t Runs;
  std::uint32_t Threshold = kFairThreshold;
};

// Hands out each run in order, equal to the plain loop run after run, for
// one thread and for many.
TEST(SeriesRunnerTest, EveryRunEqualsThePlainLoopInSequence) {
  const SeriesCase cases[] = {{1, 3},       {25, 7},     {1000, 40},           {30001, 12},
                              {1000003, 9}, {1000, 40, 0x2AAAAAABu}, {1000003, 9, 0xE0000000u}};
  const std::uint32_t seed = 0xC0FFEEu;
  for (const SeriesCase& c : cases) {
    for (const int threads : {1, 4, 0}) {
      auto expected = std::make_unique<SimulationState>();
      auto actual = std::make_unique<SimulationState>();
      expected->ThrowCount = actual->ThrowCount = c.N;
      RandomSource plain(seed, c.Threshold);
      // Starts at 0 instead of the series' seed, so its seed can match the plain one only if the
      // runner sets it.
      RandomSource handedOut(0, c.Threshold);
      NullRawListSink sink;
      SeriesRunner runner(c.N, seed, c.Runs, threads, c.Threshold);
      for (std::uint32_t run = 0; run < c.Runs; ++run) {
        // The expected state and its source carry on from run to run, so both sides must advance
        // once per turn of the loop.
        RunThrowsPlain(*expected, plain, sink);
        runner.NextRun(*actual, handedOut);
        const std::string where = "n " + std::to_string(c.N) + " threads " + std::to_string(threads) + " run " +
                                  std::to_string(run);
        ExpectSameRun(*expected, *actual, where);
        ASSERT_EQ(handedOut.Seed, plain.Seed) << where;
      }
    }
  }
}

// Runs asked for beyond the planned ones continue the same sequence.
TEST(SeriesRunnerTest, RunsBeyondThePlanContinueTheSequence) {
  const std::int32_t n = 1000003;
  auto expected = std::make_unique<SimulationState>();
  auto actual = std::make_unique<SimulationState>();
  expected->ThrowCount = actual->ThrowCount = n;
  RandomSource plain(77), handedOut(0);
  NullRawListSink sink;
  SeriesRunner runner(n, 77, 6, 3);
  // Runs 0 to 5 are planned. Runs 6 and 7 lie beyond them and must start from the seed at which
  // the run before ended.
  for (int run = 0; run < 8; ++run) {
    RunThrowsPlain(*expected, plain, sink);
    runner.NextRun(*actual, handedOut);
    ExpectSameRun(*expected, *actual, "run " + std::to_string(run));
    EXPECT_EQ(handedOut.Seed, plain.Seed) << run;
  }
}

// The work done ahead on the computing threads sees each run whole, as the
// caller is handed it: its length, its counts and its curves.
TEST(SeriesRunnerTest, WorkAheadSeesEachRunWhole) {
  // Turns a run into one string, so that a single comparison covers everything the callback saw.
  // It uses nothing but its arguments, so several computing threads can call it at once.
  const auto describe = [](std::uint32_t run, std::uint32_t startSeed, const SimulationState& state) {
    // The extra entry is the final record after the last sample: 25 throws at step 1 fill entries
    // 0 to 25, which makes 26.
    const auto entries = static_cast<std::size_t>(state.ThrowCount / state.SampleStep) + 1;
    return std::to_string(run) + " " + std::to_string(startSeed) + " " + std::to_string(state.ThrowCount) + " " +
           std::to_string(state.FaceCount[0]) + " " + std::to_string(state.FaceCount[1]) + " " +
           std::string(state.KopfCurve.begin(), state.KopfCurve.begin() + static_cast<std::ptrdiff_t>(entries)) +
           std::string(state.ZahlCurve.begin(), state.ZahlCurve.begin() + static_cast<std::ptrdiff_t>(entries));
  };
  for (const std::int32_t n : {25, 30000, 1000003}) {
    const std::uint32_t runs = 9;
    SeriesPlan plan(n, runs, SeriesRequest{4});
    SeriesRunner runner(n, 5, runs, plan, kFairThreshold,
                        [&](std::uint32_t run, std::uint32_t startSeed, const SimulationState& state,
                            std::string& ahead) { ahead = describe(run, startSeed, state); });
    auto expected = std::make_unique<SimulationState>();
    auto actual = std::make_unique<SimulationState>();
    expected->ThrowCount = actual->ThrowCount = n;
    RandomSource plain(5), handedOut(0);
    NullRawListSink sink;
    std::string ahead;
    for (std::uint32_t run = 0; run < runs; ++run) {
      // Must be read before the plain run, which moves the source on to the run's end.
      const std::uint32_t startSeed = plain.Seed;
      RunThrowsPlain(*expected, plain, sink);
      // The text made on a computing thread comes back together with its run, so a text paired
      // with another run would show in the run number or the start seed.
      runner.NextRun(*actual, handedOut, &ahead);
      EXPECT_EQ(ahead, describe(run, startSeed, *expected)) << "n " << n << " run " << run;
    }
  }
}

TEST(SeriesRunnerTest, DestroyingEarlyStopsCleanly) {
  for (const int threads : {1, 8}) {
    auto state = std::make_unique<SimulationState>();
    state->ThrowCount = 7649999;
    RandomSource random(1);
    {
      SeriesRunner runner(7649999, 1, 65535, threads);
      runner.NextRun(*state, random);
    }  // the remaining runs are abandoned here
    // One run uses one generator step per throw, so the caller's seed must be exactly 7649999
    // steps past 1. Runs computed in advance must not move it further.
    EXPECT_EQ(random.Seed, JumpAhead::Steps(7649999).Apply(1));
    SeriesRunner unused(7649999, 1, 65535, threads);  // never asked for a run
  }
}

}  // namespace
}  // namespace kiraso
