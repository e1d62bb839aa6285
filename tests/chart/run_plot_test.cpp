#include "chart/run_plot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart_columns.hpp"
#include "sim/sampled_series.hpp"
#include "sim/simulation_state.hpp"
#include "testing/headless_graphics.hpp"
#include "tests/chart/picture_check.hpp"

namespace kiraso {
namespace {

// A batch drawn in strips, by any number of them down to one pixel column
// each, on a pool or by hand, gives the picture of drawing it whole.
TEST(RunPlotterTest, StripsGiveThePictureOfThePlainDrawing) {
  for (const std::int32_t n : {1, 7, 25, 610, 1000, 30001, kMaxThrowCount}) {
    const ChartColumns columns(n, SampleStepFor(n));
    const SamplePoints points = MakeSamplePoints(n, columns.Read());
    const RunPlotter plotter(columns, points);
    ASSERT_TRUE(plotter.Usable()) << n;
    // Forty runs as one batch (the series hands them out in several).
    SampledSeries series(points, 0xBADC0DEu, 40, SeriesChoices{1, 0, {}});
    std::vector<std::uint8_t> values;
    while (const SampledBatch* part = series.Next()) {
      values.insert(values.end(), part->Values, part->Values + 2 * part->EntryCount * part->Runs);
    }
    SampledBatch whole40;
    whole40.Runs = 40;
    whole40.EntryCount = points.Entries.size();
    whole40.Values = values.data();
    ASSERT_EQ(values.size(), 2 * whole40.EntryCount * whole40.Runs);
    const SampledBatch* batch = &whole40;
    testing_support::HeadlessGraphics whole;
    whole.Gfx.Open(&whole.Memory);
    plotter.Plot(*batch, whole.Gfx);
    const std::uint64_t expected = testing_support::PictureHash(whole.Picture);

    constexpr int kPixels = RunPlotter::kLastPixel - RunPlotter::kFirstPixel + 1;
    for (const int strips : {2, 3, 16, kPixels}) {
      testing_support::HeadlessGraphics h;
      h.Gfx.Open(&h.Memory);
      // Right to left: a strip must not depend on its neighbours' order.
      for (int s = strips; s-- > 0;) {
        plotter.PlotStrip(*batch, RunPlotter::kFirstPixel + kPixels * s / strips,
                          RunPlotter::kFirstPixel + kPixels * (s + 1) / strips - 1, h.Picture.MutablePixels());
      }
      EXPECT_EQ(testing_support::PictureHash(h.Picture), expected) << "n " << n << " strips " << strips;
    }
    for (const int workers : {1, 4, 14}) {
      const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(workers);
      testing_support::HeadlessGraphics h;
      h.Gfx.Open(&h.Memory);
      plotter.Plot(*batch, h.Gfx, pool.get());
      EXPECT_EQ(testing_support::PictureHash(h.Picture), expected) << "n " << n << " workers " << workers;
      EXPECT_EQ(h.Picture.Color(), 3);
    }
  }
}

}  // namespace
}  // namespace kiraso
