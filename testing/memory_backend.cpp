#include "testing/memory_backend.hpp"

#include <stdexcept>

namespace kiraso {

void ScriptedKeyboard::Type(std::string_view cp437) {
  for (char c : cp437) Keys.push_back(static_cast<std::uint8_t>(c));
}

Key ScriptedKeyboard::WaitKey(int timeoutMs) {
  if (Keys.empty()) {
    // Waiting forever on an empty script would hang the test.
    if (timeoutMs < 0) throw std::runtime_error("scripted keyboard is empty");
    return KeyNone;
  }
  const Key key = Keys.front();
  Keys.pop_front();
  return key;
}

bool ScriptedKeyboard::TakeBreak() {
  if (Keys.empty() || (Keys.front() != KeyBreak && Keys.front() != KeyCtrlC)) return false;
  Keys.pop_front();
  return true;
}

}  // namespace kiraso
