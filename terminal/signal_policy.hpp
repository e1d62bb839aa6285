#pragma once
// The program's one signal policy: which signals are handled, and how, with
// the terminal open (the dialogue) and in a batch run without one. Installed
// once, before the terminal is opened or the batch begins; files being
// written ask it to hold the signals a write must survive.

#include <string_view>

namespace kiraso {

enum class SignalContext {
  Terminal,  // the dialogue: the break key, repaints, and the terminal given back on every ending
  Batch,     // no terminal: every ending removes the unfinished files, signals found ignored stay ignored
};

// Installs the handlers the policy gives `context`; once per program (a
// second call does nothing).
void InstallSignalPolicy(SignalContext context);

// Called on every path that ends the program at once (a signal, an uncaught
// exception), after the terminal is given back; async-signal-safe.
using FatalCleanup = void (*)() noexcept;
void SetFatalCleanup(FatalCleanup cleanup);

// The words an exception nobody caught says when it was want of memory
// ("out of memory" until told otherwise, in the user's language); kept,
// as memory may be what ran out when they are needed.
void SetOutOfMemoryWords(std::string_view words);

// From the first Hold to the last Release (files may be written several at
// once), the signals a write must survive are ignored: a file size limit
// then fails the write with EFBIG instead of ending the program. Their
// actions before the first Hold come back after the last Release.
void HoldWritingSignals();
void ReleaseWritingSignals();

}  // namespace kiraso
