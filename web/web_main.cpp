// kiraso in the browser: the same dialogue on the page's canvas, run again
// whenever the page's "Neu starten" is pressed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "app/options.hpp"
#include "app/printable.hpp"
#include "app/texts.hpp"
#include "console/text_history.hpp"
#include "app/settings.hpp"
#include "console/console.hpp"
#include "chart/graphics.hpp"
#include "web/web_backend.hpp"

namespace kiraso {
namespace {

void Report(Console& console, const std::string& message) {
  console.Write(PrintableOnConsole("kiraso: " + message));
  console.LineEnd();
  console.Flush();
}

// The options that mean something in a page, by their command-line names;
// flags take 1 (or nothing) for on and 0 for off. The language comes first,
// for it is that of the messages too.
struct PageOption {
  const char* Name;
  bool Flag;
};
constexpr PageOption kPageOptions[] = {
    {"lang", false}, {"seed", false}, {"save-chart", false}, {"band", true},
    {"probability", false}, {"mark-first", true}, {"palette", false}, {"show", false}, {"stats", true}, {"pace", false}, {"report", false},
    {"csv", false}, {"curves-csv", false},
};

// The message names the option; here the address's parameter stands for it
// ("option '--seed'", in German "Option '--seed'"), or is put before it.
std::string AsParameter(std::string error, const std::string& name) {
  for (const char* word : {"option '--", "Option '--"}) {
    const std::string option = word + name + "'";
    const std::size_t at = error.find(option);
    if (at != std::string::npos) error.replace(at, option.size(), "?" + name + "=");
  }
  // A message that names no option (an unknown language, say) is given one.
  if (error.find("?" + name + "=") == std::string::npos) error = "?" + name + "=: " + error;
  return error;
}

// Why a download's name is refused, or "": a picture is not handed out as
// "x.exe" or a name with no extension, nor a table as anything but CSV.
std::string DownloadNameError(const Options& options, const std::string& name, const std::string& value) {
  const std::string wanted = name == "save-chart"                   ? ".png"
                             : name == "csv" || name == "curves-csv" ? ".csv"
                             : name == "report"                      ? ".html"
                                                                     : "";
  if (wanted.empty()) return "";
  const std::size_t dot = value.rfind('.');
  std::string extension = dot == std::string::npos ? "" : value.substr(dot);
  for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (extension == wanted || (name == "save-chart" && extension == ".svg")) return "";
  if (name == "save-chart") return Fill(MessagesFor(options.Lang).PageDownloadName, {value});
  return options.Lang == Language::English ? "?" + name + "= takes a file name ending in " + wanted + ", not '" + value + "'"
                                           : "?" + name + "= verlangt einen Dateinamen auf " + wanted + ", nicht '" + value + "'";
}

// The options of the page's address, read as the command line reads them.
// A bad one is told to the page, which shows it beside its settings, and
// its default is used.
Options OptionsFromAddress() {
  Options options;
  std::vector<std::string> args;
  for (const PageOption& option : kPageOptions) {
    const std::string name = option.Name;
    std::string value;
    if (!PageParameter(option.Name, &value)) continue;
    std::string arg = "--" + name + "=" + value;
    std::string error;
    if (option.Flag) {
      if (value == "0") continue;
      if (value.empty() || value == "1") {
        arg = "--" + name;
      } else {
        error = options.Lang == Language::English ? "?" + name + "= takes 1 or 0, not '" + value + "'"
                                                  : "?" + name + "= verlangt 1 oder 0, nicht '" + value + "'";
      }
    }
    Options read;
    if (error.empty()) {
      std::vector<std::string> with = args;
      with.push_back(arg);
      if (ParseOptions(with, nullptr, &read, &error)) {
        error = DownloadNameError(read, name, value);
      } else {
        error = AsParameter(error, name);
      }
    }
    if (error.empty()) {
      args.push_back(arg);
      options = read;
    } else {
      PageOptionProblem(name, error);
    }
  }
  return options;
}

// One run of the program, until the page's "Neu starten".
void RunOnce() {
  WebConsoleDevice device;
  TextScreen screen;
  Console console(screen, device, device);
  // The session's text as a terminal's scrollback keeps it, for the page's
  // copy of the whole session.
  TextHistory history;
  console.KeepHistory(&history);
  auto state = std::make_unique<SimulationState>();
  device.Watch(&console, &history, state.get());
  const Options options = OptionsFromAddress();
  const DialogueTexts& texts = TextsFor(options.Lang);
  history.SetOmissionWords(std::string(texts.OmittedOne), std::string(texts.OmittedMany));
  WebPictureSaver saver;
  Settings settings = SettingsFrom(options);
  settings.Saver = &saver;
  if (!settings.Report.empty()) settings.ReportDate = PageToday();
  // The table of the runs is always kept: the page offers it for download
  // and tells screen readers the spread of the runs from it.
  WebTableFiles tables;
  settings.Tables = &tables;
  // (Not beside a report, which would name it as asked for.)
  if (settings.RunsCsv.empty() && settings.Report.empty()) settings.RunsCsv = options.Lang == Language::English ? "kiraso-runs.csv" : "kiraso-durchlaeufe.csv";
  settings.Threads = 1;  // the page has one thread
  // Each drawn view is offered as SVG, recorded unasked where that costs
  // little: about 0.2 ms and 10 kB a run of a curve view.
  settings.RecordSvgRuns = kPageSvgRuns;

  Framebuffer picture;
  Graphics graphics(picture, console);
  WebChartScreen chartScreen(*state, device, graphics, settings);
  WebClock clock;
  DialogueOutcome outcome = RunProgram(*state, console, graphics, &chartScreen, clock, settings);
  if (!outcome.SaveError.empty()) {
    Report(console, outcome.SaveError);
    if (outcome.ExitCode == 0) outcome.ExitCode = 1;
  }
  device.Show();
  PageEnded(outcome.ExitCode);
}

}  // namespace
}  // namespace kiraso

int main() {
  for (;;) kiraso::RunOnce();
}
