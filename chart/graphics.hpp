#pragma once
// The drawing interface the chart uses: the picture, the screen it is shown
// on, and the "not initialized" failure when no screen could be opened.

#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.hpp"
#include "picture/framebuffer.hpp"
#include "picture/graphics_screen.hpp"

namespace kiraso {

// What the chart draws as drawing calls rather than pixels, for a picture
// kept as vectors (SVG). Each call comes after its pixels are drawn.
class DrawingRecorder {
 public:
  virtual ~DrawingRecorder() = default;
  virtual void Cleared() = 0;  // the picture was cleared: what came before is gone
  virtual void Line(int x1, int y1, int x2, int y2, std::uint8_t color) = 0;
  virtual void Text(int x, int y, std::uint8_t color, std::string_view cp437) = 0;
  // One curve of one run: the points (firstX + i, ys[i]), each the top-left
  // corner of its pixel, joined by the chart's one-column segments.
  virtual void Curve(std::uint8_t color, int firstX, std::span<const std::int16_t> ys) = 0;
  // A filled bar, both corners' pixels included.
  virtual void Bar(int left, int top, int right, int bottom, std::uint8_t color) = 0;
};

class Graphics {
 public:
  Graphics(Framebuffer& picture, Console& console) : picture_(picture), text_(console) {}

  // Clears the picture and opens `screen`; a null or failing screen leaves
  // graphics uninitialised, and the first drawing call then ends the program
  // with the graphics layer's error line and exit code 1.
  void Open(GraphicsScreen* screen);
  bool IsOpen() const { return screen_ != nullptr; }

  void SetColor(std::uint8_t color);
  void Line(int x1, int y1, int x2, int y2);
  void OutTextXY(int x, int y, std::string_view cp437);
  // A filled rectangle, both corners included.
  void Bar(int x1, int y1, int x2, int y2);
  void PutPixel(int x, int y);
  // The whole picture back to black, its texts gone, for the next view.
  void ClearPicture();

  // Every drawing call from now on is told to `recorder` too (null: none).
  // Curves drawn straight onto the picture tell it through Recorder().
  void Record(DrawingRecorder* recorder) { recorder_ = recorder; }
  DrawingRecorder* Recorder() const { return recorder_; }

  // Shows the picture when the screen's present interval has passed since the
  // last present, or always when `force`.
  void Present(double now, bool force);
  // Whether Present(now, false) would show the picture.
  bool PresentDue(double now) const;
  Key WaitKey();
  // A key within timeoutMs, or kKeyNone; a break is passed on as WaitKey does.
  Key WaitKeyFor(int timeoutMs);
  void Close();

  Framebuffer& Frame() { return picture_; }

 private:
  void RequireOpen();
  Framebuffer& picture_;
  Console& text_;
  GraphicsScreen* screen_ = nullptr;
  double lastPresent_ = -1e9;
  DrawingRecorder* recorder_ = nullptr;
};

}  // namespace kiraso
