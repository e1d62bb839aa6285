#include "chart/run_plot.hpp"

#include <gtest/gtest.h>

#include <string>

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
  for (const std::int32_t n : {1, 7, 25, 610, 1000, 30001, MaxThrowCount}) {
    const ChartColumns columns(n, SampleStepFor(n));
    const SamplePoints points = MakeSamplePoints(n, columns.Read());
    const RunPlotter plotter(columns, points);
    ASSERT_TRUE(plotter.Usable()) << n;
    SampledSeries series(points, 0xBADC0DEu, 40, SeriesChoices{1, 0, {}});
    const SampledBatch* batch = series.Next();
    ASSERT_NE(batch, nullptr);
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
