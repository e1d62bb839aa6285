/*
 * Turns a run's two percentage curves into one-column line segments on the chart. A ratio worked
 * out from the throw count and sample step maps each pixel column to a curve entry, and
 * neighbouring columns' values are joined straight on the framebuffer, Kopf before Zahl. Since
 * that bypasses the facade's own line call, an attached recorder is handed each curve as a whole
 * once its pixels are drawn.
 */
#include "chart/curve_plot.hpp"

#include <algorithm>
#include <array>

#include "chart/chart_columns.hpp"
#include "sim/real40.hpp"

namespace kiraso {

namespace {

constexpr int kFirstColumn = ChartColumns::kFirstColumn;
constexpr int kLastColumn = ChartColumns::kLastColumn;

// n / 610 / SampleStep, divided in this order as the chart always has.
Real40 ColumnRatio(std::int32_t throwCount, std::uint8_t sampleStep) {
  // A zero step never comes from a run; treat it as 1 rather than divide by zero.
  const std::int64_t step = sampleStep == 0 ? 1 : sampleStep;
  // Each division rounds in 40-bit arithmetic, so merging or reordering them could move a column
  // to a neighbouring entry. For 6100 throws and step 10: 6100 / 610 / 10 = 1.
  return Real40::FromInt(throwCount) / Real40::FromInt(610) / Real40::FromInt(step);
}

int EntryAt(Real40 ratio, int x) {
  // With ratio 1, column 32 gives entry 2 and column 639 gives 609. The clamp keeps a large ratio,
  // or a column left of 30, inside the curve's array.
  const std::int64_t entry = (ratio * Real40::FromInt(x - 30)).Round();
  return static_cast<int>(std::clamp<std::int64_t>(entry, 0, kCurveLength - 1));
}

}  // namespace

int ColumnEntry(std::int32_t throwCount, std::uint8_t sampleStep, int x) {
  return EntryAt(ColumnRatio(throwCount, sampleStep), x);
}

std::array<int, 640> PlottedEntries(std::int32_t throwCount, std::uint8_t sampleStep) {
  std::array<int, 640> entries{};
  const Real40 ratio = ColumnRatio(throwCount, sampleStep);
  for (int x = kFirstColumn; x <= kLastColumn; ++x) entries[static_cast<std::size_t>(x)] = EntryAt(ratio, x);
  return entries;  // column 31, the first segment's start, and those before it read entry 0
}

void PlotCurves(const SimulationState& state, Graphics& graphics) {
  PlotCurves(state, ChartColumns(state.ThrowCount, state.SampleStep), graphics);
}

void PlotCurves(const SimulationState& state, const ChartColumns& columns, Graphics& graphics, std::uint8_t kopfColor,
                std::uint8_t zahlColor) {
  const std::array<int, kLastColumn + 1>& entries = columns.Entries();
  const std::array<const std::array<std::uint8_t, kCurveLength>*, 2> curves = {&state.KopfCurve,
                                                                               &state.ZahlCurve};
  const std::array<std::uint8_t, 2> colors = {kopfColor, zahlColor};
  for (std::size_t face = 0; face < curves.size(); ++face) {
    const auto& curve = *curves[face];
    graphics.SetColor(colors[face]);
    // The first segment starts at column 31 with entry 0, so there is always a previous point to
    // join.
    std::uint16_t previousY = curve[0];
    Framebuffer& picture = graphics.Frame();  // open: SetColor has checked
    for (int x = kFirstColumn; x <= kLastColumn; ++x) {
      const std::uint8_t percent = curve[static_cast<std::size_t>(entries[x])];
      // Percentages 0 to 100 map to rows 390 up to 90. A byte of 255 would give row -375, hence
      // the clipped branch.
      if (percent <= 100 && previousY <= 100) {
        picture.StepLine(x, 390 - 3 * previousY, 390 - 3 * percent);  // both ends on the picture
      } else {
        picture.Line(x - 1, 390 - 3 * previousY, x, 390 - 3 * percent);  // a curve no run fills: clipped
      }
      previousY = percent;
    }
    if (DrawingRecorder* recorder = graphics.Recorder()) {
      // 609 points: the start at column 31 plus one for each of the 608 columns.
      std::array<std::int16_t, kLastColumn - kFirstColumn + 2> ys{};
      ys[0] = static_cast<std::int16_t>(390 - 3 * curve[0]);
      for (int x = kFirstColumn; x <= kLastColumn; ++x) {
        ys[static_cast<std::size_t>(x - kFirstColumn + 1)] =
            static_cast<std::int16_t>(390 - 3 * curve[static_cast<std::size_t>(entries[x])]);
      }
      recorder->Curve(colors[face], kFirstColumn - 1, ys);
    }
  }
}

}  // namespace kiraso
