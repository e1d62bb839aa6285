// A paced chart against a clock of its own: the columns each frame shows at
// its moment, pauses, Enter and the break key, and steps.

#include "chart/chart_pace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "chart/chart_frame.hpp"
#include "chart/chart_phase.hpp"
#include "console/console.hpp"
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
    if (timeoutMs < 0) return KeyBreak;  // waited for ever: the script ran out
    clock_.Seconds += timeoutMs / 1000.0;
    return KeyNone;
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
    chart.keys.Add(0.7, KeyEnter);
    ASSERT_TRUE(chart.Draw(4));
    EXPECT_NEAR(chart.clock.Seconds, 0.7, 1e-9) << "the rest at full speed";
    EXPECT_EQ(chart.ColumnsLikeTheEnd(chart.screen.Frames.back().second), 609);
  }
  {
    PacedChart chart(ChartPace{2.0, false});
    chart.keys.Add(0.5, KeyBreak);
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

}  // namespace
}  // namespace kiraso
