#pragma once
// The statistics of every run of a series, computed on worker threads in
// batches of consecutive runs and handed out strictly in order.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sim/run_statistics.hpp"

namespace kiraso {

class StatisticsSeries {
 public:
  // `runs` runs of `throwCount` throws, the first starting from `seed`.
  // threads <= 0: as many as the work gives reason to start.
  StatisticsSeries(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs,
                   std::uint64_t threshold = kFairThreshold, int threads = 0);
  ~StatisticsSeries();
  StatisticsSeries(const StatisticsSeries&) = delete;
  StatisticsSeries& operator=(const StatisticsSeries&) = delete;

  // The next runs in order (at least one), or none after the last. The
  // caller computes too rather than wait.
  std::span<const RunStatistics> Next();
  // Every run, waiting for those not yet handed out.
  const std::vector<RunStatistics>& All();

  int Threads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiraso
