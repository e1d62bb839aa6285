// libFuzzer entry point; the checks are in framebuffer_check.hpp.

#include "fuzz/framebuffer_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kiraso::fuzz::Require(kiraso::fuzz::CheckFramebuffer(data, size));
  return 0;
}
