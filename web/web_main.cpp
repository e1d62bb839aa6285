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

// ?seed=N and ?save-chart=NAME.png, read as --seed and --save-chart read
// them; false (with the reason on the console) when one is bad.
bool OptionsFromAddress(Console& console, Options* options) {
  static const char* const Parameters[] = {"seed", "save-chart"};
  std::vector<std::string> args;
  for (const char* name : Parameters) {
    std::string value;
    if (PageParameter(name, &value)) args.push_back(std::string("--") + name + "=" + value);
  }
  std::string error;
  if (ParseOptions(args, nullptr, options, &error)) {
    // The download's name says what it holds: a picture is not handed out as
    // "x.exe" or a name with no extension.
    const std::string& name = options->SaveChart;
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (name.empty() || extension == ".png") return true;
    error = Fill(MessagesFor(options->Lang).PageDownloadName, {name});
  }
  // The message names the option; here the address's parameter stands for it.
  // ("option '--seed'", in German "Option '--seed'").
  for (const char* name : Parameters) {
    for (const char* word : {"option '--", "Option '--"}) {
      const std::string option = word + std::string(name) + "'";
      const std::size_t at = error.find(option);
      if (at != std::string::npos) error.replace(at, option.size(), std::string("?") + name + "=");
    }
  }
  Report(console, error);
  return false;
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
  Options options;
  if (!OptionsFromAddress(console, &options)) {
    device.Show();
    PageEnded(2);
    return;
  }
  const DialogueTexts& texts = TextsFor(options.Lang);
  history.SetOmissionWords(std::string(texts.OmittedOne), std::string(texts.OmittedMany));
  WebPictureSaver saver;
  Settings settings = SettingsFrom(options);
  settings.Saver = &saver;
  // The table of the runs is always kept: the page offers it for download
  // and tells screen readers the spread of the runs from it.
  WebTableFiles tables;
  settings.Tables = &tables;
  if (settings.RunsCsv.empty()) settings.RunsCsv = "kiraso-runs.csv";
  settings.Threads = 1;  // the page has one thread

  Framebuffer picture;
  Graphics graphics(picture, console);
  WebChartScreen chartScreen(*state, device);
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
