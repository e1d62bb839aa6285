#pragma once
// Writing to the terminal's descriptor, safe inside a signal handler.

#include <cstddef>

namespace kiraso {

// Writes all `length` bytes, retrying after signals. When the device will not
// take more, waits for room: at most `fullWaitMs` each time, for as long as
// it takes when negative, not at all when 0. False when not everything could
// be written.
bool WriteAll(int fd, const char* bytes, std::size_t length, int fullWaitMs);

}  // namespace kiraso
