#include "app/dialogue.hpp"

#include <string>
#include <string_view>

#include "app/number_word.hpp"
#include "chart/chart_phase.hpp"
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
           Clock& clock, const DialogueSettings& settings)
      : State(state), Out(console), Chart(graphics), ChartScreen(chartScreen), Time(clock),
        Settings(settings) {}

  void Run();
  std::string SaveError;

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
  const DialogueSettings& Settings;
  RandomSource Random;
};

void Dialogue::BadNumber(const char* location) {
  Line(std::string("Runtime error 106 at ") + location + ".");
  Out.Exit(106);
}

void Dialogue::AskThrowCount() {
  for (;;) {
    Text("    n = ");
    const std::optional<std::int32_t> value = ReadNumber(Out);
    if (!value) BadNumber(ThrowCountErrorAt);
    if (*value >= 1 && *value <= MaxThrowCount) {
      State.ThrowCount = *value;
      return;
    }
    // Larger n would overflow the 8-bit sampling step; n < 1 throws nothing.
    Line("    n muß zwischen 1 und " + std::to_string(MaxThrowCount) + " liegen.");
  }
}

void Dialogue::AskRunCount() {
  Text("    Anzahl Durchläufe = ");
  const std::optional<std::int32_t> value = ReadNumber(Out);
  if (!value) BadNumber(RunCountErrorAt);
  State.RunCount = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFFu);
}

void Dialogue::AskRawList() {
  Text("    Urliste anzeigen (j/n) ? ");
  const std::string answer = Out.ReadLine();
  const int first = answer.empty() ? 13 : static_cast<unsigned char>(answer[0]);
  State.ShowRawList = first != 'n';
}

void Dialogue::FirstRunAndSummary() {
  Random.Seed = Settings.Seed ? *Settings.Seed : SeedFromTime(Time.Now());
  State.FirstRun = true;
  ConsoleListSink sink(Out);
  Out.SetBatching(&Time, 0.02);
  // The raw list may run to millions of lines: what stays of it after the
  // end is its start and its end.
  Out.BeginStretch();
  RunThrows(State, Random, sink);
  Out.EndStretch();
  Out.SetBatching(nullptr, 0);

  Empty();
  Line("  ■ Absolute Häufigkeit Ai:");
  Empty();
  Line("    Kopf: " + std::to_string(State.FaceCount[0]) + " | Zahl: " + std::to_string(State.FaceCount[1]));
  Empty();
  Line("  ■ Relative Häufigkeit Hi:");
  Empty();
  const std::int64_t kopf = SummaryPercent(State.FaceCount[0], State.ThrowCount);
  const std::int64_t zahl = SummaryPercent(State.FaceCount[1], State.ThrowCount);
  Line("    Kopf: " + FormatFraction2(kopf) + " | Zahl: " + FormatFraction2(zahl));
  Empty();
}

void Dialogue::ChartPhase() {
  DrawChartFrame(State, Out, Chart, ChartScreen);
  State.FirstRun = false;

  const bool interrupted = !DrawAllRuns(State, Random, Chart, &Out.Keys(), Time, Settings.Threads);
  if (interrupted) Out.PendBreak();

  if (!interrupted && !Settings.SaveChart.empty()) {
    std::string error;
    if (Settings.Saver == nullptr) {
      SaveError = "cannot save the chart here";
    } else if (!Settings.Saver->Save(Chart.Frame(), Settings.SaveChart, &error)) {
      SaveError = error;
    }
  }
  if (!interrupted) Chart.WaitKey();
  Chart.Close();
  Out.ClearScreen();
}

void Dialogue::Closing() {
  Empty();
  Line(MailboxLine);
  for (int i = 0; i < 4; ++i) Empty();
}

void Dialogue::Run() {
  Out.SetColours(7, 0);
  Out.ClearScreen();
  Line("■ Kiraso 1.oo");
  Empty();
  Empty();
  Line("  ■ Dieses Programm simuliert den Wurf einer Münze und wertet die ermittelten");
  Line("    Zufallsdaten stochastisch aus. Bitte bestimmen Sie dafür die Anzahl der");
  Line("    »Münzwürfe« n.");
  Empty();
  AskThrowCount();
  Empty();
  Line("  ■ Sie können den Vorgang mehr als einmal ablaufen lassen. Wenn Sie das wün-");
  Line("    schen, wählen Sie einen Wert >1.");
  Empty();
  AskRunCount();
  if (State.RunCount == 0) Out.Exit(0);
  Empty();
  Line("  ■ Kiraso 1.oo wird gleich beginnen, die Zufallswerte zu ermitteln. Wenn Sie,");
  Line("    möchten, werden alle Zufallswerte der ersten Reihe auf dem Bildschirm dar-");
  Line("    gestellt.");
  Empty();
  AskRawList();
  if (State.ShowRawList) {
    Empty();
    Line("  ■ Urliste:");
  }
  Empty();
  FirstRunAndSummary();
  ChartPhase();
  Closing();
}

}  // namespace

std::string FormatFraction2(std::int64_t percent) {
  if (percent < 0) percent = 0;
  std::string text = std::to_string(percent / 100) + ",";
  const std::int64_t rest = percent % 100;
  if (rest < 10) text += '0';
  return text + std::to_string(rest);
}

std::int64_t SummaryPercent(std::int32_t count, std::int32_t throwCount) {
  return (Real40::FromInt(count) / Real40::FromInt(throwCount) * Real40::FromInt(100)).Round();
}

DialogueOutcome RunProgram(SimulationState& state, Console& console, Graphics& graphics,
                           GraphicsScreen* chartScreen, Clock& clock, const DialogueSettings& settings) {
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
  return outcome;
}

}  // namespace kiraso
