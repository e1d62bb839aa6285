/*
 * Draws the chart views other than the frequency curves: the running difference Kopf - Zahl as one
 * curve a run, and three bar views that pool the runs into classes. DrawView picks the view; each
 * takes its runs in batches from a series computed ahead, adds them, and presents and looks for
 * the break key between batches. The bar views collect counts through Add() and hand a BarPicture
 * to DrawBarPicture, which scales and draws it from nothing. Run statistics computed for one bar
 * view can be passed on to the next. False comes back only when a break ended the view.
 */
#include "chart/chart_views.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>

#include "chart/chart_columns.hpp"
#include "chart/chart_pace.hpp"
#include "chart/curve_plot.hpp"
#include "chart/run_plot.hpp"
#include "console/cp437.hpp"
#include "sim/coin_laws.hpp"
#include "sim/sample_run.hpp"
#include "sim/sampled_series.hpp"
#include "sim/simulation_state.hpp"
#include "sim/statistics_series.hpp"

namespace kiraso {

namespace {

// In the order of ChartView's values: ViewName indexes this table with the value and ParseViewList
// turns a position back into one, so a new view has to take the same place in both.
constexpr std::string_view kViewNames[] = {"frequency", "difference", "histogram", "streaks", "leads"};

// The bars stand on the horizontal axis between these columns.
constexpr int kBarsLeft = 32;
// Shared out in whole columns a bar: 20 bars get 30 each, 60 bars get 10. Where the count does not
// divide 600, the bars end short of it, as 7 bars of 85 columns fill 595.
constexpr int kBarsWidth = 600;
constexpr int kPlotTop = 100;
constexpr int kAxisRow = 380;
constexpr int kPlotHeight = kAxisRow - kPlotTop;

// Formats with a point first and then puts in the language's mark. The sign goes only when no
// digit but 0 is left: -0.004 at two decimals becomes 0.00, while -0.05 keeps its sign.
std::string Decimal(double value, int decimals, char mark) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  if (out == "-0" || out.rfind("-0.", 0) == 0) {
    // A value that rounds to zero is written without its sign.
    if (out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  }
  for (char& c : out) {
    if (c == '.') c = mark;
  }
  return out;
}

// Replaces the first occurrence only; a pattern without the key comes back unchanged, so a wording
// may leave a placeholder out.
std::string Replace(std::string_view pattern, std::string_view key, const std::string& value) {
  std::string out(pattern);
  const std::size_t at = out.find(key);
  if (at != std::string::npos) out.replace(at, key.size(), value);
  return out;
}

// The keys are told apart by case: %N takes the number of runs and %n the throws of one run. The
// words for run and throw follow the number, singular for exactly 1.
std::string SeriesText(const ViewWords& words, std::int32_t n, std::uint32_t runs) {
  std::string line = Replace(Replace(words.SeriesLine, "%N", std::to_string(runs)), "%n", std::to_string(n));
  line = Replace(line, "%R", std::string(runs == 1 ? words.RunWord : words.RunsWord));
  return Replace(line, "%T", std::string(n == 1 ? words.ThrowWord : words.ThrowsWord));
}

void Text(Graphics& graphics, int x, int y, std::string_view utf8) { graphics.OutTextXY(x, y, Cp437FromUtf8(utf8)); }

// The axes every view has, with their arrow heads; the vertical one's head
// is the title's first character.
void DrawAxes(Graphics& graphics, std::string_view title) {
  graphics.SetColor(2);
  graphics.Line(30, kPlotTop, 30, kAxisRow);
  graphics.Line(28, kAxisRow, 639, kAxisRow);
  Text(graphics, 632, 377, "►");
  Text(graphics, 27, 95, title);
}

// "(max: N)"; built by appending, which keeps g++ 12 from a false warning.
std::string MaxText(std::int64_t value) {
  std::string text = "(max: ";
  text += std::to_string(value);
  text += ')';
  return text;
}

bool Due(Graphics& graphics, Clock& clock) { return graphics.PresentDue(clock.MonotonicSeconds()); }

// The legend of the first run marked, above the others where no text stands.
void DrawFirstRunLegend(const ViewWords& words, Graphics& graphics) {
  graphics.SetColor(9);
  Text(graphics, 10, 10, words.FirstRunLegend);
}

// ---------------------------------------------------------------------------
// Kopf - Zahl

// The throw whose counts column x reads: the curves' entry for that column.
std::int32_t ColumnThrow(std::int32_t n, int x) {
  // Entry k holds the counts after (k + 1) * step throws, and an entry past the last full step
  // stands for the end of the run. With n = 1003 and a step of 2 there are 501 entries: entry 500
  // is throw 1002, entry 501 is throw 1003. Column 31 shares entry 0 with the start of the curve.
  const std::uint8_t step = SampleStepFor(n);
  const int entry = x < 32 ? 0 : ColumnEntry(n, step, x);
  return entry >= n / step ? n : (entry + 1) * step;
}

// The band's dots in colour 8, told to a recorder of the drawing only when
// `record` (drawn again over the runs, the picture needs them; the
// recording, once at the end); the runs' colour is set again after them.
void DrawDifferenceBand(const ViewSeries& series, double p, std::int64_t range, Graphics& graphics, bool record) {
  graphics.SetColor(8);
  for (int x = 31; x <= 639; x += 2) {
    const DifferenceBandRows rows = DifferenceBandAt(series.ThrowCount, p, range, x);
    for (const int y : {rows.Upper, rows.Lower}) {
      if (y < 0) continue;
      if (record) {
        graphics.PutPixel(x, y);
      } else {
        graphics.Frame().PutPixel(x, y);
      }
    }
  }
  graphics.SetColor(1);
}

void DrawDifferenceFrame(const ViewSeries& series, double p, std::int64_t range, const ViewWords& words,
                         Graphics& graphics) {
  // The band goes in before the axes, so that the frame is drawn over its dots and not the other
  // way round.
  if (series.Band) {
    DrawDifferenceBand(series, p, range, graphics, true);
    graphics.SetColor(8);
    Text(graphics, 10, 30, words.BandLegend);
  }
  graphics.SetColor(1);
  Text(graphics, 10, 50, words.DifferenceLegend);
  // The arrow head stays on the axis; the title follows the top label, which
  // would otherwise lie across it.
  DrawAxes(graphics, "▲");
  // The row of difference 0, in the axes' colour 2, which DrawAxes has left set.
  graphics.Line(28, 240, 639, 240);
  Text(graphics, 500, 390, words.AxisCaption);
  graphics.OutTextXY(500, 410, MaxText(series.ThrowCount));
  const std::string r = std::to_string(range);
  // Clears the top label: a range of 100 gives "+100", four characters of 8 pixels from column 34
  // to 65, and the title starts one character further on at 34 + 8 * 5 = 74.
  Text(graphics, 34 + 8 * static_cast<int>(r.size() + 2), 95, words.Difference);
  graphics.OutTextXY(34, 90, std::string(1, '+').append(r));
  graphics.OutTextXY(34, 230, "0");
  graphics.OutTextXY(34, 370, std::string(1, '-').append(r));
}

// Turns a run's Zahl counts into rows and remembers which line segments are in the picture. The
// tables are filled in the constructor and only read afterwards, so FindSegments can run on
// several computing threads at once; DrawSegments changes drawn_ and belongs to the drawing thread
// alone.
class DifferencePlot {
 public:
  DifferencePlot(const SamplePoints& points, std::int64_t range) : points_(points) {
    // Every row a difference can take before it is clipped, looked up
    // rather than divided for each column of each run.
    reach_ = range + range / 140 + 2;
    // One row for each difference from -reach_ to reach_. A range of 700 gives a reach of 707 and
    // 1415 rows; difference -350 is found at index 357 and holds row 310.
    rows_.resize(static_cast<std::size_t>(2 * reach_ + 1));
    for (std::int64_t d = -reach_; d <= reach_; ++d) rows_[static_cast<std::size_t>(d + reach_)] = static_cast<std::uint16_t>(DifferenceRow(d, range));
    const std::array<int, 640> entries = PlottedEntries(points.ThrowCount, points.SampleStep);
    for (int x = 31; x <= 639; ++x) {
      const int entry = x < 32 ? 0 : entries[static_cast<std::size_t>(x)];
      // Needs points.Entries ascending and not empty. An entry that is not among them takes the
      // next higher one.
      auto it = std::lower_bound(points.Entries.begin(), points.Entries.end(), entry);
      if (it == points.Entries.end()) --it;  // beyond the final record: the run's end
      index_[static_cast<std::size_t>(x)] = static_cast<std::size_t>(it - points.Entries.begin());
    }
  }

  // The segments of a batch's runs that differ from each other, found on
  // the thread that computed the batch: every run has the one colour, so a
  // segment drawn once need not be drawn again. Each as Segment() encodes it.
  void FindSegments(const SampledBatch& batch, std::vector<std::uint32_t>& found) const {
    // Kept for each thread between batches to save allocating some 660 kB each time, and cleared
    // here because it covers one batch only. Repeats between batches are left to drawn_.
    thread_local std::vector<std::uint64_t> seen;
    seen.assign(kTrackedBits / 64 + 1, 0);
    found.clear();
    for (std::uint32_t r = 0; r < batch.Runs; ++r) {
      const std::int32_t* zahl = batch.ZahlCounts + batch.EntryCount * r;
      int previous = Row(zahl, 31);
      for (int x = 32; x <= 639; ++x) {
        const int y = Row(zahl, x);
        const std::size_t bit = Tracked(x, previous, y);
        // A steep segment has no bit, so it is passed on each time it occurs; that costs drawing
        // time but leaves the picture the same.
        if (bit == kUntracked || (seen[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) {
          if (bit != kUntracked) seen[bit / 64] |= std::uint64_t{1} << (bit % 64);
          found.push_back(Segment(x, previous, y));
        }
        previous = y;
      }
    }
  }

  // Draws the segments found, those not drawn before.
  void DrawSegments(const std::vector<std::uint32_t>& found, Framebuffer& picture) {
    // Allocated on first use, so a view drawn run by run, which never comes here, does without it.
    // A bit is never cleared: the segment's pixels stay in the picture for the whole view, though
    // the band may lie over them.
    if (drawn_.empty()) drawn_.assign(kTrackedBits / 64 + 1, 0);
    for (const std::uint32_t segment : found) {
      // Undoes Segment(): ten bits for the column less 32 (at most 607), nine for the start row
      // and the bits above for the end row (both at most 380).
      const int x = static_cast<int>(segment & 1023) + 32;
      const int from = static_cast<int>((segment >> 10) & 511);
      const int to = static_cast<int>(segment >> 19);
      const std::size_t bit = Tracked(x, from, to);
      if (bit != kUntracked) {
        std::uint64_t& word = drawn_[bit / 64];
        if ((word & (std::uint64_t{1} << (bit % 64))) != 0) continue;
        word |= std::uint64_t{1} << (bit % 64);
      }
      picture.StepLine(x, from, to);
    }
  }

  // The row of column x for a run's Zahl counts after each entry's throw.
  int Row(const std::int32_t* zahl, int x) const {
    const std::size_t j = index_[static_cast<std::size_t>(x)];
    // Kopf is what Zahl leaves of the throws, so Kopf - Zahl is throws - 2 * Zahl: 480 Zahl in
    // 1000 throws give +40. In 64 bits, since twice a count may not fit in 32.
    const std::int64_t d = std::int64_t{points_.Throws[j]} - 2 * std::int64_t{zahl[j]};
    // Outside the table the curve runs along the edge of the plot: far behind lies on the bottom
    // row, far ahead on the top one.
    if (d < -reach_) return kAxisRow;
    if (d > reach_) return kPlotTop;
    return static_cast<int>(rows_[static_cast<std::size_t>(d + reach_)]);
  }

 private:
  // Segments that rise or fall by at most kTrackedRise rows are kept in a
  // bit set by column, start row and rise; steeper ones are always drawn.
  static constexpr int kTrackedRise = 15;
  // 608 columns (32 to 639), 281 start rows (100 to 380) and 31 rises (-15 to +15) make 5,296,288
  // bits.
  static constexpr std::size_t kTrackedBits = std::size_t{608} * 281 * (2 * kTrackedRise + 1);
  static constexpr std::size_t kUntracked = ~std::size_t{0};
  static std::size_t Tracked(int x, int from, int to) {
    const int rise = to - from;
    if (rise > kTrackedRise || rise < -kTrackedRise) return kUntracked;
    // A mixed-radix index, unique for each column, start row and rise. Column 100 from row 240 to
    // 238 gives (68 * 281 + 140) * 31 + 13 = 596701. Rows outside 100 to 380 would run into a
    // neighbour's bits; Row() keeps within them.
    return (static_cast<std::size_t>(x - 32) * 281 + static_cast<std::size_t>(from - kPlotTop)) * (2 * kTrackedRise + 1) +
           static_cast<std::size_t>(rise + kTrackedRise);
  }
  static std::uint32_t Segment(int x, int from, int to) {
    return static_cast<std::uint32_t>(x - 32) | static_cast<std::uint32_t>(from) << 10 | static_cast<std::uint32_t>(to) << 19;
  }
  std::vector<std::uint64_t> drawn_;  // segments drawn, on the drawing thread

  // Held by reference: the points have to outlive the plot, as they do in DrawDifference, where
  // they are declared first.
  const SamplePoints& points_;
  std::int64_t reach_ = 0;
  std::vector<std::uint16_t> rows_;  // by difference + reach_
  std::array<std::size_t, 640> index_{};
};

// Two ways through the runs. Normally the computing threads find the distinct segments of a batch
// and only new ones are drawn here; with a recorder or a pacer each run's rows are worked out on
// this thread and drawn as a curve of their own. Either way the same segments end up in the
// picture.
bool DrawDifference(const ViewSeries& series, const ViewWords& words, Graphics& graphics, Keyboard* keyboard,
                    Clock& clock, ChartPacer* pacer) {
  const double p = ProbabilityOfThreshold(series.Threshold);
  const std::int64_t range = DifferenceRange(series.ThrowCount, p);
  DrawDifferenceFrame(series, p, range, words, graphics);
  const SamplePoints points = MakeSamplePoints(series.ThrowCount, ChartColumns(series.ThrowCount, SampleStepFor(series.ThrowCount)).Read(),
                                               static_cast<std::uint32_t>(series.Threshold));
  DifferencePlot plot(points, range);
  graphics.SetColor(1);
  SeriesChoices choices;
  choices.Threads = series.Threads;
  // Row() reads the Zahl count at each entry, so the series has to keep the counts themselves.
  choices.KeepCounts = true;
  // The rows and the segments that differ are found where the runs are
  // computed; only new segments are drawn here.
  // A recorder of the drawing (SVG) takes every run's curve as it is; a
  // paced view shows every run on its own.
  DrawingRecorder* recorder = graphics.Recorder();
  // The frame must be complete by now, since the first run grows from the picture taken here.
  if (pacer != nullptr) pacer->Start();
  const bool runByRun = recorder != nullptr || pacer != nullptr;
  if (!runByRun) {
    choices.Finish = [&plot](const SampledBatch& batch, std::vector<std::uint32_t>& found) {
      plot.FindSegments(batch, found);
    };
  }
  // Declared after plot, which the Finish function refers to: the series is destroyed first, so
  // its threads are through with plot before it goes.
  SampledSeries runs(points, series.FirstSeed, series.Runs, choices);
  std::vector<std::int16_t> rows(639 - 31 + 1);
  for (;;) {
    // At the top of the loop, so the frame is shown before the first batch is ready and each batch
    // before the wait for the next. The key is looked at before Next(), which may have to wait for
    // computing.
    graphics.Present(clock.MonotonicSeconds(), false);
    if (keyboard != nullptr && keyboard->TakeBreak()) return false;
    const SampledBatch* batch = runs.Next();
    if (batch == nullptr) break;
    // The band's dots over the runs at every moment, so that many runs do
    // not hide it.
    if (!runByRun) {
      plot.DrawSegments(*batch->Derived, graphics.Frame());
      if (series.Band) DrawDifferenceBand(series, p, range, graphics, false);
      continue;
    }
    for (std::uint32_t r = 0; r < batch->Runs; ++r) {
      const std::int32_t* zahl = batch->ZahlCounts + batch->EntryCount * r;
      // rows[0] is column 31, so the segment that ends in column x goes from rows[x - 32] to
      // rows[x - 31].
      for (int x = 31; x <= 639; ++x) rows[static_cast<std::size_t>(x - 31)] = static_cast<std::int16_t>(plot.Row(zahl, x));
      for (int x = 32; x <= 639; ++x) graphics.Frame().StepLine(x, rows[static_cast<std::size_t>(x - 32)], rows[static_cast<std::size_t>(x - 31)]);
      // The lines above go straight into the picture, past the recorder, which gets the run once
      // here as a single curve in colour 1.
      if (recorder != nullptr) recorder->Curve(1, 31, rows);
      if (series.Band) DrawDifferenceBand(series, p, range, graphics, false);
      if (pacer != nullptr && !pacer->FullSpeed()) {
        const bool more = batch->FirstRun + r + 1 < series.Runs;
        if (!pacer->RevealRun()) return false;
        // Paced by steps alone, RevealRun shows nothing, so the run has to be presented before the
        // key is waited for. After the last run the present at the end does this.
        if (more && !pacer->FullSpeed()) graphics.Present(clock.MonotonicSeconds(), true);
        if (!pacer->AfterRun(more)) return false;
      }
    }
  }
  if (series.MarkFirst && series.Runs > 0) {
    // The first run, the one whose summary the class has seen, computed
    // again on its own and drawn over all the others.
    SeriesChoices alone;
    alone.Threads = 1;
    alone.KeepCounts = true;
    // The same first seed with a series length of 1 gives the first run again. Its batch holds
    // that run alone, so its counts begin at ZahlCounts with no offset.
    SampledSeries first(points, series.FirstSeed, 1, alone);
    const SampledBatch* batch = first.Next();
    for (int x = 31; x <= 639; ++x) rows[static_cast<std::size_t>(x - 31)] = static_cast<std::int16_t>(plot.Row(batch->ZahlCounts, x));
    graphics.SetColor(9);
    for (int x = 32; x <= 639; ++x) graphics.Frame().StepLine(x, rows[static_cast<std::size_t>(x - 32)], rows[static_cast<std::size_t>(x - 31)]);
    if (recorder != nullptr) recorder->Curve(9, 31, rows);
    DrawFirstRunLegend(words, graphics);
  }
  // The band on top of the first run as well; a recording gets it once more.
  if (series.Band) DrawDifferenceBand(series, p, range, graphics, recorder != nullptr);
  graphics.Present(clock.MonotonicSeconds(), true);
  return true;
}

// ---------------------------------------------------------------------------
// The final counts

struct Spread {
  std::uint32_t Count = 0;
  double Mean = 0;
  double Squares = 0;  // sum of squared differences from the mean (Welford)
  std::uint32_t Outside = 0;
  // Updates mean and squares without keeping the values. For 0.4 and then 0.6: delta is 0.2, the
  // mean moves to 0.5 and Squares grows by 0.2 * 0.1 = 0.02, so Deviation() gives the root of 0.02
  // / 1, about 0.141. The second factor has to use the new mean, so the order of the lines
  // matters.
  void Add(double value, bool outside) {
    ++Count;
    const double delta = value - Mean;
    Mean += delta / Count;
    Squares += delta * (value - Mean);
    Outside += outside ? 1 : 0;
  }
  // Divides by Count - 1, the estimate from a sample; a single value has no spread and gives 0.
  double Deviation() const { return Count > 1 ? std::sqrt(Squares / (Count - 1)) : 0; }
};

// Pools the runs by their final number of Kopf and sets them against the binomial and the normal
// distribution. Only class counts and running figures are kept, so memory does not grow with the
// number of runs.
class HistogramView {
 public:
  HistogramView(const ViewSeries& series, const ViewWords& words)
      : series_(series), words_(words), p_(ProbabilityOfThreshold(series.Threshold)),
        classes_(MakeCountClasses(series.ThrowCount, p_)), runs_(static_cast<std::size_t>(classes_.Count)) {
    const std::vector<double> probabilities = ClassProbabilities(classes_, series.ThrowCount, p_);
    // Scaled to the whole series, not to the runs so far: the bars grow towards these lines and
    // can be compared with them once the series is complete.
    for (const double probability : probabilities) expected_.push_back(probability * series.Runs);
    sigma_ = std::sqrt(p_ * (1 - p_) / series.ThrowCount);
  }

  void Add(std::int32_t kopf) {
    // Asked before figures_.Add raises the count, which is how the first run is recognised.
    if (figures_.Count == 0) firstClass_ = classes_.ClassOf(kopf);
    ++runs_[static_cast<std::size_t>(classes_.ClassOf(kopf))];
    const double frequency = static_cast<double>(kopf) / series_.ThrowCount;
    // For 100 throws of a fair coin sigma_ is 0.05 and the limit 0.098, so 40 Kopf or fewer and 60
    // or more count as outside, while 41 does not.
    figures_.Add(frequency, std::abs(frequency - p_) > 1.96 * sigma_);
  }

  void Draw(Graphics& graphics) const {
    graphics.ClearPicture();
    BarPicture bars;
    bars.Runs = runs_;
    bars.Expected = expected_;
    bars.Legend = words_.HistogramLegend;
    bars.ExpectedLegend = words_.BinomialLegend;
    bars.Caption = words_.HistogramCaption;
    if (series_.MarkFirst) bars.Marked = firstClass_;
    // The class bounds at both ends and the middle.
    bars.Labels.assign(static_cast<std::size_t>(classes_.Count) + 1, "");
    bars.BoundaryLabels = true;
    bars.Labels.front() = std::to_string(classes_.Low);
    // The last class may reach past the possible counts; the label then stops at the number of
    // throws.
    bars.Labels.back() = std::to_string(std::min(classes_.First(classes_.Count) - 1, series_.ThrowCount));
    if (classes_.Count >= 6) {
      const int middle = classes_.Count / 2;
      bars.Labels[static_cast<std::size_t>(middle)] = std::to_string(classes_.First(middle));
    }
    const double sigmaCounts = std::sqrt(series_.ThrowCount * p_ * (1 - p_));
    // Without spread, as for a probability of 0 or 1, there is no curve to draw, and the division
    // by NormalDeviation in DrawBarPicture is avoided.
    if (sigmaCounts > 0) {
      bars.NormalCurve = true;
      // The mean in bar widths from the left end. A count covers one unit and its middle lies half
      // a unit in, hence the 0.5. With 100 throws, p = 0.5, Low = 30 and Width = 2 this is (50 -
      // 30 + 0.5) / 2 = 10.25, and the deviation is 5 / 2 = 2.5.
      bars.NormalMean = (series_.ThrowCount * p_ - classes_.Low + 0.5) / classes_.Width;
      bars.NormalDeviation = sigmaCounts / classes_.Width;
      bars.NormalTotal = series_.Runs;
    }
    const char mark = words_.DecimalMark;
    // Four decimals, and more where the spread is below 0,01, so that the
    // standard deviation keeps three digits to compare with its expectation.
    const int digits = 4 + std::max(0, static_cast<int>(std::ceil(-std::log10(sigma_))) - 2);
    bars.Lines.push_back(std::string(words_.Mean) + Decimal(figures_.Mean, digits, mark) + "  (p = " +
                         Decimal(p_, digits, mark) + ")");
    bars.Lines.push_back(std::string(words_.Deviation) + Decimal(figures_.Deviation(), digits, mark) + "  (√(p(1-p)/n) = " +
                         Decimal(sigma_, digits, mark) + ")");
    const double share = figures_.Count > 0 ? 100.0 * figures_.Outside / figures_.Count : 0;
    bars.Lines.push_back(std::string(words_.Outside) + Decimal(share, 1, mark) + " %  (" + std::string(words_.Expected) +
                         "5 %)");
    bars.Lines.push_back(SeriesText(words_, series_.ThrowCount, figures_.Count));
    if (RunsRepeat(series_.ThrowCount, series_.Runs)) bars.Lines.push_back(std::string(words_.Repeats));
    DrawBarPicture(bars, words_, graphics);
  }

 private:
  const ViewSeries& series_;
  const ViewWords& words_;
  // classes_ and runs_ are initialised from p_ and classes_, and members are initialised in the
  // order they are declared, so these three have to stay in this order.
  double p_;
  CountClasses classes_;
  std::vector<std::uint32_t> runs_;
  std::vector<double> expected_;
  double sigma_ = 0;
  Spread figures_;
  int firstClass_ = -1;  // the first run's class, once it came
};

// ---------------------------------------------------------------------------
// Streaks and leads

// The streaks view from the law of the longest run, P(L <= m) for m = 0..60:
// the bars, and the expected runs per bar.
int StreakBarsOf(const std::vector<double>& law, std::int32_t longestSeen) {
  // The largest length whose own probability, P(L <= m) - P(L <= m - 1), is above 0.001. A longer
  // run actually seen widens the picture: with 8 expected and 11 seen there are 11 bars.
  int expected = 1;
  for (int m = 1; m <= kMaxBars; ++m) {
    if (law[static_cast<std::size_t>(m)] - law[static_cast<std::size_t>(m - 1)] > 0.001) expected = m;
  }
  return std::clamp(std::max(expected, longestSeen), 1, kMaxBars);
}

std::vector<double> ExpectedStreaksOf(const std::vector<double>& law, int bars, std::uint32_t runs) {
  std::vector<double> expected(static_cast<std::size_t>(bars));
  for (int i = 0; i < bars; ++i) {
    // Bar i stands for length i + 1. With law[2] = 0.3, law[3] = 0.55 and 1000 runs, bar 2 expects
    // 250. The last bar also takes the longer lengths, hence 1.0 as its upper end.
    const double upTo = i + 1 == bars ? 1.0 : law[static_cast<std::size_t>(i + 1)];
    expected[static_cast<std::size_t>(i)] = runs * (upTo - law[static_cast<std::size_t>(i)]);
  }
  return expected;
}

// Pools the runs by their longest streak. Each run's length is kept rather than a count for each
// bar, because the number of bars can grow with a longer streak and Draw() then sorts the lengths
// anew.
class StreaksView {
 public:
  StreaksView(const ViewSeries& series, const ViewWords& words)
      : series_(series), words_(words), p_(ProbabilityOfThreshold(series.Threshold)) {
    expectedMean_ = ExpectedLongestRun(series.ThrowCount, p_);
    law_ = LongestRunAtMost(series.ThrowCount, p_, kMaxBars);
  }

  void Add(const RunStatistics& run) {
    longest_.push_back(run.LongestRun);
    longestSeen_ = std::max(longestSeen_, run.LongestRun);
    sum_ += run.LongestRun;
  }

  void Draw(Graphics& graphics) {
    graphics.ClearPicture();
    const int count = StreakBarsOf(law_, longestSeen_);
    // The law is worked out once in the constructor; the expected heights depend on the number of
    // bars too, since the last bar gathers the rest, and are renewed only when that number
    // changes. The initial -1 makes the first Draw() fill them.
    if (count != expectedBars_) {
      expected_ = ExpectedStreaksOf(law_, count, series_.Runs);
      expectedBars_ = count;
    }
    BarPicture bars;
    bars.Runs.assign(static_cast<std::size_t>(count), 0);
    // Since count covers the longest streak seen, the upper limit matters only at kMaxBars, where
    // longer streaks join the last bar.
    for (const std::int32_t length : longest_) ++bars.Runs[static_cast<std::size_t>(std::clamp(length, 1, count) - 1)];
    bars.Expected = expected_;
    bars.Legend = words_.StreaksLegend;
    bars.ExpectedLegend = words_.StreaksExpected;
    bars.Caption = words_.StreaksCaption;
    if (series_.MarkFirst && !longest_.empty()) bars.Marked = std::clamp(longest_.front(), 1, count) - 1;
    // Labels thin out as the bars get narrower so that they do not touch: 20 bars of 30 pixels are
    // each labelled, 40 bars of 15 every second one, 60 bars of 10 every fifth. The first bar
    // keeps its label regardless.
    const int every = kBarsWidth / count >= 24 ? 1 : (kBarsWidth / count >= 12 ? 2 : 5);
    for (int i = 0; i < count; ++i) bars.Labels.push_back((i + 1) % every == 0 || i == 0 ? std::to_string(i + 1) : "");
    if (count == 60) bars.Labels.back() = "60+";
    const char mark = words_.DecimalMark;
    const double mean = longest_.empty() ? 0 : sum_ / static_cast<double>(longest_.size());
    bars.Lines.push_back(std::string(words_.MeanLongest) + Decimal(mean, 2, mark) + "  (" + std::string(words_.Expected) +
                         Decimal(expectedMean_, 2, mark) + ")");
    bars.Lines.push_back(SeriesText(words_, series_.ThrowCount, static_cast<std::uint32_t>(longest_.size())));
    if (RunsRepeat(series_.ThrowCount, series_.Runs)) bars.Lines.push_back(std::string(words_.Repeats));
    DrawBarPicture(bars, words_, graphics);
  }

 private:
  const ViewSeries& series_;
  const ViewWords& words_;
  double p_;
  double expectedMean_ = 0;
  std::vector<double> law_;  // P(L <= m), m = 0..60
  std::vector<std::int32_t> longest_;
  std::int32_t longestSeen_ = 1;
  double sum_ = 0;
  int expectedBars_ = -1;
  std::vector<double> expected_;
};

// Pools the runs by the share of the throws during which Kopf led, in 20 classes of 5 % each. The
// expected values are shown for a fair coin only, because the arcsine law does not hold for
// another one.
class LeadsView {
 public:
  LeadsView(const ViewSeries& series, const ViewWords& words)
      : series_(series), words_(words), fair_(series.Threshold == kFairThreshold), runs_(20) {
    expectedTieCount_ = ExpectedTies(series.ThrowCount, ProbabilityOfThreshold(series.Threshold));
  }

  void Add(const RunStatistics& run) {
    // count_ is still 0 only for the first run, so its class has to be noted before the count goes
    // up.
    if (count_ == 0) firstClass_ = LeadClass(run.KopfLeads, series_.ThrowCount);
    ++runs_[static_cast<std::size_t>(LeadClass(run.KopfLeads, series_.ThrowCount))];
    ++count_;
    shareSum_ += static_cast<double>(run.KopfLeads) / series_.ThrowCount;
    tieSum_ += run.Ties;
  }

  void Draw(Graphics& graphics) const {
    graphics.ClearPicture();
    BarPicture bars;
    bars.Runs = runs_;
    if (fair_) {
      for (int i = 0; i < 20; ++i) bars.Expected.push_back(series_.Runs * ArcsineShare(i / 20.0, (i + 1) / 20.0));
      bars.ExpectedLegend = words_.ArcsineLegend;
    }
    bars.Legend = words_.LeadsLegend;
    bars.Caption = words_.LeadsCaption;
    if (series_.MarkFirst) bars.Marked = firstClass_;
    const char mark = words_.DecimalMark;
    bars.BoundaryLabels = true;
    // 20 bars have 21 bounds, and label i stands at the share i / 20: label 5 is 0.25, label 10 is
    // 0.5.
    bars.Labels.assign(21, "");
    bars.Labels[0].assign(1, '0');
    bars.Labels[5] = Decimal(0.25, 2, mark);
    bars.Labels[10] = Decimal(0.5, 1, mark);
    bars.Labels[15] = Decimal(0.75, 2, mark);
    bars.Labels[20].assign(1, '1');
    const double share = count_ > 0 ? shareSum_ / count_ : 0;
    const double ties = count_ > 0 ? tieSum_ / count_ : 0;
    std::string shareLine = std::string(words_.MeanLead) + Decimal(share, 4, mark);
    std::string tieLine = std::string(words_.MeanTies) + Decimal(ties, 2, mark);
    if (fair_) {
      shareLine += "  (" + std::string(words_.Expected) + Decimal(0.5, 4, mark) + ")";
      tieLine += "  (" + std::string(words_.Expected) + Decimal(expectedTieCount_, 2, mark) + ")";
    }
    bars.Lines.push_back(shareLine);
    bars.Lines.push_back(tieLine);
    bars.Lines.push_back(SeriesText(words_, series_.ThrowCount, count_));
    if (RunsRepeat(series_.ThrowCount, series_.Runs)) bars.Lines.push_back(std::string(words_.Repeats));
    DrawBarPicture(bars, words_, graphics);
  }

 private:
  const ViewSeries& series_;
  const ViewWords& words_;
  bool fair_;
  std::vector<std::uint32_t> runs_;
  std::uint32_t count_ = 0;
  double shareSum_ = 0;
  double tieSum_ = 0;
  double expectedTieCount_ = 0;
  int firstClass_ = -1;  // the first run's class, once it came
};

// Adds runs first .. first + count - 1 of a bar view's series, add(i)
// adding the i-th of them, and redraws the view whenever the screen will
// show it; while paced, each run is drawn and held on its own. False on a
// break.
template <class View, class Add>
bool AddRuns(View& view, std::uint32_t first, std::uint32_t count, const ViewSeries& series, Graphics& graphics,
             Clock& clock, ChartPacer* pacer, Add&& add) {
  for (std::uint32_t i = 0; i < count; ++i) {
    add(i);
    // Asked again for each run, because Enter during HoldRun switches to full speed in the middle
    // of a batch. From then on the remaining runs are only added, and the picture is drawn at most
    // once a batch, after its last run.
    const bool paced = pacer != nullptr && !pacer->FullSpeed();
    if (paced || (i + 1 == count && Due(graphics, clock))) {
      view.Draw(graphics);
      // first + i is the run's place in the whole series, so the pause is left out only after the
      // series' last run, not at the end of each batch.
      if (paced && !pacer->HoldRun(first + i + 1 < series.Runs)) return false;
    }
  }
  return true;
}

// Feeds a bar view its runs' statistics as they come in, redrawing it
// whenever the screen will show it.
template <class View>
bool DrawFromStatistics(View& view, const ViewSeries& series, Graphics& graphics, Keyboard* keyboard, Clock& clock,
                        std::vector<RunStatistics>* statistics, ChartPacer* pacer) {
  const auto addRuns = [&](std::span<const RunStatistics> runs, std::uint32_t first) {
    return AddRuns(view, first, static_cast<std::uint32_t>(runs.size()), series, graphics, clock, pacer,
                   [&](std::uint32_t i) { view.Add(runs[i]); });
  };
  // Statistics from an earlier view are taken over only when they cover the whole series; with any
  // other number of entries the runs are computed and the vector is replaced further down.
  if (statistics != nullptr && statistics->size() == series.Runs) {
    if (!addRuns(*statistics, 0)) return false;
  } else {
    StatisticsSeries runs(series.ThrowCount, series.FirstSeed, series.Runs, series.Threshold, series.Threads);
    // An empty view with its axes and expected values, so that something is on the screen while
    // the first batch is computed.
    view.Draw(graphics);
    std::uint32_t added = 0;
    for (;;) {
      graphics.Present(clock.MonotonicSeconds(), false);
      if (keyboard != nullptr && keyboard->TakeBreak()) return false;
      const auto batch = runs.Next();
      if (batch.empty()) break;
      if (!addRuns(batch, added)) return false;
      added += static_cast<std::uint32_t>(batch.size());
    }
    // Reached only when the series ran to its end: a break returns earlier and leaves the caller's
    // vector as it was.
    if (statistics != nullptr) *statistics = runs.All();
  }
  // AddRuns leaves out drawings the screen would not show, so the picture may lag behind the
  // counts and is brought up to date here.
  view.Draw(graphics);
  graphics.Present(clock.MonotonicSeconds(), true);
  return true;
}

bool DrawHistogram(const ViewSeries& series, const ViewWords& words, Graphics& graphics, Keyboard* keyboard,
                   Clock& clock, std::vector<RunStatistics>* statistics, ChartPacer* pacer) {
  HistogramView view(series, words);
  if (statistics != nullptr && statistics->size() == series.Runs) {
    // The run statistics hold the counts already.
    struct KopfOnly {
      // Gives DrawFromStatistics the Add(RunStatistics) it calls, while HistogramView itself takes
      // a bare count and can be fed from either source.
      HistogramView& View;
      void Add(const RunStatistics& run) { View.Add(run.Kopf); }
      void Draw(Graphics& g) { View.Draw(g); }
    } feed{view};
    return DrawFromStatistics(feed, series, graphics, keyboard, clock, statistics, pacer);
  }
  // Only the final counts: two counts a run, from the table for long series.
  const SamplePoints points = MakeSamplePoints(series.ThrowCount, {}, static_cast<std::uint32_t>(series.Threshold));
  SeriesChoices choices;
  choices.Threads = series.Threads;
  SampledSeries runs(points, series.FirstSeed, series.Runs, choices);
  view.Draw(graphics);
  for (;;) {
    graphics.Present(clock.MonotonicSeconds(), false);
    if (keyboard != nullptr && keyboard->TakeBreak()) return false;
    const SampledBatch* batch = runs.Next();
    if (batch == nullptr) break;
    // Element 0 of FaceCount is the run's number of Kopf. On this way no run statistics come
    // about, so `statistics` is left unfilled for the views that follow.
    if (!AddRuns(view, batch->FirstRun, batch->Runs, series, graphics, clock, pacer,
                 [&](std::uint32_t r) { view.Add(batch->Totals[r].FaceCount[0]); })) {
      return false;
    }
  }
  view.Draw(graphics);
  graphics.Present(clock.MonotonicSeconds(), true);
  return true;
}

}  // namespace

std::string_view ViewName(ChartView view) { return kViewNames[static_cast<int>(view)]; }

// On Unknown and Twice `name` holds the item at fault; otherwise it is empty. After an error
// `views` still holds the items read before it, so the result has to be checked first. Names must
// match exactly: " leads" with its space is unknown.
ViewListError ParseViewList(std::string_view text, std::vector<ChartView>* views, std::string* name) {
  views->clear();
  name->clear();
  if (text.empty()) return ViewListError::Empty;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // After a trailing comma start equals the length of the text, where substr still gives an
    // empty item; "leads," is therefore reported as Empty, just as "leads,,streaks" is.
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item.empty()) {
      name->clear();
      return ViewListError::Empty;
    }
    const auto* found = std::find(std::begin(kViewNames), std::end(kViewNames), item);
    *name = std::string(item);
    if (found == std::end(kViewNames)) return ViewListError::Unknown;
    const auto view = static_cast<ChartView>(found - std::begin(kViewNames));
    if (std::find(views->begin(), views->end(), view) != views->end()) return ViewListError::Twice;
    views->push_back(view);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  name->clear();
  return ViewListError::None;
}

// Puts the view's name before the extension: "out/chart.svg" becomes "out/chart-leads.svg".
// Without an extension it goes to the end.
std::string ViewFileName(const std::string& path, ChartView view) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  std::string suffix(1, '-');
  suffix += ViewName(view);
  // A dot that begins the name starts no extension.
  std::string name = path;
  // The comparison with base also skips a dot in a directory's name: in "out.d/chart" the last dot
  // lies before the file name, so the result is "out.d/chart-leads".
  name.insert(dot == std::string::npos || dot <= base ? name.size() : dot, suffix);
  return name;
}

bool ViewPoolsRuns(ChartView view) {
  return view == ChartView::Histogram || view == ChartView::Streaks || view == ChartView::Leads;
}

bool RunsRepeat(std::int32_t throwCount, std::uint32_t runs) {
  // More throws in all than the 2^32 values a 32-bit seed can take. 100,000 throws in 50,000 runs
  // are 5,000,000,000 and give true; 40,000 such runs give false. The cast comes before the
  // product, which would overflow 32 bits.
  return static_cast<std::uint64_t>(std::max(0, throwCount)) * runs > (std::uint64_t{1} << 32);
}

int DifferenceRow(std::int64_t difference, std::int64_t range) {
  const std::int64_t scaled = difference * 140;
  const std::int64_t magnitude = scaled < 0 ? -scaled : scaled;
  // Rounds to the nearest row on the magnitude, so that equal leads of Kopf and Zahl lie equally
  // far from row 240. With a range of 100, 25 gives 7100 / 200 = 35 and row 205, and -25 gives row
  // 275. The range has to be above 0.
  const std::int64_t rounded = (2 * magnitude + range) / (2 * range);
  const std::int64_t row = 240 - (scaled < 0 ? -rounded : rounded);
  return static_cast<int>(std::clamp<std::int64_t>(row, kPlotTop, kAxisRow));
}

DifferenceBandRows DifferenceBandAt(std::int32_t throwCount, double p, std::int64_t range, int x) {
  DifferenceBandRows rows;
  if (throwCount < 1 || x < 31 || x > 639 || x % 2 == 0) return rows;
  const double t = ColumnThrow(throwCount, x);
  const double centre = t * (2 * p - 1);
  // The difference is twice the number of Kopf less t, so its deviation is twice that of the
  // count. For a fair coin after 100 throws the half width is 19.6; with a range of 100 the dots
  // fall on rows 213 and 267.
  const double half = 1.96 * 2 * std::sqrt(t * p * (1 - p));
  auto keep = [&](double d) {
    const long row = std::lround(240.0 - d * 140.0 / static_cast<double>(range));
    // Unlike a curve, a dot outside the plot is dropped rather than moved to the edge, and so is
    // one that would fall on the zero line or a border row.
    return row > kPlotTop && row < kAxisRow && row != 240 ? static_cast<int>(row) : -1;
  };
  rows.Upper = keep(centre + half);
  rows.Lower = keep(centre - half);
  return rows;
}

// Draws from back to front: bars, normal curve, expected lines, then legends, axes and texts. The
// caller clears the picture first, since nothing drawn earlier is removed here.
void DrawBarPicture(const BarPicture& bars, const ViewWords& words, Graphics& graphics) {
  (void)words;
  const int count = std::max<int>(1, static_cast<int>(bars.Runs.size()));
  const int width = kBarsWidth / count;
  const int gap = width >= 3 ? 1 : 0;
  // Starts at 1, so a picture without runs or expected values does not divide by 0. The expected
  // values count as well, which keeps their lines inside the plot before the bars have grown.
  double scale = 1;
  for (const std::uint32_t runs : bars.Runs) scale = std::max(scale, static_cast<double>(runs));
  for (const double expected : bars.Expected) scale = std::max(scale, expected);
  auto height = [&](double value) { return static_cast<int>(std::lround(value * kPlotHeight / scale)); };
  auto left = [&](int i) { return kBarsLeft + i * width; };

  for (int i = 0; i < static_cast<int>(bars.Runs.size()); ++i) {
    const std::uint32_t runs = bars.Runs[static_cast<std::size_t>(i)];
    if (runs == 0) continue;
    // A class with any runs at all shows at least one row, so that a single run among many
    // thousands does not vanish.
    const int h = std::max(1, height(runs));
    graphics.SetColor(i == bars.Marked ? 9 : 1);
    // Ends one row above the axis, and the gap leaves the bar's last column free; bars under 3
    // columns wide stand without one.
    graphics.Bar(left(i), kAxisRow - h, left(i) + width - 1 - gap, kAxisRow - 1);
  }
  if (bars.NormalCurve) {
    graphics.SetColor(15);
    int previousX = -1, previousY = 0;
    for (int x = kBarsLeft; x < kBarsLeft + count * width; ++x) {
      // The middle of the pixel column, in bar widths: with bars of 30 columns, column 77 is 45.5
      // / 30 = 1.52, the middle of the second bar.
      const double position = (x - kBarsLeft + 0.5) / width;
      const double z = (position - bars.NormalMean) / bars.NormalDeviation;
      // The normal density for one bar width times the number of runs, which makes it a number of
      // runs for a class and lets it share the bars' scale.
      const double value = bars.NormalTotal * std::exp(-0.5 * z * z) / (std::sqrt(2 * std::numbers::pi) * bars.NormalDeviation);
      // The curve has no part in the scale, so its peak can rise above the tallest bar; it is then
      // cut off at the top of the plot.
      const int y = std::clamp(kAxisRow - height(value), kPlotTop, kAxisRow);
      if (previousX >= 0) graphics.Line(previousX, previousY, x, y);
      previousX = x;
      previousY = y;
    }
  }
  if (!bars.Expected.empty()) {
    graphics.SetColor(14);
    for (int i = 0; i < static_cast<int>(bars.Expected.size()); ++i) {
      const int h = height(bars.Expected[static_cast<std::size_t>(i)]);
      // An expectation that rounds to no height would be drawn on the axis itself, so it gets no
      // line.
      if (h <= 0) continue;
      graphics.Line(left(i), kAxisRow - h, left(i) + width - 1 - gap, kAxisRow - h);
    }
  }

  if (bars.NormalCurve) {
    graphics.SetColor(15);
    Text(graphics, 10, 30, words.NormalLegend);
  }
  if (bars.Marked >= 0) DrawFirstRunLegend(words, graphics);
  graphics.SetColor(1);
  Text(graphics, 10, 50, bars.Legend);
  if (!bars.ExpectedLegend.empty()) {
    graphics.SetColor(14);
    Text(graphics, 10, 70, bars.ExpectedLegend);
  }
  std::string title(words.Runs);
  title += ' ';
  title += MaxText(std::lround(scale));
  DrawAxes(graphics, title);
  for (std::size_t i = 0; i < bars.Labels.size(); ++i) {
    const std::string& label = bars.Labels[i];
    if (label.empty()) continue;
    const int length = static_cast<int>(label.size()) * 8;
    // With boundary labels i may equal the number of bars, and the anchor is then the right end of
    // the last bar. Otherwise the label stands under the bar's middle.
    const int anchor = bars.BoundaryLabels ? left(static_cast<int>(i)) : left(static_cast<int>(i)) + width / 2;
    // Keeps a label inside the picture: "100" is 24 pixels wide and, centred on column 632, would
    // reach past the right edge, so it starts at 616 instead of 620. The tick stays at the anchor.
    const int x = std::clamp(anchor - length / 2, 0, 640 - length);
    graphics.Line(anchor, kAxisRow + 1, anchor, kAxisRow + 2);
    Text(graphics, x, 386, label);
  }
  // Right-aligned by the length in code page 437, where a character is one byte; in UTF-8 an
  // umlaut would count twice and push the caption to the left.
  Text(graphics, 639 - 8 * static_cast<int>(Cp437FromUtf8(bars.Caption).size()), 398, bars.Caption);
  graphics.SetColor(7);
  int y = 412;
  for (const std::string& line : bars.Lines) {
    Text(graphics, 10, y, line);
    y += 12;
  }
}

int StreakBars(std::int32_t throwCount, double p, std::int32_t longestSeen) {
  // Works out the law for this one call; StreaksView keeps its own and calls StreakBarsOf
  // directly, which spares it the work on each redraw.
  return StreakBarsOf(LongestRunAtMost(throwCount, p, kMaxBars), longestSeen);
}

std::vector<double> ExpectedStreaks(std::int32_t throwCount, double p, int bars, std::uint32_t runs) {
  return ExpectedStreaksOf(LongestRunAtMost(throwCount, p, kMaxBars), bars, runs);
}

int LeadClass(std::int32_t kopfLeads, std::int32_t throwCount) {
  if (throwCount <= 0) return 0;
  // With 1000 throws, 499 leads give 9 and 500 give 10. A run led throughout would give 20 and
  // joins the last class, 19. The product is taken in 64 bits because 20 times a large count
  // overflows 32.
  return static_cast<int>(std::min<std::int64_t>(19, std::int64_t{kopfLeads} * 20 / throwCount));
}

bool DrawView(ChartView view, const ViewSeries& series, const ViewWords& words, Graphics& graphics,
              Keyboard* keyboard, Clock& clock, std::vector<RunStatistics>* statistics, ChartPacer* pacer) {
  switch (view) {
    case ChartView::Difference:
      return DrawDifference(series, words, graphics, keyboard, clock, pacer);
    case ChartView::Histogram:
      return DrawHistogram(series, words, graphics, keyboard, clock, statistics, pacer);
    case ChartView::Streaks: {
      StreaksView streaks(series, words);
      return DrawFromStatistics(streaks, series, graphics, keyboard, clock, statistics, pacer);
    }
    case ChartView::Leads: {
      LeadsView leads(series, words);
      return DrawFromStatistics(leads, series, graphics, keyboard, clock, statistics, pacer);
    }
    // Nothing is drawn for this view here, and the call counts as completed.
    case ChartView::Frequency:
      break;
  }
  return true;
}

}  // namespace kiraso
