/*
 * Decodes fuzzer bytes into up to sixteen operations on a Framebuffer, predicts the pixels each
 * should leave, and compares the prediction with the result. Texts, single pixels and clearing are
 * predicted from their rules alone. A line's pixels come from a second, scratch Framebuffer, so
 * they are first tested against geometry and, for near end points, against a separate walk before
 * they serve as the prediction. An empty string means success; otherwise the text describes the
 * first failure, and nothing after it runs.
 */
#pragma once
// The chart picture fed lines, texts and pixels at arbitrary coordinates and
// colours: nothing lands outside it, every line is the Bresenham line between
// its end points as far as it lies on the picture, every text cell is placed
// as given or left out whole, and a change always counts as one.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "picture/framebuffer.hpp"

namespace kiraso::fuzz {

// The line checks multiply two distances taken from int coordinates. A length can come near 2^32
// and an offset near 2^31, so twice their product reaches about 2^64, too much for long long.
__extension__ typedef __int128 Wide;

inline std::string Point(long long x, long long y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

inline bool OnPicture(long long x, long long y) {
  return x >= 0 && x < Framebuffer::kWidth && y >= 0 && y < Framebuffer::kHeight;
}

// The pixels of the line from (x1, y1) to (x2, y2) as the picture draws
// it, found on a scratch picture of colour 0; indices in increasing order.
inline std::vector<std::size_t> LinePixels(Framebuffer& scratch, int x1, int y1, int x2, int y2) {
  // The search below takes each byte of 15 for a pixel of this line, so whatever the previous call
  // drew has to go first.
  scratch.Clear();
  scratch.SetColor(15);
  scratch.Line(x1, y1, x2, y2);
  std::vector<std::size_t> lit;
  const std::uint8_t* start = scratch.Data().data();
  const std::uint8_t* end = start + scratch.Data().size();
  for (const std::uint8_t* p = start; p < end; ++p) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, 15, static_cast<std::size_t>(end - p)));
    // The test must come before the push: a null p would make the index meaningless.
    if (p == nullptr) break;
    lit.push_back(static_cast<std::size_t>(p - start));
  }
  return lit;
}

// Checks the line's pixels against its end points without walking from an
// end point that may lie billions of pixels away.
inline std::string CheckLineShape(const std::vector<std::size_t>& lit, int x1, int y1, int x2, int y2) {
  const std::string name = "line " + Point(x1, y1) + "-" + Point(x2, y2) + ": ";
  const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
  // The major axis is the one with the longer extent, x on a tie. A zero length therefore means
  // that both extents are zero and the line is a single point.
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const long long major0 = xMajor ? x1 : y1, minor0 = xMajor ? y1 : x1;
  const long long majorDelta = xMajor ? dx : dy, minorDelta = xMajor ? dy : dx;
  const int majorSign = majorDelta < 0 ? -1 : 1, minorSign = minorDelta < 0 ? -1 : 1;
  const Wide len = majorDelta < 0 ? -Wide{majorDelta} : Wide{majorDelta};
  const Wide rise = minorDelta < 0 ? -Wide{minorDelta} : Wide{minorDelta};
  const int majorSize = xMajor ? Framebuffer::kWidth : Framebuffer::kHeight;
  const int minorSize = xMajor ? Framebuffer::kHeight : Framebuffer::kWidth;

  std::vector<int> perMajor(static_cast<std::size_t>(majorSize), 0);
  for (std::size_t index : lit) {
    const long long x = static_cast<long long>(index % Framebuffer::kWidth);
    const long long y = static_cast<long long>(index / Framebuffer::kWidth);
    const long long major = xMajor ? x : y, minor = xMajor ? y : x;
    // Multiplying by the sign makes step count forward from the first end point whichever way the
    // line runs, so one set of comparisons serves all directions.
    const Wide step = Wide{major - major0} * majorSign;
    const Wide offset = Wide{minor - minor0} * minorSign;
    // Within the span, and at most half a pixel off the ideal line.
    const Wide error = 2 * len * offset - 2 * step * rise;
    // The error is the distance from the ideal line times 2 * len, which makes half a pixel equal
    // len without any division. For (0,0)-(4,2), pixel (1,1) has 2*4*1 - 2*1*2 = 4 = len and just
    // passes, while (1,2) gives 12 and fails. A single point has error 0 at every offset, so that
    // case needs its own test.
    if (step < 0 || step > len || error > len || error < -len || (len == 0 && offset != 0)) {
      return name + "pixel " + Point(x, y) + " is off the line";
    }
    if (++perMajor[static_cast<std::size_t>(major)] > 1) return name + "two pixels at " + Point(x, y);
  }
  for (const auto& [ex, ey] : {std::pair<long long, long long>{x1, y1}, {x2, y2}}) {
    const std::size_t index = static_cast<std::size_t>(ey * Framebuffer::kWidth + ex);
    // The binary search relies on the increasing order of lit. The index of a point off the
    // picture may have wrapped, but OnPicture is asked first and keeps it from being used.
    if (OnPicture(ex, ey) && !std::binary_search(lit.begin(), lit.end(), index)) {
      return name + "end point " + Point(ex, ey) + " missing";
    }
  }
  // Wherever the ideal line runs well inside the picture, a pixel must be there.
  const Wide unit = len == 0 ? 1 : len;
  // The checks above would accept a line with pixels left out; this pass finds the columns or rows
  // it skipped.
  for (int major = 0; major < majorSize; ++major) {
    const Wide step = Wide{major - major0} * majorSign;
    if (step < 0 || step > len || perMajor[static_cast<std::size_t>(major)] != 0) continue;
    const Wide scaled = Wide{minor0} * unit + minorSign * step * rise;  // the ideal minor coordinate times len
    // One pixel of margin is kept on both sides, because a pixel rounded by up to half could fall
    // outside at the very edge, where its absence is no gap.
    if (scaled >= unit && scaled <= unit * (minorSize - 2)) {
      return name + "gap at " + (xMajor ? "x = " : "y = ") + std::to_string(major);
    }
  }
  return {};
}

// For end points near the picture: the pixels of the textbook walk from end to end.
inline std::vector<std::size_t> WalkedLine(int x1, int y1, int x2, int y2) {
  std::vector<std::size_t> lit;
  // The differences are taken in int and each step is visited, so callers must keep the end points
  // close together; CheckFramebuffer allows -4096 to 4096.
  const long long dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const long long len = xMajor ? dx : dy, rise = xMajor ? dy : dx;
  long long x = x1, y = y1, decision = 2 * rise - len;
  for (long long i = 0; i <= len; ++i) {
    if (OnPicture(x, y)) lit.push_back(static_cast<std::size_t>(y * Framebuffer::kWidth + x));
    // Only a decision above zero moves the minor axis, so an exact half stays on the old row or
    // column: (0,0)-(4,2) starts at 2*2 - 4 = 0 and lights (0,0), (1,0), (2,1), (3,1), (4,2).
    if (decision > 0) {
      if (xMajor) y += sy; else x += sx;
      decision -= 2 * len;
    }
    decision += 2 * rise;
    if (xMajor) x += sx; else y += sy;
  }
  // The walk may run right to left or upwards, while LinePixels gives rising indices; sorting
  // makes the two comparable.
  std::sort(lit.begin(), lit.end());
  return lit;
}

inline std::string CheckFramebuffer(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  auto picture = std::make_unique<Framebuffer>();
  auto scratch = std::make_unique<Framebuffer>();
  // Values missing at the end of the input read as 0, so an operation cut short still runs.
  for (int step = 0; !in.Empty() && step < 16; ++step) {
    const PixelVector before = picture->Data();
    const std::uint64_t generation = picture->Generation();
    PixelVector expected = before;
    const std::uint8_t op = in.Byte();
    std::string what;
    switch (op % 5) {
      case 0: {
        const std::uint8_t colour = in.Byte();
        picture->SetColor(colour);
        if (picture->Color() != (colour & 15)) return "SetColor(" + std::to_string(colour) + ") kept no colour";
        // A colour change touches no pixel, so the comparison after the switch is skipped.
        continue;
      }
      case 1: {
        const int x1 = in.Coordinate(), y1 = in.Coordinate(), x2 = in.Coordinate(), y2 = in.Coordinate();
        what = "line " + Point(x1, y1) + "-" + Point(x2, y2);
        const std::vector<std::size_t> lit = LinePixels(*scratch, x1, y1, x2, y2);
        if (std::string failure = CheckLineShape(lit, x1, y1, x2, y2); !failure.empty()) return failure;
        const auto near = [](int v) { return v >= -4096 && v <= 4096; };
        if (near(x1) && near(y1) && near(x2) && near(y2) && lit != WalkedLine(x1, y1, x2, y2)) {
          return what + ": pixels differ from the walk between the end points";
        }
        // The scratch picture drew in 15, so only the positions are taken over; the colour is the
        // one now set on the picture.
        for (std::size_t index : lit) expected[index] = picture->Color();
        picture->Line(x1, y1, x2, y2);
        break;
      }
      case 2: {
        const int x = in.Coordinate(), y = in.Coordinate();
        // The length byte is read before the text, which holds at most 99 characters and fewer
        // when the input runs out.
        const std::string text = in.Bytes(in.Byte() % 100);
        what = "text at " + Point(x, y);
        for (std::size_t k = 0; k < text.size(); ++k) {
          // Computed in long long, since x may lie near the top of the int range and adding 8 per
          // character would overflow.
          const long long cellX = x + 8LL * static_cast<long long>(k);
          if (cellX < 0 || cellX > Framebuffer::kWidth - 8 || y < 0 || y > Framebuffer::kHeight - 8) continue;
          const auto& glyph = Glyph8x8(static_cast<std::uint8_t>(text[k]));
          for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
              // Bit 7 is the leftmost pixel of a glyph row. Clear bits leave the expected pixel as
              // it was, so text has no background.
              if (glyph[row] & (0x80 >> col)) {
                expected[static_cast<std::size_t>(y + row) * Framebuffer::kWidth + cellX + col] = picture->Color();
              }
            }
          }
        }
        picture->OutTextXY(x, y, text);
        break;
      }
      case 3: {
        const int x = in.Coordinate(), y = in.Coordinate();
        what = "pixel " + Point(x, y);
        if (OnPicture(x, y)) expected[static_cast<std::size_t>(y) * Framebuffer::kWidth + x] = picture->Color();
        picture->PutPixel(x, y);
        break;
      }
      default:
        what = "clear";
        std::fill(expected.begin(), expected.end(), 0);
        picture->Clear();
        break;
    }
    const PixelVector& after = picture->Data();
    if (after.size() != expected.size()) return what + ": the picture changed its size";
    for (std::size_t i = 0; after != expected && i < after.size(); ++i) {
      if (after[i] != expected[i]) {
        return what + ": pixel " + Point(static_cast<long long>(i % Framebuffer::kWidth),
                                         static_cast<long long>(i / Framebuffer::kWidth)) + " is " +
               std::to_string(after[i]) + ", wanted " + std::to_string(expected[i]);
      }
    }
    // Only a change without a new generation fails; a generation that moves on though no pixel
    // changed is accepted.
    if (after != before && picture->Generation() == generation) return what + ": a change did not count";
  }
  return {};
}

}  // namespace kiraso::fuzz
