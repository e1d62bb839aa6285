#pragma once
// A private X server (Xvfb) for end-to-end tests of the chart's pixels:
// starting programs on it, typing through xdotool, and screenshots.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiraso::e2e {

// LSAN_OPTIONS for a sanitized program that opens the SDL window: the
// leaks libdbus keeps are not ours.
std::string SdlLeakOptions();

// True when every tool is found on PATH.
bool HaveTools(const std::vector<std::string>& tools);

struct Screenshot {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;
  std::uint32_t At(int x, int y) const;  // 0xRRGGBB
  bool Empty() const { return Width == 0; }
};

// Where the chart's axes are on a screenshot: the top-left corner of the
// 640 x 480 picture, found from the horizontal axis (y = 380, ending at
// x = 639) and the vertical axis (x = 30, y = 100..380) drawn in `colour`.
struct ChartOrigin {
  bool Found = false;
  int X = 0;
  int Y = 0;
};
ChartOrigin FindChart(const Screenshot& shot, std::uint32_t colour, int tolerance);
bool NearColour(std::uint32_t a, std::uint32_t b, int tolerance);

class XDisplay {
 public:
  XDisplay();   // starts Xvfb on a free display, 1280 x 1024 x 24
  ~XDisplay();  // ends every program it started, then the server
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool Running() const { return Server > 0 && !Name.empty(); }
  const std::string& DisplayName() const { return Name; }  // ":N"

  // The environment for a program on this display: ours with DISPLAY set,
  // SdlLeakOptions(), and whatever would steer the chart choice (tmux,
  // screen, Wayland) removed.
  std::map<std::string, std::string> Environment() const;

  // Starts a program in the background; its pid.
  pid_t Start(const std::vector<std::string>& args);
  // Runs a program to its end (at most `timeout`); its exit code, or -1.
  int Run(const std::vector<std::string>& args, std::string* output = nullptr,
          std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for a started program; its exit code, 128 + signal, or -1 on timeout.
  int Wait(pid_t pid, std::chrono::milliseconds timeout);

  // The first shown window whose class name matches, or an empty string.
  std::string FindWindow(const std::string& className);
  bool WaitForWindow(const std::string& className, std::chrono::milliseconds timeout, std::string* id);
  // Types text (xdotool type) into whatever has the focus.
  void Type(const std::string& text);
  void Key(const std::string& keyName);
  void MovePointer(int x, int y);

  Screenshot Shoot();
  // Saves a screenshot as PNG (for looking at a failure); false on error.
  bool SavePng(const std::string& path);

 private:
  pid_t Server = -1;
  std::string Name;
  std::vector<pid_t> Started;
};

}  // namespace kiraso::e2e
