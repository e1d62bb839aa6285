/*
 * Checks the chart views drawn from series of coin throw runs, and the arithmetic behind them,
 * mostly against values worked out apart from the drawing. The small functions are tested alone
 * with tables of inputs and results. The drawing tests fill a ViewSeries with throw count, first
 * seed and number of runs, call DrawView on a headless chart, and read back pixels, texts or a
 * hash of the picture. Each run of a series starts at the generator state where the run before it
 * stopped, so a test can replay any run from the first seed.
 */
#include "chart/chart_views.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "chart/curve_plot.hpp"
#include "chart/headless_chart.hpp"
#include "chart/svg_chart.hpp"
#include "console/cp437.hpp"
#include "sim/coin_laws.hpp"
#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"
#include "testing/memory_backend.hpp"
#include "tests/chart/picture_check.hpp"

namespace kiraso {
namespace {

// A chart opened with its picture left to the view.
ChartLook NoFrame() {
  ChartLook look;
  look.Frame = false;
  return look;
}

TEST(ChartViewsTest, ViewLists) {
  struct Case {
    const char* Text;
    ViewListError Error;
    std::vector<ChartView> Views;
    const char* Name;
  };
  // Name is the offending item for Unknown and Twice and empty otherwise. An empty item is an
  // error wherever it stands, so a trailing comma fails although the name before it is valid, and
  // upper and lower case are distinct.
  const Case cases[] = {
      {"frequency", ViewListError::None, {ChartView::Frequency}, ""},
      {"leads,difference,histogram,streaks,frequency", ViewListError::None,
       {ChartView::Leads, ChartView::Difference, ChartView::Histogram, ChartView::Streaks, ChartView::Frequency}, ""},
      {"", ViewListError::Empty, {}, ""},
      {"streaks,", ViewListError::Empty, {}, ""},
      {",streaks", ViewListError::Empty, {}, ""},
      {"spread", ViewListError::Unknown, {}, "spread"},
      {"Frequency", ViewListError::Unknown, {}, "Frequency"},
      {"leads,streaks,leads", ViewListError::Twice, {}, "leads"},
  };
  for (const Case& c : cases) {
    std::vector<ChartView> views;
    std::string name;
    EXPECT_EQ(ParseViewList(c.Text, &views, &name), c.Error) << c.Text;
    if (c.Error == ViewListError::None) {
      EXPECT_EQ(views, c.Views) << c.Text;
    }
    EXPECT_EQ(name, c.Name) << c.Text;
  }
}

TEST(ChartViewsTest, FileNamePerView) {
  // The view's name goes before the last dot of the file name proper. A dot in a directory (a.b)
  // does not count, nor does one that begins the file name, so .png is a name without extension
  // and gets the suffix at its end.
  const std::pair<const char*, const char*> cases[] = {
      {"chart.png", "chart-difference.png"},
      {"chart", "chart-difference"},
      {"out/a.b/chart", "out/a.b/chart-difference"},
      {"out/chart.v2.svg", "out/chart.v2-difference.svg"},
      {"out/.png", "out/.png-difference"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ViewFileName(path, ChartView::Difference), expected) << path;
}

TEST(ChartViewsTest, DifferenceRowsRoundHalvesAwayFromZeroAndClip) {
  // The row is 240 - 140 * D / R, held within 100..380, so a difference equal to the range just
  // reaches an edge. For D = 3, R = 5 the offset is 84 and the row 156. For D = 5, R = 200 it is
  // 3.5, which becomes 4 and gives 236.
  const struct {
    std::int64_t D, R;
    int Row;
  } cases[] = {{0, 200, 240}, {200, 200, 100}, {-200, 200, 380}, {1000, 200, 100}, {-1000, 200, 380},
               {5, 200, 236} /* 3.5 up */, {-5, 200, 244} /* -3.5 down */, {1, 200, 239} /* 0.7 */,
               {3, 5, 156}};
  for (const auto& c : cases) EXPECT_EQ(DifferenceRow(c.D, c.R), c.Row) << c.D << " " << c.R;
}

// The throw a column reads, as the curves read it.
std::int32_t ThrowAt(std::int32_t n, int x) {
  const std::uint8_t step = SampleStepFor(n);
  // The curves start at column 31 with entry 0; ColumnEntry is asked only from column 32 on.
  const int entry = x < 32 ? 0 : ColumnEntry(n, step, x);
  // Entry k holds the sample after (k + 1) * step throws: with step 4, entry 24959 stands for
  // throw 99840. For a small n the last columns can read entry n / step, one past the final
  // sample, and that counts as throw n, not as a throw beyond the end.
  return entry >= n / step ? n : (entry + 1) * step;
}

TEST(ChartViewsTest, DifferenceBandFollowsItsFormula) {
  for (const double p : {0.5, 0.7}) {
    for (const std::int32_t n : {1000, 100000}) {
      const std::int64_t range = DifferenceRange(n, p);
      int drawn = 0;
      for (int x = 31; x <= 639; ++x) {
        const DifferenceBandRows rows = DifferenceBandAt(n, p, range, x);
        // Dots sit on odd columns only; the even ones between them leave room for a curve to show.
        if (x % 2 == 0) {
          EXPECT_EQ(rows.Upper, -1);
          EXPECT_EQ(rows.Lower, -1);
          continue;
        }
        // With K throws of the face that counts up, the difference is 2K - t. Its mean is t(2p -
        // 1) and its standard deviation is twice that of K, hence the factor 2 before the root.
        // 1.96 deviations to either side cover about 95 % of a normal distribution. For p = 0.5
        // and t = 1000 the bounds are about 62 and -62.
        const double t = ThrowAt(n, x);
        const double upper = t * (2 * p - 1) + 1.96 * 2 * std::sqrt(t * p * (1 - p));
        const double lower = t * (2 * p - 1) - 1.96 * 2 * std::sqrt(t * p * (1 - p));
        const long up = std::lround(240 - upper * 140 / range), low = std::lround(240 - lower * 140 / range);
        // A dot that would fall on the middle row 240, or on or past an edge row, is dropped. This
        // differs from DifferenceRow, which moves such values to the edge.
        EXPECT_EQ(rows.Upper, up > 100 && up < 380 && up != 240 ? up : -1) << p << " " << n << " " << x;
        EXPECT_EQ(rows.Lower, low > 100 && low < 380 && low != 240 ? low : -1) << p << " " << n << " " << x;
        drawn += rows.Upper >= 0;
      }
      // Only upper dots are counted, and there are 305 odd columns from 31 to 639 that can hold
      // one.
      EXPECT_GT(drawn, 250) << p << " " << n;  // the band stays on the chart nearly everywhere
    }
  }
}

// A screen that looks at every picture shown: how many of the difference
// band's dots a curve covers, and how many curve pixels show beside them.
class DifferenceBandWatch final : public GraphicsScreen {
 public:
  explicit DifferenceBandWatch(std::int32_t throwCount) : throwCount_(throwCount) {}
  bool Open() override { return true; }
  void Present(const Framebuffer& picture) override {
    ++Presents;
    const std::int64_t range = DifferenceRange(throwCount_, 0.5);
    // Starting at 31 and stepping by 2 visits just the columns that can carry dots. Their rows are
    // computed afresh, not taken from the drawing code's own record.
    for (int x = 31; x <= 639; x += 2) {
      const DifferenceBandRows rows = DifferenceBandAt(throwCount_, 0.5, range, x);
      for (const int y : {rows.Upper, rows.Lower}) {
        if (y >= 0 && picture.At(x, y) == 1) ++Covered;
        // Column x - 1 is even and has no dot, so a curve running along the bound must remain
        // visible there in colour 1.
        if (y >= 0 && picture.At(x - 1, y) == 1) ++CurveBetween;
      }
    }
  }
  double PresentInterval() const override { return 0; }
  Key WaitKey(Keyboard& keyboard) override { return keyboard.WaitKey(); }
  void Close() override {}
  const char* Name() const override { return "difference band watch"; }
  int Presents = 0;
  int Covered = 0;       // band dots under a curve, summed over the presents
  int CurveBetween = 0;  // curve pixels beside a band dot, where the dots leave room
 private:
  std::int32_t throwCount_;
};

// Not only at the end: every picture shown while the runs come in has the
// band on top, and the curves show between its dots; with a recorder (the
// SVG) as without.
TEST(ChartViewsTest, DifferenceBandIsOnTopInEveryPictureShown) {
  for (const std::int32_t n : {1000, 100000}) {
    for (const bool recorded : {false, true}) {
      SCOPED_TRACE("n = " + std::to_string(n) + (recorded ? ", recorded" : ""));
      HeadlessChart chart;
      DifferenceBandWatch watch(n);
      SvgRecorder svg;
      // The recorder and the watch are both attached before DrawView, so they follow the series
      // from its first run.
      if (recorded) chart.Gfx().Record(&svg);
      chart.Gfx().Open(&watch);
      ViewSeries series;
      series.ThrowCount = n;
      series.FirstSeed = 0xBA4Du;
      series.Runs = 300;
      series.Band = true;
      FixedClock clock;
      ASSERT_TRUE(DrawView(ChartView::Difference, series, ViewWords{}, chart.Gfx(), nullptr, clock, nullptr));
      // At least two presents are needed for one of them to show an unfinished series. The
      // positive CurveBetween proves that curves reached the band's rows; without it, zero covered
      // dots would say little.
      EXPECT_GT(watch.Presents, 1);
      EXPECT_EQ(watch.Covered, 0);
      EXPECT_GT(watch.CurveBetween, 0);
    }
  }
}

// Thousands of runs cover the band's rows: its dots are drawn over them,
// whether the runs are drawn as segments or run by run (for a recording),
// and the recording ends with them too.
TEST(ChartViewsTest, DifferenceBandLiesOverManyRuns) {
  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded ? "recorded" : "segments");
    HeadlessChart chart;
    SvgRecorder svg;
    if (recorded) chart.Gfx().Record(&svg);
    chart.DrawFrame(1000, NoFrame());
    ViewSeries series;
    series.ThrowCount = 1000;
    series.FirstSeed = 4711;
    series.Runs = 3000;
    series.Band = true;
    FixedClock clock;
    ASSERT_TRUE(DrawView(ChartView::Difference, series, ViewWords{}, chart.Gfx(), nullptr, clock, nullptr));
    const std::int64_t range = DifferenceRange(1000, 0.5);
    int dots = 0;
    for (int x = 31; x <= 639; x += 2) {
      const DifferenceBandRows rows = DifferenceBandAt(1000, 0.5, range, x);
      for (const int y : {rows.Upper, rows.Lower}) {
        // A row of -1 means that this bound has no dot in the column.
        if (y < 0) continue;
        ASSERT_EQ(chart.Picture().At(x, y), 8) << x << "," << y;
        ++dots;
      }
    }
    // At most 610 dots are possible, two in each of 305 columns. The floor keeps the loop from
    // passing on a band that is mostly skipped.
    EXPECT_GT(dots, 500);
    if (recorded) {
      // Later elements of an SVG are painted over earlier ones, so the order in the document
      // decides what lies on top; rfind finds the last place of each string.
      const std::string document = svg.Document(chart.Picture().Colors());
      EXPECT_GT(document.rfind("class=\"f8\""), document.rfind("<polyline")) << "the band after the last curve";
    }
  }
}

// The histogram's spread keeps three digits beside its expectation: four
// decimals while it is 0,01 or more, then more.
TEST(ChartViewsTest, HistogramSpreadKeepsItsDigits) {
  // The expected spread of a face's share is 0.5 / sqrt(n). For n = 100 that is 0.05, written with
  // four decimals. For n = 30000 it is 0.002887, which needs five decimals to keep three digits,
  // and for n = 7649999 it is 0.0001808, which needs six.
  const struct {
    std::int32_t N;
    const char* Expectation;
  } cases[] = {{100, "= 0,0500)"}, {1000, "= 0,0158)"}, {30000, "= 0,00289)"}, {7649999, "= 0,000181)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.N);
    HeadlessChart chart;
    chart.DrawFrame(c.N, NoFrame());
    ViewSeries series;
    series.ThrowCount = c.N;
    series.FirstSeed = 99;
    series.Runs = 3;
    FixedClock clock;
    ASSERT_TRUE(DrawView(ChartView::Histogram, series, ViewWords{}, chart.Gfx(), nullptr, clock, nullptr));
    std::string line;
    for (const PictureText& text : chart.Picture().Texts()) {
      // If no text begins with this word, line stays empty and the check below fails.
      if (text.Cp437.starts_with("Standardabweichung")) line = Cp437ToUtf8(text.Cp437);
    }
    EXPECT_TRUE(line.ends_with(c.Expectation)) << line;
  }
}

// The bar views' line of the series: one run (as the first frame of a paced
// view shows) and one throw in the singular.
TEST(ChartViewsTest, SeriesLineInSingularAndPlural) {
  ViewWords english;
  // %N and %R stand for the number of runs and its word, %n and %T for the throws. Each word
  // follows its own number, so 3 runs of 1 toss mix plural and singular.
  english.SeriesLine = "N = %N %R, n = %n %T";
  english.RunsWord = "runs";
  english.RunWord = "run";
  english.ThrowsWord = "tosses";
  english.ThrowWord = "toss";
  const struct {
    std::int32_t N;
    std::uint32_t Runs;
    bool English;
    const char* Line;
  } cases[] = {
      {1, 1, false, "N = 1 Durchlauf, n = 1 Wurf"},       {1000, 2, false, "N = 2 Durchläufe, n = 1000 Würfe"},
      {2, 1, true, "N = 1 run, n = 2 tosses"},             {1, 3, true, "N = 3 runs, n = 1 toss"},
  };
  for (const auto& c : cases) {
    HeadlessChart chart;
    chart.DrawFrame(c.N, NoFrame());
    ViewSeries series;
    series.ThrowCount = c.N;
    series.FirstSeed = 5;
    series.Runs = c.Runs;
    FixedClock clock;
    ASSERT_TRUE(DrawView(ChartView::Leads, series, c.English ? english : ViewWords{}, chart.Gfx(), nullptr, clock, nullptr));
    bool found = false;
    for (const PictureText& text : chart.Picture().Texts()) found = found || text.Cp437 == Cp437FromUtf8(c.Line);
    EXPECT_TRUE(found) << c.Line;
  }
}

// One run's curve ends every column's segment at the row of Kopf - Zahl
// after the throw that column reads, counted by stepping the generator.
TEST(ChartViewsTest, DifferenceCurveFollowsTheCounts) {
  for (const std::int32_t n : {25, 1000, 100001}) {
    HeadlessChart chart;
    chart.DrawFrame(n, NoFrame());
    ViewSeries series;
    series.ThrowCount = n;
    series.FirstSeed = 1987;
    series.Runs = 1;
    FixedClock clock;
    ASSERT_TRUE(DrawView(ChartView::Difference, series, ViewWords{}, chart.Gfx(), nullptr, clock, nullptr));
    // Index t holds the difference after t throws, with 0 before the first; the extra element
    // makes index n valid.
    std::vector<std::int64_t> difference(static_cast<std::size_t>(n) + 1);
    RandomSource random(1987);
    for (std::int32_t t = 1; t <= n; ++t) {
      difference[static_cast<std::size_t>(t)] = difference[static_cast<std::size_t>(t - 1)] + (random.RandomFace() == 0 ? 1 : -1);
    }
    const std::int64_t range = DifferenceRange(n, 0.5);
    for (int x = 32; x <= 639; ++x) {
      // A column is checked only at the row where its segment ends, because the segment itself may
      // pass through several rows on the way there.
      const int row = DifferenceRow(difference[static_cast<std::size_t>(ThrowAt(n, x))], range);
      EXPECT_EQ(chart.Picture().At(x, row), 1) << "n " << n << " column " << x << " row " << row;
    }
  }
}

TEST(ChartViewsTest, StreakBarsAndTheirExpectationAddUpToTheRuns) {
  for (const double p : {0.5, 0.2}) {
    for (const std::int32_t n : {10, 1000, 7649999}) {
      // The last bar also takes all longer streaks, so the expectations must add up to the full
      // 1000 runs even where the limit of 60 bars cuts lengths off.
      const int bars = StreakBars(n, p, 1);
      EXPECT_GE(bars, 1);
      EXPECT_LE(bars, 60);
      const std::vector<double> expected = ExpectedStreaks(n, p, bars, 1000);
      EXPECT_NEAR(std::accumulate(expected.begin(), expected.end(), 0.0), 1000, 1e-6) << p << " " << n;
      for (const double e : expected) EXPECT_GE(e, 0);
    }
  }
  EXPECT_EQ(StreakBars(1000, 0.5, 80), 60);  // longer runs fold into the last bar
  EXPECT_EQ(StreakBars(1000, 0.5, 40), 40);  // a run longer than expected widens the chart
  // Ten equal throws out of ten have the chance 2 / 1024, about 0.2 %, so even the longest
  // possible streak gets its own bar.
  EXPECT_EQ(StreakBars(10, 0.5, 1), 10);     // every length up to n has more than 0.1 %
}

TEST(ChartViewsTest, LeadClasses) {
  // The class is Leads * 20 / N rounded down, at most 19. 49 of 1000 gives 0.98 and class 0, 949
  // gives 18.98 and class 18, and 1000 gives 20, which is put into class 19.
  const struct {
    std::int32_t Leads, N;
    int Class;
  } cases[] = {{0, 1000, 0}, {49, 1000, 0}, {50, 1000, 1}, {949, 1000, 18}, {950, 1000, 19}, {1000, 1000, 19},
               {1, 1, 19}, {0, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(LeadClass(c.Leads, c.N), c.Class) << c.Leads << " " << c.N;
}

TEST(ChartViewsTest, RunsRepeatPastTheGeneratorsPeriod) {
  // The product of throws and runs decides. 562 runs of 7649999 throws take 4299299438, just over
  // 2^32 = 4294967296, while 561 take 4291649439. The product needs 64 bits: in 32 bits 65537 *
  // 65536 would wrap to 65536 and look short.
  EXPECT_FALSE(RunsRepeat(65536, 65536));  // exactly 2^32
  EXPECT_TRUE(RunsRepeat(65537, 65536));
  EXPECT_TRUE(RunsRepeat(7649999, 562));
  EXPECT_FALSE(RunsRepeat(7649999, 561));
}

// Each view of 50 runs of n = 1000 from seed 1987 as a golden picture.
TEST(ChartViewsTest, GoldenPictures) {
  const struct {
    ChartView View;
    bool Band;
    bool English;
    bool Mark;
    std::uint64_t Hash;
  } cases[] = {
      {ChartView::Difference, false, false, false, 0x2A18CFC3F6324B02},
      {ChartView::Difference, true, false, false, 0x6CCF98EE5D574437},
      {ChartView::Histogram, false, false, false, 0x86026A8F24F9B25A},
      {ChartView::Streaks, false, false, false, 0x8AD61F9C9E3FDC36},
      {ChartView::Leads, false, true, false, 0x105D923E3B18FED9},
      {ChartView::Difference, true, false, true, 0x641CC892E2BD2BF9},
      {ChartView::Histogram, false, true, true, 0x4B96543E0A0980B8},
      {ChartView::Streaks, false, false, true, 0xB0AB886FEE62DA54},
      {ChartView::Leads, false, false, true, 0xD0F430FD43F0D7BD},
  };
  // Only these three fields change; every other text keeps the default of ViewWords.
  ViewWords english;
  english.DecimalMark = '.';
  english.Runs = "▲ Runs";
  english.FirstRunLegend = "██: Run 1";
  for (const auto& c : cases) {
    HeadlessChart chart;
    chart.DrawFrame(1000, NoFrame());
    ViewSeries series;
    series.ThrowCount = 1000;
    series.FirstSeed = 1987;
    series.Runs = 50;
    series.Band = c.Band;
    series.MarkFirst = c.Mark;
    FixedClock clock;
    ASSERT_TRUE(DrawView(c.View, series, c.English ? english : ViewWords{}, chart.Gfx(), nullptr, clock, nullptr));
    testing_support::ExpectPictureHash(chart.Picture(), c.Hash,
                                       std::string(ViewName(c.View)) + (c.Band ? "-band" : "") + (c.English ? "-en" : "") +
                                           (c.Mark ? "-mark" : ""));
  }
}

// A view of `runs` runs of n throws from seed 1987.
std::unique_ptr<HeadlessChart> ViewPicture(ChartView view, std::int32_t n, std::uint32_t runs, bool band, bool mark) {
  auto chart = std::make_unique<HeadlessChart>();
  chart->DrawFrame(n, NoFrame());
  ViewSeries series;
  series.ThrowCount = n;
  series.FirstSeed = 1987;
  series.Runs = runs;
  series.Band = band;
  series.MarkFirst = mark;
  FixedClock clock;
  // EXPECT is used because a failing ASSERT returns without a value, which a function with a
  // result does not allow.
  EXPECT_TRUE(DrawView(view, series, ViewWords{}, chart->Gfx(), nullptr, clock, nullptr));
  return chart;
}

// With the first run marked a view is the plain one with the first run's
// pixels in colour 9 (its curve over all the others, or the whole bar that
// holds it) and one more text: the legend in colour 9, covering no other.
TEST(ChartViewsTest, TheFirstRunIsMarkedInColour9) {
  constexpr std::uint32_t kRuns = 30;
  const struct {
    ChartView View;
    std::int32_t N;
    bool Band;
  } cases[] = {
      {ChartView::Difference, 25, false},    {ChartView::Difference, 1000, true}, {ChartView::Difference, 100001, false},
      {ChartView::Histogram, 1000, false},   {ChartView::Histogram, 7, false},    {ChartView::Streaks, 1000, false},
      {ChartView::Streaks, 40, false},       {ChartView::Leads, 1000, false},     {ChartView::Leads, 25, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ViewName(c.View)) + " n = " + std::to_string(c.N));
    const auto plainChart = ViewPicture(c.View, c.N, kRuns, c.Band, false);
    const Framebuffer& plain = plainChart->Picture();
    const auto markedChart = ViewPicture(c.View, c.N, kRuns, c.Band, true);
    const Framebuffer& marked = markedChart->Picture();
    // The pixels the first run has: its curve alone, or its bar's columns.
    std::vector<bool> first(static_cast<std::size_t>(Framebuffer::kWidth * Framebuffer::kHeight));
    auto at = [](int x, int y) { return static_cast<std::size_t>(y * Framebuffer::kWidth + x); };
    // The curve is taken from a series of one run with the same first seed. Its rows fit the long
    // series because the range depends on n and p, not on the number of runs.
    if (c.View == ChartView::Difference) {
      // The band's dots lie over the first run too.
      const auto alone = ViewPicture(c.View, c.N, 1, false, false);
      for (int y = 100; y <= 380; ++y) {
        for (int x = 0; x < Framebuffer::kWidth; ++x) first[at(x, y)] = alone->Picture().At(x, y) == 1 && plain.At(x, y) != 8;
      }
    } else {
      // The first run is replayed from its seed and its bar worked out from the result. The
      // starting values serve the Leads view, which has 20 fixed classes.
      const RunStatistics run = StepStatistics(1987, c.N);
      int bars = 20, bar = LeadClass(run.KopfLeads, c.N);
      if (c.View == ChartView::Histogram) {
        const CountClasses classes = MakeCountClasses(c.N, 0.5);
        bars = classes.Count;
        bar = classes.ClassOf(run.Kopf);
      } else if (c.View == ChartView::Streaks) {
        // The number of streak bars depends on the longest streak of the whole series, so every
        // run is measured. Run r starts r * n throws after the first seed, a product formed in 64
        // bits.
        std::int32_t longest = 1;
        for (std::uint32_t r = 0; r < kRuns; ++r) {
          longest = std::max(longest, StepStatistics(JumpAhead::Steps(std::uint64_t{r} * c.N).Apply(1987), c.N).LongestRun);
        }
        bars = StreakBars(c.N, 0.5, longest);
        // Bar 0 holds length 1, and a length past the end goes into the last bar: with 60 bars, a
        // streak of 80 has index 59.
        bar = std::clamp(run.LongestRun, 1, bars) - 1;
      }
      // Bars share 600 columns from column 32 on, and a bar at least 3 wide leaves its last column
      // as a gap. With 20 bars the width is 30, so bar 3 fills columns 122 to 150.
      const int width = 600 / bars;
      for (int y = 100; y < 380; ++y) {
        for (int x = 32 + bar * width; x < 32 + (bar + 1) * width - (width >= 3 ? 1 : 0); ++x) {
          // Just the filled pixels change colour; the empty space above the bar and anything drawn
          // over it in another colour stay as they are.
          first[at(x, y)] = plain.At(x, y) == 1;
        }
      }
    }
    int firstPixels = 0;
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      for (int x = 0; x < Framebuffer::kWidth; ++x) {
        // The legend's 15 characters of 8 by 8 pixels are left out here and compared as text
        // below.
        if (y >= 10 && y < 18 && x >= 10 && x < 10 + 8 * 15) continue;  // the legend
        const std::uint8_t want = first[at(x, y)] ? 9 : plain.At(x, y);
        ASSERT_EQ(marked.At(x, y), want) << x << "," << y;
        firstPixels += first[at(x, y)] ? 1 : 0;
      }
    }
    // With no pixel expected in colour 9, the comparison above would accept an unmarked picture.
    EXPECT_GT(firstPixels, 0);
    std::vector<PictureText> texts = plain.Texts();
    const PictureText legend{10, 10, 9, Cp437FromUtf8("██: Durchlauf 1")};
    for (const PictureText& other : texts) {
      // Two texts are apart if one ends before the other begins, down or across. Lengths are
      // counted in code page 437, one byte per 8 pixel cell; UTF-8 would make the block characters
      // too wide.
      EXPECT_TRUE(other.Y >= legend.Y + 8 || other.Y + 8 <= legend.Y ||
                  other.X >= legend.X + 8 * static_cast<int>(legend.Cp437.size()) ||
                  other.X + 8 * static_cast<int>(other.Cp437.size()) <= legend.X)
          << "'" << other.Cp437 << "'";
    }
    texts.push_back(legend);
    std::vector<PictureText> got = marked.Texts();
    auto order = [](const PictureText& a, const PictureText& b) {
      return std::tie(a.Y, a.X, a.Cp437) < std::tie(b.Y, b.X, b.Cp437);
    };
    std::sort(texts.begin(), texts.end(), order);
    std::sort(got.begin(), got.end(), order);
    EXPECT_EQ(got, texts);
  }
}

// Statistics computed once serve a later view as they are.
TEST(ChartViewsTest, StatisticsOnceComputedAreUsedAgain) {
  ViewSeries series;
  series.ThrowCount = 777;
  series.FirstSeed = 5;
  series.Runs = 40;
  std::vector<RunStatistics> statistics;
  std::uint64_t hashes[2] = {};
  for (std::uint64_t& hash : hashes) {
    HeadlessChart chart;
    chart.DrawFrame(777, NoFrame());
    FixedClock clock;
    // The first pass fills the empty vector and the second receives its 40 entries; neither the
    // picture nor the size may change by that.
    ASSERT_TRUE(DrawView(ChartView::Streaks, series, ViewWords{}, chart.Gfx(), nullptr, clock, &statistics));
    EXPECT_EQ(statistics.size(), 40u);
    hash = testing_support::PictureHash(chart.Picture());
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  // Index 3 is the fourth run, which begins 3 * 777 = 2331 throws after seed 5.
  EXPECT_EQ(statistics[3], StepStatistics(JumpAhead::Steps(3 * 777).Apply(5), 777));
}

}  // namespace
}  // namespace kiraso
