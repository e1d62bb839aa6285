/*
 * Checks that counting Zahl with a precomputed table gives the same numbers as stepping the
 * generator seed by seed. A seed is identified by its position, the number of steps from seed 0,
 * and CyclePosition must undo SeedAt for the table to be entered at the right place. The fixture
 * builds one fair and one unfair table, which the tests then only read. The last test prepares
 * sample points for each n and compares both ways of counting for every supported kernel.
 */
#include "sim/count_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/random_source.hpp"
#include "sim/sample_run.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {
namespace {

constexpr std::uint64_t kCycle = std::uint64_t{1} << 32;

// X(position) in the comments below: X(0) is seed 0, and position 2^32 would be seed 0 again, as
// the generator runs through all 32-bit values.
std::uint32_t SeedAt(std::uint64_t position) { return JumpAhead::Steps(position).Apply(0); }

TEST(CyclePositionTest, FindsEverySeedsPlaceInTheCycle) {
  std::vector<std::uint64_t> positions = {0, 1, 2, 3, 1023, 1024, 1025, 0x7FFFFFFF, 0x80000000, kCycle - 2, kCycle - 1};
  std::uint32_t noise = 99;
  for (int i = 0; i < 500; ++i) positions.push_back(noise = noise * 69069u + 1u);
  for (const std::uint64_t t : positions) {
    EXPECT_EQ(CyclePosition(SeedAt(t)), static_cast<std::uint32_t>(t)) << t;
  }
}

// A coin of probability 0,3 for Kopf.
constexpr std::uint32_t kUnfairThreshold = 0x4CCCCCCDu;

class CountTableTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so both tables are built a single time. hardware_concurrency
  // may return 0 when the number is unknown, hence the floor of one thread.
  static void SetUpTestSuite() {
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Table = CountTable::Build(threads);
    Unfair = CountTable::Build(threads, kUnfairThreshold);
  }
  static void TearDownTestSuite() {
    Table.reset();
    Unfair.reset();
  }
  static std::unique_ptr<CountTable> Table;
  static std::unique_ptr<CountTable> Unfair;
};
std::unique_ptr<CountTable> CountTableTest::Table;
std::unique_ptr<CountTable> CountTableTest::Unfair;

// Zahl seeds (at or above the threshold) among X(from + 1) .. X(to), stepped
// one at a time.
std::int64_t Stepped(std::uint64_t from, std::uint64_t to, std::uint32_t threshold = kFairThreshold) {
  std::uint32_t seed = SeedAt(from);
  std::int64_t count = 0;
  // The seed is advanced before it is compared, so X(from) is left out and X(to) counted.
  // Adjoining ranges therefore add up without counting a seed twice.
  for (std::uint64_t t = from; t < to; ++t) {
    seed = seed * kRandomMultiplier + kRandomIncrement;
    count += seed >= threshold ? 1 : 0;
  }
  return count;
}

TEST_F(CountTableTest, EntriesAreTheStepsCounts) {
  ASSERT_TRUE(Table);
  EXPECT_LT(CountTable::Bytes(), std::size_t{16} << 20);
  EXPECT_EQ(Table->At(0), 0u);
  EXPECT_EQ(Table->At(CountTable::kEntries - 1), 1u << 31) << "half the seeds of the cycle have their top bit set";
  const std::uint64_t block = CountTable::kBlock;
  for (std::uint32_t j = 1; j <= 70; ++j) EXPECT_EQ(Table->At(j), Stepped(0, j * block)) << j;
  std::uint32_t noise = 7;
  std::vector<std::uint32_t> js = {31, 32, 33, 63, 64, CountTable::kEntries - 3, CountTable::kEntries - 2};
  // The modulus keeps j + 1 at or below the last entry. Comparing the difference of two
  // neighbouring entries costs one block of stepping, however far along the cycle j lies.
  for (int i = 0; i < 200; ++i) js.push_back((noise = noise * 69069u + 1u) % (CountTable::kEntries - 1));
  for (const std::uint32_t j : js) {
    EXPECT_EQ(Table->At(j + 1) - Table->At(j), Stepped(j * block, (j + 1) * block)) << j;
  }
  ASSERT_TRUE(Unfair);
  EXPECT_EQ(Unfair->Threshold(), kUnfairThreshold);
  // The cycle holds each 32-bit value once, so the total is 2^32 less the threshold: 4294967296 -
  // 1288490189 = 3006477107. The unsigned subtraction from 0 gives just that.
  EXPECT_EQ(Unfair->At(CountTable::kEntries - 1), 0u - kUnfairThreshold) << "every seed from the threshold up is Zahl";
  for (const std::uint32_t j : js) {
    EXPECT_EQ(Unfair->At(j + 1) - Unfair->At(j), Stepped(j * block, (j + 1) * block, kUnfairThreshold)) << j;
  }
}

std::vector<std::int32_t> PlotEntries(std::int32_t n) {
  const std::int32_t step = SampleStepFor(n);
  // The list is neither sorted nor free of repeats: the final entry stands second, and for n = 1
  // column 32 rounds to entry 0 again.
  std::vector<std::int32_t> entries = {0, n / step};
  for (int x = 32; x <= 639; ++x) entries.push_back(static_cast<std::int32_t>(std::lround((x - 30) * (n / 610.0 / step))));
  return entries;
}

// Counting by the table gives exactly the counts of stepping, for runs that
// start anywhere: at the cycle's start, beside table positions, and so close
// to the cycle's end that the run wraps round to its start.
TEST_F(CountTableTest, CountsEqualStepping) {
  ASSERT_TRUE(Table);
  const std::int32_t counts[] = {1, 9, 10, 11, 609, 610, 1000, 1023, 1024, 1025, 29999, 30000, 30001, 100000,
                                 1000003, kMaxThrowCount};
  const std::uint64_t block = CountTable::kBlock;
  for (const CountTable* table : {Table.get(), Unfair.get()}) {
    ASSERT_TRUE(table);
    for (const std::int32_t n : counts) {
      // The threshold comes from the table itself; points made for another coin would count
      // different seeds as Zahl.
      const SamplePoints points = MakeSamplePoints(n, PlotEntries(n), table->Threshold());
      const TableCounting counting(points);
      // A run from position s draws X(s + 1) to X(s + n). Starting at kCycle - n, its last throw
      // is the one that wraps to seed 0; one position earlier it stops just short of that, and
      // from kCycle - n / 2 it wraps about halfway.
      std::vector<std::uint64_t> starts = {0, 1, 2, block / 2 - 1, block / 2, block / 2 + 1, block - 1, block,
                                           block + 1, 77 * block + block / 2, kCycle - 1, kCycle - 2, kCycle - block / 2,
                                           kCycle - static_cast<std::uint64_t>(n), kCycle - static_cast<std::uint64_t>(n) - 1,
                                           kCycle - static_cast<std::uint64_t>(n) / 2, 0x80000000};
      std::uint32_t noise = static_cast<std::uint32_t>(n);
      for (int i = 0; i < 6; ++i) starts.push_back(noise = noise * 69069u + 12345u);
      for (const std::uint64_t start : starts) {
        // For n = 1 the start kCycle - n / 2 is kCycle itself, which the narrowing turns into
        // position 0.
        const auto position = static_cast<std::uint32_t>(start);
        const std::uint32_t seed = SeedAt(position);
        ASSERT_EQ(CyclePosition(seed), position);
        std::vector<std::int32_t> stepped(points.CountAt.size());
        CountByStepping(SelectedCountKernel(), points, seed, stepped.data());
        for (const CountKernel kernel : {CountKernel::Portable, CountKernel::Avx2, CountKernel::Vector128}) {
          if (!CountKernelSupported(kernel)) continue;
          if (kernel == CountKernel::Portable && n > 100000 && start > 2) continue;  // slow, and the same code
          std::vector<std::int32_t> counted(points.CountAt.size());
          CountByTable(kernel, *table, counting, seed, position, counted.data());
          const std::string where = "threshold " + std::to_string(table->Threshold()) + " n " + std::to_string(n) +
                                    " start " + std::to_string(start) +
                                    (kernel == CountKernel::Avx2        ? " avx2"
                                     : kernel == CountKernel::Vector128 ? " vector128"
                                                                        : " portable");
          EXPECT_EQ(counted, stepped) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kiraso
