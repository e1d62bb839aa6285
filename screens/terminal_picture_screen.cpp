#include "screens/terminal_picture_screen.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "screens/terminal_picture_renderer.hpp"
#include "screens/terminal_probe.hpp"

namespace kiraso {
namespace {

constexpr double kTerminalPresentInterval = 0.2;

// Removes every kitty image placement on the screen.
constexpr std::string_view kKittyDeleteImages = "\x1b_Ga=d\x1b\\";
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kCursorHome = "\x1b[H";

class TerminalPictureScreen final : public GraphicsScreen {
 public:
  TerminalPictureScreen(RawTerminal& terminal, ChartMode mode, Environment env, const TerminalAnswers* answers,
                        SymbolSet symbols)
      : terminal_(terminal), mode_(mode), env_(std::move(env)), symbols_(symbols), probed_(answers != nullptr) {
    if (answers) answers_ = *answers;
    geometryAsked_ = answers_.SixelGeometryAsked;
  }
  ~TerminalPictureScreen() override { Close(); }

  bool Open() override {
    if (open_) return true;
    bool pixels = mode_ != ChartMode::Symbols;
    bool mustConfirm = mode_ == ChartMode::Kitty || mode_ == ChartMode::Sixels;
    if (!probed_) {
      bool askCellSize = pixels && !SizeHasPixels(terminal_.Size());
      if (mustConfirm || askCellSize) answers_ = ProbeTerminal(terminal_, mode_ == ChartMode::Kitty, askCellSize);
      probed_ = true;
    }
    if (mode_ == ChartMode::Kitty && !answers_.KittyOk) return false;
    if (mode_ == ChartMode::Sixels && !answers_.Sixel) return false;
    if (mode_ == ChartMode::Sixels && !geometryAsked_) {
      // xterm, for one, shows no more than 1000 x 1000 sixel pixels.
      TerminalAnswers geometry = ProbeSixelGeometry(terminal_);
      answers_.SixelWidth = geometry.SixelWidth;
      answers_.SixelHeight = geometry.SixelHeight;
      geometryAsked_ = true;
    }
    if (!renderer_) renderer_ = std::make_unique<TerminalPictureRenderer>(mode_, env_, symbols_);
    terminal_.BeginRawScreen();
    open_ = true;
    shown_ = false;
    return true;
  }

  void Present(const Framebuffer& picture) override {
    if (!open_) return;
    bool resized = terminal_.TakeResize();
    if (!resized && shown_ && picture.Generation() == shownGeneration_) return;
    last_ = picture;
    shownGeneration_ = picture.Generation();
    Draw(resized);
  }

  // A slow terminal or a huge one must not spend most of a long series on
  // drawing: at most about a quarter of the time goes to frames.
  double PresentInterval() const override { return std::max(kTerminalPresentInterval, 4 * lastFrameSeconds_); }

  Key WaitKey(Keyboard& keyboard) override {
    for (;;) {
      Key key = keyboard.WaitKey(100);
      if (key != kKeyNone) return key;
      if (terminal_.TakeResize() && open_ && shown_) Draw(true);
    }
  }

  void Close() override {
    if (!open_) return;
    std::string bytes;
    if (mode_ == ChartMode::Kitty) bytes += kKittyDeleteImages;
    bytes += kClearScreen;
    terminal_.WriteRaw(bytes);
    terminal_.EndRawScreen();
    open_ = false;
  }

  const char* Name() const override { return ChartModeName(mode_); }

 private:
  // One write per frame: the whole frame is built first.
  void Draw(bool clear) {
    auto start = std::chrono::steady_clock::now();
    TerminalSize size = terminal_.Size();
    std::string frame;
    if (mode_ == ChartMode::Kitty) frame += kKittyDeleteImages;
    if (clear) frame += kClearScreen;
    frame += kCursorHome;
    try {
      frame +=
          renderer_->Render(last_, size, PickCellSize(size, answers_), {answers_.SixelWidth, answers_.SixelHeight});
    } catch (const std::bad_alloc&) {
      // Short of memory (the series may hold most of it): this frame is
      // left out and the next present tries again; the key still ends the chart.
      return;
    }
    terminal_.WriteRaw(frame);
    shown_ = true;
    lastFrameSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  RawTerminal& terminal_;
  ChartMode mode_;
  Environment env_;
  SymbolSet symbols_;
  bool probed_;
  bool geometryAsked_ = false;
  TerminalAnswers answers_;
  std::unique_ptr<TerminalPictureRenderer> renderer_;
  bool open_ = false;
  bool shown_ = false;
  std::uint64_t shownGeneration_ = 0;
  double lastFrameSeconds_ = 0;
  Framebuffer last_;
};

}  // namespace

std::unique_ptr<GraphicsScreen> MakeTerminalPictureScreen(RawTerminal& terminal, ChartMode mode,
                                                          const Environment& env, const TerminalAnswers* answers,
                                                          SymbolSet symbols) {
  return std::make_unique<TerminalPictureScreen>(terminal, mode, env, answers, symbols);
}

}  // namespace kiraso
