#pragma once
// Turns the chart's picture into what a terminal shows for one chart mode:
// sixels and block symbols written here, kitty graphics and iTerm2 images
// through chafa.

#include <memory>
#include <string>

#include "picture/block_symbols.hpp"
#include "picture/chart_mode.hpp"
#include "picture/framebuffer.hpp"
#include "screens/chart_probe.hpp"
#include "terminal/terminal.hpp"

namespace kiraso {

class ChafaImages;

class TerminalPictureRenderer {
 public:
  // For `mode` (Kitty, Sixels, Iterm, or Symbols drawn with `symbols`) on the
  // terminal `env` describes.
  TerminalPictureRenderer(ChartMode mode, const Environment& env, SymbolSet symbols = SymbolSet::Quad);
  ~TerminalPictureRenderer();
  TerminalPictureRenderer(const TerminalPictureRenderer&) = delete;
  TerminalPictureRenderer& operator=(const TerminalPictureRenderer&) = delete;

  // The picture sized for a terminal of `size` with cells of `cell` pixels
  // (`cell` sets the font ratio of symbols) and pictures of at most `limit`
  // pixels. Symbol rows end in "\r\n".
  std::string Render(const Framebuffer& picture, const TerminalSize& size, CellSize cell, PixelLimit limit = {});

 private:
  ChartMode mode_;
  SymbolSet symbols_;
  bool trueColour_ = false;              // symbols in 24-bit colour, else the 16 ANSI colours
  std::unique_ptr<ChafaImages> images_;  // Kitty and Iterm only
};

}  // namespace kiraso
