#pragma once
// Runs the real program as a script or a cron job would: in a session of its
// own with no controlling terminal, standard input from a string, standard
// output and standard error caught apart.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kiraso::e2e {

struct DetachedResult {
  int ExitCode = -1;  // the exit code, 128 + signal, or -1 on timeout
  std::string Out;    // standard output
  std::string Err;    // standard error
};

// `args` starts with the program; `env` is added to a plain environment
// (C.UTF-8, TZ=UTC, no display, no KIRASO_CHART).
DetachedResult RunDetached(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                           const std::string& input = "",
                           std::chrono::milliseconds timeout = std::chrono::seconds(120));

}  // namespace kiraso::e2e
