// A paced chart against a clock of its own: the columns each frame shows at
// its moment, pauses, Enter and the break key, and steps; the same for the
// views, a curve view growing column by column and a bar view run by run.

#include "chart/chart_pace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "chart/chart_frame.hpp"
#include "chart/chart_phase.hpp"
#include "chart/chart_views.hpp"
#include "console/console.hpp"
#include "sim/coin_laws.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

// Time passes only while a key is waited for.
class FakeClock final : public Clock {
 public:
  TimeOfDay Now() override { return {}; }
  double MonotonicSeconds() override { return Seconds; }
  double Seconds = 0;
};

// Keys that come at given moments of the fake clock.
class TimedKeyboard final : public Keyboard {
 public:
  explicit TimedKeyboard(FakeClock& clock) : clock_(clock) {}
  Key WaitKey(int timeoutMs) override {
    if (!keys_.empty() && (timeoutMs < 0 || keys_.front().first <= clock_.Seconds + timeoutMs / 1000.0)) {
      clock_.Seconds = std::max(clock_.Seconds, keys_.front().first);
      const Key key = keys_.front().second;
      keys_.pop_front();
      return key;
    }
    if (timeoutMs < 0) return kKeyBreak;  // waited for ever: the script ran out
    clock_.Seconds += timeoutMs / 1000.0;
    return kKeyNone;
  }
  bool TakeBreak() override { return false; }
  void Add(double at, Key key) { keys_.emplace_back(at, key); }

 private:
  FakeClock& clock_;
  std::deque<std::pair<double, Key>> keys_;
};

class NoDisplay final : public TextDisplay {
 public:
  void Present(const TextScreen&) override {}
};

// Each frame as it is shown: when, and the picture.
class FrameScreen final : public GraphicsScreen {
 public:
  explicit FrameScreen(FakeClock& clock) : clock_(clock) {}
  bool Open() override { return true; }
  void Present(const Framebuffer& picture) override { Frames.emplace_back(clock_.Seconds, picture); }
  double PresentInterval() const override { return 0; }
  Key WaitKey(Keyboard& keyboard) override { return keyboard.WaitKey(); }
  void Close() override {}
  const char* Name() const override { return "frames"; }
  std::vector<std::pair<double, Framebuffer>> Frames;

 private:
  FakeClock& clock_;
};

struct PacedChart {
  explicit PacedChart(ChartPace pace) : keys(clock), screen(clock), console(text, keys, display), graphics(picture, console) {
    graphics.Open(&screen);
    DrawFramePicture(kThrows, graphics);
    pacer = std::make_unique<ChartPacer>(pace, graphics, clock);
  }
  // Draws `runs` runs; true when the series was complete.
  bool Draw(std::uint16_t runs) {
    auto state = std::make_unique<SimulationState>();
    state->ThrowCount = kThrows;
    state->RunCount = runs;
    RandomSource random(77);
    NullRawListSink sink;
    RunThrows(*state, random, sink);
    const ChartLoopHooks hooks = pacer->Hooks();
    return DrawAllRuns(*state, random, graphics, nullptr, clock, 1, nullptr, &hooks);
  }
  // Columns 31..639 of a frame that are as the finished chart has them.
  int ColumnsLikeTheEnd(const Framebuffer& frame) const {
    int columns = 0;
    for (int x = 31; x <= 639; ++x) {
      bool same = true;
      for (int y = 0; y < Framebuffer::kHeight && same; ++y) same = frame.At(x, y) == picture.At(x, y);
      columns += same ? 1 : 0;
    }
    return columns;
  }
  static constexpr std::int32_t kThrows = 1000;
  FakeClock clock;
  TimedKeyboard keys;
  FrameScreen screen;
  NoDisplay display;
  TextScreen text;
  Console console;
  Framebuffer picture;
  Graphics graphics;
  std::unique_ptr<ChartPacer> pacer;
};

// A run over 2 s: at each frame's moment, the columns of the time gone by,
// a frame at least every 50 ms.
TEST(ChartPaceTest, EachFrameShowsTheColumnsOfItsMoment) {
  PacedChart chart(ChartPace{2.0, false});
  ASSERT_TRUE(chart.Draw(1));
  double last = 0;
  ASSERT_GT(chart.screen.Frames.size(), 40u);
  for (const auto& [at, frame] : chart.screen.Frames) {
    EXPECT_LE(at - last, 0.05 + 1e-9);
    last = at;
    const int expected = std::min(609, static_cast<int>(std::floor(at / 2.0 * 609 + 1e-9)));
    EXPECT_EQ(chart.ColumnsLikeTheEnd(frame), expected) << "at " << at;
  }
  EXPECT_NEAR(last, 2.0, 0.05);
}

// Space at 0.5 s pauses and at 1.5 s resumes: the run ends a second later.
// Enter draws it and the runs after it at once. The break key ends the chart.
TEST(ChartPaceTest, SpacePausesEnterFinishesAndTheBreakEnds) {
  {
    PacedChart chart(ChartPace{2.0, false});
    chart.keys.Add(0.5, ' ');
    chart.keys.Add(1.5, ' ');
    ASSERT_TRUE(chart.Draw(1));
    for (const auto& [at, frame] : chart.screen.Frames) {
      const double drawn = at < 0.5 ? at : at < 1.5 ? 0.5 : at - 1.0;
      EXPECT_EQ(chart.ColumnsLikeTheEnd(frame), std::min(609, static_cast<int>(std::floor(drawn / 2.0 * 609 + 1e-9))))
          << "at " << at;
    }
    EXPECT_NEAR(chart.screen.Frames.back().first, 3.0, 0.05);
  }
  {
    PacedChart chart(ChartPace{2.0, false});
    chart.keys.Add(0.5, 'x');  // ignored
    chart.keys.Add(0.7, kKeyEnter);
    ASSERT_TRUE(chart.Draw(4));
    EXPECT_NEAR(chart.clock.Seconds, 0.7, 1e-9) << "the rest at full speed";
    EXPECT_EQ(chart.ColumnsLikeTheEnd(chart.screen.Frames.back().second), 609);
  }
  {
    PacedChart chart(ChartPace{2.0, false});
    chart.keys.Add(0.5, kKeyBreak);
    EXPECT_FALSE(chart.Draw(3));
    EXPECT_TRUE(chart.pacer->Broken());
    EXPECT_NEAR(chart.clock.Seconds, 0.5, 1e-9);
  }
}

// Steps: each run whole, the next after a key; none after the last.
TEST(ChartPaceTest, StepsWaitForAKeyBetweenRunsOnly) {
  PacedChart chart(ChartPace{0, true});
  chart.keys.Add(1.0, 'a');
  chart.keys.Add(2.5, ' ');
  ASSERT_TRUE(chart.Draw(3));
  EXPECT_NEAR(chart.clock.Seconds, 2.5, 1e-9) << "no wait after the last run";
  // Frames while waiting keep coming, 25 a second.
  int waiting = 0;
  for (const auto& [at, frame] : chart.screen.Frames) waiting += at > 1.0 && at < 2.5 ? 1 : 0;
  EXPECT_GE(waiting, 30);
}

// A view paced on the same screen, drawn from seed 77.
struct PacedView {
  PacedView(ChartPace pace, ChartView which, std::uint32_t runs)
      : keys(clock), screen(clock), console(text, keys, display), graphics(picture, console), view(which) {
    graphics.Open(&screen);
    series.ThrowCount = kThrows;
    series.FirstSeed = 77;
    series.Runs = runs;
    series.Threads = 1;
    pacer = std::make_unique<ChartPacer>(pace, graphics, clock);
  }
  bool Draw() { return DrawView(view, series, ViewWords{}, graphics, nullptr, clock, nullptr, pacer.get()); }
  // The picture the view has unpaced after its first `runs` runs.
  Framebuffer Unpaced(std::uint32_t runs) const {
    PacedView plain(ChartPace{}, view, runs);
    plain.series.Runs = runs;
    EXPECT_TRUE(DrawView(view, plain.series, ViewWords{}, plain.graphics, nullptr, plain.clock, nullptr, nullptr));
    return plain.picture;
  }
  // When the frames change from one picture to the next, and the pictures.
  std::vector<std::pair<double, Framebuffer>> Changes() const {
    std::vector<std::pair<double, Framebuffer>> changes;
    for (const auto& [at, frame] : screen.Frames) {
      if (changes.empty() || !(frame.Data() == changes.back().second.Data())) changes.emplace_back(at, frame);
    }
    return changes;
  }
  static constexpr std::int32_t kThrows = 1000;
  FakeClock clock;
  TimedKeyboard keys;
  FrameScreen screen;
  NoDisplay display;
  TextScreen text;
  Console console;
  Framebuffer picture;
  Graphics graphics;
  ChartView view;
  ViewSeries series;
  std::unique_ptr<ChartPacer> pacer;
};

// Paced, Kopf - Zahl's 95 % band stays over the runs in every frame, the
// run being revealed included.
TEST(ChartPaceTest, DifferenceBandStaysOnTopInEveryFrame) {
  PacedView chart(ChartPace{0.5, false}, ChartView::Difference, 4);
  chart.series.Band = true;
  ASSERT_TRUE(chart.Draw());
  ASSERT_GT(chart.screen.Frames.size(), 20u);
  const std::int64_t range = DifferenceRange(PacedView::kThrows, 0.5);
  int covered = 0, dots = 0;
  for (const auto& [at, frame] : chart.screen.Frames) {
    for (int x = 31; x <= 639; x += 2) {
      const DifferenceBandRows rows = DifferenceBandAt(PacedView::kThrows, 0.5, range, x);
      for (const int y : {rows.Upper, rows.Lower}) {
        if (y < 0) continue;
        ++dots;
        covered += frame.At(x, y) == 1 ? 1 : 0;  // under a run
      }
    }
  }
  EXPECT_GT(dots, 0);
  EXPECT_EQ(covered, 0);
}

// Kopf - Zahl grows like the frequency chart: each run over 2 s, at every
// frame the columns of its moment, a frame at least every 50 ms; the end as
// unpaced.
TEST(ChartPaceTest, DifferenceGrowsColumnByColumn) {
  PacedView chart(ChartPace{2.0, false}, ChartView::Difference, 2);
  ASSERT_TRUE(chart.Draw());
  EXPECT_EQ(chart.picture.Data(), chart.Unpaced(2).Data());
  const Framebuffer first = chart.Unpaced(1);
  PacedView frameOnly(ChartPace{}, ChartView::Difference, 0);
  ASSERT_TRUE(frameOnly.Draw());
  double last = 0;
  for (const auto& [at, frame] : chart.screen.Frames) {
    EXPECT_LE(at - last, 0.05 + 1e-9);
    last = at;
    // Revealed so far, of the run being drawn: columns 31 .. 30 + shown.
    const bool second = at > 2.0 + 1e-9;
    const double into = second ? at - 2.0 : at;
    const int shown = std::min(609, static_cast<int>(std::floor(into / 2.0 * 609 + 1e-9)));
    const Framebuffer& done = second ? chart.picture : first;
    const Framebuffer& before = second ? first : frameOnly.picture;
    for (int x = 31; x <= 639; ++x) {
      const Framebuffer& want = x <= 30 + shown ? done : before;
      bool same = true;
      for (int y = 0; y < Framebuffer::kHeight && same; ++y) same = frame.At(x, y) == want.At(x, y);
      ASSERT_TRUE(same) << "at " << at << ", column " << x;
    }
  }
  EXPECT_NEAR(last, 4.0, 0.05);
}

// Space pauses the growing run, Enter draws the rest at once, the break
// ends the view; in steps each run comes whole after a key.
TEST(ChartPaceTest, DifferencePausesFinishesBreaksAndSteps) {
  {
    PacedView chart(ChartPace{1.0, false}, ChartView::Difference, 3);
    chart.keys.Add(0.5, ' ');
    chart.keys.Add(1.5, ' ');
    chart.keys.Add(2.2, kKeyEnter);
    ASSERT_TRUE(chart.Draw());
    // The first run ends at 2 s, a second later than unpaused; Enter in the
    // second run draws it and the third at once.
    EXPECT_NEAR(chart.clock.Seconds, 2.2, 1e-9);
    EXPECT_EQ(chart.picture.Data(), chart.Unpaced(3).Data());
    const auto changes = chart.Changes();
    const Framebuffer first = chart.Unpaced(1);
    bool firstDone = false;
    for (const auto& [at, frame] : changes) {
      if (frame.Data() == first.Data()) {
        firstDone = true;
        EXPECT_NEAR(at, 2.0, 0.05);
      }
    }
    EXPECT_TRUE(firstDone);
  }
  {
    PacedView chart(ChartPace{1.0, false}, ChartView::Difference, 3);
    chart.keys.Add(1.3, kKeyBreak);
    EXPECT_FALSE(chart.Draw());
    EXPECT_TRUE(chart.pacer->Broken());
    EXPECT_NEAR(chart.clock.Seconds, 1.3, 1e-9);
  }
  {
    PacedView chart(ChartPace{0, true}, ChartView::Difference, 3);
    chart.keys.Add(1.0, 'a');
    chart.keys.Add(2.5, ' ');
    ASSERT_TRUE(chart.Draw());
    EXPECT_NEAR(chart.clock.Seconds, 2.5, 1e-9) << "no wait after the last run";
    // Each run whole the moment it is drawn.
    const std::vector<double> expected = {0.0, 1.0, 2.5};
    const auto changes = chart.Changes();
    ASSERT_GE(changes.size(), 3u);
    for (std::uint32_t runs = 1; runs <= 3; ++runs) {
      const Framebuffer want = chart.Unpaced(runs);
      bool seen = false;
      for (const auto& [at, frame] : changes) {
        if (frame.Data() == want.Data()) {
          seen = true;
          EXPECT_NEAR(at, expected[runs - 1], 1e-9) << runs << " runs";
        }
      }
      EXPECT_TRUE(seen) << runs << " runs";
    }
  }
}

// A bar view adds a run every 1.5 s: run k shows from (k - 1) x 1.5 s,
// frames at least every 50 ms between, no wait after the last; each bar
// view, the histogram's counts and the run statistics alike.
TEST(ChartPaceTest, BarViewsAddOneRunAtThePace) {
  for (const ChartView view : {ChartView::Histogram, ChartView::Streaks, ChartView::Leads}) {
    SCOPED_TRACE(std::string(ViewName(view)));
    PacedView chart(ChartPace{1.5, false}, view, 4);
    ASSERT_TRUE(chart.Draw());
    EXPECT_NEAR(chart.clock.Seconds, 4.5, 1e-9);
    double last = 0;
    for (const auto& [at, frame] : chart.screen.Frames) {
      EXPECT_LE(at - last, 0.05 + 1e-9);
      last = at;
    }
    for (std::uint32_t runs = 1; runs <= 4; ++runs) {
      // The picture of the first `runs` runs of the series of four.
      PacedView steps(ChartPace{0, true}, view, 4);
      for (std::uint32_t k = 1; k < runs; ++k) steps.keys.Add(k, 'a');
      steps.keys.Add(runs, kKeyBreak);
      if (runs < 4) {
        EXPECT_FALSE(steps.Draw());
      } else {
        EXPECT_TRUE(steps.Draw());
      }
      const Framebuffer& want = steps.screen.Frames.back().second;
      double shownFrom = -1;
      for (const auto& [at, frame] : chart.screen.Frames) {
        if (shownFrom < 0 && frame.Data() == want.Data()) shownFrom = at;
      }
      EXPECT_NEAR(shownFrom, 1.5 * (runs - 1), 1e-9) << runs << " runs";
    }
    EXPECT_EQ(chart.picture.Data(), chart.Unpaced(4).Data());
  }
}

// Paused for 2 s, the next run comes 2 s later; Enter adds the remaining
// runs at once; the break ends the view.
TEST(ChartPaceTest, BarViewPausesFinishesAndBreaks) {
  {
    PacedView chart(ChartPace{1.0, false}, ChartView::Streaks, 3);
    chart.keys.Add(0.5, ' ');
    chart.keys.Add(2.5, ' ');
    chart.keys.Add(3.2, kKeyEnter);
    ASSERT_TRUE(chart.Draw());
    EXPECT_NEAR(chart.clock.Seconds, 3.2, 1e-9);
    const auto changes = chart.Changes();
    // The empty frame and the first run at 0, the second at 3 s, then the third with Enter.
    ASSERT_GE(changes.size(), 3u);
    EXPECT_NEAR(changes[changes.size() - 2].first, 3.0, 1e-9);
    EXPECT_NEAR(changes.back().first, 3.2, 1e-9);
    EXPECT_EQ(chart.picture.Data(), chart.Unpaced(3).Data());
  }
  {
    PacedView chart(ChartPace{1.0, false}, ChartView::Leads, 5);
    chart.keys.Add(1.7, kKeyBreak);
    EXPECT_FALSE(chart.Draw());
    EXPECT_TRUE(chart.pacer->Broken());
    EXPECT_NEAR(chart.clock.Seconds, 1.7, 1e-9);
  }
}

}  // namespace
}  // namespace kiraso
