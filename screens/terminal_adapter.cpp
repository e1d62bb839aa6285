/*
 * Lets chart screens written against RawTerminal draw through the real Terminal, by passing each
 * call straight on.
 */
#include "screens/terminal_adapter.hpp"

namespace kiraso {
namespace {

class TerminalAdapter final : public RawTerminal {
 public:
  explicit TerminalAdapter(Terminal& terminal) : terminal_(terminal) {}
  TerminalSize Size() override { return terminal_.Size(); }
  void WriteRaw(std::string_view bytes) override { terminal_.WriteRaw(bytes); }
  std::vector<TerminalReply> Query(std::string_view request, ReplyKind until, int timeoutMs) override {
    return terminal_.Query(request, until, timeoutMs);
  }
  void BeginRawScreen() override { terminal_.BeginRawScreen(); }
  void EndRawScreen() override { terminal_.EndRawScreen(); }
  bool TakeResize() override { return terminal_.TakeResize(); }

 private:
  // Borrowed, not owned: the Terminal must outlive the adapter and any screen that holds it.
  Terminal& terminal_;
};

}  // namespace

// The adapter keeps no state of its own, so several may wrap one Terminal.
std::unique_ptr<RawTerminal> WrapTerminal(Terminal& terminal) { return std::make_unique<TerminalAdapter>(terminal); }

}  // namespace kiraso
