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

const char* const MailboxLine =
    "  More programs by KiraSoft in the KiraSoft Mailbox: 01632 960418, 24 h, 8N1.";

namespace {

// Where the failed number reads are reported to be.
constexpr const char* ThrowCountErrorAt = "0000:0155";
constexpr const char* RunCountErrorAt = "0000:0214";

class ConsoleListSink final : public RawListSink {
 public:
  explicit ConsoleListSink(Console& console) : Out(console) {}
  void Write(std::string_view text) override { Out.Write(text); }
  void MoveToColumn(int column) override { Out.MoveToColumn(column); }
  void LineEnd() override { Out.LineEnd(); }

 private:
  Console& Out;
};

class Dialogue {
 public:
  Dialogue(SimulationState& state, Console& console, Graphics& graphics, GraphicsScreen* chartScreen,
           Clock& clock, const Settings& settings)
      : State(state), Out(console), Chart(graphics), ChartScreen(chartScreen), Time(clock),
        settings_(settings), Words(TextsFor(settings.Lang)) {}

  void Run();
  std::string SaveError;
  std::vector<std::string> TableErrors;

 private:
  void Text(std::string_view utf8) { Out.Write(Cp437FromUtf8(utf8)); }
  void Line(std::string_view utf8) {
    Text(utf8);
    Out.LineEnd();
  }
  void Empty() { Out.LineEnd(); }
  [[noreturn]] void BadNumber(const char* location);
  void AskThrowCount();
  void AskRunCount();
  void AskRawList();
  void FirstRunAndSummary();
  void ChartPhase();
  void Closing();

  SimulationState& State;
  Console& Out;
  Graphics& Chart;
  GraphicsScreen* ChartScreen;
  Clock& Time;
  const Settings& settings_;
  const DialogueTexts& Words;
  RandomSource Random;
};

void Dialogue::BadNumber(const char* location) {
  Line(std::string("Runtime error 106 at ") + location + ".");
  Out.Exit(106);
}

void Dialogue::AskThrowCount() {
  for (;;) {
    Text(Words.ThrowPrompt);
    const std::optional<std::int32_t> value = ReadNumber(Out);
    if (!value) BadNumber(ThrowCountErrorAt);
    if (*value >= 1 && *value <= MaxThrowCount) {
      State.ThrowCount = *value;
      return;
    }
    // Larger n would overflow the 8-bit sampling step; n < 1 throws nothing.
    std::string range(Words.ThrowRange);
    range.replace(range.find("%N"), 2, std::to_string(MaxThrowCount));
    Line(range);
  }
}

void Dialogue::AskRunCount() {
  Text(Words.RunPrompt);
  const std::optional<std::int32_t> value = ReadNumber(Out);
  if (!value) BadNumber(RunCountErrorAt);
  State.RunCount = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFFu);
}

void Dialogue::AskRawList() {
  Text(Words.RawListPrompt);
  const std::string answer = Out.ReadLine();
  const int first = answer.empty() ? 13 : static_cast<unsigned char>(answer[0]);
  State.ShowRawList = first != 'n';
}

void Dialogue::FirstRunAndSummary() {
  Random.Seed = settings_.Seed ? *settings_.Seed : SeedFromTime(Time.Now());
  Random.Threshold = settings_.Probability.Threshold;
  State.FirstRun = true;
  ConsoleListSink sink(Out);
  Out.SetBatching(&Time, 0.02);
  // The raw list may run to millions of lines: what stays of it after the
  // end is its start and its end.
  Out.BeginStretch();
  RunThrows(State, Random, sink, Words.RawList);
  Out.EndStretch();
  Out.SetBatching(nullptr, 0);

  Empty();
  for (const std::string& line : SummaryLines(State, Words)) Line(line);
  Empty();
}

void Dialogue::ChartPhase() {
  DrawChartFrame(State, Out, Chart, ChartScreen, ChartLookFor(settings_));
  State.FirstRun = false;

  const std::uint32_t runs = State.RunCount;
  std::vector<RunStatistics> statistics;
  ChartEnding ending = RunChartSession(State, Random, Chart, &Out.Keys(), Time, settings_, &statistics);
  if (ending.Interrupted) Out.PendBreak();
  SaveError = std::move(ending.SaveError);
  TableErrors = std::move(ending.TableErrors);
  bool broken = ending.Interrupted;
  if (!broken) {
    const Key key = Chart.WaitKey();
    broken = key == KeyBreak || key == KeyCtrlC;
  }
  Chart.Close();
  Out.ClearScreen();
  if (settings_.Stats && !broken && statistics.size() == runs) {
    // The summary of all runs on a screen of its own.
    for (const std::string& line : SummaryScreenLines(SummarizeRuns(statistics, State.ThrowCount, settings_.Probability.Threshold), Words)) {
      Line(line);
    }
    Empty();
    Text(Words.Chart.KeyPrompt);
    Out.ReadKey();
    Out.ClearScreen();
  }
}

void Dialogue::Closing() {
  Empty();
  Line(MailboxLine);
  for (int i = 0; i < 4; ++i) Empty();
}

void Dialogue::Run() {
  // The opening lines go to the terminal as one picture: every read shows
  // all that was written before it, so the first prompt looks the same and
  // comes sooner than after a refresh for every line.
  Out.SetBatching(&Time, 0.02);
  Out.SetColours(7, 0);
  Out.ClearScreen();
  Line(Words.Title);
  Empty();
  Empty();
  for (std::string_view line : Words.Intro) Line(line);
  Empty();
  AskThrowCount();
  Empty();
  for (std::string_view line : Words.Runs) Line(line);
  Empty();
  AskRunCount();
  if (State.RunCount == 0) Out.Exit(0);
  Empty();
  for (std::string_view line : Words.Start) Line(line);
  Empty();
  AskRawList();
  if (State.ShowRawList) {
    Empty();
    Line(Words.RawListHeading);
  }
  Empty();
  FirstRunAndSummary();
  ChartPhase();
  Closing();
}

}  // namespace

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

std::string FormatFraction2(std::int64_t percent, char decimalMark) {
  if (percent < 0) percent = 0;
  std::string text = std::to_string(percent / 100) + decimalMark;
  const std::int64_t rest = percent % 100;
  if (rest < 10) text += '0';
  return text + std::to_string(rest);
}

std::int64_t SummaryPercent(std::int32_t count, std::int32_t throwCount) {
  return (Real40::FromInt(count) / Real40::FromInt(throwCount) * Real40::FromInt(100)).Round();
}

DialogueOutcome RunProgram(SimulationState& state, Console& console, Graphics& graphics,
                           GraphicsScreen* chartScreen, Clock& clock, const Settings& settings) {
  Dialogue dialogue(state, console, graphics, chartScreen, clock, settings);
  DialogueOutcome outcome;
  try {
    dialogue.Run();
    outcome.ExitCode = 0;
  } catch (const ProgramExit& exit) {
    outcome.ExitCode = exit.Code;
  }
  console.Flush();
  outcome.SaveError = dialogue.SaveError;
  outcome.TableErrors = dialogue.TableErrors;
  return outcome;
}

}  // namespace kiraso
