#pragma once
// The part of the terminal a chart screen drawn inside it needs: its size,
// raw writes, queries, and the screen taken from the text and handed back.
// Terminal provides it through WrapTerminal; a test can stand in for it.

#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.hpp"
#include "terminal/terminal.hpp"

namespace kiraso {

class RawTerminal {
 public:
  virtual ~RawTerminal() = default;
  virtual TerminalSize Size() = 0;
  virtual void WriteRaw(std::string_view bytes) = 0;
  virtual std::vector<TerminalReply> Query(std::string_view request, ReplyKind until, int timeoutMs) = 0;
  virtual void BeginRawScreen() = 0;
  virtual void EndRawScreen() = 0;
  virtual bool TakeResize() = 0;
};

}  // namespace kiraso
