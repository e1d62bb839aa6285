#include "chart/run_plot.hpp"

#include <algorithm>

#include "chart/curve_plot.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

namespace {

constexpr int kFirstColumn = ChartColumns::kFirstColumn;
constexpr int kLastColumn = ChartColumns::kLastColumn;
constexpr std::uint32_t kColumns = kLastColumn - kFirstColumn + 1;
constexpr std::uint32_t kLevels = 101;  // percentages 0..100
// Segments that climb or fall by at most this many levels are looked up in
// the bit set of seen segments (230 kB a thread); steeper ones, rare but for
// the first columns of short runs, are always drawn.
constexpr int kMaxTrackedRise = 7;
constexpr std::uint32_t kRises = 2 * kMaxTrackedRise + 1;
constexpr std::size_t kSeenBits = std::size_t{kLevels} * kRises * 2 * kColumns;

// A found segment: its column, face and the percentages it joins.
std::uint32_t Found(int x, int face, std::uint32_t from, std::uint32_t to) {
  return static_cast<std::uint32_t>(x - kFirstColumn) | static_cast<std::uint32_t>(face) << 10 | from << 11 | to << 18;
}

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

void RunPlotter::PlotRun(const std::uint8_t* kopf, const std::uint8_t* zahl, Framebuffer& picture) const {
  const std::uint8_t* curves[2] = {kopf, zahl};
  std::uint8_t* const pixels = picture.MutablePixels();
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
  picture.MarkChanged();
}

void RunPlotter::Plot(const SampledBatch& batch, Graphics& graphics) const {
  graphics.SetColor(1);  // the first drawing call: fails here if graphics never opened
  for (std::uint32_t r = 0; r < batch.Runs; ++r) PlotRun(batch.Kopf(r), batch.Zahl(r), graphics.Frame());
  graphics.SetColor(3);
}

// Walks the batch backwards and keeps each segment where it occurs last;
// `found` lists them latest first.
void RunPlotter::FindLastSegments(const SampledBatch& batch, std::vector<std::uint32_t>& found) const {
  thread_local std::vector<std::uint64_t> seen;
  if (seen.empty()) seen.assign((kSeenBits + 63) / 64, 0);
  found.clear();
  std::size_t count = 0;
  std::uint8_t levels[kLastColumn + 1];
  for (std::uint32_t r = batch.Runs; r-- > 0;) {
    // Room for every segment of the run; what is not kept is written over.
    found.resize(count + 2 * kColumns);
    std::uint32_t* out = found.data();
    for (int face = 1; face >= 0; --face) {
      const std::uint8_t* values = face == 0 ? batch.Kopf(r) : batch.Zahl(r);
      for (int x = kFirstColumn - 1; x <= kLastColumn; ++x) levels[x] = values[index_[static_cast<std::size_t>(x)]];
      // Neighbouring columns at the same heights share words of the set.
      const std::size_t faceBit = static_cast<std::size_t>(face) * kColumns;
      // Bits of neighbouring columns at one height go into the same word:
      // gather them in a register and store the word once it changes, not
      // once per column.
      std::size_t wordAt = 0;
      std::uint64_t word = seen[0], added = 0;
      for (int x = kLastColumn; x >= kFirstColumn; --x) {
        const std::uint32_t from = levels[x - 1], to = levels[x];
        const int rise = static_cast<int>(to) - static_cast<int>(from);
        const std::uint32_t segment = Found(x, face, from, to);
        if (rise < -kMaxTrackedRise || rise > kMaxTrackedRise) {
          out[count++] = segment;
          continue;
        }
        const std::size_t bit = (std::size_t{from} * kRises + static_cast<std::size_t>(rise + kMaxTrackedRise)) *
                                    (2 * kColumns) + faceBit + static_cast<std::size_t>(x - kFirstColumn);
        if ((bit >> 6) != wordAt) {
          seen[wordAt] = word | added;
          wordAt = bit >> 6;
          word = seen[wordAt];
          added = 0;
        }
        const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
        out[count] = segment;  // kept only if new: no branch to mispredict
        count += (word & mask) == 0 ? 1 : 0;  // within a pass every segment differs: `added` need not be tested
        added |= mask;
      }
      seen[wordAt] = word | added;
    }
  }
  found.resize(count);
  // Clear the set for the next batch: every bit set belongs to a found segment.
  for (const std::uint32_t f : found) {
    const std::uint32_t x = (f & 1023) + kFirstColumn, face = (f >> 10) & 1, from = (f >> 11) & 127, to = f >> 18;
    const int rise = static_cast<int>(to) - static_cast<int>(from);
    if (rise < -kMaxTrackedRise || rise > kMaxTrackedRise) continue;
    const std::size_t bit = (std::size_t{from} * kRises + static_cast<std::size_t>(rise + kMaxTrackedRise)) *
                                (2 * kColumns) + face * kColumns + (x - kFirstColumn);
    seen[bit >> 6] = 0;
  }
}

void RunPlotter::DrawSegments(const std::vector<std::uint32_t>& found, Graphics& graphics) const {
  graphics.SetColor(1);  // the first drawing call: fails here if graphics never opened
  Framebuffer& picture = graphics.Frame();
  // Raw pixels and a local colour: byte stores through the picture object
  // would make the compiler reload its fields after every pixel.
  std::uint8_t* const pixels = picture.MutablePixels();
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const std::uint32_t f = *it;
    const std::uint8_t color = ((f >> 10) & 1) == 0 ? 1 : 3;
    const int from = static_cast<int>((f >> 11) & 127), to = static_cast<int>(f >> 18);
    Framebuffer::StepLinePixels(pixels, static_cast<int>(f & 1023) + kFirstColumn, 390 - 3 * from, 390 - 3 * to, color,
                                true, true);
  }
  picture.MarkChanged();
  graphics.SetColor(3);
}

}  // namespace kiraso
