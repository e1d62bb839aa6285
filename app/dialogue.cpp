/*
 * Leads the user through one session: it asks for the number of throws, the number of runs and the
 * raw list, makes the first run, prints its summary, draws the chart and writes the closing lines.
 * The stages run in a fixed order and pass their results on through the shared SimulationState and
 * the random source, whose seed the chart phase needs just as the first run left it. RunProgram
 * turns a ProgramExit from any stage into an exit code.
 */
#include "app/dialogue.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "app/chart_session.hpp"
#include "app/number_word.hpp"
#include "app/series_summary.hpp"
#include "chart/chart_frame.hpp"
#include "console/cp437.hpp"
#include "sim/random_source.hpp"
#include "sim/real40.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {

const char* const kMailboxLine =
    "  More programs by KiraSoft in the KiraSoft Mailbox: 01632 960418, 24 h, 8N1.";

namespace {

// Where the failed number reads are reported to be.
constexpr const char* kThrowCountErrorAt = "0000:0155";
constexpr const char* kRunCountErrorAt = "0000:0214";

// Passes the raw list on unconverted: its text is already code page 437, unlike the UTF-8 that
// Text() converts.
class ConsoleListSink final : public RawListSink {
 public:
  explicit ConsoleListSink(Console& console) : out_(console) {}
  void Write(std::string_view text) override { out_.Write(text); }
  void MoveToColumn(int column) override { out_.MoveToColumn(column); }
  void LineEnd() override { out_.LineEnd(); }

 private:
  Console& out_;
};

class Dialogue {
 public:
  Dialogue(SimulationState& state, Console& console, Graphics& graphics, GraphicsScreen* chartScreen,
           Clock& clock, const Settings& settings)
      : state_(state), out_(console), chart_(graphics), chartScreen_(chartScreen), clock_(clock),
        settings_(settings), words_(TextsFor(settings.Lang)) {}

  void Run();
  std::string SaveError;
  std::vector<std::string> TableErrors;

 private:
  void Text(std::string_view utf8) { out_.Write(Cp437FromUtf8(utf8)); }
  void Line(std::string_view utf8) {
    Text(utf8);
    out_.LineEnd();
  }
  void Empty() { out_.LineEnd(); }
  // Must not return: both callers dereference their empty-checked optional right after it.
  [[noreturn]] void BadNumber(const char* location);
  void AskThrowCount();
  void AskRunCount();
  void AskRawList();
  void FirstRunAndSummary();
  void ChartPhase();
  void Closing();

  SimulationState& state_;
  Console& out_;
  Graphics& chart_;
  GraphicsScreen* chartScreen_;
  Clock& clock_;
  const Settings& settings_;
  const DialogueTexts& words_;
  // Seeded only in FirstRunAndSummary; RunChartSession later works back from the advanced seed to
  // the first run's.
  RandomSource random_;
};

void Dialogue::BadNumber(const char* location) {
  Line(std::string("Runtime error 106 at ") + location + ".");
  out_.Exit(106);
}

// A number out of range repeats the prompt, while input that gives no number ends the program.
void Dialogue::AskThrowCount() {
  for (;;) {
    Text(words_.ThrowPrompt);
    const std::optional<std::int32_t> value = ReadNumber(out_);
    if (!value) BadNumber(kThrowCountErrorAt);
    if (*value >= 1 && *value <= kMaxThrowCount) {
      state_.ThrowCount = *value;
      return;
    }
    // Larger n would overflow the 8-bit sampling step; n < 1 throws nothing.
    std::string range(words_.ThrowRange);
    // Every language's ThrowRange must contain %N, since replace throws std::out_of_range when
    // find returns npos.
    range.replace(range.find("%N"), 2, std::to_string(kMaxThrowCount));
    Line(range);
  }
}

void Dialogue::AskRunCount() {
  Text(words_.RunPrompt);
  const std::optional<std::int32_t> value = ReadNumber(out_);
  if (!value) BadNumber(kRunCountErrorAt);
  // Only the low 16 bits count: 65537 becomes 1 run, -1 becomes 65535, and 65536 becomes 0, which
  // Run() takes as the wish to stop.
  state_.RunCount = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFFu);
}

void Dialogue::AskRawList() {
  Text(words_.RawListPrompt);
  const std::string answer = out_.ReadLine();
  // An empty line counts as a carriage return (13), so plain Enter shows the list; only an answer
  // starting with a small n turns it off.
  const int first = answer.empty() ? 13 : static_cast<unsigned char>(answer[0]);
  state_.ShowRawList = first != 'n';
}

void Dialogue::FirstRunAndSummary() {
  random_.Seed = settings_.Seed ? *settings_.Seed : SeedFromTime(clock_.Now());
  random_.Threshold = settings_.Probability.Threshold;
  state_.FirstRun = true;
  ConsoleListSink sink(out_);
  out_.SetBatching(&clock_, 0.02);
  // The raw list may run to millions of lines: what stays of it after the
  // end is its start and its end.
  out_.BeginStretch();
  RunThrows(state_, random_, sink, words_.RawList);
  out_.EndStretch();
  out_.SetBatching(nullptr, 0);

  Empty();
  for (const std::string& line : SummaryLines(state_, words_)) Line(line);
  Empty();
}

void Dialogue::ChartPhase() {
  SvgRecorder svg;
  RecordChartFor(settings_, state_.RunCount, chart_, svg);
  // However the chart phase ends (a break unwinds), the recorder goes with it.
  struct Detach {
    Graphics& From;
    // The guard is declared after svg and therefore destroyed before it, so the graphics let go of
    // the recorder while it still exists.
    ~Detach() { From.Record(nullptr); }
  } detach{chart_};
  DrawChartFrame(state_, out_, chart_, chartScreen_, ChartLookFor(settings_));
  state_.FirstRun = false;

  // RunChartSession can write to the state, RunCount included, so the full number is kept here for
  // the check on the statistics below.
  const std::uint32_t runs = state_.RunCount;
  std::vector<RunStatistics> statistics;
  ChartEnding ending = RunChartSession(state_, random_, chart_, &out_.Keys(), clock_, settings_, &statistics);
  if (ending.Interrupted) out_.PendBreak();
  SaveError = std::move(ending.SaveError);
  TableErrors = std::move(ending.TableErrors);
  bool broken = ending.Interrupted;
  // After an interrupted series the chart closes at once; otherwise it stays up until a key, and a
  // break key there also skips the summary screen.
  if (!broken) {
    const Key key = chart_.WaitKey();
    broken = key == kKeyBreak || key == kKeyCtrlC;
  }
  chart_.Close();
  out_.ClearScreen();
  if (settings_.Stats && !broken && statistics.size() == runs) {
    // The summary of all runs on a screen of its own.
    for (const std::string& line : SummaryScreenLines(SummarizeRuns(statistics, state_.ThrowCount, settings_.Probability.Threshold), words_)) {
      Line(line);
    }
    Empty();
    Text(words_.Chart.KeyPrompt);
    out_.ReadKey();
    out_.ClearScreen();
  }
}

void Dialogue::Closing() {
  Empty();
  Line(kMailboxLine);
  for (int i = 0; i < 4; ++i) Empty();
}

void Dialogue::Run() {
  // The opening lines go to the terminal as one picture: every read shows
  // all that was written before it, so the first prompt looks the same and
  // comes sooner than after a refresh for every line.
  out_.SetBatching(&clock_, 0.02);
  out_.SetColours(7, 0);
  out_.ClearScreen();
  Line(words_.Title);
  Empty();
  Empty();
  for (std::string_view line : words_.Intro) Line(line);
  Empty();
  AskThrowCount();
  Empty();
  for (std::string_view line : words_.Runs) Line(line);
  Empty();
  AskRunCount();
  // Zero runs is a normal end, with exit code 0, before a single throw is made.
  if (state_.RunCount == 0) out_.Exit(0);
  // Said as soon as it is known; the chart is shown all the same, and the
  // program ends as after any failed save.
  if (const std::string refusal = SvgRefusal(settings_, state_.RunCount); !refusal.empty()) Line("    " + refusal);
  Empty();
  for (std::string_view line : words_.Start) Line(line);
  Empty();
  AskRawList();
  if (state_.ShowRawList) {
    Empty();
    Line(words_.RawListHeading);
  }
  Empty();
  FirstRunAndSummary();
  ChartPhase();
  Closing();
}

}  // namespace

// The lines carry no line ends, so that the dialogue, the batch run and the report can each add
// their own. ThrowCount must not be zero, as both percentages divide by it.
std::vector<std::string> SummaryLines(const SimulationState& state, const DialogueTexts& texts) {
  const std::string kopf(texts.Kopf);
  const std::string zahl(texts.Zahl);
  const std::int64_t kopfPercent = SummaryPercent(state.FaceCount[0], state.ThrowCount);
  const std::int64_t zahlPercent = SummaryPercent(state.FaceCount[1], state.ThrowCount);
  return {
      std::string(texts.AbsoluteHeading),
      "",
      "    " + kopf + ": " + std::to_string(state.FaceCount[0]) + " | " + zahl + ": " +
          std::to_string(state.FaceCount[1]),
      "",
      std::string(texts.RelativeHeading),
      "",
      "    " + kopf + ": " + FormatFraction2(kopfPercent, texts.DecimalMark) + " | " + zahl + ": " +
          FormatFraction2(zahlPercent, texts.DecimalMark),
  };
}

// Takes hundredths and pads the part after the mark to two digits: 7 gives 0 before the mark and 7
// after it, hence "0,07". Negative values are shown as zero.
std::string FormatFraction2(std::int64_t percent, char decimalMark) {
  if (percent < 0) percent = 0;
  std::string text = std::to_string(percent / 100) + decimalMark;
  const std::int64_t rest = percent % 100;
  if (rest < 10) text += '0';
  return text + std::to_string(rest);
}

// The steps stay in Real40 and in this order because the rounding of each one can decide a result
// close to a half. For 1 of 4 throws, 0.25 times 100 gives 25.
std::int64_t SummaryPercent(std::int32_t count, std::int32_t throwCount) {
  return (Real40::FromInt(count) / Real40::FromInt(throwCount) * Real40::FromInt(100)).Round();
}

DialogueOutcome RunProgram(SimulationState& state, Console& console, Graphics& graphics,
                           GraphicsScreen* chartScreen, Clock& clock, const Settings& settings) {
  // Lives outside the try block so that errors stored by the chart phase can still be read after a
  // later ProgramExit.
  Dialogue dialogue(state, console, graphics, chartScreen, clock, settings);
  DialogueOutcome outcome;
  try {
    dialogue.Run();
    outcome.ExitCode = 0;
  } catch (const ProgramExit& exit) {
    outcome.ExitCode = exit.Code;
  }
  // Reached on both ways out, so text still held back by batching appears after an early exit too.
  console.Flush();
  outcome.SaveError = dialogue.SaveError;
  outcome.TableErrors = dialogue.TableErrors;
  return outcome;
}

}  // namespace kiraso
