#include "screens/terminal_probe.hpp"

#include <string>

namespace kiraso {

TerminalAnswers ProbeTerminal(RawTerminal& terminal, bool askKitty, bool askCellSize) {
  // DA1 goes last and every terminal answers it, so its reply ends the probe.
  return ReadAnswers(
      terminal.Query(ProbeRequest(askKitty, askCellSize), ReplyKind::DeviceAttributes, ProbeTimeoutMs));
}

TerminalAnswers ProbeSixelGeometry(RawTerminal& terminal) {
  return ReadAnswers(terminal.Query(std::string(SixelGeometryQuery) + std::string(Da1Query),
                                     ReplyKind::DeviceAttributes, ProbeTimeoutMs));
}

}  // namespace kiraso
