#include "screens/terminal_probe.hpp"

#include <string>

namespace kiraso {

TerminalAnswers ProbeTerminal(RawTerminal& terminal, bool askKitty, bool askCellSize, int timeoutMs) {
  // DA1 goes last and every terminal answers it, so its reply ends the probe.
  return ReadAnswers(terminal.Query(ProbeRequest(askKitty, askCellSize), ReplyKind::DeviceAttributes, timeoutMs));
}

TerminalAnswers ProbeSixelGeometry(RawTerminal& terminal, int timeoutMs) {
  return ReadAnswers(terminal.Query(std::string(kSixelGeometryQuery) + std::string(kDa1Query),
                                     ReplyKind::DeviceAttributes, timeoutMs));
}

}  // namespace kiraso
