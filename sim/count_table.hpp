#pragma once
// Counting Zahl throws without stepping every throw. The generator runs
// through one cycle of all 2^32 seeds, X(0) = 0, X(t + 1) = a X(t) + 1, so
// the Zahl count of a stretch of throws is a difference of prefix counts
// Z(t) = Zahl seeds (those at or above the coin's threshold; for the fair
// coin, top bits set) among X(1) .. X(t). A table holds Z at every
// CountTable::kBlock-th position of the cycle; a count anywhere else steps at
// most kBlock / 2 throws from the nearest table position.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/random_source.hpp"
#include "sim/sample_run.hpp"

namespace kiraso {

// The position t of a seed in the cycle: X(t) = seed. X(t) mod 2^k repeats
// with period 2^k, so t is found one bit at a time from the low bits up.
std::uint32_t CyclePosition(std::uint32_t seed);

class CountTable {
 public:
  static constexpr int kBlockLog = 10;
  static constexpr std::uint32_t kBlock = 1u << kBlockLog;            // positions between two entries
  static constexpr std::uint32_t kEntries = (1u << (32 - kBlockLog)) + 1;  // positions 0, kBlock, ..., 2^32
  static constexpr int kGroupLog = 5;                                 // entries per 32-bit base

  // Steps the whole cycle on `threads` threads (fewer if they cannot be
  // started, the caller's alone if none), counting the Zahl seeds of the coin
  // `threshold`. Null when the memory is not there.
  static std::unique_ptr<CountTable> Build(int threads, std::uint32_t threshold = kFairThreshold);

  std::uint32_t Threshold() const { return threshold_; }

  // Z(j x kBlock) for j < kEntries.
  std::uint32_t At(std::uint32_t j) const { return base_[j >> kGroupLog] + offset_[j]; }
  // Bytes the table holds.
  static constexpr std::size_t Bytes() { return kEntries * sizeof(std::uint16_t) + ((kEntries >> kGroupLog) + 1) * sizeof(std::uint32_t); }

 private:
  friend class CountTableBuilder;
  static constexpr std::uint32_t kGroups = (kEntries - 1) >> kGroupLog;
  CountTable() = default;
  static std::unique_ptr<CountTable> Allocate(std::uint32_t threshold);
  void CountGroups(std::uint32_t firstGroup, std::uint32_t endGroup);
  void Complete();
  std::vector<std::uint32_t> base_;    // Z at the first entry of each group of 32
  std::vector<std::uint16_t> offset_;  // Z at the entry minus its group's base
  std::uint32_t threshold_ = kFairThreshold;
};

// Builds a table a few groups of blocks at a time, for a caller with other
// work between the steps (the browser page, while the dialogue waits).
class CountTableBuilder {
 public:
  static constexpr std::uint32_t kGroups = CountTable::kGroups;  // 2^17 groups of 32 x 1024 seeds
  explicit CountTableBuilder(std::uint32_t threshold = kFairThreshold);
  // Counts the next `groups` groups; true once the table is complete (or
  // there was no memory for it).
  bool Step(std::uint32_t groups);
  // The complete table, once; null before that or without memory.
  std::unique_ptr<CountTable> Finish();

 private:
  std::unique_ptr<CountTable> table_;
  std::uint32_t done_ = 0;
  bool completed_ = false;
};

// A table built ahead for the series to come (the page builds one while the
// dialogue waits); a series counts by it where that repays, instead of
// building its own. Null when none was provided for this coin.
void ProvideCountTable(std::shared_ptr<const CountTable> table);
std::shared_ptr<const CountTable> ProvidedCountTable(std::uint32_t threshold);

// What one n needs to count by the table: the jumps from a run's start to
// each throw of SamplePoints::CountAt, and back from a position to the table
// entry below it.
struct TableCounting {
  explicit TableCounting(const SamplePoints& points);
  const SamplePoints* Points;
  std::vector<JumpAhead> ToCount;  // per CountAt entry
};

// The same counts as CountByStepping for a run that starts at `seed`, whose
// position in the cycle is `position`; the table must count the points' coin.
void CountByTable(CountKernel kernel, const CountTable& table, const TableCounting& counting, std::uint32_t seed,
                  std::uint32_t position, std::int32_t* zahl);

}  // namespace kiraso
