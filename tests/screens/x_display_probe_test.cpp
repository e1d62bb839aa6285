// The X server probe: which sockets a DISPLAY names, and whether a server
// behind them answers, stays silent, or is not there.

#include "screens/x_display_probe.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace kiraso {
namespace {

using Kind = XEndpoint::Kind;

TEST(XDisplayProbeTest, ReadsTheFormsOfDisplay) {
  struct Case {
    const char* Display;
    std::vector<XEndpoint> Endpoints;
  };
  // The order is part of the expectation, since the probe tries endpoints in turn: the abstract
  // socket first, then the file of the same name. Local endpoints carry port 0.
  const std::vector<XEndpoint> local0 = {{Kind::Abstract, "/tmp/.X11-unix/X0", 0}, {Kind::Path, "/tmp/.X11-unix/X0", 0}};
  // Over TCP the port is 6000 plus the display number, so localhost:10.0 gives 6010, and the
  // screen number after the dot is dropped. A host in front selects TCP, except "unix", which
  // stays local. Text without a usable display number, or with a protocol that is not supported,
  // gives an empty list rather than a guess.
  const Case cases[] = {
      {":0", local0},
      {":0.1", local0},
      {"unix:0", local0},
      {"unix/:0", local0},
      {":12", {{Kind::Abstract, "/tmp/.X11-unix/X12", 0}, {Kind::Path, "/tmp/.X11-unix/X12", 0}}},
      {"localhost:10.0", {{Kind::Tcp, "localhost", 6010}}},
      {"tcp/example.org:3", {{Kind::Tcp, "example.org", 6003}}},
      {"[::1]:2", {{Kind::Tcp, "::1", 6002}}},
      {"/tmp/launch-x/org.xquartz:0", {{Kind::Path, "/tmp/launch-x/org.xquartz", 0}}},
      {"", {}},
      {"0", {}},
      {":", {}},
      {":x", {}},
      {":-1", {}},
      {":99999999999", {}},
      {"node::0", {}},
      {"decnet/node:0", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayEndpoints(c.Display), c.Endpoints) << c.Display;
}

// A listening socket that takes connections (the kernel accepts them into the
// backlog) and never answers unless told to.
class FakeServer {
 public:
  explicit FakeServer(bool tcp) {
    if (tcp) {
      Fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // The port is still zero here, so the kernel picks a free one; getsockname then reads it
      // back for the endpoint.
      bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      socklen_t length = sizeof address;
      getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length);
      Endpoint = {Kind::Tcp, "127.0.0.1", ntohs(address.sin_port)};
    } else {
      // The process id keeps test runs side by side from sharing a socket file. A leftover file is
      // removed first, because bind fails on a path that exists.
      Path = ::testing::TempDir() + "kiraso_x_" + std::to_string(getpid());
      unlink(Path.c_str());
      Fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, Path.c_str(), sizeof address.sun_path - 1);
      bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      Endpoint = {Kind::Path, Path, 0};
    }
    listen(Fd, 4);
  }
  ~FakeServer() {
    // The thread must be joined before Fd is closed, as it accepts on it, and destroying a
    // joinable std::thread ends the program. The join waits for a client, so a test that calls
    // AnswerOnce has to connect.
    if (Answerer.joinable()) Answerer.join();
    close(Fd);
    if (!Path.empty()) unlink(Path.c_str());
  }
  // Accepts one connection and answers its setup with a refusal.
  void AnswerOnce() {
    Answerer = std::thread([this] {
      int client = accept(Fd, nullptr, nullptr);
      char setup[12];
      // The reply waits until the client has sent something, so a probe that connects without
      // speaking gets no answer.
      if (read(client, setup, sizeof setup) > 0) {
        const char refused[8] = {0, 0, 11, 0, 0, 0, 0, 0};
        (void)!write(client, refused, sizeof refused);
      }
      close(client);
    });
  }
  XEndpoint Endpoint;

 private:
  int Fd = -1;
  std::string Path;
  std::thread Answerer;
};

TEST(XDisplayProbeTest, TellsAnsweringSilentAndMissingServersApart) {
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp" : "unix socket");
    {
      FakeServer server(tcp);
      server.AnswerOnce();
      // A refusal counts as an answer, for it shows that a server is there. The long timeout
      // leaves the answering thread time to start.
      EXPECT_EQ(ProbeXServer({server.Endpoint}, 5000), XProbe::Answered);
    }
    {
      FakeServer server(tcp);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(ProbeXServer({server.Endpoint}, 300), XProbe::Silent);
      // Ten times the timeout leaves room for a busy machine, yet still catches a probe that
      // ignores its limit.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
  }
  const XEndpoint missing{Kind::Path, ::testing::TempDir() + "kiraso_no_such_socket", 0};
  EXPECT_EQ(ProbeXServer({missing}, 300), XProbe::NoServer);
  // With no endpoints nothing was tried, which is kept apart from a server found missing.
  EXPECT_EQ(ProbeXServer({}, 300), XProbe::Unknown);
  // The first endpoint that takes the connection decides.
  FakeServer server(false);
  server.AnswerOnce();
  EXPECT_EQ(ProbeXServer({missing, server.Endpoint}, 5000), XProbe::Answered);
}

}  // namespace
}  // namespace kiraso
