// The chart phase with the classroom's options: the first run marked over
// all the others, and the 95 % band over every run at every moment.

#include "app/chart_session.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chart/chart_columns.hpp"
#include "chart/chart_frame.hpp"
#include "chart/curve_plot.hpp"
#include "chart/headless_chart.hpp"
#include "chart/svg_chart.hpp"
#include "console/cp437.hpp"
#include "sim/throw_run.hpp"
#include "testing/memory_backend.hpp"

namespace kiraso {
namespace {

struct Session {
  // The first run of n throws, as the dialogue leaves it before the chart.
  Session(std::int32_t n, std::uint16_t runs, const Settings& settings) : random(0xC1A55u) {
    state->ThrowCount = n;
    state->RunCount = runs;
    NullRawListSink sink;
    RunThrows(*state, random, sink);
    first = std::make_unique<SimulationState>(*state);
    chart.DrawFrame(n, ChartLookFor(settings));
    FixedClock clock;
    ending = RunChartSession(*state, random, chart.Gfx(), nullptr, clock, settings);
  }
  std::unique_ptr<SimulationState> state = std::make_unique<SimulationState>();
  std::unique_ptr<SimulationState> first;
  RandomSource random;
  HeadlessChart chart;
  ChartEnding ending;
};

// The first run's curves in colours 9 and 11 lie over every other run, and
// the legend names it above the others; nothing else has those colours.
// Without the option the picture has neither.
TEST(MarkFirstTest, TheFirstRunLiesOverTheOthersInItsOwnColours) {
  for (const std::int32_t n : {25, 1000, 100000}) {
    for (const Language language : {Language::German, Language::English}) {
      SCOPED_TRACE("n = " + std::to_string(n));
      Settings settings;
      settings.Lang = language;
      settings.MarkFirst = true;
      Session marked(n, 40, settings);
      ASSERT_FALSE(marked.ending.Interrupted);
      // The first run alone, as the mark draws it, with its legend.
      HeadlessChart alone;
      alone.DrawFrame(n);
      alone.Picture().Clear();
      PlotCurves(*marked.first, ChartColumns(n, marked.first->SampleStep), alone.Gfx(), 9, 11);
      DrawFirstRunLegend(TextsFor(language).Chart, alone.Gfx());
      const Framebuffer& got = marked.chart.Picture();
      const Framebuffer& want = alone.Picture();
      int markPixels = 0;
      for (int y = 0; y < Framebuffer::kHeight; ++y) {
        for (int x = 0; x < Framebuffer::kWidth; ++x) {
          if (want.At(x, y) != 0) {
            ASSERT_EQ(got.At(x, y), want.At(x, y)) << x << "," << y;
            ++markPixels;
          } else {
            ASSERT_TRUE(got.At(x, y) != 9 && got.At(x, y) != 11) << x << "," << y;
          }
        }
      }
      EXPECT_GT(markPixels, 600);
      const std::string legend = language == Language::German ? ": Durchlauf 1" : ": Run 1";
      bool named = false;
      for (const PictureText& text : got.Texts()) named = named || (text.Cp437 == legend && text.Color == 9);
      EXPECT_TRUE(named);

      settings.MarkFirst = false;
      Session plain(n, 40, settings);
      for (const std::uint8_t pixel : plain.chart.Picture().Data()) ASSERT_TRUE(pixel != 9 && pixel != 11);
    }
  }
}

// Every other view marks the first run as well, its legend in the
// dialogue's language; without the option nothing has colour 9.
TEST(MarkFirstTest, EveryViewMarksTheFirstRun) {
  for (const ChartView view : {ChartView::Difference, ChartView::Histogram, ChartView::Streaks, ChartView::Leads}) {
    for (const bool mark : {true, false}) {
      SCOPED_TRACE(std::string(ViewName(view)) + (mark ? " marked" : " plain"));
      Settings settings;
      settings.Lang = Language::English;
      settings.Views = {view};
      settings.MarkFirst = mark;
      Session session(1000, 20, settings);
      ASSERT_FALSE(session.ending.Interrupted);
      int marked = 0;
      for (const std::uint8_t pixel : session.chart.Picture().Data()) marked += pixel == 9 ? 1 : 0;
      bool named = false;
      for (const PictureText& text : session.chart.Picture().Texts()) {
        named = named || (text.Cp437 == Cp437FromUtf8("██: Run 1") && text.Color == 9);
      }
      EXPECT_EQ(marked > 0, mark);
      EXPECT_EQ(named, mark);
    }
  }
}

// The legend covers no other text of the frame, the band's and the
// probability line's included.
TEST(MarkFirstTest, TheLegendCoversNoOtherText) {
  Settings settings;
  settings.MarkFirst = true;
  settings.Band = true;
  settings.Probability = *ParseProbability("0,9");
  Session session(1000, 3, settings);
  const std::vector<PictureText>& texts = session.chart.Picture().Texts();
  for (std::size_t a = 0; a < texts.size(); ++a) {
    for (std::size_t b = a + 1; b < texts.size(); ++b) {
      const PictureText& p = texts[a];
      const PictureText& q = texts[b];
      const bool apart = p.X + 8 * static_cast<int>(p.Cp437.size()) <= q.X ||
                         q.X + 8 * static_cast<int>(q.Cp437.size()) <= p.X || p.Y + 8 <= q.Y || q.Y + 8 <= p.Y;
      // The frame's own arrow heads and the "1" sit at their axes' ends by design.
      const bool axis = p.Cp437.size() == 1 || q.Cp437.size() == 1;
      EXPECT_TRUE(apart || axis) << "'" << p.Cp437 << "' and '" << q.Cp437 << "'";
    }
  }
}

// The label of another coin's line stands where the Kopf curves run; drawn
// again after them on its own patch of ground, it reads at the end, and it is
// one text (the symbols screen writes each text once).
TEST(ProbabilityLabelTest, ReadableOverTheCurvesAndOneText) {
  for (const char* p : {"0,3", "1/6", "0,9"}) {
    SCOPED_TRACE(p);
    Settings settings;
    settings.Band = true;
    settings.Probability = *ParseProbability(p);
    Session session(1000, 200, settings);
    ASSERT_FALSE(session.ending.Interrupted);
    const ChartLook look = ChartLookFor(settings);
    HeadlessChart alone;
    alone.DrawFrame(1000);
    alone.Picture().Clear();
    alone.Gfx().SetColor(14);
    alone.Gfx().OutTextXY(0, 0, Cp437FromUtf8(look.ProbabilityLabel));
    const int width = 8 * static_cast<int>(Cp437FromUtf8(look.ProbabilityLabel).size());
    const int left = 640 - width, top = ProbabilityRow(look.Probability) - 10;
    const Framebuffer& got = session.chart.Picture();
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < width; ++x) ASSERT_EQ(got.At(left + x, top + y), alone.Picture().At(x, y)) << x << "," << y;
    }
    int copies = 0;
    for (const PictureText& text : got.Texts()) copies += text.Cp437 == Cp437FromUtf8(look.ProbabilityLabel) ? 1 : 0;
    EXPECT_EQ(copies, 1);
  }
}

// A screen that looks at every picture shown: how many of the band's dots
// are anything but the band's dark grey.
class BandWatch final : public GraphicsScreen {
 public:
  explicit BandWatch(std::int32_t throwCount) : throwCount_(throwCount) {}
  bool Open() override { return true; }
  void Present(const Framebuffer& picture) override {
    ++Presents;
    for (int x = 31; x <= 639; x += 2) {
      const BandRows rows = BandRowsAt(throwCount_, x);
      for (const int y : {rows.Upper, rows.Lower}) {
        if (y >= 0 && picture.At(x, y) != 8) ++Covered;
        if (y >= 0 && (picture.At(x - 1, y) == 1 || picture.At(x - 1, y) == 3)) ++CurveBetween;
      }
    }
  }
  double PresentInterval() const override { return 0; }
  Key WaitKey(Keyboard& keyboard) override { return keyboard.WaitKey(); }
  void Close() override {}
  const char* Name() const override { return "band watch"; }
  int Presents = 0;
  int Covered = 0;       // band dots under a curve, summed over the presents
  int CurveBetween = 0;  // curve pixels beside a band dot, where the dots leave room
 private:
  std::int32_t throwCount_;
};

// Hundreds of runs cover the band's rows many times over: drawn after every
// batch, its dots are on top in every picture shown, and the curves show
// between them.
TEST(BandOverTheCurvesTest, EveryPictureShownHasTheBandOnTop) {
  for (const std::int32_t n : {1000, 100000}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    Settings settings;
    settings.Band = true;
    auto state = std::make_unique<SimulationState>();
    state->ThrowCount = n;
    state->RunCount = 300;
    RandomSource random(0xBA4Du);
    NullRawListSink sink;
    RunThrows(*state, random, sink);
    HeadlessChart chart;
    BandWatch watch(n);
    chart.Gfx().Open(&watch);
    DrawFramePicture(n, chart.Gfx(), ChartLookFor(settings));
    FixedClock clock;
    const ChartEnding ending = RunChartSession(*state, random, chart.Gfx(), nullptr, clock, settings);
    ASSERT_FALSE(ending.Interrupted);
    EXPECT_GT(watch.Presents, 1);
    EXPECT_EQ(watch.Covered, 0);
    EXPECT_GT(watch.CurveBetween, 0);
  }
}

// Who records the chart as SVG: a file of at most kMostSvgRuns curves, a
// report likewise, the page's offer of fewer curves; bars at any count.
TEST(RecordChartForTest, RecordsWhereTheSvgIsWantedAndHeld) {
  struct Case {
    const char* What;
    bool File, Report;
    std::uint32_t PageRuns, Runs;
    bool Bars, Recorded;
  };
  const Case cases[] = {
      {"nothing asked", false, false, 0, 10, false, false},
      {"file, at the most curves", true, false, 0, kMostSvgRuns, false, true},
      {"file, one curve too many", true, false, 0, kMostSvgRuns + 1, false, false},
      {"file, bars of many runs", true, false, 0, kMostSvgRuns + 1, true, true},
      {"report, at the most curves", false, true, 0, kMostSvgRuns, false, true},
      {"page, at its most curves", false, false, 1000, 1000, false, true},
      {"page, one curve beyond its own limit", false, false, 1000, 1001, false, false},
      {"page, bars beyond its limit", false, false, 1000, 1001, true, true},
      {"page beyond its limit, asked for a file", true, false, 1000, 1001, false, true},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.SaveChartAsSvg = c.File;
    if (c.File) settings.SaveChart = "chart.svg";
    if (c.Report) settings.Report = "report.html";
    settings.RecordSvgRuns = c.PageRuns;
    if (c.Bars) settings.Views = {ChartView::Histogram};
    HeadlessChart chart;
    SvgRecorder svg;
    RecordChartFor(settings, c.Runs, chart.Gfx(), svg);
    EXPECT_EQ(chart.Gfx().Recorder() != nullptr, c.Recorded) << c.What;
  }
}

}  // namespace
}  // namespace kiraso
