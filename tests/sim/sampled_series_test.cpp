/*
 * Compares the batches of a SampledSeries, byte for byte, with runs made one after another by
 * simpler code: RunThrowsPlain on a single random source, or RunSampled fed with each FinalSeed. A
 * run starts from the seed the run before it ended with, so one skipped, repeated or swapped run
 * shows up in the comparison. Next() is called until it returns null, which marks the end of the
 * series. Further tests check when threads and the table are chosen, that a series can be dropped
 * half way, and that a child process short of address space still gets the same runs.
 */
#include "sim/sampled_series.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

// Gives entry 0 and then one curve entry for each of 608 pixel columns, in ascending order. With
// few throws the columns share entries: for n = 1 the list holds only 0s and 1s, so duplicates are
// tested too.
std::vector<std::int32_t> ChartLikeEntries(std::int32_t n) {
  const std::int32_t step = SampleStepFor(n);
  std::vector<std::int32_t> entries = {0};
  // For n = 30000 the step is 1 and a column spans about 49.18 entries, so x = 32 gives 98 and x =
  // 639 gives 29951. Column 32 already lies two columns past the origin at 30, which is why entry
  // 0 is put in separately.
  for (int x = 32; x <= 639; ++x) entries.push_back(static_cast<std::int32_t>(std::lround((x - 30) * (n / 610.0 / step))));
  return entries;
}

// Zero threads leave the number to the series. A useTable of 0 forces stepping, 1 forces the
// table, and -1 leaves that choice open as well.
SeriesChoices Choose(int threads, int useTable) {
  SeriesChoices choices;
  choices.Threads = threads;
  choices.UseTable = useTable;
  return choices;
}

struct SeriesCase {
  std::int32_t N;
  std::uint32_t Runs;
  int Threads;
  int UseTable;
  std::uint32_t Threshold = kFairThreshold;
};

// Every run of every batch, in order, against the plain loop run after run:
// the entries, the counts, the open block and the seed.
TEST(SampledSeriesTest, EveryRunEqualsThePlainLoopInSequence) {
  // 30000 and 30001 throws lie on either side of the change from sampling step 1 to 2. The rows
  // ending in 1 force the table even where it would hardly repay, as with four runs of one throw.
  const SeriesCase cases[] = {
      {1, 5, 1, 0},        {1, 300, 0, 0},      {7, 40, 3, 0},      {25, 33, 0, 0},     {1000, 700, 4, 0},
      {1000, 2100, 0, 0},  {30000, 60, 0, 0},   {30001, 23, 5, 0},  {1000003, 9, 3, 0}, {1000003, 7, 0, 0},
      {1, 4, 2, 1},        {30001, 12, 0, 1},   {1000003, 9, 4, 1}, {kMaxThrowCount, 3, 0, 1},
      // unfair coins, stepped and by the table
      {1000, 700, 4, 0, 0x4CCCCCCDu}, {1000003, 9, 3, 0, 0xB3333333u}, {1000003, 9, 4, 1, 0x4CCCCCCDu},
      {30001, 12, 0, 1, 0xFFFFFFFFu},
  };
  const std::uint32_t seed = 0xC0FFEEu;
  for (const SeriesCase& c : cases) {
    // The coin's threshold reaches the series through the points alone, while the plain loop gets
    // it through its RandomSource, so both must be given the same one.
    const SamplePoints points = MakeSamplePoints(c.N, ChartLikeEntries(c.N), c.Threshold);
    SampledSeries series(points, seed, c.Runs, Choose(c.Threads, c.UseTable));
    EXPECT_EQ(series.UsesTable(), c.UseTable == 1);
    auto plain = std::make_unique<SimulationState>();
    plain->ThrowCount = c.N;
    // This one source serves all runs of the case. Making it anew for each run would restart the
    // sequence and compare every run with the first.
    RandomSource random(seed, c.Threshold);
    NullRawListSink sink;
    std::uint32_t run = 0;
    while (const SampledBatch* batch = series.Next()) {
      // Counts on across batches, so a gap or an overlap between two batches fails here, before
      // any values are compared.
      ASSERT_EQ(batch->FirstRun, run);
      ASSERT_GE(batch->Runs, 1u);
      ASSERT_EQ(batch->EntryCount, points.Entries.size());
      for (std::uint32_t r = 0; r < batch->Runs; ++r, ++run) {
        const std::string where = "n " + std::to_string(c.N) + " threads " + std::to_string(c.Threads) + " table " +
                                  std::to_string(c.UseTable) + " threshold " + std::to_string(c.Threshold) +
                                  " run " + std::to_string(run);
        RunThrowsPlain(*plain, random, sink);
        const RunTotals& totals = batch->Totals[r];
        ASSERT_EQ(totals.FaceCount, plain->FaceCount) << where;
        ASSERT_EQ(totals.BlockCount, plain->BlockCount) << where;
        ASSERT_EQ(totals.FinalSeed, random.Seed) << where;
        for (std::size_t j = 0; j < points.Entries.size(); ++j) {
          // Batch values are indexed by position in the list, the plain curves by the entry
          // itself: for n = 30000, position 1 is compared with curve entry 98.
          const auto k = static_cast<std::size_t>(points.Entries[j]);
          ASSERT_EQ(batch->Kopf(r)[j], plain->KopfCurve[k]) << where << " entry " << k;
          ASSERT_EQ(batch->Zahl(r)[j], plain->ZahlCurve[k]) << where << " entry " << k;
        }
      }
    }
    EXPECT_EQ(run, c.Runs) << "n " << c.N;
    // Asking again after the end must give null again, not start over.
    EXPECT_EQ(series.Next(), nullptr);
  }
}

// Runs the body with this thread, and the threads it starts, on one CPU.
template <typename Body>
void OnOneCore(Body body) {
  // The mask is kept so that the thread gets back exactly the CPUs it had, which need not be all
  // of the machine's.
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  // Takes the first CPU this thread is allowed to use, since CPU 0 may lie outside the mask.
  int cpu = 0;
  while (!CPU_ISSET(cpu, &saved)) ++cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  // Threads started from here on inherit the mask. A failed ASSERT returns from this helper only,
  // so the body is then not run and the caller goes on.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  body();
  // Without this the rest of the process's work on this thread, including the check for several
  // cores, would stay on one CPU.
  sched_setaffinity(0, sizeof saved, &saved);
}

// Takes every batch and returns the number of runs handed out, 0 for an empty series. The tests
// read Threads() after it, so that a thread started at any point of the series is counted.
std::uint32_t Drain(SampledSeries& series) {
  std::uint32_t runs = 0;
  while (const SampledBatch* batch = series.Next()) runs += batch->Runs;
  return runs;
}

TEST(SampledSeriesTest, ThreadsOnlyWhereTheyPay) {
  const SamplePoints tiny = MakeSamplePoints(1, ChartLikeEntries(1));
  SampledSeries few(tiny, 1, 1000, {});
  EXPECT_EQ(Drain(few), 1000u);
  EXPECT_EQ(few.Threads(), 1) << "a thousand runs of one throw take less than starting a thread";

  const SamplePoints large = MakeSamplePoints(kMaxThrowCount, ChartLikeEntries(kMaxThrowCount));
  OnOneCore([&] {
    // Built inside the body, so that it is already confined to one CPU when it decides about
    // workers.
    SampledSeries alone(large, 1, 12, Choose(0, 0));
    EXPECT_EQ(Drain(alone), 12u);
    EXPECT_EQ(alone.Threads(), 1) << "one core: no workers";
  });
  if (UsableCores() > 1) {
    SampledSeries many(large, 1, 40, Choose(0, 0));
    EXPECT_EQ(Drain(many), 40u);
    EXPECT_GT(many.Threads(), 1);
    EXPECT_LE(many.Threads(), static_cast<int>(UsableCores()));
  }
  // With no runs planned the very first call already gives null.
  SampledSeries none(large, 1, 0, {});
  EXPECT_EQ(none.Next(), nullptr);
}

TEST(SampledSeriesTest, TableOnlyWhereItRepays) {
  const SamplePoints large = MakeSamplePoints(kMaxThrowCount, ChartLikeEntries(kMaxThrowCount));
  const SamplePoints small = MakeSamplePoints(30000, ChartLikeEntries(30000));
  EXPECT_FALSE(SampledSeries(large, 1, 10, {}).UsesTable()) << "ten runs step faster than the table builds";
  EXPECT_FALSE(SampledSeries(small, 1, 65535, {}).UsesTable()) << "short runs step faster than the table counts";
  // The build must not hold the chart still for more than a second: one
  // thread of the one-step kernel steps instead, one of AVX2 builds it (the
  // 128-bit kernels lie between, and their speed decides).
  const bool oneThreadTable = SampledSeries(large, 1, 65535, Choose(1, -1)).UsesTable();
  if (SelectedCountKernel() == CountKernel::Avx2) {
    EXPECT_TRUE(oneThreadTable);
  }
  if (SelectedCountKernel() == CountKernel::Portable) {
    EXPECT_FALSE(oneThreadTable);
  }
}

// With 65535 of the longest runs planned, the destructors have to abandon work instead of
// finishing it. Both series are alive at once on the same points, and the one never asked for a
// batch is destroyed first.
TEST(SampledSeriesTest, DestroyingEarlyStopsCleanly) {
  const SamplePoints large = MakeSamplePoints(kMaxThrowCount, ChartLikeEntries(kMaxThrowCount));
  for (const int threads : {1, 8}) {
    SampledSeries series(large, 1, 65535, Choose(threads, 0));
    ASSERT_NE(series.Next(), nullptr);
    SampledSeries unused(large, 1, 65535, Choose(threads, 0));  // never asked for a batch
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit that leaves room for only a few thread
// stacks, the table and the series start what threads they can and still
// hand out every run exactly.
TEST(SampledSeriesTest, UnderAMemoryLimitFewerThreadsGiveTheSameRuns) {
  const SamplePoints points = MakeSamplePoints(kMaxThrowCount, ChartLikeEntries(kMaxThrowCount));
  const std::uint32_t runs = 40;
  std::vector<std::uint8_t> expected;
  RunTotals last;
  {
    // Each run's FinalSeed becomes the next run's start, the same chain the series must follow
    // from seed 99.
    std::uint32_t seed = 99;
    std::vector<std::uint8_t> kopf(points.Entries.size()), zahl(points.Entries.size());
    for (std::uint32_t r = 0; r < runs; ++r) {
      RunSampled(points, seed, kopf.data(), zahl.data(), last);
      seed = last.FinalSeed;
      // All Kopf values of a run come before its Zahl values, matching the layout of a batch's
      // Values, so the child can compare both as one string of bytes.
      expected.insert(expected.end(), kopf.begin(), kopf.end());
      expected.insert(expected.end(), zahl.begin(), zahl.end());
    }
  }
  // The limit is set in a child because it would otherwise bind the whole test program. The
  // expected bytes are computed before the fork, so the child inherits them.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What is mapped now, plus the table, the batches and about three stacks.
    std::FILE* status = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    // _exit leaves without running the exit handlers or flushing the output buffers copied from
    // the parent.
    if (status == nullptr || std::fscanf(status, "%lu", &pages) != 1) _exit(3);
    std::fclose(status);
    // The first number in statm counts pages: 5000 pages of 4096 bytes would give 20480000 bytes,
    // plus 40 MiB a limit of 62423040.
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (40u << 20);
    const rlimit cap{limit, limit};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(4);
    // Asks for 16 threads and forces the table, more than the limit leaves room for.
    SampledSeries series(points, 99, runs, Choose(16, 1));
    std::vector<std::uint8_t> got;
    while (const SampledBatch* batch = series.Next()) {
      got.insert(got.end(), batch->Values, batch->Values + 2 * batch->EntryCount * batch->Runs);
    }
    const bool fewer = series.Threads() < 16;
    // Differing runs take precedence: code 5 is given only when the bytes match but all 16 threads
    // were started.
    _exit(got == expected ? (fewer ? 0 : 5) : 1);
  }
  int code = -1;
  ASSERT_EQ(waitpid(child, &code, 0), child);
  // A child ended by a signal, for instance by an uncaught exception, has no exit code and fails
  // here.
  ASSERT_TRUE(WIFEXITED(code));
  EXPECT_EQ(WEXITSTATUS(code), 0) << "1: runs differ, 5: every thread started despite the limit, 3/4: no limit set";
}
#endif

}  // namespace
}  // namespace kiraso
