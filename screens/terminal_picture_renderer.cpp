#include "screens/terminal_picture_renderer.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/resample.hpp"
#include "picture/sixel.hpp"
#include "screens/chafa_images.hpp"

namespace kiraso {

TerminalPictureRenderer::TerminalPictureRenderer(ChartMode mode, const Environment& env, SymbolSet symbols)
    : mode_(mode), symbols_(symbols) {
  if (mode == ChartMode::Symbols) trueColour_ = EnvironmentHasTrueColor(env);
  if (mode == ChartMode::Kitty || mode == ChartMode::Iterm) images_ = std::make_unique<ChafaImages>(env);
}

TerminalPictureRenderer::~TerminalPictureRenderer() = default;

std::string TerminalPictureRenderer::Render(const Framebuffer& picture, const TerminalSize& unboundedSize,
                                            CellSize cell, PixelLimit limit) {
  // Whatever the terminal claims, the picture is built for a terminal of at
  // most 1000 x 500 cells of at most 512 x 512 pixels.
  const TerminalSize size = BoundedSize(unboundedSize);
  cell = BoundedCell(cell);
  if (mode_ == ChartMode::Symbols) {
    // Block symbols of our own: chafa's symbol matching turns one-pixel
    // lines into scattered fragments at this size, and its texts into blots.
    SymbolLayout layout = PlanSymbolLayout(size, static_cast<double>(cell.Width) / cell.Height);
    return RenderBlockSymbols(picture, layout.Columns, layout.Rows, trueColour_, symbols_);
  }
  PixelLayout layout = PlanPixelLayout(size, cell, limit);
  const int columns = layout.Columns;
  const int rows = layout.Rows;
  int imageWidth = layout.ImageWidth;
  int imageHeight = layout.ImageHeight;
  int canvasWidth = 0, canvasHeight = 0, rowBytes = 0;
  if (__builtin_mul_overflow(columns, cell.Width, &canvasWidth) ||
      __builtin_mul_overflow(rows, cell.Height, &canvasHeight) || __builtin_mul_overflow(canvasWidth, 4, &rowBytes)) {
    return {};
  }
  if (mode_ == ChartMode::Sixels) {
    // Sixel bands are 6 pixels high and the canvas is cut down to whole
    // bands; matching that spares a resample that would blur the picture.
    canvasHeight -= canvasHeight % 6;
    if (canvasHeight == 0) return {};  // not one band fits
    if (imageHeight > canvasHeight) {
      imageWidth = std::max(1, imageWidth * canvasHeight / imageHeight);
      imageHeight = canvasHeight;
    }
  }
  std::vector<std::uint8_t> indices = ResamplePicture(picture.Data(), Framebuffer::kWidth, Framebuffer::kHeight,
                                                      imageWidth, imageHeight, canvasWidth, canvasHeight);
  // Sixels come straight from the 16 colour indices, with the palette as the
  // registers: no quantiser to find colours the picture already names (and
  // to take most of a frame's time doing it).
  if (mode_ == ChartMode::Sixels) return EncodeSixel(indices, canvasWidth, canvasHeight, picture.Colors());
  if (!images_) return {};
  // Chafa gets the picture at the exact pixel size it draws, so it never
  // resamples and the palette colours reach the terminal unchanged.
  return images_->Print(mode_, IndicesToRgba(indices, picture.Colors()), canvasWidth, canvasHeight, columns, rows, cell);
}

}  // namespace kiraso
