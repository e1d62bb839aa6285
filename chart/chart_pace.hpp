#pragma once
// A chart that grows in front of a class: each run of a curve view drawn
// from left to right over a given time, each run of a bar view added after
// that time, or one run at a time with a key between them. While
// paced, Space pauses and resumes, Enter draws the remaining runs at full
// speed, the break key ends the chart as always, other keys are ignored. A
// frame is shown at least 20 times a second.

#include <vector>

#include "chart/chart_phase.hpp"
#include "chart/graphics.hpp"
#include "console/devices.hpp"
#include "picture/framebuffer.hpp"

namespace kiraso {

struct ChartPace {
  double Seconds = 0;  // each run drawn over this long (0.1 .. 60); 0: not paced by time
  bool Step = false;   // one run at a time, a key before the next
  bool Active() const { return Step || Seconds > 0; }
};

// Frames of a paced run: this long apart at most.
inline constexpr double kPacedFrameSeconds = 0.04;

class ChartPacer {
 public:
  // On `graphics` with its frame drawn and nothing else yet.
  ChartPacer(const ChartPace& pace, Graphics& graphics, Clock& clock);

  // The hooks that pace the chart loop: one run a batch, each revealed after
  // it is plotted (before `afterPlot`, which may draw over it), and the key
  // between runs in steps.
  ChartLoopHooks Hooks(std::function<void(const ChartBatch&, Graphics&)> afterPlot = nullptr);

  // Whether the break key ended the chart while it was paced.
  bool Broken() const { return broken_; }
  // Whether Enter asked for the remaining runs at full speed.
  bool FullSpeed() const { return fullSpeed_; }

  // The same pace for a view that draws its runs itself. Start() takes the
  // picture as it stands (the view's frame) as the one before the first run.
  void Start();
  // A curve view's run has just been drawn: it grows from the picture
  // before it over the pace's time. False on a break.
  bool RevealRun();
  // A bar view's run has just been added and drawn: it is shown, and the
  // next one (`more`: there is one) follows after the pace's time or, in
  // steps, after a key. False on a break.
  bool HoldRun(bool more);
  // Between the runs of a curve view in steps (`more`: there is a next
  // one): the key before the next. False on a break.
  bool AfterRun(bool more);

 private:
  // Shows the batch's run growing from the picture before it; false on a break.
  bool Reveal();
  bool WaitBetweenSteps();
  // Shows the picture for `seconds` of the pace, pauses left out; false on a break.
  bool Hold(double seconds);
  // Reads a key for at most `seconds`; false on a break.
  bool TakeKey(double seconds);
  // Adds the time since the last look at the clock to drawn_, unless paused.
  void Advance();
  void ShowColumns(int through);

  ChartPace pace_;
  Graphics& graphics_;
  Clock& clock_;
  Framebuffer before_;  // the picture before the run being revealed
  Framebuffer after_;   // and with it
  bool paused_ = false;
  bool fullSpeed_ = false;  // Enter: the rest unpaced
  bool broken_ = false;
  int shown_ = 0;           // columns of the run shown so far, up to this one
  double drawn_ = 0;        // seconds of the run drawn so far, pauses left out
  double last_ = 0;         // when the clock was last read
};

}  // namespace kiraso
