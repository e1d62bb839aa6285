#pragma once
// What the screen tests share: readable escapes, replies as the terminal's
// key decoder reads them, and a sample chart picture.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.hpp"
#include "picture/framebuffer.hpp"

namespace kiraso {

// Escapes control bytes so that failures print readably.
inline std::string Visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\x1b') out += "\\e";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The replies in bytes a terminal sent, as a query gives them.
inline std::vector<TerminalReply> DecodeReplies(std::string_view bytes) {
  KeyDecoder decoder;
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c), 0);
  std::vector<TerminalReply> replies;
  while (decoder.HasReply()) replies.push_back(decoder.NextReply());
  return replies;
}

// A picture with the chart's own colours: axes in green, a blue and a cyan
// curve, and a green block big enough to fill whole symbol cells.
inline Framebuffer SamplePicture() {
  Framebuffer picture;
  picture.SetColor(2);
  picture.Line(30, 100, 30, 380);
  picture.Line(28, 240, 639, 240);
  picture.Line(28, 380, 639, 380);
  picture.OutTextXY(500, 390, "Anzahl der W\x81rfe");
  for (int y = 0; y < 48; ++y) picture.Line(100, 20 + y, 300, 20 + y);
  picture.SetColor(1);
  picture.Line(31, 300, 639, 200);
  picture.SetColor(3);
  picture.Line(31, 180, 639, 280);
  return picture;
}

}  // namespace kiraso
