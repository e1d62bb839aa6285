// libFuzzer entry point; the checks are in terminal_replies_check.hpp.

#include "fuzz/terminal_replies_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kiraso::fuzz::Require(kiraso::fuzz::CheckTerminalReplies(data, size));
  return 0;
}
