#include "picture/framebuffer.hpp"

#include <algorithm>
#include <cstdint>

namespace kiraso {

namespace {

// Wide enough for products of two coordinate spans of the whole int range.
__extension__ typedef __int128 Wide;

Wide FloorDiv(Wide a, Wide b) {  // b > 0
  Wide q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// Steps i of a line along its major axis that land on [0, limit], starting at
// `start` and moving by `sign` per step.
void MajorRange(std::int64_t start, int sign, int limit, Wide& lo, Wide& hi) {
  if (sign > 0) {
    lo = std::max<Wide>(lo, -start);
    hi = std::min<Wide>(hi, limit - start);
  } else {
    lo = std::max<Wide>(lo, start - limit);
    hi = std::min<Wide>(hi, start);
  }
}

}  // namespace

Framebuffer::Framebuffer() : pixels_(static_cast<std::size_t>(kWidth) * kHeight) {}

int NearestEgaIndex(std::uint32_t rgb) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    long distance = 0;
    for (const int shift : {16, 8, 0}) {
      const long d = static_cast<long>(rgb >> shift & 0xFF) - static_cast<long>(kEgaPalette[static_cast<std::size_t>(i)] >> shift & 0xFF);
      distance += d * d;
    }
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void Framebuffer::Clear() {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  texts_.clear();
  ++changes_;
}

void Framebuffer::PutPixel(int x, int y) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  pixels_[static_cast<std::size_t>(y) * kWidth + x] = color_;
  ++changes_;
}

void Framebuffer::Bar(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kWidth - 1);
  y2 = std::min(y2, kHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  for (int y = y1; y <= y2; ++y) {
    std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * kWidth;
    std::fill(row + x1, row + x2 + 1, color_);
  }
  ++changes_;
}

// Bresenham from (x1, y1) towards (x2, y2): along the major axis one pixel per
// step; the minor coordinate advances after a step whose decision value is
// positive, so an exact half stays on the current row or column. After i
// steps the minor offset is therefore m(i) = ceil((2 i S - L) / 2L), which
// lets the line start at the first step that lies on the picture instead of
// walking there from a far-off end point.
void Framebuffer::Line(int x1, int y1, int x2, int y2) {
  // Lines wholly on the picture (every chart line) need no clipping: the same
  // steps in plain ints.
  if (x1 >= 0 && x1 < kWidth && x2 >= 0 && x2 < kWidth && y1 >= 0 && y1 < kHeight && y2 >= 0 && y2 < kHeight) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int len = xMajor ? adx : ady;
    const int rise = xMajor ? ady : adx;
    const int majorStep = xMajor ? (dx < 0 ? -1 : 1) : (dy < 0 ? -kWidth : kWidth);
    const int minorStep = xMajor ? (dy < 0 ? -kWidth : kWidth) : (dx < 0 ? -1 : 1);
    std::uint8_t* pixel = pixels_.data() + static_cast<std::size_t>(y1) * kWidth + x1;
    int decision = 2 * rise - len;
    for (int i = 0; i <= len; ++i) {
      *pixel = color_;
      if (decision > 0) {
        pixel += minorStep;
        decision -= 2 * len;
      }
      decision += 2 * rise;
      pixel += majorStep;
    }
    ++changes_;
    return;
  }
  const std::int64_t dx = std::int64_t{x2} - x1;
  const std::int64_t dy = std::int64_t{y2} - y1;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);

  const std::int64_t major0 = xMajor ? x1 : y1;
  const std::int64_t minor0 = xMajor ? y1 : x1;
  const std::int64_t majorDelta = xMajor ? dx : dy;
  const std::int64_t minorDelta = xMajor ? dy : dx;
  const int majorSign = majorDelta < 0 ? -1 : 1;
  const int minorSign = minorDelta < 0 ? -1 : 1;
  const std::int64_t len = majorDelta < 0 ? -majorDelta : majorDelta;  // L
  const std::int64_t rise = minorDelta < 0 ? -minorDelta : minorDelta;  // S <= L
  const int majorLimit = (xMajor ? kWidth : kHeight) - 1;
  const int minorLimit = (xMajor ? kHeight : kWidth) - 1;

  Wide lo = 0;
  Wide hi = len;
  MajorRange(major0, majorSign, majorLimit, lo, hi);

  // The minor offset m must keep minor0 + minorSign * m on [0, minorLimit].
  const Wide mLo = minorSign > 0 ? -Wide{minor0} : Wide{minor0} - minorLimit;
  const Wide mHi = minorSign > 0 ? Wide{minorLimit} - minor0 : Wide{minor0};
  if (rise == 0) {
    if (mLo > 0 || mHi < 0) return;
  } else {
    // m(i) >= mLo  <=>  2 i S > 2 L mLo - L;   m(i) <= mHi  <=>  2 i S <= 2 L mHi + L.
    lo = std::max(lo, FloorDiv(2 * Wide{len} * mLo - len, 2 * Wide{rise}) + 1);
    hi = std::min(hi, FloorDiv(2 * Wide{len} * mHi + len, 2 * Wide{rise}));
  }
  if (lo > hi) return;

  // Decision value before plotting step i: 2 S (i + 1) - L - 2 L m(i).
  std::int64_t m = 0;
  if (len > 0) m = static_cast<std::int64_t>(-FloorDiv(-(2 * lo * rise - len), 2 * Wide{len}));
  std::int64_t decision = static_cast<std::int64_t>(2 * Wide{rise} * (lo + 1) - len - 2 * Wide{len} * m);
  const int steps = static_cast<int>(hi - lo);
  std::int64_t major = major0 + majorSign * static_cast<std::int64_t>(lo);
  std::int64_t minor = minor0 + minorSign * m;
  for (int i = 0; i <= steps; ++i) {
    const int x = static_cast<int>(xMajor ? major : minor);
    const int y = static_cast<int>(xMajor ? minor : major);
    pixels_[static_cast<std::size_t>(y) * kWidth + x] = color_;
    if (decision > 0) {
      minor += minorSign;
      decision -= 2 * len;
    }
    decision += 2 * rise;
    major += majorSign;
  }
  ++changes_;
}

void Framebuffer::OutTextXY(int x, int y, std::string_view cp437) {
  if (y < 0 || y > kHeight - 8) return;
  bool painted = false;
  std::int64_t cellX = x;
  for (char ch : cp437) {
    if (cellX >= 0 && cellX <= kWidth - 8) {
      const auto& glyph = Glyph8x8(static_cast<std::uint8_t>(ch));
      for (int row = 0; row < 8; ++row) {
        std::uint8_t bits = glyph[row];
        std::uint8_t* line = &pixels_[static_cast<std::size_t>(y + row) * kWidth + cellX];
        for (int col = 0; bits != 0; ++col, bits = static_cast<std::uint8_t>(bits << 1)) {
          if (bits & 0x80) line[col] = color_;
        }
      }
      painted = true;
    }
    cellX += 8;
  }
  if (!painted) return;
  // A text drawn again where it stands (a label kept over the curves) is
  // still one text.
  const PictureText text{x, y, color_, std::string(cp437)};
  if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(text);
  ++changes_;
}

}  // namespace kiraso
