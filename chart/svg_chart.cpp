#include "chart/svg_chart.hpp"

#include <cstdio>

#include "console/cp437.hpp"

namespace kiraso {

namespace {

void AppendInt(std::string& out, int value) { out += std::to_string(value); }

// Class names carry the colours, so that the palette is written once, in the
// style sheet: "s3" strokes in colour 3, "f3" fills with it.
void AppendClass(std::string& out, char kind, std::uint8_t color) {
  out += " class=\"";
  out += kind;
  AppendInt(out, color & 15);
  out += '"';
}

std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

void SvgRecorder::Cleared() {
  body_.clear();
  curves_ = 0;
}

void SvgRecorder::Line(int x1, int y1, int x2, int y2, std::uint8_t color) {
  if (x1 == x2 && y1 == y2) {
    Bar(x1, y1, x1, y1, color);  // one pixel: a line of no length would show nothing
    return;
  }
  body_ += "<line x1=\"";
  AppendInt(body_, x1);
  body_ += "\" y1=\"";
  AppendInt(body_, y1);
  body_ += "\" x2=\"";
  AppendInt(body_, x2);
  body_ += "\" y2=\"";
  AppendInt(body_, y2);
  body_ += "\" transform=\"translate(.5 .5)\"";
  AppendClass(body_, 's', color);
  body_ += "/>\n";
}

void SvgRecorder::Text(int x, int y, std::uint8_t color, std::string_view cp437) {
  std::string characters = Cp437ToUtf8(cp437);
  for (char& c : characters) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // no control characters in XML
  }
  // The 8 x 8 cells: the baseline at the cell's seventh row, each character
  // one cell wide.
  body_ += "<text x=\"";
  AppendInt(body_, x);
  body_ += "\" y=\"";
  AppendInt(body_, y + 7);
  body_ += "\" textLength=\"";
  AppendInt(body_, 8 * static_cast<int>(cp437.size()));
  body_ += '"';
  AppendClass(body_, 'f', color);
  body_ += '>';
  body_ += XmlEscaped(characters);
  body_ += "</text>\n";
}

void SvgRecorder::Curve(std::uint8_t color, int firstX, std::span<const std::int16_t> ys) {
  body_ += "<polyline points=\"";
  for (std::size_t i = 0; i < ys.size(); ++i) {
    if (i != 0) body_ += ' ';
    AppendInt(body_, firstX + static_cast<int>(i));
    body_ += ',';
    AppendInt(body_, ys[i]);
  }
  body_ += "\" transform=\"translate(.5 .5)\"";
  AppendClass(body_, 's', color);
  body_ += "/>\n";
  ++curves_;
}

void SvgRecorder::Bar(int left, int top, int right, int bottom, std::uint8_t color) {
  body_ += "<rect x=\"";
  AppendInt(body_, left);
  body_ += "\" y=\"";
  AppendInt(body_, top);
  body_ += "\" width=\"";
  AppendInt(body_, right - left + 1);
  body_ += "\" height=\"";
  AppendInt(body_, bottom - top + 1);
  body_ += '"';
  AppendClass(body_, 'f', color);
  body_ += "/>\n";
}

std::string SvgRecorder::StyleRules(const Palette& palette) {
  // Strokes one pixel wide through the pixel centres, square ends reaching
  // over the end pixels as the pixel lines do.
  std::string out = "line,polyline{fill:none;stroke-width:1;stroke-linecap:square;stroke-linejoin:miter}\n";
  out += "text{font-family:'DejaVu Sans Mono','Liberation Mono',monospace;font-size:10px;white-space:pre}\n";
  for (std::size_t i = 0; i < palette.size(); ++i) {
    out += ".s" + std::to_string(i) + "{stroke:" + Hex(palette[i]) + "}";
    out += ".f" + std::to_string(i) + "{fill:" + Hex(palette[i]) + "}\n";
  }
  return out;
}

std::string SvgRecorder::Document(const Palette& palette, std::string_view title) const {
  std::string out;
  out.reserve(body_.size() + 2048);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 480\" width=\"640\" height=\"480\">\n";
  if (!title.empty()) {
    out += "<title>";
    out += XmlEscaped(title);
    out += "</title>\n";
  }
  out += "<style>\n";
  out += StyleRules(palette);
  out += "</style>\n";
  out += "<rect width=\"640\" height=\"480\" class=\"f0\"/>\n";
  out += body_;
  out += "</svg>\n";
  return out;
}

}  // namespace kiraso
