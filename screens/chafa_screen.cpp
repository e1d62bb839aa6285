#include "screens/chafa_screen.hpp"

#include "screens/chafa_library.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "picture/block_symbols.hpp"
#include "picture/resample.hpp"
#include "picture/sixel.hpp"

namespace kiraso {
namespace {

constexpr double TerminalPresentInterval = 0.2;

// Removes every kitty image placement on the screen.
constexpr std::string_view KittyDeleteImages = "\x1b_Ga=d\x1b\\";
constexpr std::string_view ClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view CursorHome = "\x1b[H";

class TerminalAdapter final : public RawTerminal {
 public:
  explicit TerminalAdapter(Terminal& terminal) : T(terminal) {}
  TerminalSize Size() override { return T.Size(); }
  void WriteRaw(std::string_view bytes) override { T.WriteRaw(bytes); }
  std::string Query(std::string_view request, ReplyKind until, int timeoutMs) override {
    return T.Query(request, until, timeoutMs);
  }
  void BeginRawScreen() override { T.BeginRawScreen(); }
  void EndRawScreen() override { T.EndRawScreen(); }
  bool TakeResize() override { return T.TakeResize(); }

 private:
  Terminal& T;
};

ChafaPixelMode PixelModeFor(ChartMode mode) {
  switch (mode) {
    case ChartMode::Kitty: return CHAFA_PIXEL_MODE_KITTY;
    case ChartMode::Sixels: return CHAFA_PIXEL_MODE_SIXELS;
    case ChartMode::Iterm: return CHAFA_PIXEL_MODE_ITERM2;
    default: return CHAFA_PIXEL_MODE_SYMBOLS;
  }
}

// Chafa spreads its work over a pool of threads and waits for the pool to
// finish it. Where no thread can be started (a limit on memory or on
// processes), that wait never ends: the work is then done on this thread.
void UseThreadsThatCanStart() {
  bool canStart = true;
  try {
    std::thread probe([] {});
    probe.join();
  } catch (const std::system_error&) {
    canStart = false;
  }
  Chafa()->chafa_set_n_threads(canStart ? -1 : 1);
}

class ChafaScreen final : public GraphicsScreen {
 public:
  ChafaScreen(RawTerminal& terminal, ChartMode mode, Environment env, const TerminalAnswers* answers,
              SymbolSet symbols)
      : T(terminal), Mode(mode), Env(std::move(env)), Symbols(symbols), Probed(answers != nullptr) {
    if (answers) Answers = *answers;
  }
  ~ChafaScreen() override { Close(); }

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
      TerminalAnswers geometry = ParseAnswers(
          T.Query(std::string(SixelGeometryQuery) + std::string(Da1Query), ReplyKind::DeviceAttributes, ProbeTimeoutMs));
      Answers.SixelWidth = geometry.SixelWidth;
      Answers.SixelHeight = geometry.SixelHeight;
      GeometryAsked = true;
    }
    if (!Renderer) Renderer = std::make_unique<ChafaRenderer>(Mode, Env, Symbols);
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
  std::unique_ptr<ChafaRenderer> Renderer;
  bool IsOpen = false;
  bool Shown = false;
  std::uint64_t ShownGeneration = 0;
  double LastFrameSeconds = 0;
  Framebuffer Last;
};

}  // namespace

void SnapSixelPalette(std::string* sixel) {
  std::string& data = *sixel;
  auto number = [&](std::size_t* at, int* value) {
    std::size_t start = *at;
    *value = 0;
    while (*at < data.size() && data[*at] >= '0' && data[*at] <= '9' && *at - start < 4) {
      *value = *value * 10 + (data[*at] - '0');
      ++*at;
    }
    return *at > start;
  };
  std::size_t from = data.find('q');
  for (std::size_t at = data.find('#', from); from != std::string::npos && at != std::string::npos;
       at = data.find('#', at + 1)) {
    // "#Pc;2;R;G;B" defines register Pc in RGB percentages; "#Pc" alone selects it.
    std::size_t cursor = at + 1;
    int reg = 0, system = 0, r = 0, g = 0, b = 0;
    if (!number(&cursor, &reg) || cursor >= data.size() || data[cursor] != ';') continue;
    std::size_t definition = ++cursor;
    if (!number(&cursor, &system) || system != 2 || data[cursor] != ';') continue;
    ++cursor;
    if (!number(&cursor, &r) || data[cursor] != ';') continue;
    ++cursor;
    if (!number(&cursor, &g) || data[cursor] != ';') continue;
    ++cursor;
    if (!number(&cursor, &b)) continue;
    auto level = [](int percent) { return (std::min(percent, 100) * 255 + 50) / 100; };
    auto percent = [](std::uint32_t value) { return static_cast<int>((value * 100 + 127) / 255); };
    std::uint32_t best = EgaPalette[0];
    long bestDistance = -1;
    for (std::uint32_t colour : EgaPalette) {
      long dr = level(r) - static_cast<long>(colour >> 16 & 0xFF);
      long dg = level(g) - static_cast<long>(colour >> 8 & 0xFF);
      long db = level(b) - static_cast<long>(colour & 0xFF);
      long distance = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = colour;
      }
    }
    std::string exact = "2;" + std::to_string(percent(best >> 16 & 0xFF)) + ";" +
                        std::to_string(percent(best >> 8 & 0xFF)) + ";" + std::to_string(percent(best & 0xFF));
    data.replace(definition, cursor - definition, exact);
    at = definition + exact.size() - 1;
  }
}

std::unique_ptr<RawTerminal> WrapTerminal(Terminal& terminal) { return std::make_unique<TerminalAdapter>(terminal); }

TerminalAnswers ProbeTerminal(RawTerminal& terminal, bool askKitty, bool askCellSize) {
  // DA1 goes last and every terminal answers it, so its reply ends the probe.
  return ParseAnswers(
      terminal.Query(ProbeRequest(askKitty, askCellSize), ReplyKind::DeviceAttributes, ProbeTimeoutMs));
}

struct ChafaRenderer::Impl {
  ChartMode Mode = ChartMode::Symbols;
  SymbolSet Symbols = SymbolSet::Quad;
  ChafaTermInfo* Info = nullptr;
  ChafaCanvasMode CanvasMode = CHAFA_CANVAS_MODE_TRUECOLOR;
};

ChafaRenderer::ChafaRenderer(ChartMode mode, const Environment& env, SymbolSet symbols)
    : P(std::make_unique<Impl>()) {
  P->Mode = mode;
  P->Symbols = symbols;
  const ChafaLibrary* chafa = Chafa();
  if (chafa == nullptr) {
    // Symbols and sixels are our own; only kitty and iTerm2 images need chafa.
    if (mode == ChartMode::Symbols) P->CanvasMode = CHAFA_CANVAS_MODE_INDEXED_16;
    return;
  }
  EnvironmentBlock block(env);
  ChafaTermDb* db = chafa->chafa_term_db_get_default();
  P->Info = chafa->chafa_term_db_detect(db, block.Envp());
  if (mode == ChartMode::Symbols &&
      !chafa->chafa_term_info_have_seq(P->Info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
    P->CanvasMode = CHAFA_CANVAS_MODE_INDEXED_16;
  }
  // The detected entry lacks the pixel sequences of a terminal chafa does not
  // know (an xterm with sixel); without them the output would be empty.
  ChafaTermInfo* fallback = chafa->chafa_term_db_get_fallback_info(db);
  chafa->chafa_term_info_supplement(P->Info, fallback);
  chafa->chafa_term_info_unref(fallback);
}

ChafaRenderer::~ChafaRenderer() {
  if (P->Info != nullptr) Chafa()->chafa_term_info_unref(P->Info);
}

std::string ChafaRenderer::Render(const Framebuffer& picture, const TerminalSize& unboundedSize, CellSize cell,
                                  PixelLimit limit) {
  // Whatever the terminal claims, the picture is built for a terminal of at
  // most 1000 x 500 cells of at most 512 x 512 pixels.
  const TerminalSize size = BoundedSize(unboundedSize);
  cell = BoundedCell(cell);
  if (P->Mode == ChartMode::Symbols) {
    // Block symbols of our own: chafa's symbol matching turns one-pixel
    // lines into scattered fragments at this size, and its texts into blots.
    SymbolLayout layout = PlanSymbolLayout(size, static_cast<double>(cell.Width) / cell.Height);
    return RenderBlockSymbols(picture, layout.Columns, layout.Rows, P->CanvasMode == CHAFA_CANVAS_MODE_TRUECOLOR,
                              P->Symbols);
  }
  PixelLayout layout = PlanPixelLayout(size, cell, limit);
  const int columns = layout.Columns;
  const int rows = layout.Rows;
  int imageWidth = layout.ImageWidth;
  int imageHeight = layout.ImageHeight;
  int canvasWidth = 0, canvasHeight = 0, rowBytes = 0;
  if (__builtin_mul_overflow(columns, cell.Width, &canvasWidth) ||
      __builtin_mul_overflow(rows, cell.Height, &canvasHeight) || __builtin_mul_overflow(canvasWidth, 4, &rowBytes)) {
    return {};
  }
  if (P->Mode == ChartMode::Sixels) {
    // Sixel bands are 6 pixels high and chafa cuts the canvas down to whole
    // bands; matching that spares a resample that would blur the picture.
    canvasHeight -= canvasHeight % 6;
    if (canvasHeight == 0) return {};  // not one band fits
    if (imageHeight > canvasHeight) {
      imageWidth = std::max(1, imageWidth * canvasHeight / imageHeight);
      imageHeight = canvasHeight;
    }
  }
  std::vector<std::uint8_t> indices = ResamplePicture(picture.Data(), Framebuffer::Width, Framebuffer::Height,
                                                      imageWidth, imageHeight, canvasWidth, canvasHeight);
  // Sixels come straight from the 16 colour indices, with the palette as the
  // registers: no quantiser to find colours the picture already names (and
  // to take most of a frame's time doing it).
  if (P->Mode == ChartMode::Sixels) return EncodeSixel(indices, canvasWidth, canvasHeight);
  // Chafa gets the picture at the exact pixel size it draws, so it never
  // resamples and the palette colours reach the terminal unchanged.
  std::vector<std::uint8_t> rgba = IndicesToRgba(indices);

  if (P->Info == nullptr) return {};  // no chafa: nothing to draw kitty or iTerm2 images with
  const ChafaLibrary& chafa = *Chafa();
  UseThreadsThatCanStart();
  ChafaCanvasConfig* config = chafa.chafa_canvas_config_new();
  chafa.chafa_canvas_config_set_pixel_mode(config, PixelModeFor(P->Mode));
  chafa.chafa_canvas_config_set_canvas_mode(config, P->CanvasMode);
  chafa.chafa_canvas_config_set_geometry(config, columns, rows);
  chafa.chafa_canvas_config_set_cell_geometry(config, cell.Width, cell.Height);
  chafa.chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa.chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaCanvas* canvas = chafa.chafa_canvas_new(config);
  chafa.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), canvasWidth,
                                     canvasHeight, rowBytes);
  GString* printed = chafa.chafa_canvas_print(canvas, P->Info);

  std::string out(printed->str, printed->len);
  chafa.g_string_free(printed, TRUE);
  chafa.chafa_canvas_unref(canvas);
  chafa.chafa_canvas_config_unref(config);
  return out;
}

std::unique_ptr<GraphicsScreen> MakeChafaScreen(RawTerminal& terminal, ChartMode mode, const Environment& env,
                                                const TerminalAnswers* answers, SymbolSet symbols) {
  return std::make_unique<ChafaScreen>(terminal, mode, env, answers, symbols);
}

}  // namespace kiraso
