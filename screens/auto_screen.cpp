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
      : T(terminal), Env(std::move(env)), MakeWindow(std::move(makeWindow)), Symbols(symbols) {}

  bool Open() override {
    if (Chosen) return Chosen->Open();
    AutoPlan plan = PlanAuto(Env);
    if (plan.TryPixels) {
      ChartMode fromEnvironment = EnvironmentPixelMode(Env);
      TerminalAnswers answers = ProbeTerminal(T, fromEnvironment == ChartMode::Kitty, !SizeHasPixels(T.Size()));
      ChartMode mode = PickPixelMode(fromEnvironment, answers);
      if (mode != ChartMode::None && Take(MakeTerminalPictureScreen(T, mode, Env, &answers))) return true;
    }
    if (plan.TryWindow && MakeWindow && Take(MakeWindow())) return true;
    return Take(MakeTerminalPictureScreen(T, ChartMode::Symbols, Env, nullptr, Symbols));
  }

  void Present(const Framebuffer& picture) override {
    if (Chosen) Chosen->Present(picture);
  }
  double PresentInterval() const override { return Chosen ? Chosen->PresentInterval() : 0.2; }
  Key WaitKey(Keyboard& keyboard) override { return Chosen ? Chosen->WaitKey(keyboard) : keyboard.WaitKey(); }
  void Close() override {
    if (Chosen) Chosen->Close();
  }
  const char* Name() const override { return Chosen ? Chosen->Name() : "auto"; }

 private:
  bool Take(std::unique_ptr<GraphicsScreen> screen) {
    if (!screen || !screen->Open()) return false;
    Chosen = std::move(screen);
    return true;
  }

  RawTerminal& T;
  Environment Env;
  std::function<std::unique_ptr<GraphicsScreen>()> MakeWindow;
  SymbolSet Symbols;
  std::unique_ptr<GraphicsScreen> Chosen;
};

}  // namespace

std::unique_ptr<GraphicsScreen> MakeAutoScreen(RawTerminal& terminal, const Environment& env,
                                               std::function<std::unique_ptr<GraphicsScreen>()> makeWindow,
                                               SymbolSet symbols) {
  return std::make_unique<AutoScreen>(terminal, env, std::move(makeWindow), symbols);
}

}  // namespace kiraso
