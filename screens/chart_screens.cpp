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
  OwningScreen(std::unique_ptr<RawTerminal> raw, ChartMode mode, SymbolSet symbols)
      : Raw(std::move(raw)), Inner(MakeTerminalPictureScreen(*Raw, mode, ProcessEnvironment(), nullptr, symbols)) {}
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

}  // namespace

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
