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

constexpr double TerminalPresentInterval = 0.2;

// Removes every kitty image placement on the screen.
constexpr std::string_view KittyDeleteImages = "\x1b_Ga=d\x1b\\";
constexpr std::string_view ClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view CursorHome = "\x1b[H";

class TerminalPictureScreen final : public GraphicsScreen {
 public:
  TerminalPictureScreen(RawTerminal& terminal, ChartMode mode, Environment env, const TerminalAnswers* answers,
                        SymbolSet symbols)
      : T(terminal), Mode(mode), Env(std::move(env)), Symbols(symbols), Probed(answers != nullptr) {
    if (answers) Answers = *answers;
  }
  ~TerminalPictureScreen() override { Close(); }

  bool Open() override {
    if (IsOpen) return true;
    bool pixels = Mode != ChartMode::Symbols;
    bool mustConfirm = Mode == ChartMode::Kitty || Mode == ChartMode::Sixels;
    if (!Probed) {
      bool askCellSize = pixels && !SizeHasPixels(T.Size());
      if (mustConfirm || askCellSize) Answers = ProbeTerminal(T, Mode == ChartMode::Kitty, askCellSize);
      Probed = true;
    }
    if (Mode == ChartMode::Kitty && !Answers.KittyOk) return false;
    if (Mode == ChartMode::Sixels && !Answers.Sixel) return false;
    if (Mode == ChartMode::Sixels && !GeometryAsked) {
      // xterm, for one, shows no more than 1000 x 1000 sixel pixels.
      TerminalAnswers geometry = ProbeSixelGeometry(T);
      Answers.SixelWidth = geometry.SixelWidth;
      Answers.SixelHeight = geometry.SixelHeight;
      GeometryAsked = true;
    }
    if (!Renderer) Renderer = std::make_unique<TerminalPictureRenderer>(Mode, Env, Symbols);
    T.BeginRawScreen();
    IsOpen = true;
    Shown = false;
    return true;
  }

  void Present(const Framebuffer& picture) override {
    if (!IsOpen) return;
    bool resized = T.TakeResize();
    if (!resized && Shown && picture.Generation() == ShownGeneration) return;
    Last = picture;
    ShownGeneration = picture.Generation();
    Draw(resized);
  }

  // A slow terminal or a huge one must not spend most of a long series on
  // drawing: at most about a quarter of the time goes to frames.
  double PresentInterval() const override { return std::max(TerminalPresentInterval, 4 * LastFrameSeconds); }

  Key WaitKey(Keyboard& keyboard) override {
    for (;;) {
      Key key = keyboard.WaitKey(100);
      if (key != KeyNone) return key;
      if (T.TakeResize() && IsOpen && Shown) Draw(true);
    }
  }

  void Close() override {
    if (!IsOpen) return;
    std::string bytes;
    if (Mode == ChartMode::Kitty) bytes += KittyDeleteImages;
    bytes += ClearScreen;
    T.WriteRaw(bytes);
    T.EndRawScreen();
    IsOpen = false;
  }

  const char* Name() const override { return ChartModeName(Mode); }

 private:
  // One write per frame: the whole frame is built first.
  void Draw(bool clear) {
    auto start = std::chrono::steady_clock::now();
    TerminalSize size = T.Size();
    std::string frame;
    if (Mode == ChartMode::Kitty) frame += KittyDeleteImages;
    if (clear) frame += ClearScreen;
    frame += CursorHome;
    try {
      frame += Renderer->Render(Last, size, PickCellSize(size, Answers), {Answers.SixelWidth, Answers.SixelHeight});
    } catch (const std::bad_alloc&) {
      // Short of memory (the series may hold most of it): this frame is
      // left out and the next present tries again; the key still ends the chart.
      return;
    }
    T.WriteRaw(frame);
    Shown = true;
    LastFrameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  RawTerminal& T;
  ChartMode Mode;
  Environment Env;
  SymbolSet Symbols;
  bool Probed;
  bool GeometryAsked = false;
  TerminalAnswers Answers;
  std::unique_ptr<TerminalPictureRenderer> Renderer;
  bool IsOpen = false;
  bool Shown = false;
  std::uint64_t ShownGeneration = 0;
  double LastFrameSeconds = 0;
  Framebuffer Last;
};

}  // namespace

std::unique_ptr<GraphicsScreen> MakeTerminalPictureScreen(RawTerminal& terminal, ChartMode mode,
                                                          const Environment& env, const TerminalAnswers* answers,
                                                          SymbolSet symbols) {
  return std::make_unique<TerminalPictureScreen>(terminal, mode, env, answers, symbols);
}

}  // namespace kiraso
