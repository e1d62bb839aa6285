// libFuzzer entry point; the checks are in options_check.hpp.

#include "fuzz/options_check.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kiraso::fuzz::Require(kiraso::fuzz::CheckOptions(data, size));
  return 0;
}
