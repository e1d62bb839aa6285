#include "sim/series_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sample_run.hpp"
#include "sim/sampled_series.hpp"
#include "sim/series.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {
namespace {

constexpr unsigned kCoreCounts[] = {1, 2, 3, 8, 15, 64, 200};

// However long the runs and however many, the workers chosen never exceed
// the cores beside the caller, and work shorter in all than a worker's
// worth starts none.
TEST(SeriesPlanTest, WorkersNeverExceedTheCoresNorComeForLittleWork) {
  const double perRun[] = {1e-9, 1e-7, 2e-6, 3e-5, 1e-3, 0.05};
  const std::uint32_t runCounts[] = {0, 1, 7, 1000, 65534};
  for (const unsigned cores : kCoreCounts) {
    for (const std::uint32_t runs : runCounts) {
      const SeriesPlan plan(1000, runs, {}, cores);
      for (const double compute : perRun) {
        const SeriesPlan::Workers w = plan.SampledWorkers(compute);
        const std::string where =
            "cores " + std::to_string(cores) + " compute " + std::to_string(compute) + " runs " + std::to_string(runs);
        EXPECT_GE(w.Start, 0) << where;
        EXPECT_LE(w.Start, w.Most) << where;
        EXPECT_LE(w.Most, static_cast<int>(cores) - 1) << where;
        if ((compute + SeriesPlan::kDrawSecondsPerRun) * runs < SeriesPlan::kMinSecondsPerWorker) {
          EXPECT_EQ(w.Most, 0) << where;
        }
        const int worth = plan.ThreadsWorthStarting(compute, runs);
        EXPECT_GE(worth, 1) << where;
        EXPECT_LE(worth, static_cast<int>(cores)) << where;
        if (compute * runs < SeriesPlan::kMinSecondsPerWorker) {
          EXPECT_EQ(worth, 1) << where;
        }
      }
    }
  }
}

// Complete runs: never more threads than cores or runs, and one for a
// series that is over in moments.
TEST(SeriesPlanTest, CompleteRunThreadsStayWithinTheCoresAndTheRuns) {
  const std::int32_t throwCounts[] = {1, 25, 1000, 30000, 30001, 1000000, kMaxThrowCount};
  const std::uint32_t runCounts[] = {0, 1, 2, 10, 1000, 65535};
  for (const unsigned cores : kCoreCounts) {
    for (const std::int32_t n : throwCounts) {
      for (const std::uint32_t runs : runCounts) {
        const int threads = SeriesPlan(n, runs, {}, cores).CompleteRunThreads();
        const std::string where = "cores " + std::to_string(cores) + " n " + std::to_string(n) + " runs " +
                                  std::to_string(runs);
        EXPECT_GE(threads, 1) << where;
        EXPECT_LE(threads, static_cast<int>(cores)) << where;
        EXPECT_LE(threads, static_cast<int>(std::max(runs, 1u))) << where;
        if (static_cast<double>(n) * runs < 1e6) {
          EXPECT_EQ(threads, 1) << where;
        }
      }
    }
  }
  EXPECT_EQ(SeriesPlan(30000, 5, SeriesRequest{8}).CompleteRunThreads(), 5) << "asked for, at most one per run";
}

// What a series measures and starts is what its plan records: a series of
// moments on one thread, and never more threads than the cores.
TEST(SeriesPlanTest, TheSeriesRecordsWhatItStarted) {
  {
    const SamplePoints tiny = MakeSamplePoints(1, std::vector<std::int32_t>{0});
    SeriesPlan plan(1, 1000);
    SampledSeries series(tiny, 1, 1000, plan);
    std::uint32_t runs = 0;
    while (const SampledBatch* batch = series.Next()) runs += batch->Runs;
    EXPECT_EQ(runs, 1000u);
    EXPECT_EQ(plan.Decided().Threads, 1) << "a thousand runs of one throw are measured too small for a thread";
    EXPECT_FALSE(plan.Decided().Table);
  }
  {
    SeriesPlan plan(kMaxThrowCount, 1000);
    SeriesRunner runner(kMaxThrowCount, 1, 1000, plan);
    EXPECT_EQ(plan.Decided().Threads, runner.Threads());
    EXPECT_LE(runner.Threads(), static_cast<int>(UsableCores()));
  }
}

}  // namespace
}  // namespace kiraso
