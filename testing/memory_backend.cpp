#include "testing/memory_backend.hpp"

#include <algorithm>
#include <stdexcept>

namespace kiraso {

namespace {

bool IsBreak(Key key) { return key == kKeyBreak || key == kKeyCtrlC; }

}  // namespace

void ScriptedKeyboard::Type(std::string_view cp437) {
  for (char c : cp437) keys_.push_back(static_cast<std::uint8_t>(c));
}

Key ScriptedKeyboard::WaitKey(int timeoutMs) {
  if (keys_.empty() && !waiting_.empty()) {
    keys_.push_back(waiting_.front());
    waiting_.pop_front();
  }
  if (keys_.empty()) {
    // Waiting forever on an empty script would hang the test.
    if (timeoutMs < 0) throw std::runtime_error("scripted keyboard is empty");
    return kKeyNone;
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return IsBreak(key) ? kKeyBreak : key;  // Ctrl-C is the break key, as on the terminal
}

bool ScriptedKeyboard::TakeBreak() {
  // A break typed ahead counts wherever it is among the keys; the others stay.
  const auto found = std::find_if(keys_.begin(), keys_.end(), IsBreak);
  if (found == keys_.end()) return false;
  keys_.erase(found);
  return true;
}

}  // namespace kiraso
