/*
 * Builds the setup of a scripted terminal, types the three answers of the dialogue, and checks a
 * run that stopped before the first prompt. The setup starts a session; the other two helpers then
 * act on that running session and read its screen.
 */
#include "tests/e2e/fault_support.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace kiraso::e2e {

PtySession::Setup AnsweringTerminal(std::vector<std::string> args, const std::string& da1Reply,
                                    const std::string& fakeTime) {
  PtySession::Setup setup;
  setup.Args = std::move(args);
  setup.Columns = 100;
  setup.Rows = 40;
  setup.PixelWidth = 1000;
  setup.PixelHeight = 800;
  setup.FakeTime = fakeTime;
  setup.AnswerOnly = true;
  if (!da1Reply.empty()) setup.Answers = {{"\x1b[c", da1Reply}};
  return setup;
}

void ExpectEndedBeforeTheDialogue(PtySession& session, const std::string& message) {
  EXPECT_EQ(session.WaitExit(), 1) << session.ScreenText();
  // A long path wraps the line onto the next row.
  std::string screen = session.ScreenText();
  while (!screen.empty() && screen.back() == '\n') screen.pop_back();
  // With the line breaks gone a wrapped path reads as one string; a second line of output would be
  // joined on and fail the comparison.
  std::erase(screen, '\n');
  EXPECT_EQ(screen, "kiraso: " + message);
  EXPECT_EQ(session.RawOutput().find("n = "), std::string::npos) << "the dialogue began";
  EXPECT_TRUE(session.LeftAsFound());
}

void AnswerDialogue(PtySession& session, const std::string& n, const std::string& runs, const std::string& rawList) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send(n + "\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = ")) << session.ScreenText();
  session.Send(runs + "\r");
  ASSERT_TRUE(session.WaitForText("(j/n) ? ")) << session.ScreenText();
  session.Send(rawList + "\r");
}

}  // namespace kiraso::e2e
