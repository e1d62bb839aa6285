#pragma once
// Helpers for comparing chart pictures: a stable hash to pin golden
// pictures, and a printable dump to show what was drawn when one differs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "files/png_writer.hpp"

namespace kiraso::testing_support {

// 64-bit FNV-1a over the colour indices, row by row.
inline std::uint64_t PictureHash(const Framebuffer& picture) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (std::uint8_t pixel : picture.Data()) {
    hash ^= pixel;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// One character per pixel ('.' for colour 0, else the colour's hex digit),
// one line per row, for the rectangle [x0, x1] x [y0, y1].
inline std::string Dump(const Framebuffer& picture, int x0, int y0, int x1, int y1) {
  std::string out;
  for (int y = y0; y <= y1; ++y) {
    out += std::to_string(y) + (y < 10 ? "   " : y < 100 ? "  " : " ");
    for (int x = x0; x <= x1; ++x) {
      const int c = picture.At(x, y);
      out += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    out += '\n';
  }
  return out;
}

// The dump of everything drawn: the rectangle around all non-zero pixels.
inline std::string DumpDrawn(const Framebuffer& picture) {
  int x0 = Framebuffer::kWidth, y0 = Framebuffer::kHeight, x1 = -1, y1 = -1;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (picture.At(x, y) == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return "(nothing drawn)\n";
  return "columns " + std::to_string(x0) + ".." + std::to_string(x1) + "\n" +
         Dump(picture, x0, y0, x1, y1);
}

// Compares with a pinned hash; on a mismatch prints the new hash, saves the
// picture as a PNG to look at and dumps what was drawn.
inline void ExpectPictureHash(const Framebuffer& picture, std::uint64_t expected,
                              const std::string& name) {
  const std::uint64_t actual = PictureHash(picture);
  if (actual == expected) return;
  const std::string path = ::testing::TempDir() + name + ".png";
  std::string error;
  const bool saved = SavePng(picture, path.c_str(), &error);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%016llX", static_cast<unsigned long long>(actual));
  ADD_FAILURE() << name << ": picture hash " << hex << " differs from the pinned one; "
                << (saved ? "saved as " + path : error) << "\n"
                << DumpDrawn(picture);
}

}  // namespace kiraso::testing_support
