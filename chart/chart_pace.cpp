/*
 * Makes a run that is already plotted appear to grow: the finished picture is set aside in after_,
 * the one from before the run is put back, and columns 31 to 639 are copied over as the clock
 * advances. The chart loop drives this through Hooks(), while a view that draws its own runs calls
 * Start() once and then RevealRun(), AfterRun() or HoldRun() for each run. Both ways share
 * before_, which has to be taken again after a run so that the next one grows from it. Once set,
 * fullSpeed_ and broken_ stay set for the rest of the chart.
 */
#include "chart/chart_pace.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kiraso {

namespace {

// The columns a run's curves draw into.
constexpr int kFirstPixel = 31;
constexpr int kLastPixel = 639;

}  // namespace

ChartPacer::ChartPacer(const ChartPace& pace, Graphics& graphics, Clock& clock)
    : pace_(pace), graphics_(graphics), clock_(clock), before_(graphics.Frame()) {}

ChartLoopHooks ChartPacer::Hooks(std::function<void(const ChartBatch&, Graphics&)> afterPlot) {
  ChartLoopHooks hooks;
  hooks.Request.MostBatchRuns = 1;
  hooks.AfterPlot = [this, afterPlot](const ChartBatch& batch, Graphics& on) {
    if (pace_.Seconds > 0 && !fullSpeed_ && !broken_) broken_ = !Reveal();
    if (afterPlot) afterPlot(batch, on);
    // Taken after afterPlot, so that what the hook drew over the runs is already there while the
    // next run grows.
    if (pace_.Seconds > 0 && !fullSpeed_) before_ = graphics_.Frame();
  };
  hooks.AfterPresent = [this](const ChartBatch& batch) { return AfterRun(batch.RunsDrawn < batch.RunsInAll); };
  return hooks;
}

void ChartPacer::Start() { before_ = graphics_.Frame(); }

bool ChartPacer::RevealRun() {
  if (pace_.Seconds > 0 && !fullSpeed_ && !broken_) {
    broken_ = !Reveal();
    before_ = graphics_.Frame();
  }
  return !broken_;
}

bool ChartPacer::AfterRun(bool more) {
  if (broken_) return false;
  if (pace_.Step && !fullSpeed_ && more) broken_ = !WaitBetweenSteps();
  return !broken_;
}

bool ChartPacer::HoldRun(bool more) {
  if (broken_) return false;
  graphics_.Present(clock_.MonotonicSeconds(), true);
  if (fullSpeed_ || !more) return true;
  broken_ = pace_.Step ? !WaitBetweenSteps() : !Hold(pace_.Seconds);
  return !broken_;
}

bool ChartPacer::Hold(double seconds) {
  drawn_ = 0;
  last_ = clock_.MonotonicSeconds();
  while (drawn_ < seconds - 1e-9 && !fullSpeed_) {
    // The last wait is cut to the time left, so the hold does not overrun by a frame. While paused
    // drawn_ stands still, and the loop goes on a frame at a time until Space or Enter.
    if (!TakeKey(paused_ ? kPacedFrameSeconds : std::min(kPacedFrameSeconds, seconds - drawn_))) return false;
    if (drawn_ < seconds - 1e-9 && !fullSpeed_) graphics_.Present(last_, true);
  }
  return true;
}

void ChartPacer::ShowColumns(int through) {
  // Columns shown_ + 1 .. through of the run come from the picture with it.
  Framebuffer& picture = graphics_.Frame();
  std::uint8_t* to = picture.MutablePixels();
  const std::uint8_t* from = after_.Data().data();
  const int first = std::max(shown_ + 1, kFirstPixel);
  if (through >= first) {
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * Framebuffer::kWidth;
      std::memcpy(to + row + first, from + row + first, static_cast<std::size_t>(through - first + 1));
    }
    picture.MarkChanged();
  }
  shown_ = std::max(shown_, through);
}

bool ChartPacer::Reveal() {
  after_ = graphics_.Frame();
  // Back to the picture before the run, then its columns as time goes by.
  std::memcpy(graphics_.Frame().MutablePixels(), before_.Data().data(), before_.Data().size());
  graphics_.Frame().MarkChanged();
  shown_ = kFirstPixel - 1;
  drawn_ = 0;
  last_ = clock_.MonotonicSeconds();
  while (shown_ < kLastPixel) {
    Advance();
    // With 2 seconds a run and 0.5 drawn, 0.25 * 609 = 152.25 gives 152 columns, up to column 182.
    // The 1e-9 keeps a quotient just under a whole number from costing a column.
    const int columns = static_cast<int>(std::floor(drawn_ / pace_.Seconds * (kLastPixel - kFirstPixel + 1) + 1e-9));
    ShowColumns(std::min(kLastPixel, kFirstPixel - 1 + columns));
    graphics_.Present(last_, true);
    if (shown_ >= kLastPixel) break;
    if (!TakeKey(kPacedFrameSeconds)) return false;
    if (fullSpeed_) ShowColumns(kLastPixel);
  }
  return true;
}

void ChartPacer::Advance() {
  const double now = clock_.MonotonicSeconds();
  if (!paused_) drawn_ += now - last_;
  // Moved on during a pause too; otherwise the paused time would be added in one jump on resuming.
  last_ = now;
}

bool ChartPacer::TakeKey(double seconds) {
  // At least 1 ms: a rest of 0.0004 s would round to a wait of 0.
  const Key key = graphics_.WaitKeyFor(std::max(1, static_cast<int>(std::lround(seconds * 1000))));
  if (key == kKeyBreak || key == kKeyCtrlC) return false;
  // The time up to the key counts as it was, paused or not.
  Advance();
  if (key == ' ') paused_ = !paused_;
  if (key == kKeyEnter) {
    fullSpeed_ = true;
    paused_ = false;
  }
  return true;
}

bool ChartPacer::WaitBetweenSteps() {
  // Any key but Enter draws the next run; a frame still goes out now and
  // then for screens that show only what they are given.
  for (;;) {
    const Key key = graphics_.WaitKeyFor(static_cast<int>(kPacedFrameSeconds * 1000));
    if (key == kKeyBreak || key == kKeyCtrlC) return false;
    if (key == kKeyEnter) fullSpeed_ = true;
    if (key != kKeyNone) return true;
    graphics_.Present(clock_.MonotonicSeconds(), true);
  }
}

}  // namespace kiraso
