#pragma once
// The curves of many runs handed over as sampled entries (a series batch),
// drawn as PlotCurves draws each run in turn.

#include <array>
#include <cstdint>
#include <vector>

#include "chart/chart_columns.hpp"
#include "chart/graphics.hpp"
#include "sim/sample_run.hpp"
#include "sim/sampled_series.hpp"

namespace kiraso {

class RunPlotter {
 public:
  // For runs of points.ThrowCount throws drawn in `columns`; `points` must
  // hold every entry the columns read (see Usable).
  RunPlotter(const ChartColumns& columns, const SamplePoints& points);

  // False when a column reads an entry the points lack.
  bool Usable() const { return usable_; }

  // Draws every run of the batch in order, Kopf then Zahl, as PlotCurves
  // does. Leaves colour 3.
  void Plot(const SampledBatch& batch, Graphics& graphics) const;

  // The same picture with fewer draws. A segment that a later one in the
  // batch repeats (same column, heights and colour, so the same pixels) need
  // not be drawn: the later draw covers all it would have left. The finding
  // runs on any thread (each with a bit set of its own, 230 kB); the drawing
  // then draws what was found, in order. Leaves colour 3.
  void FindLastSegments(const SampledBatch& batch, std::vector<std::uint32_t>& found) const;
  void DrawSegments(const std::vector<std::uint32_t>& found, Graphics& graphics) const;

 private:
  void PlotRun(const std::uint8_t* kopf, const std::uint8_t* zahl, Framebuffer& picture) const;
  std::array<std::uint16_t, 640> index_{};  // per column 31..639: the value read, as an index into an entry list
  bool usable_ = false;
};

}  // namespace kiraso
