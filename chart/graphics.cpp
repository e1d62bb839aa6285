#include "chart/graphics.hpp"

namespace kiraso {

void Graphics::Open(GraphicsScreen* screen) {
  Picture.Clear();
  Screen = (screen != nullptr && screen->Open()) ? screen : nullptr;
  LastPresent = -1e9;
}

// Drawing without an open screen ends the program the way the old graphics
// layer did: its error line on the text console, then exit code 1.
void Graphics::RequireOpen() {
  if (Screen != nullptr) return;
  Text.Write("BGI Error: Graphics not initialized (use InitGraph)");
  Text.LineEnd();
  Text.Exit(1);
}

void Graphics::SetColor(std::uint8_t color) {
  RequireOpen();
  Picture.SetColor(color);
}

void Graphics::Line(int x1, int y1, int x2, int y2) {
  RequireOpen();
  Picture.Line(x1, y1, x2, y2);
}

void Graphics::OutTextXY(int x, int y, std::string_view cp437) {
  RequireOpen();
  Picture.OutTextXY(x, y, cp437);
}

void Graphics::Bar(int x1, int y1, int x2, int y2) {
  RequireOpen();
  Picture.Bar(x1, y1, x2, y2);
}

void Graphics::PutPixel(int x, int y) {
  RequireOpen();
  Picture.PutPixel(x, y);
}

void Graphics::ClearPicture() {
  RequireOpen();
  Picture.Clear();
}

void Graphics::Present(double now, bool force) {
  if (Screen == nullptr) return;
  if (!force && now - LastPresent < Screen->PresentInterval()) return;
  Screen->Present(Picture);
  LastPresent = now;
}

bool Graphics::PresentDue(double now) const {
  return Screen != nullptr && now - LastPresent >= Screen->PresentInterval();
}

Key Graphics::WaitKey() {
  const Key key = Screen != nullptr ? Screen->WaitKey(Text.Keys()) : Text.Keys().WaitKey();
  // The break acts at the next console write, once the text screen is back.
  if (key == KeyBreak || key == KeyCtrlC) Text.PendBreak();
  return key;
}

void Graphics::Close() {
  if (Screen != nullptr) Screen->Close();
  Screen = nullptr;
}

}  // namespace kiraso
