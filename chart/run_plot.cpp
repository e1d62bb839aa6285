#include "chart/run_plot.hpp"

#include <algorithm>
#include <system_error>

#include "chart/curve_plot.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

namespace {

constexpr int FirstColumn = 32;
constexpr int LastColumn = 639;
constexpr std::uint32_t Columns = LastColumn - FirstColumn + 1;
constexpr std::uint32_t Levels = 101;  // percentages 0..100

// A segment as one number: its column, its colour (the face) and the two
// percentages it joins, the column varying fastest so that the segments of
// neighbouring columns at the same heights share words of the bit set.
std::uint32_t SegmentKey(int x, int face, std::uint32_t from, std::uint32_t to) {
  return ((from * Levels + to) * 2 + static_cast<std::uint32_t>(face)) * Columns + static_cast<std::uint32_t>(x - FirstColumn);
}

constexpr std::size_t KeyCount = std::size_t{Levels} * Levels * 2 * Columns;

constexpr int StripWidth = 64;
constexpr int Strips = Framebuffer::Width / StripWidth;

}  // namespace

std::vector<std::int32_t> RunPlotter::ChartEntries(std::int32_t throwCount) {
  const std::array<int, 640> entries = PlottedEntries(throwCount, SampleStepFor(throwCount));
  std::vector<std::int32_t> out(entries.begin() + FirstColumn, entries.end());
  out.push_back(0);
  return out;
}

RunPlotter::RunPlotter(const SamplePoints& points) {
  const std::array<int, 640> entries = PlottedEntries(points.ThrowCount, points.SampleStep);
  IsUsable = true;
  for (int x = FirstColumn - 1; x <= LastColumn; ++x) {
    const int entry = x < FirstColumn ? 0 : entries[static_cast<std::size_t>(x)];
    const auto it = std::lower_bound(points.Entries.begin(), points.Entries.end(), entry);
    if (it == points.Entries.end() || *it != entry) {
      IsUsable = false;
      return;
    }
    Index[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(it - points.Entries.begin());
  }
}

RunPlotter::~RunPlotter() {
  {
    std::lock_guard<std::mutex> hold(StripLock);
    StripQuit = true;
  }
  StripGo.notify_all();
  for (std::thread& helper : Helpers) helper.join();
}

void RunPlotter::PlotStrip(const SampledBatch& batch, std::uint8_t* pixels, int strip) const {
  const int left = strip * StripWidth;       // pixel columns left..right
  const int right = left + StripWidth - 1;
  // Segment x draws in columns x - 1 and x.
  const int first = std::max(FirstColumn, left);
  const int last = std::min(LastColumn, right + 1);
  if (first > last) return;
  for (std::uint32_t r = 0; r < batch.Runs; ++r) {
    for (int face = 0; face < 2; ++face) {
      const std::uint8_t* values = face == 0 ? batch.Kopf(r) : batch.Zahl(r);
      const std::uint8_t color = face == 0 ? 1 : 3;
      int previous = values[Index[static_cast<std::size_t>(first - 1)]];
      for (int x = first; x <= last; ++x) {
        const int percent = values[Index[static_cast<std::size_t>(x)]];
        Framebuffer::StepLinePixels(pixels, x, 390 - 3 * previous, 390 - 3 * percent, color, x - 1 >= left,
                                    x <= right);
        previous = percent;
      }
    }
  }
}

void RunPlotter::Help(int index) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(StripLock);
  for (;;) {
    StripGo.wait(hold, [&] { return StripQuit || StripRound != seen; });
    if (StripQuit) return;
    seen = StripRound;
    const SampledBatch* batch = StripBatch;
    std::uint8_t* pixels = StripPixels;
    const int stride = StripThreads();
    hold.unlock();
    for (int strip = index; strip < Strips; strip += stride) PlotStrip(*batch, pixels, strip);
    hold.lock();
    if (--StripsPending == 0) StripDone.notify_one();
  }
}

void RunPlotter::StartHelpers(int threads) {
  const int wanted = std::clamp(threads, 1, Strips) - 1;
  for (int t = 0; t < wanted; ++t) {
    try {
      Helpers.emplace_back([this, t] { Help(t + 1); });
    } catch (const std::system_error&) {
      break;  // fewer helpers draw wider shares
    }
  }
}

void RunPlotter::PlotInStrips(const SampledBatch& batch, Graphics& graphics, int threads) {
  graphics.SetColor(1);  // the first drawing call: fails here if graphics never opened
  Framebuffer& picture = graphics.Frame();
  if (Helpers.empty() && threads > 1) {
    std::lock_guard<std::mutex> hold(StripLock);
    StartHelpers(threads);
  }
  const int stride = StripThreads();
  {
    std::lock_guard<std::mutex> hold(StripLock);
    StripBatch = &batch;
    StripPixels = picture.MutablePixels();
    StripsPending = static_cast<int>(Helpers.size());
    ++StripRound;
  }
  StripGo.notify_all();
  for (int strip = 0; strip < Strips; strip += stride) PlotStrip(batch, picture.MutablePixels(), strip);
  {
    std::unique_lock<std::mutex> hold(StripLock);
    StripDone.wait(hold, [&] { return StripsPending == 0; });
  }
  picture.MarkChanged();
  graphics.SetColor(3);
}

void RunPlotter::PlotRun(const std::uint8_t* kopf, const std::uint8_t* zahl, Framebuffer& picture) const {
  const std::uint8_t* curves[2] = {kopf, zahl};
  for (int face = 0; face < 2; ++face) {
    const std::uint8_t* values = curves[face];
    picture.SetColor(face == 0 ? 1 : 3);
    int previous = values[Index[FirstColumn - 1]];
    for (int x = FirstColumn; x <= LastColumn; ++x) {
      const int percent = values[Index[static_cast<std::size_t>(x)]];
      picture.StepLine(x, 390 - 3 * previous, 390 - 3 * percent);
      previous = percent;
    }
  }
}

void RunPlotter::Plot(const SampledBatch& batch, Graphics& graphics, bool dropRepeats) {
  graphics.SetColor(1);  // the first drawing call: fails here if graphics never opened
  Framebuffer& picture = graphics.Frame();
  if (!dropRepeats || batch.Runs == 1) {
    for (std::uint32_t r = 0; r < batch.Runs; ++r) PlotRun(batch.Kopf(r), batch.Zahl(r), picture);
    graphics.SetColor(3);
    return;
  }
  // Walk the batch backwards, keeping each segment's last occurrence, then
  // draw those in their forward order.
  if (Seen.empty()) Seen.assign((KeyCount + 63) / 64, 0);
  Last.clear();
  for (std::uint32_t r = batch.Runs; r-- > 0;) {
    for (int face = 1; face >= 0; --face) {
      const std::uint8_t* values = face == 0 ? batch.Kopf(r) : batch.Zahl(r);
      std::uint32_t to = values[Index[LastColumn]];
      for (int x = LastColumn; x >= FirstColumn; --x) {
        const std::uint32_t from = values[Index[static_cast<std::size_t>(x - 1)]];
        const std::uint32_t key = SegmentKey(x, face, from, to);
        std::uint64_t& word = Seen[key >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (key & 63);
        if ((word & bit) == 0) {
          word |= bit;
          Last.push_back(key);
        }
        to = from;
      }
    }
  }
  int color = -1;
  for (auto it = Last.rbegin(); it != Last.rend(); ++it) {
    const std::uint32_t key = *it;
    const int x = static_cast<int>(key % Columns) + FirstColumn;
    const std::uint32_t rest = key / Columns;
    const int face = static_cast<int>(rest & 1);
    const std::uint32_t levels = rest >> 1;
    if (face != color) {
      picture.SetColor(face == 0 ? 1 : 3);
      color = face;
    }
    picture.StepLine(x, 390 - 3 * static_cast<int>(levels / Levels), 390 - 3 * static_cast<int>(levels % Levels));
  }
  for (const std::uint32_t key : Last) Seen[key >> 6] = 0;
  graphics.SetColor(3);
}

}  // namespace kiraso
