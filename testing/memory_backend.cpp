#include "testing/memory_backend.hpp"

#include <algorithm>
#include <stdexcept>

namespace kiraso {

namespace {

bool IsBreak(Key key) { return key == KeyBreak || key == KeyCtrlC; }

}  // namespace

void ScriptedKeyboard::Type(std::string_view cp437) {
  for (char c : cp437) Keys.push_back(static_cast<std::uint8_t>(c));
}

Key ScriptedKeyboard::WaitKey(int timeoutMs) {
  if (Keys.empty() && !Waiting.empty()) {
    Keys.push_back(Waiting.front());
    Waiting.pop_front();
  }
  if (Keys.empty()) {
    // Waiting forever on an empty script would hang the test.
    if (timeoutMs < 0) throw std::runtime_error("scripted keyboard is empty");
    return KeyNone;
  }
  const Key key = Keys.front();
  Keys.pop_front();
  return IsBreak(key) ? KeyBreak : key;  // Ctrl-C is the break key, as on the terminal
}

bool ScriptedKeyboard::TakeBreak() {
  // A break typed ahead counts wherever it is among the keys; the others stay.
  const auto found = std::find_if(Keys.begin(), Keys.end(), IsBreak);
  if (found == Keys.end()) return false;
  Keys.erase(found);
  return true;
}

}  // namespace kiraso
