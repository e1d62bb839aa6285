#include "app/batch.hpp"

#include <memory>
#include <utility>

#include "app/chart_session.hpp"
#include "app/dialogue.hpp"
#include "app/series_summary.hpp"
#include "chart/headless_chart.hpp"
#include "console/cp437.hpp"
#include "sim/random_source.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {

namespace {

// The raw list as the console would show it, a line at a time: a move to a
// column pads with blanks (or goes back over what is there), the line's
// trailing blanks are dropped, and the code page 437 text becomes UTF-8.
class LineListSink final : public RawListSink {
 public:
  explicit LineListSink(LineOutput& out) : out_(out) {}
  void Write(std::string_view text) override {
    if (column_ < line_.size()) line_.resize(column_);
    line_ += text;
    column_ = line_.size();
  }
  void MoveToColumn(int column) override {
    const std::size_t at = column < 1 ? 0 : static_cast<std::size_t>(column - 1);
    if (line_.size() < at) line_.resize(at, ' ');
    column_ = at;
  }
  void LineEnd() override {
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    out_.Line(Cp437ToUtf8(line_));
    line_.clear();
    column_ = 0;
  }

 private:
  LineOutput& out_;
  std::string line_;
  std::size_t column_ = 0;
};

}  // namespace

BatchOutcome RunBatch(const Settings& settings, Clock& clock, LineOutput& out) {
  const DialogueTexts& words = TextsFor(settings.Lang);
  BatchOutcome outcome;
  // A chart that will not be written is refused before any work.
  if (std::string refusal = SvgRefusal(settings, *settings.Runs); !refusal.empty()) {
    outcome.Errors.push_back(std::move(refusal));
    outcome.ExitCode = 1;
    return outcome;
  }
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = *settings.Throws;
  state->RunCount = *settings.Runs;
  state->ShowRawList = settings.RawList;
  state->FirstRun = true;
  RandomSource random(settings.Seed ? *settings.Seed : SeedFromTime(clock.Now()), settings.Probability.Threshold);

  LineListSink sink(out);
  if (settings.RawList) {
    out.Line(words.RawListHeading);
    out.Line("");
  }
  RunThrows(*state, random, sink, words.RawList);
  // Ends an incomplete last series line, or leaves an empty line after a full one.
  if (settings.RawList) sink.LineEnd();
  for (const std::string& line : SummaryLines(*state, words)) out.Line(line);
  state->FirstRun = false;

  std::vector<RunStatistics> statistics;
  if (settings.Stats) {
    // The summary of all runs after the first run's.
    statistics = ComputeRunStatistics(state->ThrowCount, FirstRunSeed(random.Seed, state->ThrowCount),
                                      state->RunCount, settings);
    out.Line("");
    for (const std::string& line : SummaryScreenLines(SummarizeRuns(statistics, state->ThrowCount, settings.Probability.Threshold), words)) {
      // Without the trailing blanks of rows with no expected value.
      std::string text = line;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      out.Line(text);
    }
  }

  // The further runs change nothing on the output; they are made only for the files.
  if (!ChartFilesWanted(settings)) return outcome;

  // The chart is drawn without a screen to show it on and without keys.
  HeadlessChart chart;
  SvgRecorder svg;
  RecordChartFor(settings, state->RunCount, chart.Gfx(), svg);
  chart.DrawFrame(state->ThrowCount, ChartLookFor(settings));
  ChartEnding ending = RunChartSession(*state, random, chart.Gfx(), nullptr, clock, settings, &statistics);
  if (!ending.SaveError.empty()) outcome.Errors.push_back(std::move(ending.SaveError));
  for (std::string& error : ending.TableErrors) outcome.Errors.push_back(std::move(error));
  if (!outcome.Errors.empty()) outcome.ExitCode = 1;
  return outcome;
}

}  // namespace kiraso
