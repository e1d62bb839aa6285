#include "screens/chart_probe.hpp"

#include "screens/chafa_library.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "picture/framebuffer.hpp"

extern char** environ;

namespace kiraso {
namespace {

bool IsSet(const Environment& env, std::string_view name) {
  auto it = env.find(name);
  return it != env.end() && !it->second.empty();
}

std::string_view Value(const Environment& env, std::string_view name) {
  auto it = env.find(name);
  return it == env.end() ? std::string_view() : std::string_view(it->second);
}

// The detected terminal entry, without chafa's fallback sequences; null
// without chafa.
ChafaTermInfo* DetectTermInfo(const Environment& env) {
  const ChafaLibrary* chafa = Chafa();
  if (chafa == nullptr) return nullptr;
  EnvironmentBlock block(env);
  return chafa->chafa_term_db_detect(chafa->chafa_term_db_get_default(), block.Envp());
}

// Numeric parameters "12;4;6" up to `end`; false on anything else.
bool ParseParameters(std::string_view text, std::vector<int>* values) {
  values->clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find(';', start);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view item = text.substr(start, stop - start);
    int value = 0;
    if (!item.empty()) {
      auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
      if (ec != std::errc() || ptr != item.data() + item.size()) return false;
    }
    values->push_back(value);
    start = stop + 1;
  }
  return true;
}

}  // namespace

Environment ProcessEnvironment() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

EnvironmentBlock::EnvironmentBlock(const Environment& env) {
  Strings.reserve(env.size());
  for (const auto& [name, value] : env) Strings.push_back(name + "=" + value);
  Pointers.reserve(Strings.size() + 1);
  for (std::string& s : Strings) Pointers.push_back(s.data());
  Pointers.push_back(nullptr);
}

bool InsideMultiplexer(const Environment& env) {
  std::string_view term = Value(env, "TERM");
  return IsSet(env, "TMUX") || IsSet(env, "STY") || term.starts_with("screen") || term.starts_with("tmux");
}

bool HasDisplay(const Environment& env) { return IsSet(env, "DISPLAY") || IsSet(env, "WAYLAND_DISPLAY"); }

ChartMode EnvironmentPixelMode(const Environment& env) {
  ChafaTermInfo* info = DetectTermInfo(env);
  if (info == nullptr) return ChartMode::None;
  const ChafaLibrary& chafa = *Chafa();
  ChartMode mode = ChartMode::None;
  if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1) ||
      IsSet(env, "KITTY_WINDOW_ID")) {
    mode = ChartMode::Kitty;
  } else if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
    mode = ChartMode::Iterm;
  } else if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    mode = ChartMode::Sixels;
  }
  chafa.chafa_term_info_unref(info);
  return mode;
}

bool EnvironmentHasTrueColor(const Environment& env) {
  ChafaTermInfo* info = DetectTermInfo(env);
  if (info == nullptr) return false;
  const ChafaLibrary& chafa = *Chafa();
  bool direct = chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT);
  chafa.chafa_term_info_unref(info);
  return direct;
}

std::string ProbeRequest(bool askKitty, bool askCellSize) {
  std::string request;
  if (askKitty) request += KittyQuery;
  if (askCellSize) request += CellSizeQuery;
  request += Da1Query;
  return request;
}

TerminalAnswers ParseAnswers(std::string_view reply) {
  TerminalAnswers answers;
  std::vector<int> params;
  for (std::size_t at = reply.find('\x1b'); at != std::string_view::npos; at = reply.find('\x1b', at + 1)) {
    std::string_view rest = reply.substr(at + 1);
    // A private report: ESC [ ? parameters, then the letter that says which.
    const std::size_t privateEnd = rest.starts_with("[?") ? rest.find_first_not_of("0123456789;", 2) : rest.npos;
    const char privateKind = privateEnd != rest.npos ? rest[privateEnd] : '\0';
    if (privateKind == 'S' && rest.starts_with("[?2;0;")) {
      // Sixel geometry: ESC [ ? 2 ; 0 ; width ; height S (a DA1 may begin the same way)
      if (!ParseParameters(rest.substr(6, privateEnd - 6), &params) || params.size() != 2) continue;
      if (params[0] > 0 && params[1] > 0) {
        answers.SixelWidth = params[0];
        answers.SixelHeight = params[1];
      }
    } else if (privateKind == 'c') {
      // DA1: ESC [ ? Ps ; Ps ... c
      if (!ParseParameters(rest.substr(2, privateEnd - 2), &params)) continue;
      answers.Answered = true;
      if (std::find(params.begin() + 1, params.end(), 4) != params.end()) answers.Sixel = true;
    } else if (rest.starts_with("[6;")) {
      // Cell size: ESC [ 6 ; height ; width t
      std::size_t end = rest.find_first_not_of("0123456789;", 3);
      if (end == std::string_view::npos || rest[end] != 't') continue;
      if (!ParseParameters(rest.substr(3, end - 3), &params) || params.size() != 2) continue;
      if (PlausibleCell(params[1], params[0])) {
        answers.CellHeight = params[0];
        answers.CellWidth = params[1];
      }
    } else if (rest.starts_with("_G")) {
      // Kitty graphics reply: ESC _ G i=31 ; message ESC backslash
      std::size_t semi = rest.find(';');
      if (semi == std::string_view::npos) continue;
      std::string_view keys = rest.substr(2, semi - 2);
      std::string_view message = rest.substr(semi + 1);
      message = message.substr(0, message.find('\x1b'));
      bool ours = keys == "i=31" || keys.starts_with("i=31,");
      if (ours && message == "OK") answers.KittyOk = true;
    }
  }
  return answers;
}

ChartMode PickPixelMode(ChartMode fromEnvironment, const TerminalAnswers& answers) {
  if (fromEnvironment == ChartMode::Kitty && answers.KittyOk) return ChartMode::Kitty;
  if (fromEnvironment == ChartMode::Iterm) return ChartMode::Iterm;
  if (answers.Sixel) return ChartMode::Sixels;
  return ChartMode::None;
}

AutoPlan PlanAuto(const Environment& env) {
  // A multiplexer's session may be attached from anywhere: no pixels that it
  // would garble, and no window on a display its client may not be at.
  AutoPlan plan;
  if (InsideMultiplexer(env)) return plan;
  plan.TryPixels = true;
  plan.TryWindow = HasDisplay(env);
  return plan;
}

bool PlausibleCell(long width, long height) {
  return width >= 1 && width <= MaxCellPixels && height >= 1 && height <= MaxCellPixels;
}

CellSize BoundedCell(CellSize cell) { return PlausibleCell(cell.Width, cell.Height) ? cell : CellSize{}; }

TerminalSize BoundedSize(const TerminalSize& size) {
  TerminalSize bounded;
  bounded.Columns = std::clamp(size.Columns, 0, MaxTerminalColumns);
  bounded.Rows = std::clamp(size.Rows, 0, MaxTerminalRows);
  // 64-bit: 65535 pixels times 1000 cells.
  auto pixels = [](int pixels, int cells, int kept) {
    if (pixels <= 0) return 0;
    long long scaled = cells > kept && kept > 0 ? static_cast<long long>(pixels) * kept / cells : pixels;
    return static_cast<int>(std::min<long long>(scaled, MaxTerminalPixels));
  };
  bounded.PixelWidth = pixels(size.PixelWidth, size.Columns, bounded.Columns);
  bounded.PixelHeight = pixels(size.PixelHeight, size.Rows, bounded.Rows);
  return bounded;
}

// The cell is judged from the size as the terminal gives it, before bounding.
bool SizeHasPixels(const TerminalSize& size) {
  return size.Columns > 0 && size.Rows > 0 && PlausibleCell(size.PixelWidth / size.Columns, size.PixelHeight / size.Rows);
}

CellSize PickCellSize(const TerminalSize& size, const TerminalAnswers& answers) {
  if (SizeHasPixels(size)) return {size.PixelWidth / size.Columns, size.PixelHeight / size.Rows};
  if (PlausibleCell(answers.CellWidth, answers.CellHeight)) return {answers.CellWidth, answers.CellHeight};
  return {};
}

namespace {
// A terminal that does not tell its size is taken for the classic 80 x 24.
void UsableCells(const TerminalSize& unbounded, int* columns, int* rows) {
  const TerminalSize size = BoundedSize(unbounded);
  *columns = size.Columns > 0 ? size.Columns : 80;
  *rows = size.Rows > 0 ? size.Rows : 24;
  *rows = std::max(1, *rows - 1);
}
}  // namespace

PixelLayout PlanPixelLayout(const TerminalSize& size, CellSize cell, PixelLimit limit) {
  constexpr int W = Framebuffer::Width;
  constexpr int H = Framebuffer::Height;
  cell = BoundedCell(cell);
  int columns = 0, rows = 0;
  UsableCells(size, &columns, &rows);
  long availableWidth = static_cast<long>(columns) * cell.Width;
  long availableHeight = static_cast<long>(rows) * cell.Height;
  if (limit.Width > 0) availableWidth = std::min<long>(availableWidth, limit.Width);
  if (limit.Height > 0) availableHeight = std::min<long>(availableHeight, limit.Height);
  PixelLayout layout;
  if (availableWidth >= W && availableHeight >= H) {
    // Whole factors only: every pixel becomes a square of pixels, and the
    // one-pixel lines stay even and sharp.
    const long scale = std::min<long>({availableWidth / W, availableHeight / H, MaxPixelScale});
    layout.ImageWidth = static_cast<int>(W * scale);
    layout.ImageHeight = static_cast<int>(H * scale);
  } else if (availableWidth * H <= availableHeight * W) {
    layout.ImageWidth = static_cast<int>(availableWidth);
    layout.ImageHeight = static_cast<int>(availableWidth * H / W);
  } else {
    layout.ImageHeight = static_cast<int>(availableHeight);
    layout.ImageWidth = static_cast<int>(availableHeight * W / H);
  }
  layout.ImageWidth = std::max(1, layout.ImageWidth);
  layout.ImageHeight = std::max(1, layout.ImageHeight);
  layout.Columns = (layout.ImageWidth + cell.Width - 1) / cell.Width;
  layout.Rows = (layout.ImageHeight + cell.Height - 1) / cell.Height;
  return layout;
}

SymbolLayout PlanSymbolLayout(const TerminalSize& size, double fontRatio) {
  int columns = 0, rows = 0;
  UsableCells(size, &columns, &rows);
  if (!(fontRatio > 0.05 && fontRatio < 20)) fontRatio = 0.5;
  if (const ChafaLibrary* chafa = Chafa()) {
    chafa->chafa_calc_canvas_geometry(Framebuffer::Width, Framebuffer::Height, &columns, &rows,
                                      static_cast<gfloat>(fontRatio), TRUE, FALSE);
  } else {
    // The largest 4:3 picture in the cells, a cell being fontRatio as wide as high.
    const double aspect = 4.0 / 3.0 / fontRatio;
    if (columns > rows * aspect) {
      columns = static_cast<int>(rows * aspect);
    } else {
      rows = static_cast<int>(columns / aspect);
    }
  }
  return {std::max(1, columns), std::max(1, rows)};
}

}  // namespace kiraso
