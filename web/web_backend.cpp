#include "web/web_backend.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/chart_session.hpp"
#include "chart/chart_views.hpp"
#include "chart/svg_chart.hpp"
#include "console/cp437.hpp"
#include "web/chart_label.hpp"
#include "web/web_keys.hpp"
#include "picture/framebuffer.hpp"
#include "picture/resample.hpp"
#include "sim/count_table.hpp"

#include <vector>

// The page's side of each call is Module.page (web/page.js).

EM_ASYNC_JS(int, kiraso_page_wait_key, (int timeoutMs, int kind), {
  return await Module.page.waitKey(timeoutMs, kind);
});

EM_JS(int, kiraso_page_take_break, (), { return Module.page.takeBreak() ? 1 : 0; });

EM_ASYNC_JS(void, kiraso_page_yield, (), { await Module.page.yieldToPage(); });

EM_JS(void, kiraso_page_show_text, (const std::uint8_t* pixels, int x, int y, int colour, const char* rows,
                                   double topLine, int throwCount), {
  Module.page.showText(HEAPU8.subarray(pixels, pixels + 640 * 480), x, y, colour, UTF8ToString(rows), topLine,
                       throwCount);
});

// The chart's pixels and the 16 colours they stand for (the projector's, say).
EM_JS(void, kiraso_page_show_chart, (const std::uint8_t* pixels, const std::uint32_t* palette, int run, int runs), {
  Module.page.showChart(HEAPU8.subarray(pixels, pixels + 640 * 480), Array.from(HEAPU32.subarray(palette >> 2, (palette >> 2) + 16)), run, runs);
});

// svgRefusal: why the chart is not offered as SVG, or empty.
EM_JS(void, kiraso_page_set_chart, (int shown, const char* label, double kopfProbability, const char* svgRefusal), {
  Module.page.setChart(shown !== 0, UTF8ToString(label), kopfProbability, UTF8ToString(svgRefusal));
});

// Whether the view on the canvas can be had as SVG (kiraso_page_svg_document).
EM_JS(void, kiraso_page_offer_svg, (int offered, const char* name), {
  Module.page.offerSvg(offered !== 0, UTF8ToString(name));
});

EM_JS(void, kiraso_page_take_svg, (const char* bytes, std::size_t size), {
  Module.page.takeSvg(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, kiraso_page_ended, (int code), { Module.page.ended(code); });

EM_ASYNC_JS(void, kiraso_page_wait_restart, (), { await Module.page.waitRestart(); });

EM_ASYNC_JS(int, kiraso_page_save_chart, (const std::uint8_t* pixels, const char* name, const std::uint32_t* palette), {
  return (await Module.page.saveChart(HEAPU8.slice(pixels, pixels + 640 * 480), UTF8ToString(name),
                                      Array.from(HEAPU32.subarray(palette >> 2, (palette >> 2) + 16)))) ? 1 : 0;
});

// A null `bytes`: the table grew past what the page keeps.
EM_JS(void, kiraso_page_table, (const char* name, const char* bytes, std::size_t size), {
  Module.page.table(UTF8ToString(name), bytes ? HEAPU8.slice(bytes, bytes + size) : null);
});

EM_JS(void, kiraso_page_option_problem, (const char* name, const char* message), {
  Module.page.optionProblem(UTF8ToString(name), UTF8ToString(message));
});

// The chart as the page's indexed PNG, in memory the caller frees; its size
// through *size, 0 when the browser cannot encode it.
EM_ASYNC_JS(std::uint8_t*, kiraso_page_png_bytes, (const std::uint8_t* pixels, const std::uint32_t* palette, int* size), {
  const bytes = await Module.page.pngBytes(HEAPU8.slice(pixels, pixels + 640 * 480),
                                           Array.from(HEAPU32.subarray(palette >> 2, (palette >> 2) + 16)));
  HEAP32[size >> 2] = bytes ? bytes.length : 0;
  if (!bytes) return 0;
  const at = _malloc(bytes.length);
  HEAPU8.set(bytes, at);
  return at;
});

// Today in the local time as YYYY-MM-DD, into a buffer of 11 bytes.
EM_JS(void, kiraso_page_today, (char* buffer), {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  stringToUTF8(`${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`, buffer, 11);
});

EM_JS(void, kiraso_page_save_bytes, (const char* name, const char* bytes, std::size_t size), {
  Module.page.saveBytes(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

EM_JS(double, kiraso_page_now, (), { return performance.now() / 1000; });

// Hours, minutes, seconds and hundredths of the local time in one number.
EM_JS(int, kiraso_page_time_of_day, (), {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
         Math.floor(now.getMilliseconds() / 10);
});

// Copies ?NAME= into the buffer; -1 when the address has none.
EM_JS(int, kiraso_page_parameter, (const char* name, char* buffer, int size), {
  const value = new URLSearchParams(window.location.search).get(UTF8ToString(name));
  if (value === null) return -1;
  stringToUTF8(value, buffer, size);
  return lengthBytesUTF8(value);
});

namespace kiraso {

WebConsoleDevice* WebConsoleDevice::Current = nullptr;

namespace {

// About one frame: often enough for the page to feel live, rarely enough to
// cost the work little.
constexpr double kYieldInterval = 1.0 / 60;
double LastYield = 0;

}  // namespace

void YieldToPage() {
  kiraso_page_yield();
  LastYield = kiraso_page_now();
}

void YieldToPageSometimes() {
  if (kiraso_page_now() - LastYield >= kYieldInterval) YieldToPage();
}

Key WebConsoleDevice::WaitKey(int timeoutMs) {
  Show();
  const Key key = KeyFromPage(kiraso_page_wait_key(timeoutMs, reading_ == Reading::Key ? 1 : 0));
  LastYield = kiraso_page_now();
  return key;
}

bool WebConsoleDevice::TakeBreak() { return kiraso_page_take_break() != 0; }

// Presents come often while the raw list scrolls; the page draws at most one
// a frame, and the rest only when the program next waits or yields.
void WebConsoleDevice::Present(const TextScreen& screen) {
  last_ = screen;
  pending_ = true;
  if (kiraso_page_now() - lastShown_ >= kYieldInterval) {
    Show();
    YieldToPageSometimes();
  }
}

void WebConsoleDevice::Show() {
  if (!pending_) return;
  pending_ = false;
  lastShown_ = kiraso_page_now();
  RenderTextScreen(last_, picture_);
  std::string rows;
  for (int y = 0; y < TextScreen::kHeight; ++y) {
    if (y > 0) rows += '\n';
    rows += last_.RowUtf8(y);
  }
  const int x = last_.CursorX();
  const int y = last_.CursorY();
  kiraso_page_show_text(picture_.data(), x, y, last_.At(x, y).Attr & 0x0F, rows.c_str(),
                        watched_ != nullptr ? static_cast<double>(watched_->TopLineNumber()) : 0.0,
                        state_ != nullptr ? state_->ThrowCount : 0);
}

void WebConsoleDevice::Watch(const Console* console, const TextHistory* history, const SimulationState* state) {
  watched_ = console;
  history_ = history;
  state_ = state;
  Current = this;
}

WebConsoleDevice::~WebConsoleDevice() {
  if (Current == this) Current = nullptr;
}

std::string WebConsoleDevice::SessionText() const {
  std::string text;
  if (history_ != nullptr) {
    for (const std::string& line : history_->Lines()) text += line + '\n';
  }
  // The last screen up to its last row with text.
  int last = TextScreen::kHeight - 1;
  while (last >= 0 && last_.RowUtf8(last).empty()) --last;
  for (int y = 0; y <= last; ++y) text += last_.RowUtf8(y) + '\n';
  return text;
}

TimeOfDay WebClock::Now() {
  int value = kiraso_page_time_of_day();
  TimeOfDay time;
  time.Hundredths = value % 100;
  value /= 100;
  time.Second = value % 60;
  value /= 60;
  time.Minute = value % 60;
  time.Hour = value / 60;
  return time;
}

double WebClock::MonotonicSeconds() { return kiraso_page_now(); }

namespace {

// The chart screen whose drawn view is offered as SVG, while it waits.
const WebChartScreen* OfferedSvg = nullptr;

}  // namespace

bool WebChartScreen::Open() {
  console_.Show();
  // The recorder is attached before the chart opens: without it, why.
  std::string refusal;
  if (settings_.RecordSvgRuns > 0 && graphics_.Recorder() == nullptr) {
    refusal = SvgRecordingRefusal(settings_, state_.RunCount);
    if (refusal.empty()) {
      const std::string most = std::to_string(settings_.RecordSvgRuns);
      refusal = settings_.Lang == Language::English
                    ? "a curve view of more than " + most + " runs only with ?save-chart=NAME.svg"
                    : "eine Kurvenansicht von mehr als " + most + " Serien nur mit ?save-chart=NAME.svg";
    }
  }
  kiraso_page_set_chart(1, ChartLabel(state_).c_str(), settings_.Probability.ThrownValue(), refusal.c_str());
  totalRuns_ = state_.RunCount;
  viewsWaited_ = 0;
  return true;
}

std::string WebChartScreen::SvgDocument() const {
  const auto* svg = dynamic_cast<const SvgRecorder*>(graphics_.Recorder());
  return svg != nullptr ? svg->Document(graphics_.Frame().Colors()) : std::string();
}

void WebChartScreen::Present(const Framebuffer& picture) {
  // Runs drawn so far: the state counts down those still to be drawn.
  kiraso_page_show_chart(picture.Data().data(), picture.Colors().data(), totalRuns_ - state_.RunCount, totalRuns_);
  YieldToPageSometimes();
}

Key WebChartScreen::WaitKey(Keyboard& keyboard) {
  console_.WillRead(Keyboard::Reading::Key);
  // The view is drawn whole when it waits for its key.
  // Each view waits once, in order; the downloads are named as the
  // program names a view's file.
  const std::vector<ChartView> views = ViewsFor(settings_);
  const std::size_t view = std::min(viewsWaited_++, views.size() - 1);
  const std::string name = views.size() == 1 ? std::string(kSvgName) : ViewFileName(std::string(kSvgName), views[view]);
  const bool offered = dynamic_cast<const SvgRecorder*>(graphics_.Recorder()) != nullptr;
  if (offered) {
    OfferedSvg = this;
    kiraso_page_offer_svg(1, name.c_str());
  }
  Key key = kKeyNone;
  while (key == kKeyNone) key = keyboard.WaitKey();
  if (offered) {
    OfferedSvg = nullptr;
    kiraso_page_offer_svg(0, "");
  }
  return key;
}

void WebChartScreen::Close() { kiraso_page_set_chart(0, "", settings_.Probability.ThrownValue(), ""); }

bool WebPictureSaver::Save(const Framebuffer& picture, const std::string& path, std::string* error) {
  if (kiraso_page_save_chart(picture.Data().data(), path.c_str(), picture.Colors().data()) != 0) return true;
  *error = "the browser could not encode the chart as PNG";
  return false;
}

std::string WebPictureSaver::PngBytes(const Framebuffer& picture) {
  int size = 0;
  std::uint8_t* bytes = kiraso_page_png_bytes(picture.Data().data(), picture.Colors().data(), &size);
  std::string png(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  std::free(bytes);
  return png;
}

bool WebPictureSaver::SaveBytes(const std::string& path, std::string_view bytes, std::string*) {
  kiraso_page_save_bytes(path.c_str(), bytes.data(), bytes.size());
  return true;
}

namespace {

class WebTableFile final : public TableFile {
 public:
  // A table the page offers whole: at most 50 MB in the page's memory.
  static constexpr std::size_t kMaxBytes = std::size_t{50} << 20;
  explicit WebTableFile(std::string name) : name_(std::move(name)) {}
  void Write(std::string_view text) override {
    if (tooLarge_) return;
    if (bytes_.size() + text.size() > kMaxBytes) {
      tooLarge_ = true;
      std::string().swap(bytes_);
      return;
    }
    bytes_.append(text);
  }
  bool Commit(std::string*) override {
    kiraso_page_table(name_.c_str(), tooLarge_ ? nullptr : bytes_.data(), bytes_.size());
    return true;
  }

 private:
  std::string name_;
  std::string bytes_;
  bool tooLarge_ = false;
};

}  // namespace

std::unique_ptr<TableFile> WebTableFiles::Create(const std::string& path, std::string*) {
  return std::make_unique<WebTableFile>(path);
}

void PageOptionProblem(const std::string& name, const std::string& message) {
  kiraso_page_option_problem(name.c_str(), message.c_str());
}

std::string PageToday() {
  char buffer[11] = {};
  kiraso_page_today(buffer);
  return buffer;
}

bool PageParameter(const char* name, std::string* value) {
  char buffer[1024];
  const int length = kiraso_page_parameter(name, buffer, sizeof buffer);
  if (length < 0) return false;
  // A NUL in the value stays in it, for the options to refuse.
  *value = length < static_cast<int>(sizeof buffer) ? std::string(buffer, static_cast<std::size_t>(length))
                                                    : std::string(buffer) + "...";
  return true;
}

void PageEnded(int exitCode) {
  kiraso_page_ended(exitCode);
  kiraso_page_wait_restart();
}

}  // namespace kiraso

// The page's picture at screens too small for it: the program's own shrink,
// which keeps every one-pixel line. The page fills the input, then asks.
namespace {
std::vector<std::uint8_t> ShrinkInput(kiraso::Framebuffer::kWidth * kiraso::Framebuffer::kHeight);
std::vector<std::uint8_t> ShrinkOutput;
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE std::uint8_t* kiraso_page_shrink_input() { return ShrinkInput.data(); }

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* kiraso_page_shrink(int width, int height) {
  using kiraso::Framebuffer;
  ShrinkOutput = kiraso::ResamplePicture(ShrinkInput, Framebuffer::kWidth, Framebuffer::kHeight, width, height, width,
                                         height);
  return ShrinkOutput.data();
}

// The whole session's text for the page (UTF-8, valid until the next call).
extern "C" EMSCRIPTEN_KEEPALIVE const char* kiraso_page_session_text() {
  static std::string text;
  text = kiraso::WebConsoleDevice::Current != nullptr ? kiraso::WebConsoleDevice::Current->SessionText() : "";
  return text.c_str();
}

// The counting table, built a step at a time while the program waits for
// the user, so that a long series can count by it from its first run.
// Returns 1 once the table is there (or cannot be: no memory).
extern "C" EMSCRIPTEN_KEEPALIVE int kiraso_page_build_table() {
  static std::unique_ptr<kiraso::CountTableBuilder> builder;
  static bool done = false;
  if (done) return 1;
  if (!builder) builder = std::make_unique<kiraso::CountTableBuilder>(kiraso::kFairThreshold);
  // Steps of a few milliseconds, for about a frame's time.
  const double start = kiraso_page_now();
  do {
    if (builder->Step(256)) {
      kiraso::ProvideCountTable(builder->Finish());
      builder.reset();
      done = true;
      return 1;
    }
  } while (kiraso_page_now() - start < 0.015);
  return 0;
}

// The view offered as SVG, handed to the page (Module.page.takeSvg); 0 when
// none is offered.
extern "C" EMSCRIPTEN_KEEPALIVE int kiraso_page_svg_document() {
  if (kiraso::OfferedSvg == nullptr) return 0;
  const std::string document = kiraso::OfferedSvg->SvgDocument();
  if (document.empty()) return 0;
  kiraso_page_take_svg(document.data(), document.size());
  return 1;
}
