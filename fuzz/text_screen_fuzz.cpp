// libFuzzer entry point; the checks are in text_screen_check.hpp.

#include "fuzz/text_screen_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kiraso::fuzz::Require(kiraso::fuzz::CheckTextScreen(data, size));
  return 0;
}
