/*
 * Finds out early whether a chart mode asked for by name can be had. Kitty and sixel modes
 * question the terminal, window mode the X server, and the first obstacle found becomes the
 * Problem. The terminal's answers travel back with the verdict so that the chart screen can reuse
 * them.
 */
#include "screens/named_mode_check.hpp"

#include "screens/terminal_probe.hpp"
#include "screens/x_display_probe.hpp"

namespace kiraso {
namespace {

bool HasDisplayValue(const Environment& env, const char* name) {
  const auto found = env.find(name);
  return found != env.end() && !found->second.empty();
}

}  // namespace

ModeCheck CheckNamedMode(ChartMode mode, RawTerminal& terminal, const Environment& env, int terminalTimeoutMs,
                         int displayTimeoutMs) {
  ModeCheck check;
  if (mode == ChartMode::Kitty || mode == ChartMode::Sixels) {
    check.Answers = ProbeTerminal(terminal, mode == ChartMode::Kitty, !SizeHasPixels(terminal.Size()),
                                  terminalTimeoutMs);
    check.Probed = true;
    // Silence is tested first: without an answer, a missing feature proves nothing.
    if (!check.Answers.Answered) {
      check.Problem = ModeProblem::TerminalSilent;
    } else if (mode == ChartMode::Kitty && !check.Answers.KittyOk) {
      check.Problem = ModeProblem::NoKitty;
    } else if (mode == ChartMode::Sixels && !check.Answers.Sixel) {
      check.Problem = InsideMultiplexer(env) ? ModeProblem::NoSixelsInsideMultiplexer : ModeProblem::NoSixels;
    } else if (mode == ChartMode::Sixels) {
      // xterm, for one, shows no more than 1000 x 1000 sixel pixels.
      const TerminalAnswers geometry = ProbeSixelGeometry(terminal, terminalTimeoutMs);
      // Only the size fields are copied, so the first probe's other answers survive.
      check.Answers.SixelWidth = geometry.SixelWidth;
      check.Answers.SixelHeight = geometry.SixelHeight;
      // Set even when no size came back, which keeps the screen's Open() from asking again.
      check.Answers.SixelGeometryAsked = true;
    }
  } else if (mode == ChartMode::Window) {
    if (HasDisplayValue(env, "DISPLAY")) {
      switch (ProbeXDisplay(env.find("DISPLAY")->second, displayTimeoutMs)) {
        case XProbe::Silent: check.Problem = ModeProblem::DisplaySilent; break;
        case XProbe::NoServer:
          // The window library may still have Wayland.
          if (!HasDisplayValue(env, "WAYLAND_DISPLAY")) check.Problem = ModeProblem::NoDisplayServer;
          break;
        // An unknown result passes too, leaving the decision to the window's Open().
        case XProbe::Answered:
        case XProbe::Unknown: break;
      }
    }
  }
  return check;
}

}  // namespace kiraso
