/*
 * Turns colour indices into one sixel string: colour registers first, then the picture in bands of
 * six rows. For each band the pixels are gathered into bit columns per colour, and each colour
 * that occurs is then written as its own pass over the same band. Runs are shortened on the way,
 * and blanks are held back until something drawn follows them.
 */
#include "picture/sixel.hpp"

#include <array>

#include "picture/framebuffer.hpp"

namespace kiraso {

namespace {

constexpr int kColours = 16;

// A channel 0..255 as the whole percentage sixel registers take.
int Percent(std::uint32_t value) { return static_cast<int>((value * 100 + 127) / 255); }

// Appends `count` copies of sixel `c`, run-length coded from four on.
void AppendRun(std::string& out, char c, int count) {
  // From four on the coded form is shorter: "!4" and the sixel take three characters, while three
  // copies gain nothing. A count of 0 appends nothing, which callers with no blanks pending rely
  // on.
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

}  // namespace

std::string EncodeSixel(std::span<const std::uint8_t> indices, int width, int height, const Palette& palette) {
  // The second parameter, 1, leaves pixels without a set bit as they are, so one colour's pass
  // does not wipe out another's.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int c = 0; c < kColours; ++c) {
    const std::uint32_t rgb = palette[static_cast<std::size_t>(c)];
    for (const std::string& part : {std::string("#"), std::to_string(c), std::string(";2;"),
                                    std::to_string(Percent(rgb >> 16 & 0xFF)), std::string(";"),
                                    std::to_string(Percent(rgb >> 8 & 0xFF)), std::string(";"),
                                    std::to_string(Percent(rgb & 0xFF))}) {
      out += part;
    }
  }
  // For one band: the six-bit column of each colour at each x.
  std::vector<std::array<std::uint8_t, kColours>> bits(static_cast<std::size_t>(width));
  for (int top = 0; top < height; top += 6) {
    std::array<bool, kColours> used{};
    // The columns are reused, so bits of the band above must go first.
    for (auto& column : bits) column.fill(0);
    for (int row = 0; row < 6 && top + row < height; ++row) {
      const std::uint8_t* line = indices.data() + static_cast<std::size_t>(top + row) * static_cast<std::size_t>(width);
      for (int x = 0; x < width; ++x) {
        const int c = line[x] & (kColours - 1);
        // The top row is the lowest bit: a colour in rows 0 and 2 gives 5, sent as '?' + 5, which
        // is 'D'.
        bits[static_cast<std::size_t>(x)][static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1u << row);
        used[static_cast<std::size_t>(c)] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < kColours; ++c) {
      if (!used[static_cast<std::size_t>(c)]) continue;
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += '#';
      out += std::to_string(c);
      // Sixels lie between '?' and '~', so 0 matches none and the first column starts a run.
      char run = 0;
      int count = 0;
      int blanks = 0;  // empty sixels held back: none is written at a line's end
      for (int x = 0; x < width; ++x) {
        const char sixel = static_cast<char>('?' + bits[static_cast<std::size_t>(x)][static_cast<std::size_t>(c)]);
        if (sixel == run) {
          ++count;
          continue;
        }
        if (count > 0) {
          if (run == '?') {
            blanks += count;
          } else {
            // Held blanks move the position right to where this run starts, so they must be
            // written before it.
            AppendRun(out, '?', blanks);
            blanks = 0;
            AppendRun(out, run, count);
          }
        }
        run = sixel;
        count = 1;
      }
      // The loop writes a run only when the sixel changes, so the last one is still open here; if
      // blank, it is dropped.
      if (count > 0 && run != '?') {
        AppendRun(out, '?', blanks);
        AppendRun(out, run, count);
      }
    }
    // Moves to the next band; left out after the last, so no empty band follows.
    if (top + 6 < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace kiraso
