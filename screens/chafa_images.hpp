#pragma once
// Kitty graphics and iTerm2 images through chafa, which knows how each
// terminal wants them framed.

#include <cstdint>
#include <string>
#include <vector>

#include "picture/chart_mode.hpp"
#include "screens/chart_probe.hpp"

// chafa's terminal entry, kept opaque here so that only chafa_images.cpp
// needs chafa's (and GLib's) headers.
struct ChafaTermInfo;

namespace kiraso {

class ChafaImages {
 public:
  // For the terminal `env` describes; without chafa every print is empty.
  explicit ChafaImages(const Environment& env);
  ~ChafaImages();
  ChafaImages(const ChafaImages&) = delete;
  ChafaImages& operator=(const ChafaImages&) = delete;

  // `rgba` of canvasWidth x canvasHeight pixels, drawn over columns x rows
  // cells of `cell` pixels, as a Kitty or Iterm picture.
  std::string Print(ChartMode mode, const std::vector<std::uint8_t>& rgba, int canvasWidth, int canvasHeight,
                    int columns, int rows, CellSize cell) const;

 private:
  ::ChafaTermInfo* info_ = nullptr;
};

}  // namespace kiraso
