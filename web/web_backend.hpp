#pragma once
// The program's devices in the browser page: the keyboard and the text
// display (one object, as the page is one), the clock, and the chart shown on
// the page's canvas. Every wait gives the page's event loop its turn.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/run_tables.hpp"
#include "app/settings.hpp"
#include "chart/graphics.hpp"
#include "console/console.hpp"
#include "console/devices.hpp"
#include "console/text_history.hpp"
#include "picture/graphics_screen.hpp"
#include "picture/picture_saver.hpp"
#include "console/text_screen.hpp"
#include "sim/simulation_state.hpp"
#include "web/text_picture.hpp"

namespace kiraso {

class WebConsoleDevice final : public Keyboard, public TextDisplay {
 public:
  WebConsoleDevice() = default;
  ~WebConsoleDevice() override;
  WebConsoleDevice(const WebConsoleDevice&) = delete;
  WebConsoleDevice& operator=(const WebConsoleDevice&) = delete;
  // The device of the run going on, for the page's questions.
  static WebConsoleDevice* Current;

  Key WaitKey(int timeoutMs = -1) override;
  bool TakeBreak() override;
  void Present(const TextScreen& screen) override;

  // The page lets a tap on the screen be the key at a key wait and brings up
  // a touch keyboard at a line wait.
  void WillRead(Reading what) override { reading_ = what; }
  // Draws what was presented but not yet drawn.
  void Show();
  // The console whose lines the page numbers, the session's history and the
  // state whose n the page's summary of a raw list counts with.
  void Watch(const Console* console, const TextHistory* history, const SimulationState* state);
  // The session's text: the lines that left the console, then its last screen.
  std::string SessionText() const;

 private:
  const Console* watched_ = nullptr;
  const TextHistory* history_ = nullptr;
  const SimulationState* state_ = nullptr;
  TextScreen last_;
  bool pending_ = false;
  double lastShown_ = -1;
  Reading reading_ = Reading::Line;
  TextPicture picture_{};
};

class WebClock final : public Clock {
 public:
  TimeOfDay Now() override;
  double MonotonicSeconds() override;
};

// A curve view of at most this many runs is recorded as SVG for the page to
// offer; more only where ?save-chart=NAME.svg or a report asks for it.
inline constexpr std::uint32_t kPageSvgRuns = 1000;

// The chart on the page's canvas; its label tells the first run's figures.
// The page is told the coin's probability of Kopf as it is thrown, T / 2^32,
// to count the runs that end outside the 95 % band. A view that is drawn and
// waits for its key is offered as SVG where `graphics` records it (with
// Settings::RecordSvgRuns), or the page says why it is not.
class WebChartScreen final : public GraphicsScreen {
 public:
  WebChartScreen(const SimulationState& state, WebConsoleDevice& console, Graphics& graphics,
                 const Settings& settings)
      : state_(state), console_(console), graphics_(graphics), settings_(settings) {}
  bool Open() override;
  void Present(const Framebuffer& picture) override;
  double PresentInterval() const override { return 1.0 / 30; }
  Key WaitKey(Keyboard& keyboard) override;
  void Close() override;
  const char* Name() const override { return "page"; }
  // The view as the SVG document the program writes for it; empty where
  // it is not recorded.
  std::string SvgDocument() const;

 private:
  const SimulationState& state_;
  WebConsoleDevice& console_;
  Graphics& graphics_;
  const Settings& settings_;
  int totalRuns_ = 0;  // N of the series shown
  std::size_t viewsWaited_ = 0;
  static constexpr std::string_view kSvgName = "kiraso-chart.svg";
};


// Saves the chart as a download of the page, encoded by the browser.
class WebPictureSaver final : public PictureSaver {
 public:
  bool Save(const Framebuffer& picture, const std::string& path, std::string* error) override;
  // The chart as the page's PNG, for a document (the report) to hold.
  std::string PngBytes(const Framebuffer& picture) override;
  // A document made of the chart (its SVG, the report) as a download.
  bool SaveBytes(const std::string& path, std::string_view bytes, std::string* error) override;
};

// Tables kept for the page's downloads instead of written to files.
class WebTableFiles final : public TableFiles {
 public:
  std::unique_ptr<TableFile> Create(const std::string& path, std::string* error) override;
};

// Gives the page a turn (drawing, keys) when it last had one more than a
// frame ago; long work calls this between steps.
void YieldToPageSometimes();
void YieldToPage();

// The value of ?NAME= in the page's address; false when there is none.
bool PageParameter(const char* name, std::string* value);

// Today in the local time as YYYY-MM-DD (for the report's title).
std::string PageToday();

// Tells the page that ?NAME= was bad and why; its default is used.
void PageOptionProblem(const std::string& name, const std::string& message);

// Tells the page the program has ended and waits for "Neu starten".
void PageEnded(int exitCode);

}  // namespace kiraso
