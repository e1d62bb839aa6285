/*
 * Puts off the choice of a chart screen until it is opened, then passes calls on to the one that
 * was chosen. Open tries the candidates in order, and Take keeps the first that opens. Until then
 * the other methods fall back to plain answers, with keys read straight from the keyboard.
 */
#include "screens/auto_screen.hpp"

#include <utility>

#include "screens/terminal_picture_screen.hpp"
#include "screens/terminal_probe.hpp"

namespace kiraso {
namespace {

// Tries pixels, a window, then symbols, and forwards to the first that opens.
class AutoScreen final : public GraphicsScreen {
 public:
  AutoScreen(RawTerminal& terminal, Environment env, std::function<std::unique_ptr<GraphicsScreen>()> makeWindow,
             SymbolSet symbols)
      : terminal_(terminal), env_(std::move(env)), makeWindow_(std::move(makeWindow)), symbols_(symbols) {}

  bool Open() override {
    // Once made, the choice stays: opening again after Close reuses the same screen without
    // another probe.
    if (chosen_) return chosen_->Open();
    AutoPlan plan = PlanAuto(env_);
    if (plan.TryPixels) {
      ChartMode fromEnvironment = EnvironmentPixelMode(env_);
      TerminalAnswers answers =
          ProbeTerminal(terminal_, fromEnvironment == ChartMode::Kitty, !SizeHasPixels(terminal_.Size()));
      ChartMode mode = PickPixelMode(fromEnvironment, answers);
      if (mode != ChartMode::None && Take(MakeTerminalPictureScreen(terminal_, mode, env_, &answers))) return true;
    }
    // The window is made only when pixels were not taken, and an empty maker is skipped, as
    // calling it would throw.
    if (plan.TryWindow && makeWindow_ && Take(makeWindow_())) return true;
    // Last resort: if this fails too, Open gives false and chosen_ stays empty, so a later Open
    // starts the search afresh.
    return Take(MakeTerminalPictureScreen(terminal_, ChartMode::Symbols, env_, nullptr, symbols_));
  }

  void Present(const Framebuffer& picture) override {
    if (chosen_) chosen_->Present(picture);
  }
  double PresentInterval() const override { return chosen_ ? chosen_->PresentInterval() : 0.2; }
  Key WaitKey(Keyboard& keyboard) override { return chosen_ ? chosen_->WaitKey(keyboard) : keyboard.WaitKey(); }
  Key WaitKeyFor(Keyboard& keyboard, int timeoutMs) override {
    return chosen_ ? chosen_->WaitKeyFor(keyboard, timeoutMs) : keyboard.WaitKey(timeoutMs);
  }
  void Close() override {
    // The screen is closed but not released, which lets Open use it again.
    if (chosen_) chosen_->Close();
  }
  const char* Name() const override { return chosen_ ? chosen_->Name() : "auto"; }

 private:
  bool Take(std::unique_ptr<GraphicsScreen> screen) {
    // A missing screen counts as one that failed to open; a failed one is destroyed with the
    // parameter, leaving chosen_ untouched.
    if (!screen || !screen->Open()) return false;
    chosen_ = std::move(screen);
    return true;
  }

  // Held by reference, so the terminal must outlive this screen; the environment is an own copy.
  RawTerminal& terminal_;
  Environment env_;
  std::function<std::unique_ptr<GraphicsScreen>()> makeWindow_;
  SymbolSet symbols_;
  // Null until a candidate has opened, and never reset afterwards.
  std::unique_ptr<GraphicsScreen> chosen_;
};

}  // namespace

std::unique_ptr<GraphicsScreen> MakeAutoScreen(RawTerminal& terminal, const Environment& env,
                                               std::function<std::unique_ptr<GraphicsScreen>()> makeWindow,
                                               SymbolSet symbols) {
  return std::make_unique<AutoScreen>(terminal, env, std::move(makeWindow), symbols);
}

}  // namespace kiraso
