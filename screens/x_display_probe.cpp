/*
 * Reads a DISPLAY value into socket addresses and finds out whether an X server at one of them
 * replies, using plain sockets. DisplayEndpoints parses the text, and ProbeXServer fixes one
 * deadline and hands the addresses in turn to ProbeEndpoint, which connects without blocking,
 * sends a connection setup and waits for a byte. An address with no server passes the search on to
 * the next, while a reply or a silence ends it.
 */
#include "screens/x_display_probe.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace kiraso {
namespace {

constexpr int kX11TcpBase = 6000;
constexpr const char* kLocalSockets = "/tmp/.X11-unix/X";

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as no limit; once the deadline has passed, 0
// makes it look once and return.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline, through interruptions.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  // The time left is worked out anew each turn, so repeated signals cannot stretch the wait. An
  // error or hang-up on the socket counts as ready too; the caller's next call on the socket finds
  // it.
  for (;;) {
    pollfd p{fd, events, 0};
    int ready = poll(&p, 1, RemainingMs(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

enum class Connect { Connected, Refused, TimedOut };

// A non-blocking connect, waited for until the deadline.
Connect ConnectBy(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  if (connect(fd, address, length) == 0) return Connect::Connected;
  if (errno != EINPROGRESS && errno != EAGAIN && errno != EINTR) return Connect::Refused;
  if (!WaitFor(fd, POLLOUT, deadline)) return Connect::TimedOut;
  // Becoming writable says that the attempt has ended, not that it succeeded; SO_ERROR holds the
  // outcome.
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Connect::Refused;
  return Connect::Connected;
}

int OpenSocket(int family) { return socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Sends the connection setup (no authorisation: any reply, a refusal
// included, shows that the server is alive) and waits for its first byte.
XProbe AskServer(int fd, Clock::time_point deadline) {
  // Little-endian byte order ('l'), protocol 11.0, and zero lengths for the authorisation name and
  // data.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // MSG_NOSIGNAL turns a closed connection into an error return, where SIGPIPE would end the
  // program.
  if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup)) return XProbe::NoServer;
  if (!WaitFor(fd, POLLIN, deadline)) return XProbe::Silent;
  unsigned char reply = 0;
  // Zero bytes mean that the peer closed without a reply, which counts as no server.
  return recv(fd, &reply, 1, 0) == 1 ? XProbe::Answered : XProbe::NoServer;
}

// Closes its descriptor on each way out of the scope; -1, from a failed socket call, is left
// alone.
struct Socket {
  int Fd = -1;
  explicit Socket(int fd) : Fd(fd) {}
  ~Socket() {
    if (Fd >= 0) close(Fd);
  }
};

XProbe ProbeEndpoint(const XEndpoint& endpoint, Clock::time_point deadline) {
  if (endpoint.Type != XEndpoint::Kind::Tcp) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte, which the zeroed address already holds; the name
    // goes in behind it.
    std::size_t offset = endpoint.Type == XEndpoint::Kind::Abstract ? 1 : 0;
    if (endpoint.Address.size() + offset >= sizeof address.sun_path) return XProbe::NoServer;
    std::memcpy(address.sun_path + offset, endpoint.Address.data(), endpoint.Address.size());
    // An abstract name is as long as the length says, so no terminator is counted for it, while a
    // path counts one. For "/tmp/.X11-unix/X0", 17 characters, both kinds add 18 bytes to the
    // offset of sun_path.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + endpoint.Address.size() +
                                         (offset ? 0 : 1));
    Socket s(OpenSocket(AF_UNIX));
    if (s.Fd < 0) return XProbe::NoServer;
    switch (ConnectBy(s.Fd, reinterpret_cast<sockaddr*>(&address), length, deadline)) {
      case Connect::Refused: return XProbe::NoServer;
      case Connect::TimedOut: return XProbe::Silent;
      case Connect::Connected: return AskServer(s.Fd, deadline);
    }
    return XProbe::NoServer;
  }
  // Name lookup may itself wait on the network; it is bounded by the
  // resolver's own timeouts, which a dead tunnel does not touch.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(endpoint.Port);
  if (getaddrinfo(endpoint.Address.c_str(), port.c_str(), &hints, &found) != 0) return XProbe::NoServer;
  XProbe result = XProbe::NoServer;
  // A refused address leaves the result at NoServer and the next one is tried, all on the same
  // deadline.
  for (addrinfo* a = found; a != nullptr && result == XProbe::NoServer && RemainingMs(deadline) > 0; a = a->ai_next) {
    Socket s(OpenSocket(a->ai_family));
    if (s.Fd < 0) continue;
    switch (ConnectBy(s.Fd, a->ai_addr, a->ai_addrlen, deadline)) {
      case Connect::Refused: break;
      case Connect::TimedOut: result = XProbe::Silent; break;
      case Connect::Connected: result = AskServer(s.Fd, deadline); break;
    }
  }
  freeaddrinfo(found);
  return result;
}

bool ParseNumber(std::string_view text, int* value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // from_chars accepts a minus sign and stops at the first character that does not fit, so "-1"
  // and "0x" have to be turned away here.
  return error == std::errc() && end == text.data() + text.size() && *value >= 0 && *value < 60000;
}

}  // namespace

std::vector<XEndpoint> DisplayEndpoints(std::string_view display) {
  // host:display[.screen]; the display number follows the last colon.
  std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return {};
  std::string_view host = display.substr(0, colon);
  std::string_view number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  int n = 0;
  if (!ParseNumber(number, &n)) return {};
  if (host.ends_with(':')) return {};  // DECnet, "host::0"
  // The socket's path is what stands before the last colon: "/path/to/socket:0" gives
  // "/path/to/socket".
  if (host.starts_with('/')) return {{XEndpoint::Kind::Path, std::string(host), 0}};
  std::string_view protocol;
  if (std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    protocol = host.substr(0, slash);
    host = host.substr(slash + 1);
  }
  // getaddrinfo wants an IPv6 address without brackets: "[::1]:0" becomes host "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string local = kLocalSockets + std::to_string(n);
  if (protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix"))) {
    return {{XEndpoint::Kind::Abstract, local, 0}, {XEndpoint::Kind::Path, local, 0}};
  }
  if (!protocol.empty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6") return {};
  // Display n listens on port 6000 + n, so "host:10" gives 6010.
  return {{XEndpoint::Kind::Tcp, std::string(host), kX11TcpBase + n}};
}

XProbe ProbeXServer(const std::vector<XEndpoint>& endpoints, int timeoutMs) {
  if (endpoints.empty()) return XProbe::Unknown;
  // One deadline for the whole list: time spent on one endpoint is gone for the next.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (const XEndpoint& endpoint : endpoints) {
    XProbe result = ProbeEndpoint(endpoint, deadline);
    // Silent ends the search as well, for it means that the shared time has run out.
    if (result != XProbe::NoServer) return result;
  }
  return XProbe::NoServer;
}

XProbe ProbeXDisplay(std::string_view display, int timeoutMs) {
  return ProbeXServer(DisplayEndpoints(display), timeoutMs);
}

}  // namespace kiraso
