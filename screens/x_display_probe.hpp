#pragma once
// Asking an X server whether it answers at all, before the window library
// connects to it: a server that accepts the connection and never replies
// (a dead ssh tunnel, a stopped server) would block the program for good.

#include <string>
#include <string_view>
#include <vector>

namespace kiraso {

// Where a DISPLAY value says the server listens, in the order Xlib tries.
struct XEndpoint {
  enum class Kind { Abstract, Path, Tcp };
  Kind Type = Kind::Path;
  std::string Address;  // a socket name, a path, or a host name
  int Port = 0;         // TCP only
  bool operator==(const XEndpoint&) const = default;
};
// Empty when the value is none of the forms we know (":0", ":0.1",
// "unix:0", "host:0", "tcp/host:0", "[::1]:0", "/path/to/socket:0").
std::vector<XEndpoint> DisplayEndpoints(std::string_view display);

enum class XProbe {
  Answered,  // the server replied to the connection setup
  NoServer,  // nothing to connect to: the window library fails at once too
  Silent,    // connected (or still connecting) and no reply within the time
  Unknown,   // a DISPLAY we cannot read: left to the window library
};
// Connects to the first endpoint that takes a connection and sends the
// connection setup; waits at most timeoutMs in all.
XProbe ProbeXServer(const std::vector<XEndpoint>& endpoints, int timeoutMs);
XProbe ProbeXDisplay(std::string_view display, int timeoutMs);

// How long a server may take to answer before the window is given up.
inline constexpr int kXProbeTimeoutMs = 3000;

}  // namespace kiraso
