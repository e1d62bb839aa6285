#pragma once
// The chart as an SVG document: every drawing call of the facade recorded
// as a vector element, in drawing order, on a 640 x 480 view box. Lines and
// curves stroke the pixel centres (a vertex (x, y) stands for the pixel whose
// top-left corner is (x, y)); texts are <text> elements of their real
// characters; one <polyline> per curve of a run; bars and single pixels are
// <rect>s. Colours are the palette's, given when the document is made.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "chart/graphics.hpp"
#include "picture/framebuffer.hpp"

namespace kiraso {

// A curve chart of more runs than this is not written as SVG: each run adds
// about 10 kB.
inline constexpr std::uint32_t kMostSvgRuns = 5000;

class SvgRecorder final : public DrawingRecorder {
 public:
  void Cleared() override;
  void Line(int x1, int y1, int x2, int y2, std::uint8_t color) override;
  void Text(int x, int y, std::uint8_t color, std::string_view cp437) override;
  void Curve(std::uint8_t color, int firstX, std::span<const std::int16_t> ys) override;
  void Bar(int left, int top, int right, int bottom, std::uint8_t color) override;

  // The whole document, the background in colour 0 of `palette` first.
  // `title`, if not empty, becomes its <title>.
  std::string Document(const Palette& palette, std::string_view title = {}) const;
  // The elements alone, for a document that holds the chart inline (with
  // StyleRules in its style sheet).
  const std::string& Elements() const { return body_; }
  // The style sheet's rules: strokes, texts and the palette's classes.
  static std::string StyleRules(const Palette& palette);
  std::size_t Curves() const { return curves_; }

 private:
  std::string body_;
  std::size_t curves_ = 0;
};

// `text` with XML's five special characters escaped.
std::string XmlEscaped(std::string_view text);

}  // namespace kiraso
