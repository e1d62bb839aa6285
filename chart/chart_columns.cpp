/*
 * Takes each column's curve entry from PlottedEntries, then reduces those from column 32 on, plus
 * entry 0, to a sorted list without repeats.
 */
#include "chart/chart_columns.hpp"

#include <algorithm>

#include "chart/curve_plot.hpp"

namespace kiraso {

ChartColumns::ChartColumns(std::int32_t throwCount, std::uint8_t sampleStep)
    : throwCount_(throwCount), sampleStep_(sampleStep), entries_(PlottedEntries(throwCount, sampleStep)) {
  read_.assign(entries_.begin() + kFirstColumn, entries_.end());
  read_.push_back(0);
  std::sort(read_.begin(), read_.end());
  read_.erase(std::unique(read_.begin(), read_.end()), read_.end());
}

}  // namespace kiraso
