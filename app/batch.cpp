#include "app/batch.hpp"

#include <memory>

#include "app/dialogue.hpp"
#include "chart/chart_frame.hpp"
#include "chart/chart_phase.hpp"
#include "chart/graphics.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "picture/graphics_screen.hpp"
#include "sim/random_source.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {

namespace {

// The raw list as the console would show it, a line at a time: a move to a
// column pads with blanks (or goes back over what is there), the line's
// trailing blanks are dropped, and the code page 437 text becomes UTF-8.
class LineListSink final : public RawListSink {
 public:
  explicit LineListSink(LineOutput& out) : Out(out) {}
  void Write(std::string_view text) override {
    if (Column < Current.size()) Current.resize(Column);
    Current += text;
    Column = Current.size();
  }
  void MoveToColumn(int column) override {
    const std::size_t at = column < 1 ? 0 : static_cast<std::size_t>(column - 1);
    if (Current.size() < at) Current.resize(at, ' ');
    Column = at;
  }
  void LineEnd() override {
    while (!Current.empty() && Current.back() == ' ') Current.pop_back();
    Out.Line(Cp437ToUtf8(Current));
    Current.clear();
    Column = 0;
  }

 private:
  LineOutput& Out;
  std::string Current;
  std::size_t Column = 0;
};

}  // namespace

BatchOutcome RunBatch(const Settings& settings, Clock& clock, LineOutput& out) {
  const DialogueTexts& words = TextsFor(settings.Lang);
  BatchOutcome outcome;
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = *settings.Throws;
  state->RunCount = *settings.Runs;
  state->ShowRawList = settings.RawList;
  state->FirstRun = true;
  RandomSource random(settings.Seed ? *settings.Seed : SeedFromTime(clock.Now()));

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

  RunTables tables(settings.Tables, settings.RunsCsv, settings.CurvesCsv);
  // The further runs change nothing on the output; they are made only for the files.
  if (settings.SaveChart.empty() && !tables.Wanted()) return outcome;

  // The chart is drawn without a screen to show it on and without keys.
  TextScreen screen;
  NullKeyboard keys;
  NullTextDisplay display;
  Console console(screen, keys, display);
  Framebuffer picture;
  Graphics graphics(picture, console);
  NullGraphicsScreen nowhere;
  graphics.Open(&nowhere);
  ChartLook look;
  look.Words = words.Chart;
  look.Band = settings.Band;
  DrawFramePicture(state->ThrowCount, graphics, look);
  if (tables.Wanted()) tables.Start();
  DrawAllRuns(*state, random, graphics, nullptr, clock, settings.Threads, tables.Wanted() ? &tables : nullptr);

  if (!settings.SaveChart.empty()) {
    std::string error;
    if (settings.Saver == nullptr) {
      outcome.Errors.push_back("cannot save the chart here");
    } else if (!settings.Saver->Save(picture, settings.SaveChart, &error)) {
      outcome.Errors.push_back(error);
    }
  }
  if (tables.Wanted()) {
    for (std::string& error : tables.Finish()) outcome.Errors.push_back(std::move(error));
  }
  if (!outcome.Errors.empty()) outcome.ExitCode = 1;
  return outcome;
}

}  // namespace kiraso
