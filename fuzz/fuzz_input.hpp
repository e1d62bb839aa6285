#pragma once
// Reading a fuzzer's bytes as values, and the key scripts built from them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/keys.hpp"

namespace kiraso::fuzz {

// Takes values off the front of the input; once it is used up every value is 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}

  bool Empty() const { return Pos >= Size; }
  std::size_t Left() const { return Empty() ? 0 : Size - Pos; }
  std::uint8_t Byte() { return Empty() ? 0 : Data[Pos++]; }
  std::int32_t Int32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<std::int32_t>(value);
  }
  // Mostly near the screen, sometimes anywhere in the int range: both the
  // clipping and the arithmetic far outside need exercising.
  int Coordinate() {
    const std::uint8_t mode = Byte();
    if ((mode & 3) == 0) return Int32();
    const int low = Byte();
    return (mode >> 2) * 16 + (low & 15) - 300;  // -300 .. 723
  }
  std::string Bytes(std::size_t count) {
    std::string out;
    while (count-- > 0 && !Empty()) out += static_cast<char>(Byte());
    return out;
  }

 private:
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

// Bytes as key presses: each byte is its own code, and 0xFF introduces one
// of the keys without a code (the byte after it chooses which).
inline std::vector<Key> KeyScript(const std::uint8_t* data, std::size_t size) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0xFF) {
      keys.push_back(data[i]);
      continue;
    }
    const int which = i + 1 < size ? data[++i] % 5 : 0;
    static constexpr Key kSpecial[5] = {kKeyIgnored, kKeyBreak, kKeyNone, kKeyClose, 0xFF};
    keys.push_back(kSpecial[which]);
  }
  return keys;
}

// The line editor's rules, written out plainly: what a line becomes for a
// sequence of keys. Used to check the real editor.
struct LineModel {
  enum class End { Enter, Break, OutOfKeys };
  std::string Previous;  // the line before, for Ctrl-D and Ctrl-F

  // Reads from keys[*next]; the line typed and how it ended.
  End Read(const std::vector<Key>& keys, std::size_t* next, std::string* line) {
    constexpr std::size_t kMax = 126;
    line->clear();
    // A break typed ahead, anywhere among the keys not yet read, is taken
    // before anything is read.
    for (std::size_t i = *next; i < keys.size(); ++i) {
      if (keys[i] == kKeyBreak || keys[i] == kKeyCtrlC) return End::Break;
    }
    while (*next < keys.size()) {
      const Key key = keys[(*next)++];
      if (key == kKeyBreak || key == kKeyCtrlC) return End::Break;
      if (key == kKeyEnter) {
        Previous = *line;
        return End::Enter;
      }
      if (key >= 32 && key <= 255) {
        if (line->size() < kMax) *line += static_cast<char>(key);
      } else if (key == kKeyBackspace || key == kKeyCtrlS) {
        if (!line->empty()) line->pop_back();
      } else if (key == kKeyEscape || key == kKeyCtrlA) {
        line->clear();
      } else if (key == kKeyCtrlD) {
        if (line->size() < kMax && line->size() < Previous.size()) *line += Previous[line->size()];
      } else if (key == kKeyCtrlF) {
        while (line->size() < kMax && line->size() < Previous.size()) *line += Previous[line->size()];
      }
    }
    return End::OutOfKeys;
  }
};

// Ends the fuzzing run with the reason when a check failed.
inline void Require(const std::string& failure) {
  if (failure.empty()) return;
  std::fprintf(stderr, "check failed: %s\n", failure.c_str());
  std::abort();
}

}  // namespace kiraso::fuzz
