#include "screens/chart_screens.hpp"

#include <utility>

#include "screens/chafa_screen.hpp"
#include "screens/chart_probe.hpp"

namespace kiraso {
namespace {

// A screen that owns the terminal adapter its inner screen draws through.
class OwningScreen final : public GraphicsScreen {
 public:
  OwningScreen(std::unique_ptr<RawTerminal> raw, ChartMode mode, SymbolSet symbols)
      : Raw(std::move(raw)), Inner(MakeChafaScreen(*Raw, mode, ProcessEnvironment(), nullptr, symbols)) {}
  OwningScreen(std::unique_ptr<RawTerminal> raw, std::function<std::unique_ptr<GraphicsScreen>()> makeWindow,
               SymbolSet symbols)
      : Raw(std::move(raw)), Inner(MakeAutoScreen(*Raw, ProcessEnvironment(), std::move(makeWindow), symbols)) {}
  bool Open() override { return Inner->Open(); }
  void Present(const Framebuffer& picture) override { Inner->Present(picture); }
  double PresentInterval() const override { return Inner->PresentInterval(); }
  Key WaitKey(Keyboard& keyboard) override { return Inner->WaitKey(keyboard); }
  void Close() override { Inner->Close(); }
  const char* Name() const override { return Inner->Name(); }

 private:
  std::unique_ptr<RawTerminal> Raw;  // declared first: outlives Inner
  std::unique_ptr<GraphicsScreen> Inner;
};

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
      if (mode != ChartMode::None && Take(MakeChafaScreen(T, mode, Env, &answers))) return true;
    }
    if (plan.TryWindow && MakeWindow && Take(MakeWindow())) return true;
    return Take(MakeChafaScreen(T, ChartMode::Symbols, Env, nullptr, Symbols));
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

std::unique_ptr<GraphicsScreen> MakeTerminalChartScreen(Terminal& terminal, ChartMode mode, SymbolSet symbols) {
  return std::make_unique<OwningScreen>(WrapTerminal(terminal), mode, symbols);
}

std::unique_ptr<GraphicsScreen> ChooseChartScreen(ChartMode mode, Terminal& terminal, SymbolSet symbols) {
  switch (mode) {
    case ChartMode::Auto:
      return std::make_unique<OwningScreen>(WrapTerminal(terminal), &MakeWindowChartScreen, symbols);
    case ChartMode::Window: return MakeWindowChartScreen();
    case ChartMode::None: return std::make_unique<NullGraphicsScreen>();
    case ChartMode::Kitty:
    case ChartMode::Sixels:
    case ChartMode::Iterm:
    case ChartMode::Symbols: return MakeTerminalChartScreen(terminal, mode, symbols);
  }
  return std::make_unique<NullGraphicsScreen>();
}

}  // namespace kiraso
