/*
 * Checks how sampled percentages become the two curves of the chart: first the mapping from screen
 * column to curve entry, then the pixels PlotCurves leaves. The fixture opens graphics on a memory
 * backend, and its tests write the curves directly into the state, so the expected row of each
 * sample is known as 390 - 3 * percent. PlotCurves adds to the picture without clearing or
 * presenting it, which the tests rely on when they plot several runs over each other.
 */
#include "chart/curve_plot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>

#include "chart/chart_frame.hpp"
#include "testing/memory_backend.hpp"
#include "testing/headless_graphics.hpp"
#include "sim/random_source.hpp"
#include "tests/chart/picture_check.hpp"

namespace kiraso {
namespace {

TEST(ColumnEntryTest, MapsColumnsToCurveEntries) {
  struct Case {
    std::int32_t N;
    std::uint8_t Step;
    int X;
    int Entry;
  };
  // The ordinary cases fit (x - 30) * (n / step) / 610, rounded to the nearest entry. For n = 25
  // and column 213 this is 183 * 25 / 610 = 7.5, hence 8. The quotient n / step keeps its
  // fraction: 30001 / 2 = 15000.5 leads to 14975.9 and entry 14976, where a truncated 15000 would
  // give 14975. Results are held within 0..30000, and a step of 0 acts like 1.
  const Case cases[] = {
      {30000, 1, 32, 98},      {30000, 1, 91, 3000},   {30000, 1, 639, 29951},
      {100000, 4, 639, 24959}, {30001, 2, 639, 14976}, {kMaxThrowCount, 255, 639, 29951},
      // An exact half rounds away from zero in the chart's own arithmetic.
      {25, 1, 213, 8},         {25, 1, 335, 13},       {305, 1, 639, 305},
      // For small n the last columns read entry n, one past the sampled ones.
      {2, 1, 487, 1},          {2, 1, 488, 2},         {10, 1, 609, 9},
      {10, 1, 610, 10},        {100, 1, 636, 99},      {100, 1, 637, 100},
      {306, 1, 639, 305},
      // Values no run produces stay inside the curve.
      {INT32_MAX, 1, 639, 30000}, {-5, 1, 639, 0},     {30000, 0, 91, 3000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnEntry(c.N, c.Step, c.X), c.Entry)
        << "n = " << c.N << ", step " << int{c.Step} << ", column " << c.X;
  }
  // With n = 610 the scale is exactly one entry per column, which makes this the simplest n for
  // tests that place single samples.
  for (int x = 32; x <= 639; ++x) EXPECT_EQ(ColumnEntry(610, 1, x), x - 30) << "n = 610, column " << x;
}

TEST(ColumnEntryTest, SmallRunsAreDrawnAsSteps) {
  for (std::int32_t n : {1, 7, 25, 100}) {
    int previous = ColumnEntry(n, 1, 32);
    EXPECT_EQ(previous, 0) << "n = " << n;
    std::set<int> seen = {previous};
    for (int x = 33; x <= 639; ++x) {
      const int entry = ColumnEntry(n, 1, x);
      // Below 610 samples a column advances by less than one entry, so rounding can repeat an
      // entry but not skip one.
      EXPECT_TRUE(entry == previous || entry == previous + 1) << "n = " << n << ", column " << x;
      seen.insert(entry);
      previous = entry;
    }
    EXPECT_EQ(previous, n) << "n = " << n;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(n) + 1) << "n = " << n << ": every entry 0..n is shown";
  }
}

class CurvePlotTest : public ::testing::Test, protected testing_support::HeadlessGraphics {
 protected:
  void SetUp() override { Gfx.Open(&Memory); }
  void Fill(std::int32_t n, int kopf, int zahl) {
    State.ThrowCount = n;
    State.SampleStep = SampleStepFor(n);
    State.KopfCurve.fill(static_cast<std::uint8_t>(kopf));
    State.ZahlCurve.fill(static_cast<std::uint8_t>(zahl));
  }
  // The x range of colour `colour` on row y, or {-1, -1}.
  std::pair<int, int> Span(int y, int colour) const {
    int first = -1, last = -1;
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (Picture.At(x, y) != colour) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }
  int Count(int colour) const {
    return static_cast<int>(std::count(Picture.Data().begin(), Picture.Data().end(), colour));
  }

  SimulationState State;
};

TEST_F(CurvePlotTest, LevelCurvesRunFromColumn31To639) {
  Fill(30000, 40, 60);
  PlotCurves(State, Gfx);
  EXPECT_EQ(Span(390 - 3 * 40, 1), std::make_pair(31, 639));
  EXPECT_EQ(Span(390 - 3 * 60, 3), std::make_pair(31, 639));
  // Columns 31 to 639 are 609 pixels. Together with the spans above, this count proves that each
  // level line is one pixel high and has no holes.
  EXPECT_EQ(Count(1), 609);
  EXPECT_EQ(Count(3), 609);
  EXPECT_EQ(Count(0), 640 * 480 - 2 * 609) << testing_support::DumpDrawn(Picture);
  EXPECT_EQ(Picture.Color(), 3);
  EXPECT_EQ(Memory.Presents, 0) << "the caller presents";
}

TEST_F(CurvePlotTest, TheFirstSegmentStartsAtTheFirstSample) {
  // Every sample but the first is level, so the only jump lies between columns 31 and 32. Kopf
  // rises from row 390 to row 90 there while Zahl falls the opposite way.
  Fill(610, 100, 0);
  State.KopfCurve[0] = 0;
  State.ZahlCurve[0] = 100;
  PlotCurves(State, Gfx);
  // Column 32 shows entry 2: a jump from the first sample at x = 31.
  EXPECT_EQ(Picture.At(31, 390), 1);
  EXPECT_EQ(Picture.At(32, 90), 1);
  EXPECT_EQ(Picture.At(31, 90), 3);
  EXPECT_EQ(Picture.At(32, 390), 3);
  for (int y = 0; y < Framebuffer::kHeight; ++y) EXPECT_EQ(Picture.At(30, y), 0) << "column 30, row " << y;
}

TEST_F(CurvePlotTest, SmallRunsShowStepsBetweenTheirSamples) {
  Fill(7, 0, 0);
  for (int k = 0; k <= 7; ++k) {
    // Kopf stays at or below 45 and Zahl at or above 60, so Zahl, which is drawn second, cannot
    // hide a Kopf step.
    State.KopfCurve[k] = static_cast<std::uint8_t>(10 + 5 * k);  // 10..45, apart from Zahl
    State.ZahlCurve[k] = static_cast<std::uint8_t>(95 - 5 * k);  // 95..60
  }
  PlotCurves(State, Gfx);
  for (int x = 32; x <= 639; ++x) {
    const int k = ColumnEntry(7, 1, x);
    EXPECT_EQ(Picture.At(x, 390 - 3 * State.KopfCurve[k]), 1) << "column " << x;
    EXPECT_EQ(Picture.At(x, 390 - 3 * State.ZahlCurve[k]), 3) << "column " << x;
  }
  // Each of the eight levels forms one flat step (the first and last half as wide).
  for (int k = 0; k <= 7; ++k) {
    const auto [first, last] = Span(390 - 3 * State.KopfCurve[k], 1);
    // A full step is about 610 / 7 = 87 columns wide. The first covers only columns 31 to 73, a
    // difference of 42, so 40 is a close bound for the two end steps.
    EXPECT_GT(last - first, 40) << "level " << k << "\n" << testing_support::DumpDrawn(Picture);
  }
}

TEST_F(CurvePlotTest, EveryPixelStaysBetween90And390InTheCurveColours) {
  for (std::int32_t n : {1, 25, 610, 30000, 100000, kMaxThrowCount}) {
    Picture.Clear();
    Fill(n, 0, 100);
    // Neighbouring entries jump between 0 and 100, and the curves mirror each other, so the
    // segments reach both extreme rows, 390 and 90.
    for (int k = 0; k < kCurveLength; ++k) {
      State.KopfCurve[k] = k % 2 ? 100 : 0;
      State.ZahlCurve[k] = static_cast<std::uint8_t>(100 - State.KopfCurve[k]);
    }
    PlotCurves(State, Gfx);
    bool top = false, bottom = false;
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      for (int x = 0; x < Framebuffer::kWidth; ++x) {
        const int c = Picture.At(x, y);
        if (c == 0) continue;
        ASSERT_TRUE(c == 1 || c == 3) << "n = " << n << ": colour " << c << " at " << x << "," << y;
        ASSERT_TRUE(y >= 90 && y <= 390 && x >= 31) << "n = " << n << ": pixel at " << x << "," << y;
        top |= y == 90;
        bottom |= y == 390;
      }
    }
    // Reaching both edges shows that the range check above was tried at its limits.
    EXPECT_TRUE(top && bottom) << "n = " << n;
  }
}

TEST_F(CurvePlotTest, ZahlIsDrawnOverKopf) {
  Fill(1000, 50, 50);
  PlotCurves(State, Gfx);
  EXPECT_EQ(Span(240, 3), std::make_pair(31, 639));
  EXPECT_EQ(Count(1), 0);
}

TEST_F(CurvePlotTest, ALaterRunLeavesTheEarlierCurvesVisible) {
  Fill(30000, 20, 80);
  PlotCurves(State, Gfx);
  // The new levels lie on rows of their own, 300 and 180 against 330 and 150, so a missing earlier
  // line could only have been erased.
  Fill(30000, 30, 70);
  PlotCurves(State, Gfx);
  EXPECT_EQ(Span(390 - 3 * 20, 1), std::make_pair(31, 639));
  EXPECT_EQ(Span(390 - 3 * 80, 3), std::make_pair(31, 639));
  EXPECT_EQ(Span(390 - 3 * 30, 1), std::make_pair(31, 639));
  EXPECT_EQ(Span(390 - 3 * 70, 3), std::make_pair(31, 639));
}

// Curves sampled from fair coin throws, as a run leaves them.
void SampleRun(SimulationState& state, std::uint32_t seed) {
  RandomSource random(seed);
  state.SampleStep = SampleStepFor(state.ThrowCount);
  std::int64_t kopf = 0;
  for (std::int32_t i = 1; i <= state.ThrowCount; ++i) {
    if (random.RandomFace() == 0) ++kopf;
    if (i % state.SampleStep != 0) continue;
    // The first sample, after step throws, goes to entry 0. Entry n / step is not written, and for
    // the two golden cases the last column does not read it: with n = 1000 it reads entry 998.
    const auto k = static_cast<std::size_t>(i / state.SampleStep - 1);
    // Adding i before dividing by 2 * i rounds the percentage to the nearest whole number, halves
    // upwards. With 1 Kopf in 8 throws, 208 / 16 gives 13 and Zahl gets 1408 / 16 = 88, so the two
    // may add up to 101.
    state.KopfCurve[k] = static_cast<std::uint8_t>((200 * kopf + i) / (2 * i));
    state.ZahlCurve[k] = static_cast<std::uint8_t>((200 * (i - kopf) + i) / (2 * i));
  }
}

TEST_F(CurvePlotTest, GoldenChart) {
  struct Case {
    std::int32_t N;
    std::uint64_t Hash;
  };
  const Case cases[] = {
      {1000, 0xD39E95BCB040045Dull},
      {100000, 0xD96AC941BC63B20Full},
  };
  for (const Case& c : cases) {
    SimulationState state;
    state.ThrowCount = c.N;
    Keys.Push('x');
    DrawChartFrame(state, Con, Gfx, &Memory);
    // All three runs go onto the same frame, so the hash also covers how later curves overlay
    // earlier ones, and the order of the seeds matters.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      SampleRun(state, seed);
      PlotCurves(state, Gfx);
    }
    testing_support::ExpectPictureHash(Picture, c.Hash, "chart_" + std::to_string(c.N));
  }
}

}  // namespace
}  // namespace kiraso
