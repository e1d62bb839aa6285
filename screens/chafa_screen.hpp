#pragma once
// The chart drawn inside the terminal through chafa: kitty graphics, sixel,
// iTerm2 images or coloured block symbols, all from one RGBA picture.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "screens/chart_probe.hpp"
#include "picture/block_symbols.hpp"
#include "picture/framebuffer.hpp"
#include "picture/graphics_screen.hpp"
#include "terminal/terminal.hpp"

namespace kiraso {

// The part of the terminal a chart screen needs; Terminal provides it, and a
// test can stand in for it.
class RawTerminal {
 public:
  virtual ~RawTerminal() = default;
  virtual TerminalSize Size() = 0;
  virtual void WriteRaw(std::string_view bytes) = 0;
  virtual std::string Query(std::string_view request, ReplyKind until, int timeoutMs) = 0;
  virtual void BeginRawScreen() = 0;
  virtual void EndRawScreen() = 0;
  virtual bool TakeResize() = 0;
};

// Wraps the real terminal.
std::unique_ptr<RawTerminal> WrapTerminal(Terminal& terminal);

// How long the terminal may take to answer a probe.
inline constexpr int ProbeTimeoutMs = 200;

// Asks the terminal (one query, ending with DA1) for what it can show.
TerminalAnswers ProbeTerminal(RawTerminal& terminal, bool askKitty, bool askCellSize);

// Turns pictures into chafa's output for one pixel mode (Kitty, Sixels, Iterm
// or Symbols, drawn with `symbols`) and one terminal environment.
class ChafaRenderer {
 public:
  ChafaRenderer(ChartMode mode, const Environment& env, SymbolSet symbols = SymbolSet::Quad);
  ~ChafaRenderer();
  ChafaRenderer(const ChafaRenderer&) = delete;
  ChafaRenderer& operator=(const ChafaRenderer&) = delete;

  // The picture sized for a terminal of `size` with cells of `cell` pixels
  // (`cell` sets the font ratio of symbols) and pictures of at most `limit`
  // pixels. Symbol rows end in "\r\n".
  std::string Render(const Framebuffer& picture, const TerminalSize& size, CellSize cell, PixelLimit limit = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> P;
};

// Chafa builds its sixel palette from the picture with a few units of error
// (#AA as 63 % instead of 67 %). Every colour of the chart is a palette
// colour, so each register defined in `sixel` is set to the nearest one.
void SnapSixelPalette(std::string* sixel);

// A terminal chart screen for `mode` (Kitty, Sixels, Iterm or Symbols). When
// `answers` is given the terminal has been asked already and Open() trusts it.
std::unique_ptr<GraphicsScreen> MakeChafaScreen(RawTerminal& terminal, ChartMode mode, const Environment& env,
                                                const TerminalAnswers* answers = nullptr,
                                                SymbolSet symbols = SymbolSet::Quad);

// The automatic choice over a given terminal, environment and window maker.
std::unique_ptr<GraphicsScreen> MakeAutoScreen(RawTerminal& terminal, const Environment& env,
                                               std::function<std::unique_ptr<GraphicsScreen>()> makeWindow,
                                               SymbolSet symbols = SymbolSet::Quad);

}  // namespace kiraso
