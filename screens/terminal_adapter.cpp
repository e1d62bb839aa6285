#include "screens/terminal_adapter.hpp"

namespace kiraso {
namespace {

class TerminalAdapter final : public RawTerminal {
 public:
  explicit TerminalAdapter(Terminal& terminal) : T(terminal) {}
  TerminalSize Size() override { return T.Size(); }
  void WriteRaw(std::string_view bytes) override { T.WriteRaw(bytes); }
  std::vector<TerminalReply> Query(std::string_view request, ReplyKind until, int timeoutMs) override {
    return T.Query(request, until, timeoutMs);
  }
  void BeginRawScreen() override { T.BeginRawScreen(); }
  void EndRawScreen() override { T.EndRawScreen(); }
  bool TakeResize() override { return T.TakeResize(); }

 private:
  Terminal& T;
};

}  // namespace

std::unique_ptr<RawTerminal> WrapTerminal(Terminal& terminal) { return std::make_unique<TerminalAdapter>(terminal); }

}  // namespace kiraso
