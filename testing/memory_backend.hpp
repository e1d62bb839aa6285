#pragma once
// Headless backends for tests: a scripted keyboard, a display that counts
// presents, a graphics screen that keeps the last picture, a fixed clock.

#include <deque>
#include <initializer_list>
#include <string_view>

#include "console/devices.hpp"
#include "picture/graphics_screen.hpp"

namespace kiraso {

// Keys as the real terminal gives them: every key pushed has been typed
// ahead, so a break among them is seen by TakeBreak wherever it is, and
// Ctrl-C comes out as KeyBreak. Keys pushed with Later arrive one at a time,
// each only when the program waits for a key and none has been typed ahead.
class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  ScriptedKeyboard(std::initializer_list<Key> keys) : Keys(keys) {}
  void Push(Key key) { Keys.push_back(key); }
  void Type(std::string_view cp437);  // pushes each byte as a key
  void Later(std::initializer_list<Key> keys) { Waiting.insert(Waiting.end(), keys); }
  Key WaitKey(int timeoutMs = -1) override;  // throws std::runtime_error when empty and waiting forever
  bool TakeBreak() override;                 // true when a break is among the keys typed ahead; takes the first
  bool Empty() const { return Keys.empty() && Waiting.empty(); }
 private:
  std::deque<Key> Keys;     // typed ahead
  std::deque<Key> Waiting;  // typed only while the program waits
};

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
