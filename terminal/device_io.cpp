#include "terminal/device_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kiraso {

// Only async-signal-safe calls: write, poll.
bool WriteAll(int fd, const char* bytes, std::size_t length, int fullWaitMs) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && fullWaitMs != 0) {
      pollfd device{fd, POLLOUT, 0};
      const int ready = poll(&device, 1, fullWaitMs < 0 ? 100 : fullWaitMs);
      if (ready < 0 && errno != EINTR) return false;
      if (ready == 0 && fullWaitMs > 0) return false;
    } else {
      return false;  // the device is gone, or full and we may not wait
    }
  }
  return true;
}

}  // namespace kiraso
