// kiraso in the browser: the same dialogue on the page's canvas, run again
// whenever the page's "Neu starten" is pressed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "app/options.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "chart/graphics.hpp"
#include "web/web_backend.hpp"

namespace kiraso {
namespace {

// The seed from ?seed=, read as --seed reads it; false (with the reason on
// the console) when it is no seed.
bool SeedFromAddress(Console& console, std::optional<std::uint32_t>* seed) {
  std::string text;
  if (!PageSeedParameter(&text)) return true;
  Options options;
  std::string error;
  if (ParseOptions({"--seed=" + text}, nullptr, &options, &error)) {
    *seed = options.Seed;
    return true;
  }
  // The message names the option; here the address's parameter stands for it.
  for (const std::string option : {"option '--seed'", "--seed"}) {
    const std::size_t at = error.find(option);
    if (at != std::string::npos) {
      error.replace(at, option.size(), "?seed=");
      break;
    }
  }
  console.Write(Cp437FromUtf8("kiraso: " + error));
  console.LineEnd();
  console.Flush();
  return false;
}

int RunOnce() {
  WebConsoleDevice device;
  TextScreen screen;
  Console console(screen, device, device);
  DialogueSettings settings;
  settings.Threads = 1;  // the page has one thread
  if (!SeedFromAddress(console, &settings.Seed)) return 2;

  auto state = std::make_unique<SimulationState>();
  Framebuffer picture;
  Graphics graphics(picture, console);
  WebChartScreen chartScreen(*state, device);
  WebClock clock;
  const DialogueOutcome outcome = RunProgram(*state, console, graphics, &chartScreen, clock, settings);
  device.Show();
  return outcome.ExitCode;
}

}  // namespace
}  // namespace kiraso

int main() {
  for (;;) kiraso::PageEnded(kiraso::RunOnce());
}
