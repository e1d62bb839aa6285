/*
 * Picks the screen that shows the chart for a given mode. Terminal modes and the automatic choice
 * get a wrapper that keeps the terminal adapter alive and forwards calls to an inner screen; the
 * window and null screens need no adapter. Building a screen does not open it, so the caller still
 * has to call Open() and look at its result.
 */
#include "screens/chart_screens.hpp"

#include <utility>

#include "screens/auto_screen.hpp"
#include "screens/chart_probe.hpp"
#include "screens/sdl_window.hpp"
#include "screens/terminal_adapter.hpp"
#include "screens/terminal_picture_screen.hpp"

namespace kiraso {
namespace {

// A screen that owns the terminal adapter its inner screen draws through.
class OwningScreen final : public GraphicsScreen {
 public:
  // The factory gets *raw_, because the move has left the parameter raw empty.
  OwningScreen(std::unique_ptr<RawTerminal> raw, ChartMode mode, SymbolSet symbols, const TerminalAnswers* answers)
      : raw_(std::move(raw)), inner_(MakeTerminalPictureScreen(*raw_, mode, ProcessEnvironment(), answers, symbols)) {}
  OwningScreen(std::unique_ptr<RawTerminal> raw, std::function<std::unique_ptr<GraphicsScreen>()> makeWindow,
               SymbolSet symbols)
      : raw_(std::move(raw)), inner_(MakeAutoScreen(*raw_, ProcessEnvironment(), std::move(makeWindow), symbols)) {}
  bool Open() override { return inner_->Open(); }
  void Present(const Framebuffer& picture) override { inner_->Present(picture); }
  double PresentInterval() const override { return inner_->PresentInterval(); }
  Key WaitKey(Keyboard& keyboard) override { return inner_->WaitKey(keyboard); }
  // The base class has a version of its own, so without this line an override in the inner screen
  // would be passed over.
  Key WaitKeyFor(Keyboard& keyboard, int timeoutMs) override { return inner_->WaitKeyFor(keyboard, timeoutMs); }
  void Close() override { inner_->Close(); }
  const char* Name() const override { return inner_->Name(); }

 private:
  std::unique_ptr<RawTerminal> raw_;  // declared first: outlives inner_
  std::unique_ptr<GraphicsScreen> inner_;
};

}  // namespace

std::unique_ptr<GraphicsScreen> MakeTerminalChartScreen(Terminal& terminal, ChartMode mode, SymbolSet symbols,
                                                        const TerminalAnswers* answers) {
  // The answers are copied while the screen is built, so the pointer need only last for this call;
  // null leaves any probing to Open().
  return std::make_unique<OwningScreen>(WrapTerminal(terminal), mode, symbols, answers);
}

std::unique_ptr<GraphicsScreen> ChooseChartScreen(ChartMode mode, Terminal& terminal, SymbolSet symbols,
                                                  const TerminalAnswers* answers) {
  switch (mode) {
    case ChartMode::Auto:
      // The window maker goes in as a function, so no window screen is built here.
      return std::make_unique<OwningScreen>(WrapTerminal(terminal), &MakeWindowChartScreen, symbols);
    case ChartMode::Window: return MakeWindowChartScreen();
    case ChartMode::None: return std::make_unique<NullGraphicsScreen>();
    case ChartMode::Kitty:
    case ChartMode::Sixels:
    case ChartMode::Iterm:
    case ChartMode::Symbols: return MakeTerminalChartScreen(terminal, mode, symbols, answers);
  }
  return std::make_unique<NullGraphicsScreen>();
}

}  // namespace kiraso
