#pragma once
// The curves of many runs handed over as sampled entries (a series batch),
// drawn as PlotCurves draws each run in turn.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "chart/graphics.hpp"
#include "sim/sample_run.hpp"
#include "sim/sampled_series.hpp"

namespace kiraso {

class RunPlotter {
 public:
  // For runs of points.ThrowCount throws; `points` must hold every entry the
  // chart reads for that n (see Usable).
  explicit RunPlotter(const SamplePoints& points);
  ~RunPlotter();
  RunPlotter(const RunPlotter&) = delete;
  RunPlotter& operator=(const RunPlotter&) = delete;

  // False when a column reads an entry the points lack.
  bool Usable() const { return IsUsable; }
  // The entries the chart reads for runs of `throwCount` throws.
  static std::vector<std::int32_t> ChartEntries(std::int32_t throwCount);

  // Draws every run of the batch in order, Kopf then Zahl as PlotCurves
  // does. The picture afterwards is exactly the picture after drawing the
  // runs one by one. With `dropRepeats`, a segment that a later one in the
  // batch repeats (same column, heights and colour, so the same pixels) is
  // not drawn: the later draw covers all it would have left. Leaves colour 3.
  void Plot(const SampledBatch& batch, Graphics& graphics, bool dropRepeats = true);

  // Draws the batch in strips of 64 pixel columns on `threads` threads, this
  // one included (helpers are started on the first call and kept). Each
  // strip draws the parts of every segment that fall in its columns, run
  // after run, so every column sees its draws in their order, and the
  // picture is exactly that of drawing run after run. Leaves colour 3.
  void PlotInStrips(const SampledBatch& batch, Graphics& graphics, int threads);
  int StripThreads() const { return 1 + static_cast<int>(Helpers.size()); }

 private:
  void PlotRun(const std::uint8_t* kopf, const std::uint8_t* zahl, Framebuffer& picture) const;
  void PlotStrip(const SampledBatch& batch, std::uint8_t* pixels, int strip) const;
  void Help(int index);
  void StartHelpers(int threads);
  std::array<std::uint16_t, 640> Index{};  // per column 31..639: the value read, as an index into an entry list
  bool IsUsable = false;
  std::vector<std::uint64_t> Seen;  // one bit per distinct segment, while a batch is drawn
  std::vector<std::uint32_t> Last;  // the segments to draw, last occurrence first

  // Strip helpers, under StripLock.
  std::mutex StripLock;
  std::condition_variable StripGo, StripDone;
  std::uint64_t StripRound = 0;            // one more for every batch handed to the helpers
  int StripsPending = 0;                   // helpers still drawing this round
  const SampledBatch* StripBatch = nullptr;
  std::uint8_t* StripPixels = nullptr;
  bool StripQuit = false;
  std::vector<std::thread> Helpers;
};

}  // namespace kiraso
