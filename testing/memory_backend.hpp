#pragma once
// Headless backends for tests: a scripted keyboard, a display that counts
// presents, a graphics screen that keeps the last picture, a fixed clock.

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/devices.hpp"
#include "picture/graphics_screen.hpp"

namespace kiraso {

// Keys as the real terminal gives them: every key pushed has been typed
// ahead, so a break among them is seen by TakeBreak wherever it is, and
// Ctrl-C comes out as kKeyBreak. Keys pushed with Later arrive one at a time,
// each only when the program waits for a key and none has been typed ahead.
class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  ScriptedKeyboard(std::initializer_list<Key> keys) : keys_(keys) {}
  void Push(Key key) { keys_.push_back(key); }
  void Type(std::string_view cp437);  // pushes each byte as a key
  void Later(std::initializer_list<Key> keys) { waiting_.insert(waiting_.end(), keys); }
  Key WaitKey(int timeoutMs = -1) override;  // throws std::runtime_error when empty and waiting forever
  bool TakeBreak() override;                 // true when a break is among the keys typed ahead; takes the first
  bool Empty() const { return keys_.empty() && waiting_.empty(); }
 private:
  std::deque<Key> keys_;     // typed ahead
  std::deque<Key> waiting_;  // typed only while the program waits
};

// A scripted keyboard that keeps a copy of the screen each time the program
// waits for a key without a time limit.
class SnapshotKeyboard final : public Keyboard {
 public:
  explicit SnapshotKeyboard(const TextScreen& screen) : screen_(screen) {}
  Key WaitKey(int timeoutMs = -1) override {
    if (timeoutMs < 0) Before.push_back(screen_);
    return Keys.WaitKey(timeoutMs);
  }
  bool TakeBreak() override { return (BreakWhen && BreakWhen()) || Keys.TakeBreak(); }
  ScriptedKeyboard Keys;
  std::vector<TextScreen> Before;
  std::function<bool()> BreakWhen;  // a break comes when this says so

 private:
  const TextScreen& screen_;
};

// The screen's rows in UTF-8, without the empty ones at the end.
inline std::vector<std::string> ScreenRows(const TextScreen& screen) {
  std::vector<std::string> rows;
  for (int y = 0; y < TextScreen::kHeight; ++y) rows.push_back(screen.RowUtf8(y));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

class MemoryDisplay final : public TextDisplay {
 public:
  void Present(const TextScreen& screen) override { Last = screen; ++Presents; }
  TextScreen Last;
  int Presents = 0;
};

class MemoryGraphicsScreen final : public GraphicsScreen {
 public:
  explicit MemoryGraphicsScreen(bool opens = true) : Opens(opens) {}
  bool Open() override { ++Opened; return Opens; }
  void Present(const Framebuffer& picture) override { Last = picture; ++Presents; }
  double PresentInterval() const override { return 0; }
  Key WaitKey(Keyboard& keyboard) override { return keyboard.WaitKey(); }
  void Close() override { ++Closed; }
  const char* Name() const override { return "memory"; }
  bool Opens;
  Framebuffer Last;
  int Opened = 0, Presents = 0, Closed = 0;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(TimeOfDay time = {}) : Time(time) {}
  TimeOfDay Now() override { return Time; }
  double MonotonicSeconds() override { return Seconds += 0.001; }
  TimeOfDay Time;
  double Seconds = 0;
};

}  // namespace kiraso
