#pragma once
// The curves of many runs handed over as sampled entries (a series batch),
// drawn as PlotCurves draws each run in turn.

#include <array>
#include <cstdint>

#include "chart/chart_columns.hpp"
#include "chart/graphics.hpp"
#include "sim/sample_run.hpp"
#include "sim/sampled_series.hpp"
#include "sim/worker_pool.hpp"

namespace kiraso {

class RunPlotter {
 public:
  // For runs of points.ThrowCount throws drawn in `columns`; `points` must
  // hold every entry the columns read (see Usable).
  RunPlotter(const ChartColumns& columns, const SamplePoints& points);

  // False when a column reads an entry the points lack.
  bool Usable() const { return usable_; }

  // Draws every run of the batch in order, Kopf then Zahl, as PlotCurves
  // does, leaving colour 3. With a pool, the picture is cut into strips of
  // pixel columns (one a cache line of its rows), drawn side by side by the
  // pool's workers and this thread:
  // each strip draws every run's segments that touch it, in the same order,
  // and only its own pixels, so the picture is the same as drawn here alone.
  void Plot(const SampledBatch& batch, Graphics& graphics, WorkerPool* pool = nullptr) const;

  // The pixel columns a segment touches: 31 .. 639.
  static constexpr int kFirstPixel = ChartColumns::kFirstColumn - 1;
  static constexpr int kLastPixel = ChartColumns::kLastColumn;
  // Draws the batch's pixels in columns first .. last only.
  void PlotStrip(const SampledBatch& batch, int first, int last, std::uint8_t* pixels) const;

 private:
  void PlotRun(const std::uint8_t* kopf, const std::uint8_t* zahl, std::uint8_t* pixels) const;
  std::array<std::uint16_t, 640> index_{};  // per column 31..639: the value read, as an index into an entry list
  bool usable_ = false;
};

}  // namespace kiraso
