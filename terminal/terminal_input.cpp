// Input: the pump that reads the device and feeds the key decoder, the key
// waits, the break check, and the queries answered by the terminal.

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "terminal/device_io.hpp"
#include "terminal/system_clock.hpp"
#include "terminal/terminal_impl.hpp"
#include "terminal/terminal_shared.hpp"

namespace kiraso {

using namespace terminal_detail;

int ToMilliseconds(double seconds) {
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 1e9));
}

double Terminal::Impl::Now() {
  Clock = std::max(Clock, SteadySeconds());
  return Clock;
}

void Terminal::Impl::Drain() {
  while (Decoder.HasKey()) {
    Key key = Decoder.NextKey();
    if (key == kKeyCtrlC) key = kKeyBreak;
    Queue.push_back(key);
  }
  // A reply that comes when no query waits for it (too late, or unasked) is dropped.
  while (Decoder.HasReply()) {
    TerminalReply reply = Decoder.NextReply();
    if (Querying) Replies.push_back(std::move(reply));
  }
}

void Terminal::Impl::FeedBytes(const unsigned char* bytes, std::size_t count) {
  const double now = Now();
  for (std::size_t i = 0; i < count; ++i) Decoder.Feed(bytes[i], now);
  Drain();
}

// Reads one chunk from the device; false when it is gone.
bool Terminal::Impl::ReadChunk() {
  unsigned char buffer[512];
  const ssize_t n = read(Fd, buffer, sizeof buffer);
  if (n > 0) {
    FeedBytes(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  DeviceLost = true;
  return false;
}

// Waits up to waitMs (forever when negative) for input or a signal and
// decodes whatever arrives.
void Terminal::Impl::Pump(int waitMs) {
  pollfd fds[2] = {{Fd, POLLIN, 0}, {Shared.WakeRead, POLLIN, 0}};
  const double before = Now();
  const int ready = poll(fds, Shared.WakeRead >= 0 ? 2 : 1, waitMs);
  if (ready < 0) {
    if (errno != EINTR && errno != EAGAIN) DeviceLost = true;
    return;
  }
  if (ready == 0) {
    if (waitMs > 0) Clock = std::max(Clock, before + waitMs / 1000.0);
  } else {
    if (fds[1].revents != 0) DrainWakePipe();
    if ((fds[0].revents & POLLNVAL) != 0) DeviceLost = true;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadChunk();
  }
  Decoder.Tick(Now());
  Drain();
}

// Everything that has arrived, without waiting.
void Terminal::Impl::ReadAvailable() {
  for (int chunk = 0; chunk < 64 && !DeviceLost; ++chunk) {
    pollfd fd{Fd, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
    if (!ReadChunk()) break;
  }
  Decoder.Tick(Now());
  Drain();
}

Key Terminal::WaitKey(int timeoutMs) {
  Impl& p = *impl_;
  const double deadline = p.Now() + std::max(timeoutMs, 0) / 1000.0;
  bool looked = false;  // even a wait of 0 ms takes what has arrived
  for (;;) {
    p.Service();
    if (TakeSigint()) {
      p.NoteBreak();
      return kKeyBreak;
    }
    p.Drain();
    if (!p.Queue.empty()) {
      const Key key = p.Queue.front();
      p.Queue.pop_front();
      if (key == kKeyBreak) p.NoteBreak();
      return key;
    }
    if (p.DeviceLost) {  // nobody can type any more: end as on a break
      p.NoteBreak();
      return kKeyBreak;
    }
    // A chart waiting with a timeout redraws at once after a resize.
    if (timeoutMs >= 0 && p.WakeForResize) {
      p.WakeForResize = false;
      return kKeyNone;
    }
    int waitMs = -1;
    if (timeoutMs >= 0) {
      const double left = deadline - p.Now();
      if (left <= 0) {
        if (looked) return kKeyNone;
        looked = true;
        p.ReadAvailable();
        continue;
      }
      waitMs = ToMilliseconds(left);
    }
    const double escape = p.Decoder.PendingTimeout(p.Now());
    if (escape >= 0) {
      const int escapeMs = std::max(1, ToMilliseconds(escape));
      waitMs = waitMs < 0 ? escapeMs : std::min(waitMs, escapeMs);
    }
    p.Pump(waitMs);
  }
}

bool Terminal::TakeBreak() {
  Impl& p = *impl_;
  p.Service();
  p.ReadAvailable();
  bool taken = TakeSigint();
  if (!taken) {
    const auto found = std::find(p.Queue.begin(), p.Queue.end(), kKeyBreak);
    if (found != p.Queue.end()) {
      p.Queue.erase(found);
      taken = true;
    }
  }
  if (taken || p.DeviceLost) p.NoteBreak();
  return taken || p.DeviceLost;
}

TerminalSize Terminal::Size() {
  winsize size{};
  if (ioctl(impl_->Fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return TerminalSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
  }
  if (impl_->Active) return TerminalSize{COLS, LINES, 0, 0};
  return TerminalSize{TextScreen::kWidth, TextScreen::kHeight, 0, 0};
}

void Terminal::WriteRaw(std::string_view bytes) {
  // A full device is waited for; a gone one is noticed by the next read.
  WriteAll(impl_->Fd, bytes.data(), bytes.size(), -1);
}

std::vector<TerminalReply> Terminal::Query(std::string_view request, ReplyKind until, int timeoutMs) {
  Impl& p = *impl_;
  p.Drain();  // replies that came before the question are not its answer
  p.Querying = true;
  p.Replies.clear();
  WriteRaw(request);
  std::vector<TerminalReply> replies;
  bool answered = false;
  const double deadline = p.Now() + std::max(timeoutMs, 0) / 1000.0;
  while (!answered && !p.DeviceLost) {
    for (TerminalReply& reply : p.Replies) {
      answered = answered || reply.Kind == until;
      replies.push_back(std::move(reply));
    }
    p.Replies.clear();
    const double left = deadline - p.Now();
    if (answered || left <= 0) break;
    p.Pump(ToMilliseconds(left));
  }
  p.Querying = false;
  return replies;
}
}  // namespace kiraso
