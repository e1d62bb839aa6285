// kiraso: coin throws, their frequencies, and a chart of every run.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "app/early_checks.hpp"
#include "app/options.hpp"
#include "chart/graphics.hpp"
#include "console/console.hpp"
#include "picture/png_writer.hpp"
#include "screens/chart_screens.hpp"
#include "terminal/system_clock.hpp"
#include "terminal/terminal.hpp"

// Runs the program as a chain of gates, each returning before the next begins: options are parsed,
// help or version text is printed, early errors are checked, and only then is the terminal opened.
// The dialogue runs in an inner block whose console, graphics and chart screen work on that
// terminal and end before it is restored. A failed save is reported last. Bad options give exit
// code 2, an early error or a terminal that won't open gives 1, and otherwise the dialogue's own
// code is returned.
int main(int argc, char** argv) {
  using namespace kiraso;
  std::setlocale(LC_ALL, "");

  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv("KIRASO_CHART"), &options,
                    &error)) {
    std::fprintf(stderr, "kiraso: %s\n%s", error.c_str(), TryHelpText().c_str());
    return 2;
  }
  // Reached only when the whole command line parsed, so a bad option beside --help still ends with
  // code 2. Help wins over --version when both are given.
  if (options.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }

  // What cannot work is said now, before the user answers anything.
  PngFileSaver pngSaver;
  // A variable that is set but empty counts as unset.
  auto isSet = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  error = EarlyError(options, isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"), pngSaver);
  if (!error.empty()) {
    std::fprintf(stderr, "kiraso: %s\n", error.c_str());
    return 1;
  }

  // The lines that leave the console, for the terminal's scrollback at the
  // end; it outlives the terminal, which writes them on every way out.
  TextHistory history;
  std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  InstallSignalHandlers(terminal.get());
  terminal->KeepHistory(&history);

  // Declared outside the block because it is read after the console and the screens are gone.
  DialogueOutcome outcome;
  {
    TextScreen screen;
    Console console(screen, *terminal, *terminal);
    console.KeepHistory(&history);
    Framebuffer picture;
    Graphics graphics(picture, console);
    std::unique_ptr<GraphicsScreen> chartScreen = ChooseChartScreen(options.Chart, *terminal, options.Symbols);
    SystemClock clock;
    auto state = std::make_unique<SimulationState>();
    DialogueSettings settings;
    settings.Seed = options.Seed;
    settings.SaveChart = options.SaveChart;
    settings.Saver = &pngSaver;
    outcome = RunProgram(*state, console, graphics, chartScreen.get(), clock, settings);
  }
  // Restored before the save error is printed, so that the message goes to the terminal in its
  // ordinary state.
  terminal->Restore();
  if (!outcome.SaveError.empty()) {
    std::fprintf(stderr, "kiraso: %s\n", outcome.SaveError.c_str());
    // A failed save turns success into 1; a code that is already nonzero is kept.
    if (outcome.ExitCode == 0) outcome.ExitCode = 1;
  }
  return outcome.ExitCode;
}
