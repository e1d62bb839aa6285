#pragma once
// The real terminal: ncursesw opened on /dev/tty for the text screen, our own
// key decoder on the same device, and raw access for the chart's pixels.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/devices.hpp"
#include "console/key_decoder.hpp"
#include "console/text_history.hpp"

namespace kiraso {

struct TerminalSize {
  int Columns = 0;
  int Rows = 0;
  int PixelWidth = 0;   // 0 when the terminal does not tell
  int PixelHeight = 0;
};

// The largest terminal anything is drawn for; a bigger one (a window size of
// 10000 x 10000 cells, whether real or claimed) is treated as this size, so
// that no screen is built for cells no one can see.
inline constexpr int kMaxTerminalColumns = 1000;
inline constexpr int kMaxTerminalRows = 500;
inline constexpr int kMaxTerminalPixels = 8192;

class Terminal final : public Keyboard, public TextDisplay {
 public:
  // Opens /dev/tty (never redirected standard input or output) and puts it
  // in raw mode; null with a message in *error when there is no terminal.
  static std::unique_ptr<Terminal> Open(std::string* error);
  ~Terminal() override;  // Restore()

  Key WaitKey(int timeoutMs = -1) override;
  bool TakeBreak() override;
  void Present(const TextScreen& screen) override;

  // Gives the terminal back as it was found (idempotent, safe from an exit
  // handler) and writes on its normal screen the lines that left the console
  // (KeepHistory), then the last text screen, so that both stay readable.
  // After a break while the terminal was too small, the notice stays instead.
  // All of it takes at most 2 s: what a terminal that stops reading has not
  // taken by then is dropped. A break typed meanwhile ends the program at
  // once (exit code 255), as does a signal that ends it (128 + its number),
  // the settings given back.
  void Restore();
  // The lines Restore writes before the last screen; must outlive the terminal's use.
  void KeepHistory(const TextHistory* history);
  // The words of the notice shown while the terminal is too small (UTF-8):
  // paragraphs separated by "\n", each wrapped to the terminal's width; "%1"
  // and "%2" stand for its columns and rows now. Set before the first Present.
  void SetNotice(std::string notice);

  // --- raw access for chart screens drawn inside the terminal ---
  TerminalSize Size();
  // Writes bytes straight to the device.
  void WriteRaw(std::string_view bytes);
  // Sends `request` and collects the terminal's replies until one of kind
  // `until` has come or timeoutMs have passed; gives them, read, in the
  // order they came. Keys typed meanwhile stay queued as keys; replies that
  // come later, or unasked, are dropped.
  std::vector<TerminalReply> Query(std::string_view request, ReplyKind until, int timeoutMs);
  // Takes the screen from ncurses for a picture (cursor hidden, screen cleared).
  void BeginRawScreen();
  // Hands the screen back; the next Present repaints the text screen in full.
  void EndRawScreen();
  // True once since the terminal changed its size.
  bool TakeResize();

  int DeviceFd() const;

 // The state its parts share (terminal_impl.hpp), opaque to everyone else.
  struct Impl;

 private:
  Terminal();
  std::unique_ptr<Impl> impl_;
};

// Writes `line` on standard error after the terminal is given back: on a
// terminal, only within what is left of the end's 2 s, else it is dropped.
void WriteEndLine(std::string_view line);

}  // namespace kiraso
