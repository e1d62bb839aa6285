#include "terminal/key_at_the_end.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kiraso {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void WaitForKeyAtTheEnd(std::string_view line) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios before{};
  if (tcgetattr(fd, &before) != 0) {
    close(fd);
    return;
  }
  WriteAll(fd, line);
  // One byte, unechoed; Ctrl-C is a key like any other here.
  termios raw = before;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSAFLUSH, &raw);  // what was typed before the line is no answer to it
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    if (n >= 0 || errno != EINTR) break;
  }
  // The rest of a key's sequence (an arrow key's) is no input for the shell.
  pollfd more{fd, POLLIN, 0};
  while (poll(&more, 1, 50) > 0 && (more.revents & POLLIN) != 0) {
    unsigned char rest[64];
    if (read(fd, rest, sizeof rest) <= 0) break;
  }
  tcsetattr(fd, TCSADRAIN, &before);
  WriteAll(fd, "\r\n");
  close(fd);
}

}  // namespace kiraso
