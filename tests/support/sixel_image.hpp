#pragma once
// Reads sixel output back into pixels, so that tests can compare what a
// terminal would show with the picture it was made from.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace kiraso {

// Just enough of a sixel decoder to read chafa's output back: colour
// registers in percent, repeats, carriage returns and band feeds.
struct SixelImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;  // 0xRRGGBB, black where nothing was painted
  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

inline SixelImage DecodeSixel(std::string_view data) {
  SixelImage image;
  std::size_t at = data.find('q');
  if (!data.starts_with("\x1bP") || at == std::string_view::npos) return image;
  ++at;
  auto number = [&] {
    int value = 0;
    while (at < data.size() && data[at] >= '0' && data[at] <= '9') value = value * 10 + (data[at++] - '0');
    return value;
  };
  auto skip = [&](char c) {
    if (at < data.size() && data[at] == c) ++at;
  };
  if (at < data.size() && data[at] == '"') {
    ++at;
    number(), skip(';'), number(), skip(';');
    image.Width = number();
    skip(';');
    image.Height = number();
  }
  image.Pixels.assign(static_cast<std::size_t>(image.Width) * image.Height, 0);
  std::map<int, std::uint32_t> palette;
  std::uint32_t colour = 0;
  int x = 0, band = 0;
  auto paint = [&](char c, int count) {
    int bits = c - '?';
    for (int i = 0; i < count; ++i, ++x) {
      for (int b = 0; b < 6; ++b) {
        int y = band * 6 + b;
        if ((bits >> b & 1) && x < image.Width && y < image.Height) image.Pixels[y * image.Width + x] = colour;
      }
    }
  };
  while (at < data.size() && data[at] != '\x1b') {
    char c = data[at++];
    if (c == '#') {
      int index = number();
      if (at < data.size() && data[at] == ';') {
        ++at;
        number(), skip(';');
        int r = number();
        skip(';');
        int g = number();
        skip(';');
        int b = number();
        auto level = [](int percent) { return static_cast<std::uint32_t>((percent * 255 + 50) / 100); };
        palette[index] = level(r) << 16 | level(g) << 8 | level(b);
      }
      colour = palette[index];
    } else if (c == '!') {
      int count = number();
      if (at < data.size()) paint(data[at++], count);
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else if (c >= '?' && c <= '~') {
      paint(c, 1);
    }
  }
  return image;
}

}  // namespace kiraso
