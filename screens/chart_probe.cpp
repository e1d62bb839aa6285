/*
 * Turns environment variables and terminal replies into a choice of picture protocol and a picture
 * size. The environment gives a first guess through chafa's terminal detection. The bytes from
 * ProbeRequest are sent by the caller, whose parsed replies go through ReadAnswers, and
 * PickPixelMode then weighs guess against answers. Sizes take a second path: the window size or
 * the reported cell size yields a cell, and the layout planners fit a 4:3 picture into the bounded
 * cells. Nothing here writes to the terminal, and results are passed by value, so the caller keeps
 * the order of steps.
 */
#include "screens/chart_probe.hpp"

#include "screens/chafa_library.hpp"

#include <algorithm>
#include <array>

#include "picture/framebuffer.hpp"

// POSIX provides this variable but leaves its declaration to the program.
extern char** environ;

namespace kiraso {
namespace {

// A variable set to the empty string counts as unset, so TMUX= does not look like a running tmux.
bool IsSet(const Environment& env, std::string_view name) {
  auto it = env.find(name);
  return it != env.end() && !it->second.empty();
}

// The view points into `env` and is valid only while that entry lives; a missing name reads as
// empty.
std::string_view Value(const Environment& env, std::string_view name) {
  auto it = env.find(name);
  return it == env.end() ? std::string_view() : std::string_view(it->second);
}

// The detected terminal entry, without chafa's fallback sequences; null
// without chafa.
ChafaTermInfo* DetectTermInfo(const Environment& env) {
  // A non-null result is a reference the caller must release with chafa_term_info_unref.
  const ChafaLibrary* chafa = Chafa();
  if (chafa == nullptr) return nullptr;
  EnvironmentBlock block(env);
  return chafa->chafa_term_db_detect(chafa->chafa_term_db_get_default(), block.Envp());
}

}  // namespace

Environment ProcessEnvironment() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::size_t eq = text.find('=');
    // Only the first '=' splits, so "A=b=c" gives A the value "b=c"; an entry without one is
    // skipped. On a repeated name emplace keeps the first.
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

EnvironmentBlock::EnvironmentBlock(const Environment& env) {
  // All strings must be in place before any pointer is taken: a short string holds its characters
  // inside the object, so a later reallocation of the vector would leave its pointer dangling.
  strings_.reserve(env.size());
  for (const auto& [name, value] : env) strings_.push_back(name + "=" + value);
  pointers_.reserve(strings_.size() + 1);
  for (std::string& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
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
  // The order of these tests decides for a terminal that knows several protocols: kitty, then
  // iTerm2, then sixel.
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
  // False therefore also means that chafa could not be loaded.
  if (info == nullptr) return false;
  const ChafaLibrary& chafa = *Chafa();
  bool direct = chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT);
  chafa.chafa_term_info_unref(info);
  return direct;
}

std::string ProbeRequest(bool askKitty, bool askCellSize) {
  std::string request;
  if (askKitty) request += kKittyQuery;
  if (askCellSize) request += kCellSizeQuery;
  request += kDa1Query;
  return request;
}

TerminalAnswers ReadAnswers(const std::vector<TerminalReply>& replies) {
  TerminalAnswers answers;
  for (const TerminalReply& reply : replies) {
    const std::vector<int>& n = reply.Numbers;
    switch (reply.Kind) {
      case ReplyKind::DeviceAttributes:  // class ; attributes
        if (n.empty()) break;
        answers.Answered = true;
        // The search skips the first number, which is the class: "62;4" reports sixel, a lone "4"
        // does not. The empty check above keeps begin() + 1 valid.
        if (std::find(n.begin() + 1, n.end(), 4) != n.end()) answers.Sixel = true;
        break;
      case ReplyKind::WindowReport:  // 6 ; height ; width: the cell size
        // The reply gives height before width, hence the swapped indices.
        if (reply.Private || n.size() != 3 || n[0] != 6 || !PlausibleCell(n[2], n[1])) break;
        answers.CellHeight = n[1];
        answers.CellWidth = n[2];
        break;
      case ReplyKind::GraphicsAttributes:  // 2 ; 0 ; width ; height: the sixel geometry, read with success
        if (n.size() != 4 || n[0] != 2 || n[1] != 0 || n[2] <= 0 || n[3] <= 0) break;
        answers.SixelWidth = n[2];
        answers.SixelHeight = n[3];
        break;
      case ReplyKind::KittyGraphics: {  // our image's, OK
        // The comma matters: a bare prefix test would also accept an id such as i=310.
        const bool ours = reply.KittyKeys == "i=31" || reply.KittyKeys.starts_with("i=31,");
        if (ours && reply.KittyMessage == "OK") answers.KittyOk = true;
        break;
      }
      case ReplyKind::Other: break;
    }
  }
  return answers;
}

ChartMode PickPixelMode(ChartMode fromEnvironment, const TerminalAnswers& answers) {
  // An unconfirmed kitty guess falls through and can still end as sixel.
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
  return width >= 1 && width <= kMaxCellPixels && height >= 1 && height <= kMaxCellPixels;
}

// An implausible cell is replaced whole, not clamped: 600 x 20 becomes 10 x 20.
CellSize BoundedCell(CellSize cell) { return PlausibleCell(cell.Width, cell.Height) ? cell : CellSize{}; }

TerminalSize BoundedSize(const TerminalSize& size) {
  TerminalSize bounded;
  bounded.Columns = std::clamp(size.Columns, 0, kMaxTerminalColumns);
  bounded.Rows = std::clamp(size.Rows, 0, kMaxTerminalRows);
  // 64-bit: 65535 pixels times 1000 cells.
  auto pixels = [](int pixels, int cells, int kept) {
    if (pixels <= 0) return 0;
    // Pixels shrink in proportion to the cells: 8000 pixels over 2000 columns cut to 1000 become
    // 4000, still 4 per column.
    long long scaled = cells > kept && kept > 0 ? static_cast<long long>(pixels) * kept / cells : pixels;
    return static_cast<int>(std::min<long long>(scaled, kMaxTerminalPixels));
  };
  bounded.PixelWidth = pixels(size.PixelWidth, size.Columns, bounded.Columns);
  bounded.PixelHeight = pixels(size.PixelHeight, size.Rows, bounded.Rows);
  return bounded;
}

// The cell is judged from the size as the terminal gives it, before bounding.
bool SizeHasPixels(const TerminalSize& size) {
  // The tests for positive counts come first because they guard the divisions.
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
  constexpr int kW = Framebuffer::kWidth;
  constexpr int kH = Framebuffer::kHeight;
  cell = BoundedCell(cell);
  int columns = 0, rows = 0;
  UsableCells(size, &columns, &rows);
  long availableWidth = static_cast<long>(columns) * cell.Width;
  long availableHeight = static_cast<long>(rows) * cell.Height;
  if (limit.Width > 0) availableWidth = std::min<long>(availableWidth, limit.Width);
  if (limit.Height > 0) availableHeight = std::min<long>(availableHeight, limit.Height);
  PixelLayout layout;
  // For example, 200 x 50 cells of 10 x 20 leave 2000 x 980 pixels; the factors are 3 and 2, so
  // the picture is 1280 x 960 over 128 x 48 cells.
  if (availableWidth >= kW && availableHeight >= kH) {
    // Whole factors only: every pixel becomes a square of pixels, and the
    // one-pixel lines stay even and sharp.
    const long scale = std::min<long>({availableWidth / kW, availableHeight / kH, kMaxPixelScale});
    layout.ImageWidth = static_cast<int>(kW * scale);
    layout.ImageHeight = static_cast<int>(kH * scale);
  } else if (availableWidth * kH <= availableHeight * kW) {
    // Width is the tighter side here; the test multiplies crosswise to avoid rounding a ratio.
    layout.ImageWidth = static_cast<int>(availableWidth);
    layout.ImageHeight = static_cast<int>(availableWidth * kH / kW);
  } else {
    // Height is the tighter side: 80 x 24 cells of 10 x 20 leave 800 x 460, giving a picture of
    // 613 x 460 over 62 x 23 cells.
    layout.ImageHeight = static_cast<int>(availableHeight);
    layout.ImageWidth = static_cast<int>(availableHeight * kW / kH);
  }
  // Rounding down can reach zero: a width of 1 gives a height of 480 / 640 = 0.
  layout.ImageWidth = std::max(1, layout.ImageWidth);
  layout.ImageHeight = std::max(1, layout.ImageHeight);
  // Rounds up, so a partly covered cell counts as used.
  layout.Columns = (layout.ImageWidth + cell.Width - 1) / cell.Width;
  layout.Rows = (layout.ImageHeight + cell.Height - 1) / cell.Height;
  return layout;
}

SymbolLayout PlanSymbolLayout(const TerminalSize& size, double fontRatio) {
  int columns = 0, rows = 0;
  UsableCells(size, &columns, &rows);
  // Written as a negation so that NaN also falls back to 0.5.
  if (!(fontRatio > 0.05 && fontRatio < 20)) fontRatio = 0.5;
  if (const ChafaLibrary* chafa = Chafa()) {
    // Columns and rows go in as the space available and come back as the space to fill.
    chafa->chafa_calc_canvas_geometry(Framebuffer::kWidth, Framebuffer::kHeight, &columns, &rows,
                                      static_cast<gfloat>(fontRatio), TRUE, FALSE);
  } else {
    // The largest 4:3 picture in the cells, a cell being fontRatio as wide as high.
    const double aspect = 4.0 / 3.0 / fontRatio;
    // With 80 x 23 cells and a ratio of 0.5 the aspect is about 2.67, so 23 rows allow 61 columns
    // and the width is cut.
    if (columns > rows * aspect) {
      columns = static_cast<int>(rows * aspect);
    } else {
      rows = static_cast<int>(columns / aspect);
    }
  }
  return {std::max(1, columns), std::max(1, rows)};
}

}  // namespace kiraso
