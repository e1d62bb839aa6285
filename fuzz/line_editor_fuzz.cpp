// libFuzzer entry point; the checks are in line_editor_check.hpp.

#include "fuzz/line_editor_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kiraso::fuzz::Require(kiraso::fuzz::CheckLineEditor(data, size));
  return 0;
}
