// libFuzzer entry point; the checks are in key_decoder_check.hpp.

#include "fuzz/key_decoder_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kiraso::fuzz::Require(kiraso::fuzz::CheckKeyDecoder(data, size));
  return 0;
}
