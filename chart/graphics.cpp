/*
 * Passes drawing calls to the framebuffer and, when a recorder is attached, repeats the shapes to
 * it with the current colour. Drawing goes through RequireOpen, so Open must have succeeded first.
 * Without a screen, presenting does nothing and key waits fall back to the console's keyboard.
 */
#include "chart/graphics.hpp"

#include <algorithm>

namespace kiraso {

void Graphics::Open(GraphicsScreen* screen) {
  picture_.Clear();
  if (recorder_ != nullptr) recorder_->Cleared();
  screen_ = (screen != nullptr && screen->Open()) ? screen : nullptr;
  // A time far in the past makes the first unforced Present due at once.
  lastPresent_ = -1e9;
}

// Drawing without an open screen ends the program the way the old graphics
// layer did: its error line on the text console, then exit code 1.
void Graphics::RequireOpen() {
  if (screen_ != nullptr) return;
  text_.Write("BGI Error: Graphics not initialized (use InitGraph)");
  text_.LineEnd();
  // Exit throws ProgramExit, so a drawing method never reaches the picture or the recorder after a
  // failed check.
  text_.Exit(1);
}

void Graphics::SetColor(std::uint8_t color) {
  RequireOpen();
  picture_.SetColor(color);
}

void Graphics::Line(int x1, int y1, int x2, int y2) {
  RequireOpen();
  picture_.Line(x1, y1, x2, y2);
  if (recorder_ != nullptr) recorder_->Line(x1, y1, x2, y2, picture_.Color());
}

void Graphics::OutTextXY(int x, int y, std::string_view cp437) {
  RequireOpen();
  picture_.OutTextXY(x, y, cp437);
  if (recorder_ != nullptr) recorder_->Text(x, y, picture_.Color(), cp437);
}

void Graphics::Bar(int x1, int y1, int x2, int y2) {
  RequireOpen();
  picture_.Bar(x1, y1, x2, y2);
  if (recorder_ != nullptr) {
    // The picture takes the corners in either order, but the recorder is given left, top, right,
    // bottom: Bar(10, 5, 2, 9) is told as 2, 5, 10, 9.
    recorder_->Bar(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), picture_.Color());
  }
}

void Graphics::PutPixel(int x, int y) {
  RequireOpen();
  picture_.PutPixel(x, y);
  if (recorder_ != nullptr) recorder_->Bar(x, y, x, y, picture_.Color());
}

void Graphics::ClearPicture() {
  RequireOpen();
  picture_.Clear();
  if (recorder_ != nullptr) recorder_->Cleared();
}

void Graphics::Present(double now, bool force) {
  if (screen_ == nullptr) return;
  if (!force && now - lastPresent_ < screen_->PresentInterval()) return;
  screen_->Present(picture_);
  lastPresent_ = now;
}

bool Graphics::PresentDue(double now) const {
  return screen_ != nullptr && now - lastPresent_ >= screen_->PresentInterval();
}

Key Graphics::WaitKeyFor(int timeoutMs) {
  const Key key = screen_ != nullptr ? screen_->WaitKeyFor(text_.Keys(), timeoutMs) : text_.Keys().WaitKey(timeoutMs);
  // The key is still returned, so the caller can leave its loop while the break stays pending in
  // the console.
  if (key == kKeyBreak || key == kKeyCtrlC) text_.PendBreak();
  return key;
}

Key Graphics::WaitKey() {
  const Key key = screen_ != nullptr ? screen_->WaitKey(text_.Keys()) : text_.Keys().WaitKey();
  // The break acts at the next console write, once the text screen is back.
  if (key == kKeyBreak || key == kKeyCtrlC) text_.PendBreak();
  return key;
}

void Graphics::Close() {
  if (screen_ != nullptr) screen_->Close();
  // From here on RequireOpen fails until the next successful Open.
  screen_ = nullptr;
}

}  // namespace kiraso
