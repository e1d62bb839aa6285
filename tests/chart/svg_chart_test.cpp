// The chart as SVG, parsed back: drawn again from its elements alone it is
// the pixel chart, pixel for pixel; its texts are the chart's texts; each
// run's curve is one polyline through the columns' points.

#include "chart/svg_chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_frame.hpp"
#include "chart/chart_phase.hpp"
#include "chart/chart_views.hpp"
#include "chart/curve_plot.hpp"
#include "chart/headless_chart.hpp"
#include "console/cp437.hpp"
#include "sim/throw_run.hpp"
#include "testing/memory_backend.hpp"

namespace kiraso {
namespace {

// Turns the five predefined XML entities back into characters. The ampersand comes last, so that
// "&amp;lt;" ends as the text "&lt;" and not as "<". Each search resumes one place after the last
// replacement, so "&amp;amp;" becomes "&amp;" and is not reduced again.
std::string XmlUnescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), plain);
    }
  }
  return text;
}

// The document read back, element by element, and drawn on a picture of its
// own. Fails the test on anything it does not know.
struct ParsedSvg {
  Framebuffer Picture;
  // In document order, with the y of the cell's top row and the string in code page 437, to
  // compare directly with the texts of the original picture.
  std::vector<PictureText> Texts;
  std::vector<std::vector<std::pair<int, int>>> Polylines;
  // Runs parallel to Polylines: the same index gives the colour of that curve.
  std::vector<std::uint8_t> PolylineColors;
  // Starts at zero and is filled by index from the style rules, so a nonzero colour without a rule
  // shows up as a difference.
  Palette Colors{};
};

// Reads line by line and so relies on one element per line. Elements are drawn in document order,
// which lets later ones cover earlier ones as an SVG viewer would. The checks are EXPECT and not
// ASSERT because ASSERT needs a function returning void.
ParsedSvg Parse(const std::string& document) {
  ParsedSvg parsed;
  std::istringstream in(document);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  std::getline(in, line);
  EXPECT_NE(line.find("viewBox=\"0 0 640 480\""), std::string::npos) << line;
  EXPECT_NE(line.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos) << line;
  // Colours are taken from the stroke rules alone; the matching fill rules are not compared.
  const std::regex colour(R"(\.s(\d+)\{stroke:#([0-9A-F]{6})\})");
  // Coordinates are digits only, so a negative one would end up as an unknown element. The half
  // pixel shift is demanded as literal text: it puts a stroke on pixel centres, while the numbers
  // themselves stay whole pixel positions.
  const std::regex lineElement(R"re(<line x1="(\d+)" y1="(\d+)" x2="(\d+)" y2="(\d+)" transform="translate\(\.5 \.5\)" class="s(\d+)"/>)re");
  const std::regex rectElement(R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" class="f(\d+)"/>)re");
  const std::regex textElement(R"re(<text x="(\d+)" y="(\d+)" textLength="(\d+)" class="f(\d+)">([^<]*)</text>)re");
  const std::regex polylineElement(R"re(<polyline points="([0-9, ]+)" transform="translate\(\.5 \.5\)" class="s(\d+)"/>)re");
  bool inStyle = false, ended = false, background = false;
  while (std::getline(in, line)) {
    std::smatch m;
    if (line == "<style>") {
      // Both style tags are tested before the inStyle branch, which would otherwise swallow the
      // closing tag and everything after it.
      inStyle = true;
    } else if (line == "</style>") {
      inStyle = false;
    } else if (inStyle) {
      if (std::regex_search(line, m, colour)) {
        parsed.Colors[static_cast<std::size_t>(std::stoi(m[1]))] = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
      }
    } else if (line == "<rect width=\"640\" height=\"480\" class=\"f0\"/>") {
      // This rect has no x or y and would not match rectElement. Nothing needs drawing for it, as
      // a new Framebuffer is already colour 0 throughout.
      background = true;
    } else if (std::regex_match(line, m, lineElement)) {
      parsed.Picture.SetColor(static_cast<std::uint8_t>(std::stoi(m[5])));
      parsed.Picture.Line(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]));
    } else if (std::regex_match(line, m, rectElement)) {
      parsed.Picture.SetColor(static_cast<std::uint8_t>(std::stoi(m[5])));
      // A rect is filled row by row. Its width counts the first column, so x 100 with width 41
      // ends at column 140, hence the minus one.
      for (int dy = 0; dy < std::stoi(m[4]); ++dy) {
        const int y = std::stoi(m[2]) + dy;
        parsed.Picture.Line(std::stoi(m[1]), y, std::stoi(m[1]) + std::stoi(m[3]) - 1, y);
      }
    } else if (std::regex_match(line, m, textElement)) {
      const std::string cp437 = Cp437FromUtf8(XmlUnescaped(m[5]));
      // Eight pixels per character, counted after unescaping and conversion: "&lt;" is one
      // character and needs a length of 8, not 32.
      EXPECT_EQ(std::stoi(m[3]), 8 * static_cast<int>(cp437.size())) << line;
      const auto color = static_cast<std::uint8_t>(std::stoi(m[4]));
      parsed.Picture.SetColor(color);
      // SVG places text by its baseline, OutTextXY by the top of the cell, seven rows higher: y 27
      // in the document is row 20 here.
      parsed.Picture.OutTextXY(std::stoi(m[1]), std::stoi(m[2]) - 7, cp437);
      parsed.Texts.push_back({std::stoi(m[1]), std::stoi(m[2]) - 7, color, cp437});
    } else if (std::regex_match(line, m, polylineElement)) {
      std::vector<std::pair<int, int>> points;
      std::istringstream list(m[1].str());
      std::string point;
      while (list >> point) {
        const std::size_t comma = point.find(',');
        points.emplace_back(std::stoi(point.substr(0, comma)), std::stoi(point.substr(comma + 1)));
      }
      const auto color = static_cast<std::uint8_t>(std::stoi(m[2]));
      parsed.Picture.SetColor(color);
      // Starts at 1 since each step joins a point to the one before it; 609 points give 608 lines,
      // and a lone point would draw nothing.
      for (std::size_t i = 1; i < points.size(); ++i) {
        parsed.Picture.Line(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
      }
      parsed.Polylines.push_back(points);
      parsed.PolylineColors.push_back(color);
    } else if (line == "</svg>") {
      ended = true;
    } else if (line.rfind("<title>", 0) != 0) {
      // Cut to 200 characters because a polyline with hundreds of points would flood the message.
      ADD_FAILURE() << "unknown element: " << line.substr(0, 200);
    }
  }
  // Together with the end flag this catches a document that was cut short but held only known
  // elements.
  EXPECT_TRUE(background);
  EXPECT_TRUE(ended);
  return parsed;
}

struct SvgCase {
  std::int32_t N;
  std::uint16_t Runs;
  bool Band;
};

TEST(SvgChartTest, ParsedBackItIsThePixelChart) {
  const SvgCase cases[] = {{25, 3, false}, {1000, 6, true}, {100000, 5, true}};
  for (const SvgCase& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.N));
    HeadlessChart chart;
    SvgRecorder svg;
    // The recorder has to be attached before DrawFrame, or the frame's lines and texts would be
    // lacking in the document.
    chart.Gfx().Record(&svg);
    ChartLook look;
    look.Band = c.Band;
    look.Probability = 0.3;
    look.ProbabilityLabel = "p = 0,3 & <1>";  // characters XML must escape
    look.Colors = kProjectorPalette;
    chart.DrawFrame(c.N, look);
    auto state = std::make_unique<SimulationState>();
    state->ThrowCount = c.N;
    state->RunCount = c.Runs;
    RandomSource random(0x5EED, 0x4CCCCCCDu);
    NullRawListSink sink;
    // Makes the first run only; DrawAllRuns takes over from this state for the rest.
    RunThrows(*state, random, sink);
    // The runs each as the plain loop gives them, for the polylines.
    auto plain = std::make_unique<SimulationState>(*state);
    // State and generator are both copied before DrawAllRuns uses them, so the plain loop starts
    // from the same first run and the same random numbers.
    RandomSource plainRandom = random;
    FixedClock clock;
    ASSERT_TRUE(DrawAllRuns(*state, random, chart.Gfx(), nullptr, clock, 0));

    const ParsedSvg parsed = Parse(svg.Document(chart.Picture().Colors(), "Kiraso"));
    EXPECT_EQ(parsed.Colors, kProjectorPalette);
    const Framebuffer& picture = chart.Picture();
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      for (int x = 0; x < Framebuffer::kWidth; ++x) {
        // ASSERT stops at the first differing pixel; EXPECT could report up to 307200 of them.
        ASSERT_EQ(parsed.Picture.At(x, y), picture.At(x, y)) << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(parsed.Texts, picture.Texts());

    // Two polylines per run, KopfCurve before ZahlCurve: run 2 owns the indices 4 and 5.
    ASSERT_EQ(parsed.Polylines.size(), 2u * c.Runs);
    for (std::uint16_t run = 0; run < c.Runs; ++run) {
      // Run 0 is already in the copied state; running it again would put the comparison one run
      // ahead.
      if (run > 0) RunThrowsPlain(*plain, plainRandom, sink);
      for (int face = 0; face < 2; ++face) {
        const std::vector<std::pair<int, int>>& points = parsed.Polylines[2u * run + static_cast<unsigned>(face)];
        EXPECT_EQ(parsed.PolylineColors[2u * run + static_cast<unsigned>(face)], face == 0 ? 1 : 3);
        // Columns 31 to 639 inclusive.
        ASSERT_EQ(points.size(), 609u);
        const auto& curve = face == 0 ? plain->KopfCurve : plain->ZahlCurve;
        for (int x = 31; x <= 639; ++x) {
          // Column 31 is where the curve starts and takes entry 0; the columns after it ask
          // ColumnEntry which sample they show.
          const int entry = x == 31 ? 0 : ColumnEntry(c.N, plain->SampleStep, x);
          // Three pixels per unit, upwards from row 390: a curve value of 0 lies on row 390, one
          // of 50 on row 240.
          ASSERT_EQ(points[static_cast<std::size_t>(x - 31)], std::make_pair(x, 390 - 3 * curve[static_cast<std::size_t>(entry)]))
              << "run " << run << " face " << face << " column " << x;
        }
      }
    }
  }
}

TEST(SvgChartTest, BarsAndSinglePixelsAreRects) {
  HeadlessChart chart;
  SvgRecorder svg;
  chart.Gfx().Record(&svg);
  chart.DrawFrame(10);
  chart.Gfx().SetColor(4);
  // Both corners belong to the bar, so the width is 140 - 100 + 1 = 41 and the height 379 - 200 +
  // 1 = 180.
  chart.Gfx().Bar(100, 200, 140, 379);
  // A line of no length has no visible stroke in SVG with the default caps, so a single pixel must
  // be written as a 1 by 1 rect.
  chart.Gfx().Line(5, 6, 5, 6);
  const std::string& elements = svg.Elements();
  EXPECT_NE(elements.find("<rect x=\"100\" y=\"200\" width=\"41\" height=\"180\" class=\"f4\"/>"), std::string::npos);
  EXPECT_NE(elements.find("<rect x=\"5\" y=\"6\" width=\"1\" height=\"1\" class=\"f4\"/>"), std::string::npos);
  const ParsedSvg parsed = Parse(svg.Document(kEgaPalette));
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) ASSERT_EQ(parsed.Picture.At(x, y), chart.Picture().At(x, y));
  }
  // A new picture forgets what was recorded of the old one.
  chart.Gfx().Open(nullptr);
  // Opening with a null screen leaves Graphics closed, yet the recorder is emptied all the same.
  EXPECT_TRUE(svg.Elements().empty());
}

// The other views with the first run marked, recorded as they are drawn:
// parsed back each is its pixel picture, the mark a polyline or a bar of its
// own in colour 9.
TEST(SvgChartTest, TheViewsWithTheFirstRunMarked) {
  for (const ChartView view : {ChartView::Difference, ChartView::Histogram, ChartView::Streaks, ChartView::Leads}) {
    SCOPED_TRACE(std::string(ViewName(view)));
    HeadlessChart chart;
    SvgRecorder svg;
    chart.Gfx().Record(&svg);
    ChartLook look;
    look.Frame = false;
    chart.DrawFrame(1000, look);
    ViewSeries series;
    series.ThrowCount = 1000;
    series.FirstSeed = 1987;
    series.Runs = 20;
    series.Band = true;
    series.MarkFirst = true;
    FixedClock clock;
    ASSERT_TRUE(DrawView(view, series, ViewWords{}, chart.Gfx(), nullptr, clock, nullptr));
    const ParsedSvg parsed = Parse(svg.Document(kEgaPalette));
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      for (int x = 0; x < Framebuffer::kWidth; ++x) {
        ASSERT_EQ(parsed.Picture.At(x, y), chart.Picture().At(x, y)) << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(parsed.Texts, chart.Picture().Texts());
    if (view == ChartView::Difference) {
      // One curve for each of the 20 runs and the marked first run once more.
      ASSERT_EQ(parsed.PolylineColors.size(), 21u);
      EXPECT_EQ(parsed.PolylineColors.back(), 9);  // after the last run
      EXPECT_EQ(std::count(parsed.PolylineColors.begin(), parsed.PolylineColors.end(), 9), 1);
    } else {
      const std::string& elements = svg.Elements();
      // The closing "/>" keeps text elements in colour 9 out of the search, as their class is
      // followed by a plain ">". The second search starts one past the first hit and must find
      // nothing, so there is exactly one marked bar.
      const std::size_t bar = elements.find("class=\"f9\"/>");
      ASSERT_NE(bar, std::string::npos);
      EXPECT_EQ(elements.find("class=\"f9\"/>", bar + 1), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kiraso
