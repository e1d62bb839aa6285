#include "sim/run_statistics.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/statistics_series.hpp"

namespace kiraso {
namespace {

std::string Describe(const RunStatistics& s) {
  return "kopf " + std::to_string(s.Kopf) + " longest " + std::to_string(s.LongestRun) + " ties " +
         std::to_string(s.Ties) + " leads " + std::to_string(s.KopfLeads) + " last tie " + std::to_string(s.LastTie);
}

// The statistics of a fixed short run, worked out by hand: seed 1987 gives
// 0 1 0 1 1 0 1 0 1 1 (the raw list's first line), Kopf - Zahl
// 1 0 1 0 -1 0 -1 0 -1 -2.
TEST(RunStatisticsTest, ShortRunByHand) {
  const RunStatistics s = StepStatistics(1987, 10);
  EXPECT_EQ(s.Kopf, 4);
  EXPECT_EQ(s.LongestRun, 2);
  EXPECT_EQ(s.Ties, 4);          // after throws 2, 4, 6, 8
  EXPECT_EQ(s.LastTie, 8);
  EXPECT_EQ(s.KopfLeads, 4);     // steps 1, 2, 3, 4
}

// The word-at-a-time kernels against the plain loop: lengths around the
// word size, the table's, some millions; fair and biased coins, and coins
// that never or always show Kopf.
TEST(RunStatisticsTest, KernelsEqualThePlainLoop) {
  const std::int32_t lengths[] = {1, 2, 10, 11, 63, 64, 65, 128, 305, 1000, 30001, 3000017};
  const std::uint32_t seeds[] = {0, 1987, 0xDEADBEEFu};
  const std::uint64_t thresholds[] = {kFairThreshold, 1288490189u /* 0.3 */, 3006477107u /* 0.7 */, 1, 0,
                                      kAlwaysKopfThreshold, kAlwaysKopfThreshold - 1};
  for (const StatisticsKernel kernel : {StatisticsKernel::Portable, StatisticsKernel::Avx2}) {
    if (!StatisticsKernelSupported(kernel)) continue;
    for (const std::int32_t n : lengths) {
      for (const std::uint32_t seed : seeds) {
        for (const std::uint64_t threshold : thresholds) {
          if (n > 100000 && threshold != kFairThreshold && threshold != thresholds[1]) continue;
          const RunStatistics expected = StepStatistics(seed, n, threshold);
          const RunStatistics actual = FastStatisticsWith(kernel, seed, n, threshold);
          EXPECT_EQ(actual, expected) << "kernel " << static_cast<int>(kernel) << " n " << n << " seed " << seed
                                      << " threshold " << threshold << ": " << Describe(actual) << " instead of "
                                      << Describe(expected);
        }
      }
    }
  }
}

// Long stretches that cross words and a walk that stays near zero: a seed
// search is not needed, a threshold so low that Zahl comes in long runs
// with a rare Kopf does both.
TEST(RunStatisticsTest, LongStretchesAcrossWords) {
  for (const std::uint64_t threshold : {std::uint64_t{42949673} /* 0.01 */, kAlwaysKopfThreshold - 42949673}) {
    const RunStatistics expected = StepStatistics(7, 200000, threshold);
    EXPECT_GT(expected.LongestRun, 64);
    EXPECT_EQ(FastStatistics(7, 200000, threshold), expected) << threshold;
  }
}

std::vector<RunStatistics> SteppedSeries(std::int32_t n, std::uint32_t seed, std::uint32_t runs) {
  std::vector<RunStatistics> expected;
  for (std::uint32_t r = 0; r < runs; ++r) {
    expected.push_back(StepStatistics(seed, n));
    seed = JumpAhead::Steps(n).Apply(seed);
  }
  return expected;
}

TEST(StatisticsSeriesTest, HandsOutEveryRunInOrder) {
  const std::int32_t n = 1001;
  const std::uint32_t runs = 300;
  const std::vector<RunStatistics> expected = SteppedSeries(n, 99, runs);
  for (const int threads : {1, 4, 0}) {
    StatisticsSeries series(n, 99, runs, kFairThreshold, threads);
    std::vector<RunStatistics> got;
    for (auto batch = series.Next(); !batch.empty(); batch = series.Next()) got.insert(got.end(), batch.begin(), batch.end());
    EXPECT_EQ(got, expected) << "threads " << threads;
    EXPECT_EQ(series.All(), expected) << "threads " << threads;
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit the series starts the threads that fit (a
// thread's stack is several megabytes), none where not one fits, and still
// hands out every run exactly.
TEST(StatisticsSeriesTest, UnderAMemoryLimitFewerThreadsGiveTheSameRuns) {
  const std::int32_t n = 30001;
  const std::uint32_t runs = 200;
  const std::vector<RunStatistics> expected = SteppedSeries(n, 7, runs);
  struct Case {
    unsigned ExtraMegabytes;  // above what is mapped when the limit is set
    int MostThreads;          // the caller's included
  };
  for (const Case c : {Case{1, 1}, Case{40, 15}}) {
    SCOPED_TRACE(std::to_string(c.ExtraMegabytes) + " MB");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::FILE* status = std::fopen("/proc/self/statm", "r");
      unsigned long pages = 0;
      if (status == nullptr || std::fscanf(status, "%lu", &pages) != 1) _exit(3);
      std::fclose(status);
      const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{c.ExtraMegabytes} << 20);
      const rlimit cap{limit, limit};
      if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(4);
      StatisticsSeries series(n, 7, runs, kFairThreshold, 16);
      const bool same = series.All() == expected;
      _exit(same ? (series.Threads() <= c.MostThreads ? 0 : 5) : 1);
    }
    int code = -1;
    ASSERT_EQ(waitpid(child, &code, 0), child);
    ASSERT_TRUE(WIFEXITED(code));
    EXPECT_EQ(WEXITSTATUS(code), 0) << "1: runs differ, 5: more threads than fit, 3/4: no limit set";
  }
}
#endif

}  // namespace
}  // namespace kiraso
