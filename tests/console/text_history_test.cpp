#include "console/text_history.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "testing/memory_backend.hpp"

namespace kiraso {
namespace {

class TextHistoryTest : public ::testing::Test {
 protected:
  TextHistoryTest() { Con.KeepHistory(&History); }
  void Line(const std::string& text) {
    Con.Write(text);
    Con.LineEnd();
  }
  TextScreen Screen;
  ScriptedKeyboard Keys;
  MemoryDisplay Display;
  Console Con{Screen, Keys, Display};
  TextHistory History;
};

std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

template <typename... Parts>
std::vector<std::string> Joined(const Parts&... parts) {
  std::vector<std::string> all;
  (all.insert(all.end(), parts.begin(), parts.end()), ...);
  return all;
}

TEST_F(TextHistoryTest, LinesThatScrollOffOrAreClearedAwayStayInOrder) {
  for (const std::string& line : Numbered("Zeile ", 1, 24)) Line(line);
  EXPECT_TRUE(History.Empty());
  Con.Write(std::string(85, 'x'));  // the glyph in the bottom right corner scrolls at once
  Con.LineEnd();
  Keys.Type("ab");
  Keys.Push(kKeyEnter);
  Con.ReadLine();  // the echo's line end scrolls as well
  Line("  ");      // blanks only: an empty line between written ones
  Line("Ende");
  EXPECT_EQ(History.Lines(), Numbered("Zeile ", 1, 5));
  EXPECT_FALSE(History.EndsWithClear());

  // A clear takes every row up to the last written one or the cursor's.
  Con.MoveToColumn(4);
  Con.ClearScreen();
  EXPECT_EQ(History.Lines(),
            Joined(Numbered("Zeile ", 1, 24), std::vector<std::string>{std::string(80, 'x'), "xxxxx", "ab", "",
                                                                       "Ende", ""}));
  EXPECT_TRUE(History.EndsWithClear());

  // A clear of an empty screen adds nothing; the break's ^C stays on screen.
  const std::vector<std::string> before = History.Lines();
  Con.ClearScreen();
  Con.PendBreak();
  EXPECT_THROW(Con.Write("x"), ProgramExit);
  EXPECT_EQ(History.Lines(), before);
  EXPECT_EQ(Screen.RowUtf8(0), "^C");
}

TEST_F(TextHistoryTest, ALongStretchKeepsItsFirstAndLastThousandLines) {
  Line("Kopf");
  Con.BeginStretch();
  for (const std::string& line : Numbered("    Serie ", 1, 2500)) Line(line);
  Con.Write("    Serie 2501 halb");  // an unfinished row belongs to the stretch
  Con.EndStretch();
  Con.LineEnd();
  Line("Summe");
  Con.ClearScreen();
  EXPECT_EQ(History.Lines(),
            Joined(std::vector<std::string>{"Kopf"}, Numbered("    Serie ", 1, 1000),
                   std::vector<std::string>{"    ... 501 Zeilen ausgelassen ..."}, Numbered("    Serie ", 1502, 2500),
                   std::vector<std::string>{"    Serie 2501 halb", "Summe"}));
  EXPECT_EQ(History.LinesAdded(), 2503u);
}

TEST_F(TextHistoryTest, StretchesAreCutApartFromTheLinesAroundThem) {
  // 2000 lines before a stretch and 2000 after it are cut each on their own;
  // an empty stretch (a raw list not shown) changes nothing.
  for (const std::string& line : Numbered("vor ", 1, 2000)) Line(line);
  Con.BeginStretch();
  Con.EndStretch();
  Con.BeginStretch();
  for (const std::string& line : Numbered("in ", 1, 3)) Line(line);
  Con.EndStretch();
  for (const std::string& line : Numbered("nach ", 1, 2001)) Line(line);
  Con.ClearScreen();
  EXPECT_EQ(History.Lines(), Joined(Numbered("vor ", 1, 2000), Numbered("in ", 1, 3), Numbered("nach ", 1, 1000),
                                    std::vector<std::string>{"    ... 1 Zeile ausgelassen ..."},
                                    Numbered("nach ", 1002, 2001)));
}

}  // namespace
}  // namespace kiraso
