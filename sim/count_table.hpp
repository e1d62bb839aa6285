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
  CountTable() = default;
  std::vector<std::uint32_t> base_;    // Z at the first entry of each group of 32
  std::vector<std::uint16_t> offset_;  // Z at the entry minus its group's base
  std::uint32_t threshold_ = kFairThreshold;
};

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
