#pragma once
// Helpers of the fault tests: a terminal that answers the program's queries
// only as told (or never), and the dialogue typed up to a chosen point.

#include <string>
#include <vector>

#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {

// A terminal of 100 x 40 cells whose window size tells a 10 x 20 pixel cell
// (so that nobody asks for it), and that answers only a device attributes
// query (ESC [ c), with `da1Reply`; with an empty reply it answers nothing,
// like a terminal that never answers. The program's clock frozen at `fakeTime`.
PtySession::Setup AnsweringTerminal(std::vector<std::string> args, const std::string& da1Reply,
                                    const std::string& fakeTime);

// The program ended before its dialogue: exit code 1, `message` after
// "kiraso: " on its screen (its standard error) as the one line it wrote,
// no prompt shown, the terminal as it was.
void ExpectEndedBeforeTheDialogue(PtySession& session, const std::string& message);

// Types n, N and the raw-list answer, waiting for each prompt.
void AnswerDialogue(PtySession& session, const std::string& n, const std::string& runs, const std::string& rawList);

}  // namespace kiraso::e2e
