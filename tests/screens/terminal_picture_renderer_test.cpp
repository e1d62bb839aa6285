// The chart's picture turned into terminal output: symbols with their
// colours, and sixel and the other pixel protocols read back exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture/framebuffer.hpp"
#include "screens/chart_probe.hpp"
#include "screens/terminal_picture_renderer.hpp"
#include "tests/screens/screens_check.hpp"
#include "tests/support/sixel_image.hpp"

namespace kiraso {
namespace {

// Sixel colours are whole percentages: #AA is 67 %, which reads back as #AB.
bool CloseColour(std::uint32_t a, std::uint32_t b, int tolerance = 1) {
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// The first pixel where the decoded image differs from the picture (black
// outside it), or an empty string when all agree.
std::string FirstDifference(const SixelImage& image, const Framebuffer& picture) {
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      std::uint32_t want = x < Framebuffer::kWidth && y < Framebuffer::kHeight ? kEgaPalette[picture.At(x, y)] : 0;
      if (!CloseColour(image.At(x, y), want)) {
        char text[80];
        std::snprintf(text, sizeof text, "(%d,%d) is %06X, wanted %06X", x, y, image.At(x, y), want);
        return text;
      }
    }
  }
  return {};
}

const Environment kTrueColorXterm = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};

TEST(TerminalPictureRendererTest, SymbolsCarryColoursAndEndRowsWithCarriageReturns) {
  TerminalPictureRenderer renderer(ChartMode::Symbols, kTrueColorXterm);
  std::string out = renderer.Render(SamplePicture(), {40, 16, 0, 0}, {});
  ASSERT_FALSE(out.empty());
  // 24-bit SGR with the palette's green exactly: the colours are not blended.
  EXPECT_NE(out.find(";2;0;170;0m"), std::string::npos) << Visible(out.substr(0, 400));
  std::size_t rows = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\n') continue;
    ++rows;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(out[i - 1], '\r') << "bare line feed at " << i;
  }
  SymbolLayout layout = PlanSymbolLayout({40, 16, 0, 0}, 0.5);
  EXPECT_GE(rows + 1, static_cast<std::size_t>(layout.Rows));
}

TEST(TerminalPictureRendererTest, SymbolsUseTheSixteenColourSgrWithoutTrueColour) {
  TerminalPictureRenderer renderer(ChartMode::Symbols, {{"TERM", "linux"}});
  std::string out = renderer.Render(SamplePicture(), {40, 16, 0, 0}, {});
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
  EXPECT_NE(out.find("\x1b["), std::string::npos);
  // The green block: ANSI green, as foreground (32) or background (42).
  EXPECT_TRUE(out.find("32m") != std::string::npos || out.find("42m") != std::string::npos ||
              out.find(";32") != std::string::npos || out.find(";42") != std::string::npos)
      << Visible(out.substr(0, 400));
}

TEST(TerminalPictureRendererTest, SixelForAnXtermChafaDoesNotKnow) {
  // chafa's entry for a plain xterm has no sixel sequences: the fallback supplies them.
  TerminalPictureRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  std::string out = renderer.Render(SamplePicture(), {100, 40, 1000, 800}, {10, 20});
  ASSERT_GT(out.size(), 1000u);
  EXPECT_EQ(out.substr(0, 2), "\x1bP") << Visible(out.substr(0, 40));
  EXPECT_NE(out.find("\"1;1;640;480"), std::string::npos) << Visible(out.substr(0, 40));
  EXPECT_EQ(out.substr(out.size() - 2), "\x1b\\");
  // Pixel for pixel the picture: no resampling blurred the one-pixel lines.
  SixelImage image = DecodeSixel(out);
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 480);
  Framebuffer picture = SamplePicture();
  EXPECT_EQ(FirstDifference(image, picture), "");
  EXPECT_TRUE(CloseColour(image.At(30, 150), 0x00AA00));
  EXPECT_TRUE(CloseColour(image.At(31, 300), 0x0000AA)) << std::hex << image.At(31, 300);
}

TEST(TerminalPictureRendererTest, SixelKeepsAllSixteenColoursExact) {
  // Bands of every colour with the chart's lines over them, in the amounts
  // that made chafa's own palette drift.
  Framebuffer picture;
  for (int c = 0; c < 16; ++c) {
    picture.SetColor(static_cast<std::uint8_t>(c));
    for (int y = c * 30; y < c * 30 + 30; ++y) picture.Line(0, y, 639, y);
  }
  picture.SetColor(2);
  picture.Line(30, 0, 30, 479);
  picture.SetColor(1);
  for (int x = 40; x < 640; x += 7) picture.Line(x, 0, x - 40, 479);
  picture.SetColor(3);
  for (int x = 43; x < 640; x += 11) picture.Line(x - 43, 0, x, 479);
  TerminalPictureRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  SixelImage image = DecodeSixel(renderer.Render(picture, {100, 40, 1000, 800}, {10, 20}));
  ASSERT_EQ(image.Width, 640);
  EXPECT_EQ(FirstDifference(image, picture), "");
}

TEST(TerminalPictureRendererTest, SixelPaddedToWholeCellsKeepsThePictureExact) {
  TerminalPictureRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  SixelImage image = DecodeSixel(renderer.Render(SamplePicture(), {120, 45, 0, 0}, {9, 17}));
  ASSERT_EQ(image.Width, 648);
  ASSERT_EQ(image.Height, 492);
  EXPECT_EQ(FirstDifference(image, SamplePicture()), "");
}

TEST(TerminalPictureRendererTest, SixelGrowsByTheLargestWholeFactorPixelForPixel) {
  // 200 x 60 cells of 10 x 20: room for twice the picture, each pixel a 2 x 2 square.
  TerminalPictureRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  const Framebuffer picture = SamplePicture();
  SixelImage image = DecodeSixel(renderer.Render(picture, {200, 60, 2000, 1200}, {10, 20}));
  ASSERT_EQ(image.Width, 1280);
  ASSERT_EQ(image.Height, 960);
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      const std::uint32_t want = kEgaPalette[picture.At(x / 2, y / 2)];
      ASSERT_TRUE(CloseColour(image.At(x, y), want))
          << "(" << x << "," << y << ") is " << std::hex << image.At(x, y) << ", wanted " << want;
    }
  }
  // The terminal's limit keeps it at once the size.
  image = DecodeSixel(renderer.Render(picture, {200, 60, 2000, 1200}, {10, 20}, {1000, 1000}));
  ASSERT_EQ(image.Width, 640);
  EXPECT_EQ(FirstDifference(image, picture), "");
}

TEST(TerminalPictureRendererTest, SixelShrunkBelowTheSizeKeepsEveryOnePixelLine) {
  // 80 x 24 cells of 6 x 13: 480 x 299 pixels for the picture.
  TerminalPictureRenderer renderer(ChartMode::Sixels, {{"TERM", "xterm"}});
  SixelImage image = DecodeSixel(renderer.Render(SamplePicture(), {80, 24, 480, 312}, {6, 13}));
  ASSERT_EQ(image.Width, 402);   // in whole cells
  ASSERT_EQ(image.Height, 294);  // in whole sixel bands
  const int width = 391, height = 294;  // 398 x 299, cut down to whole sixel bands
  auto count = [&](std::uint32_t colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) n += CloseColour(image.At(x, y), colour);
    }
    return n;
  };
  // Each line stays unbroken: the vertical axis in one column, the two
  // levels in one row, the blue and cyan lines across the whole width (all
  // of them meet at x 396 of the picture, where one colour must win).
  auto at = [](int pixel, int to, int from) { return ((pixel + 1) * to - 1) / from; };  // as the rows are cut
  const int axisX = at(30, width, 640), levelY = at(240, height, 480), baseY = at(380, height, 480);
  const int top = at(100, height, 480), left = at(28, width, 640);
  EXPECT_EQ(count(0x00AA00, axisX, top, axisX, baseY), baseY - top + 1) << "vertical axis at x " << axisX;
  EXPECT_GE(count(0x00AA00, left, levelY, width - 1, levelY), width - left - 3) << "the 0,5 level at y " << levelY;
  EXPECT_EQ(count(0x00AA00, left, baseY, width - 1, baseY), width - left) << "the horizontal axis at y " << baseY;
  for (std::uint32_t colour : {0x0000AAu, 0x00AAAAu}) {
    int missing = 0;
    for (int x = 20; x < width; ++x) missing += count(colour, x, 0, x, height - 1) == 0;
    EXPECT_LE(missing, 3) << std::hex << colour;
  }
  // Nothing but the palette's colours, black around the picture.
  EXPECT_EQ(count(0, width, 0, image.Width - 1, image.Height - 1), (image.Width - width) * image.Height);
}

TEST(TerminalPictureRendererTest, PixelProtocolsGetThePictureAtItsCellRoundedSize) {
  const struct {
    ChartMode Mode;
    const char* Start;
    const char* Size;
  } cases[] = {
      {ChartMode::Sixels, "\x1bP", "\"1;1;648;492"},  // whole sixel bands
      {ChartMode::Kitty, "\x1b_G", "s=648,v=493"},
      {ChartMode::Iterm, "\x1b]1337;File=", "width=72;height=29"},
  };
  for (const auto& c : cases) {
    TerminalPictureRenderer renderer(c.Mode, {{"TERM", "xterm"}});
    std::string out = renderer.Render(SamplePicture(), {120, 45, 0, 0}, {9, 17});
    SCOPED_TRACE(ChartModeName(c.Mode));
    EXPECT_TRUE(out.starts_with(c.Start)) << Visible(out.substr(0, 60));
    EXPECT_NE(out.find(c.Size), std::string::npos) << Visible(out.substr(0, 80));
  }
}

// Whatever size and cell the terminal claims, every mode draws a bounded
// picture, or nothing when not one sixel band fits.
TEST(TerminalPictureRendererTest, AbsurdSizesAndCellsGiveABoundedPicture) {
  const TerminalSize sizes[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {80, 2, 0, 0}, {10000, 10000, 0, 0},
                                {100, 40, 65535, 65535}, {65535, 65535, 65535, 65535}, {-1, -1, -1, -1}};
  const CellSize cells[] = {{1, 1}, {512, 512}, {2147483647, 2147483647}, {100000, 100000}, {0, 0}, {-5, 3}, {1, 512}};
  for (ChartMode mode : {ChartMode::Sixels, ChartMode::Kitty, ChartMode::Iterm, ChartMode::Symbols}) {
    TerminalPictureRenderer renderer(mode, {{"TERM", "xterm"}});
    for (const TerminalSize& size : sizes) {
      for (CellSize cell : cells) {
        SCOPED_TRACE(std::string(ChartModeName(mode)) + " " + std::to_string(size.Columns) + "x" +
                     std::to_string(size.Rows) + " cells " + std::to_string(cell.Width) + "x" +
                     std::to_string(cell.Height));
        const std::string out = renderer.Render(SamplePicture(), size, cell);
        EXPECT_LT(out.size(), 32u << 20);
      }
    }
  }
}

}  // namespace
}  // namespace kiraso
