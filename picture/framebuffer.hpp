#pragma once
// The 640 x 480 chart picture as a plain value of 16-colour indices.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiraso {

// The 16 colours of the picture's indices, as 0xRRGGBB.
using Palette = std::array<std::uint32_t, 16>;

// The standard EGA/VGA palette.
inline constexpr Palette kEgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// For projectors and paper: white ground, and every other colour dark enough
// to read on it (at least 4.5 : 1): the frame and texts dark green, Kopf
// blue against Zahl orange (told apart with red-green colour blindness too),
// the band mid grey, the first run crimson and black, the probability line
// ochre.
inline constexpr Palette kProjectorPalette = {
    0xFFFFFF, 0x0000AA, 0x006400, 0xB35900, 0xC00000, 0x8B008B, 0x804000, 0x595959,
    0x767676, 0xB00060, 0x007A00, 0x000000, 0xCC0000, 0xA000A0, 0x7A5C00, 0x333333};

// The EGA colour nearest to `rgb`, for screens that have only those 16.
int NearestEgaIndex(std::uint32_t rgb);

// A text as it was drawn: where its first cell's top-left corner lies, its
// colour and its code-page-437 characters. Kept beside the pixels so that a
// screen made of characters can write it as characters.
struct PictureText {
  int X = 0;
  int Y = 0;
  std::uint8_t Color = 0;
  std::string Cp437;
  bool operator==(const PictureText&) const = default;
};

// Memory the system hands out zeroed: a new picture writes nothing and
// touches no page before it is drawn on (at start-up, 75 pages the first
// prompt would otherwise wait for).
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  // A value-initialised element of fresh memory is already zero.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};
using PixelVector = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

class Framebuffer {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  Framebuffer();
  void Clear();  // every pixel colour 0, no texts; drawing colour stays
  void SetColor(std::uint8_t color) { color_ = color & 15; }
  std::uint8_t Color() const { return color_; }

  // One-pixel Bresenham line, both end points included; pixels off the
  // picture are skipped.
  void Line(int x1, int y1, int x2, int y2);
  // The same pixels as Line(x - 1, y1, x, y2), the one-column step every
  // chart segment is, written directly. Needs 1 <= x < Width and both y on
  // the picture.
  void StepLine(int x, int y1, int y2) {
    StepLinePixels(pixels_.data(), x, y1, y2, color_, true, true);
    ++changes_;
  }
  // StepLine on raw pixels, in column x - 1 only where `left`, in column x
  // only where `right`: threads drawing columns of their own share a picture.
  static void StepLinePixels(std::uint8_t* pixels, int x, int y1, int y2, std::uint8_t color, bool left, bool right) {
    std::uint8_t* from = pixels + static_cast<std::size_t>(y1) * kWidth + (x - 1);
    const int dy = y2 - y1;
    const int rise = dy < 0 ? -dy : dy;
    if (rise <= 1) {
      // Along x: the start, then the end one row over at most.
      if (left) from[0] = color;
      if (right) from[1 + dy * kWidth] = color;
      return;
    }
    // Along y with one step in x: it comes after the middle of the line,
    // rows 0..rise/2 in column x - 1, the rest in column x.
    const int stride = dy < 0 ? -kWidth : kWidth;
    const int half = rise / 2;
    if (left) {
      for (int i = 0; i <= half; ++i) from[i * stride] = color;
    }
    if (right) {
      std::uint8_t* to = from + 1;
      for (int i = half + 1; i <= rise; ++i) to[i * stride] = color;
    }
  }
  // The pixels for StepLinePixels; MarkChanged once they are drawn.
  std::uint8_t* MutablePixels() { return pixels_.data(); }
  void MarkChanged() { ++changes_; }
  // 8 x 8 text, top-left corner of the first cell at (x, y); only set glyph
  // pixels are painted; a character whose cell is not wholly on the picture
  // is left out and the following ones keep their places.
  // Every text that painted a pixel is also kept in Texts(), in drawing order,
  // the same text at the same place and in the same colour once.
  void OutTextXY(int x, int y, std::string_view cp437);
  void PutPixel(int x, int y);  // in the current colour, clipped
  // A filled rectangle in the current colour, both corners included, clipped.
  void Bar(int x1, int y1, int x2, int y2);

  std::uint8_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * kWidth + x]; }
  const PixelVector& Data() const { return pixels_; }
  const std::vector<PictureText>& Texts() const { return texts_; }
  // Counts changes, so a screen can tell whether there is anything new to show.
  std::uint64_t Generation() const { return changes_; }
  // The colours the indices stand for; the EGA palette unless set. Clear
  // keeps them.
  const Palette& Colors() const { return palette_; }
  void SetPalette(const Palette& palette) {
    palette_ = palette;
    ++changes_;
  }

 private:
  PixelVector pixels_;
  std::vector<PictureText> texts_;
  std::uint8_t color_ = 15;
  std::uint64_t changes_ = 0;
  Palette palette_ = kEgaPalette;
};

// The 8 x 8 glyph of a code-page-437 code: 8 rows, top first, bit 7 the leftmost pixel.
const std::array<std::uint8_t, 8>& Glyph8x8(std::uint8_t code);

}  // namespace kiraso
