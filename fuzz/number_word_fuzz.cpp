// libFuzzer entry point; the checks are in number_word_check.hpp.

#include "fuzz/number_word_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kiraso::fuzz::Require(kiraso::fuzz::CheckNumberWord(data, size));
  return 0;
}
