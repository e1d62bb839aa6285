#include "chart/run_plot.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "chart/curve_plot.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

namespace {

constexpr int kFirstColumn = ChartColumns::kFirstColumn;
constexpr int kLastColumn = ChartColumns::kLastColumn;

}  // namespace

RunPlotter::RunPlotter(const ChartColumns& columns, const SamplePoints& points) {
  usable_ = columns.ThrowCount() == points.ThrowCount && columns.SampleStep() == points.SampleStep;
  for (int x = kFirstColumn - 1; usable_ && x <= kLastColumn; ++x) {
    const int entry = columns.Entry(x);
    const auto it = std::lower_bound(points.Entries.begin(), points.Entries.end(), entry);
    if (it == points.Entries.end() || *it != entry) {
      usable_ = false;
      return;
    }
    index_[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(it - points.Entries.begin());
  }
}

void RunPlotter::PlotRun(const std::uint8_t* kopf, const std::uint8_t* zahl, std::uint8_t* pixels) const {
  const std::uint8_t* curves[2] = {kopf, zahl};
  for (int face = 0; face < 2; ++face) {
    const std::uint8_t* values = curves[face];
    const std::uint8_t color = face == 0 ? 1 : 3;
    int previous = values[index_[kFirstColumn - 1]];
    for (int x = kFirstColumn; x <= kLastColumn; ++x) {
      const int percent = values[index_[static_cast<std::size_t>(x)]];
      Framebuffer::StepLinePixels(pixels, x, 390 - 3 * previous, 390 - 3 * percent, color, true, true);
      previous = percent;
    }
  }
}

void RunPlotter::PlotStrip(const SampledBatch& batch, int first, int last, std::uint8_t* pixels) const {
  // Segment x draws into pixel columns x - 1 and x: those of the strip's
  // pixels are x = first .. last + 1, the two at the ends in half.
  const int from = std::max(kFirstColumn, first);
  const int to = std::min(kLastColumn, last + 1);
  if (from > to) return;
  const bool fromLeft = from - 1 >= first, toRight = to <= last;
  for (std::uint32_t r = 0; r < batch.Runs; ++r) {
    for (int face = 0; face < 2; ++face) {
      const std::uint8_t* values = face == 0 ? batch.Kopf(r) : batch.Zahl(r);
      const std::uint8_t color = face == 0 ? 1 : 3;
      int previous = values[index_[static_cast<std::size_t>(from - 1)]];
      int percent = values[index_[static_cast<std::size_t>(from)]];
      Framebuffer::StepLinePixels(pixels, from, 390 - 3 * previous, 390 - 3 * percent, color, fromLeft,
                                  from == to ? toRight : true);
      previous = percent;
      for (int x = from + 1; x < to; ++x) {
        percent = values[index_[static_cast<std::size_t>(x)]];
        Framebuffer::StepLinePixels(pixels, x, 390 - 3 * previous, 390 - 3 * percent, color, true, true);
        previous = percent;
      }
      if (to > from) {
        percent = values[index_[static_cast<std::size_t>(to)]];
        Framebuffer::StepLinePixels(pixels, to, 390 - 3 * previous, 390 - 3 * percent, color, true, toRight);
      }
    }
  }
}

void RunPlotter::Plot(const SampledBatch& batch, Graphics& graphics, WorkerPool* pool) const {
  graphics.SetColor(1);  // the first drawing call: fails here if graphics never opened
  Framebuffer& picture = graphics.Frame();
  std::uint8_t* const pixels = picture.MutablePixels();
  const auto threads = static_cast<std::uint32_t>(pool != nullptr ? pool->Workers() + 1 : 1);
  // Waking the workers costs tens of microseconds: a few runs are drawn
  // sooner here alone.
  constexpr std::uint32_t kMinStripRuns = 16;
  if (threads <= 1 || batch.Runs < kMinStripRuns) {
    for (std::uint32_t r = 0; r < batch.Runs; ++r) PlotRun(batch.Kopf(r), batch.Zahl(r), pixels);
  } else {
    // Strips end where the picture's cache lines do (rows are 640 bytes,
    // ten lines): two threads writing the same line would pass it to and
    // fro between their cores at every pixel.
    constexpr int kLine = 64;
    const auto misalignment = static_cast<int>(reinterpret_cast<std::uintptr_t>(pixels) % kLine);
    std::array<int, 16> ends{};  // the last pixel column of each strip
    std::uint32_t strips = 0;
    for (int end = kLine - misalignment - 1; strips + 1 < ends.size(); end += kLine) {
      if (end >= kLastPixel) break;
      if (end >= kFirstPixel) ends[strips++] = end;
    }
    ends[strips++] = kLastPixel;
    pool->ForEach(strips, [&](std::uint32_t s) {
      PlotStrip(batch, s == 0 ? kFirstPixel : ends[s - 1] + 1, ends[s], pixels);
    });
  }
  picture.MarkChanged();
  if (DrawingRecorder* recorder = graphics.Recorder()) {
    std::array<std::int16_t, kLastPixel - kFirstPixel + 1> ys{};
    for (std::uint32_t r = 0; r < batch.Runs; ++r) {
      for (int face = 0; face < 2; ++face) {
        const std::uint8_t* values = face == 0 ? batch.Kopf(r) : batch.Zahl(r);
        for (int x = kFirstPixel; x <= kLastPixel; ++x) {
          ys[static_cast<std::size_t>(x - kFirstPixel)] =
              static_cast<std::int16_t>(390 - 3 * values[index_[static_cast<std::size_t>(x)]]);
        }
        recorder->Curve(face == 0 ? 1 : 3, kFirstPixel, ys);
      }
    }
  }
  graphics.SetColor(3);
}

}  // namespace kiraso
