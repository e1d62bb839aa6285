// Renders the program's icon: the chart of a fixed seed, as the program draws
// it, shrunk to fit and centred on a square black canvas, written as a PNG of
// the given size. Built from the pure rooms and run at build time.
//
//   kiraso_chart_icon SIZE FILE.png

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_phase.hpp"
#include "chart/headless_chart.hpp"
#include "files/png_writer.hpp"
#include "picture/framebuffer.hpp"
#include "picture/resample.hpp"
#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {
namespace {

// The chart of the icon: five runs of 150 throws from seed 1987, few enough
// that the curves stay apart at the icon's sizes while they close in on 0,5.
constexpr std::uint32_t kIconSeed = 1987;
constexpr std::int32_t kIconThrows = 150;
constexpr std::uint16_t kIconRuns = 5;

class StillClock final : public Clock {
 public:
  TimeOfDay Now() override { return {}; }
  double MonotonicSeconds() override { return 0; }
};

Framebuffer DrawIconChart() {
  HeadlessChart chart;
  StillClock clock;
  NullRawListSink noList;

  SimulationState state;
  state.ThrowCount = kIconThrows;
  state.RunCount = kIconRuns;
  state.FirstRun = true;
  RandomSource random(kIconSeed);
  RunThrows(state, random, noList);
  chart.DrawFrame(state.ThrowCount);
  state.FirstRun = false;
  DrawAllRuns(state, random, chart.Gfx(), nullptr, clock, 1);
  return chart.Picture();
}

// The picture shrunk to `size` pixels wide, its height in proportion, in the
// middle of a size x size black square.
std::vector<std::uint8_t> Centred(const Framebuffer& picture, int size) {
  const int height = size * Framebuffer::kHeight / Framebuffer::kWidth;
  const std::vector<std::uint8_t> shrunk =
      ResamplePicture(picture.Data(), Framebuffer::kWidth, Framebuffer::kHeight, size, height, size, height);
  std::vector<std::uint8_t> square(static_cast<std::size_t>(size) * size, 0);
  const int top = (size - height) / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < size; ++x) {
      square[static_cast<std::size_t>(y + top) * size + x] = shrunk[static_cast<std::size_t>(y) * size + x];
    }
  }
  return square;
}

// Through the program's own PNG writer: an indexed PNG with the EGA palette.
bool WriteIcon(const std::vector<std::uint8_t>& indices, int size, const char* path) {
  std::string error;
  if (!SaveIndexedPng(indices, size, size, path, &error)) {
    std::fprintf(stderr, "kiraso_chart_icon: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace
}  // namespace kiraso

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: kiraso_chart_icon SIZE FILE.png (SIZE from 16 to 1024)\n");
    return 2;
  }
  const kiraso::Framebuffer chart = kiraso::DrawIconChart();
  return kiraso::WriteIcon(kiraso::Centred(chart, size), size, argv[2]) ? 0 : 1;
}
