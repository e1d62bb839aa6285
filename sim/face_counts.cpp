#include "sim/face_counts.hpp"

#include <vector>

namespace kiraso {

void ZahlCountsAt(const SamplePoints& points, std::uint32_t seed, std::int32_t* zahl) {
  // The kernel writes two more counts (the open block and the run's end).
  thread_local std::vector<std::int32_t> slots;
  slots.resize(points.CountAt.size());
  CountByStepping(SelectedCountKernel(), points, seed, slots.data());
  for (std::size_t j = 0; j < points.Throws.size(); ++j) zahl[j] = slots[j];
}

}  // namespace kiraso
