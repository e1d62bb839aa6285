#pragma once
// Which curve entry each pixel column of the chart shows, for one n: worked
// out once per chart and read by every plot of it, by the batch plotter and
// by the series that computes only those entries.

#include <array>
#include <cstdint>
#include <vector>

namespace kiraso {

class ChartColumns {
 public:
  static constexpr int kFirstColumn = 32;
  static constexpr int kLastColumn = 639;

  // For runs of `throwCount` throws sampled every `sampleStep`-th throw.
  ChartColumns(std::int32_t throwCount, std::uint8_t sampleStep);

  std::int32_t ThrowCount() const { return throwCount_; }
  std::uint8_t SampleStep() const { return sampleStep_; }
  // The entry column x shows, for x in 32..639; the columns before read
  // entry 0, which the first segment starts from.
  int Entry(int x) const { return entries_[static_cast<std::size_t>(x)]; }
  const std::array<int, kLastColumn + 1>& Entries() const { return entries_; }
  // Every entry some column reads, entry 0 included, ascending and distinct.
  const std::vector<std::int32_t>& Read() const { return read_; }

 private:
  std::int32_t throwCount_ = 0;
  std::uint8_t sampleStep_ = 0;
  std::array<int, kLastColumn + 1> entries_{};
  std::vector<std::int32_t> read_;
};

}  // namespace kiraso
