#pragma once
// Every line that left the 80 x 25 console during the session, in order: the
// text a terminal's scrollback would hold had the console been the terminal.
// A long stretch (the raw list of millions of throws) keeps only its first
// and last lines and counts the ones between, so memory stays bounded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/text_screen.hpp"

namespace kiraso {

class TextHistory {
 public:
  // How many lines a stretch keeps at its start and at its end.
  static constexpr std::size_t kKeep = 1000;

  TextHistory();

  // Row y of `screen` has left it (scrolled off the top, or cleared).
  void Add(const TextScreen& screen, int y);
  // The lines from here on form a stretch of their own, cut apart from the
  // lines before it.
  void NewStretch();
  // The screen was cleared after the last line added: what it shows now
  // begins on a fresh screen.
  void MarkCleared() { cleared_ = true; }

  bool Empty() const { return added_ == 0; }
  bool EndsWithClear() const { return cleared_ && added_ > 0; }
  std::uint64_t LinesAdded() const { return added_; }

  // The lines as the console showed them, UTF-8 without trailing blanks;
  // where a stretch was cut, one line "    ... N Zeilen ausgelassen ...".
  std::vector<std::string> Lines() const;

  // The words after N on a cut's line, for one line and for more (UTF-8).
  void SetOmissionWords(std::string one, std::string many) {
    omittedOne_ = std::move(one);
    omittedMany_ = std::move(many);
  }

 private:
  using Row = std::array<std::uint8_t, TextScreen::kWidth>;
  struct Stretch {
    std::vector<Row> Head;  // its first lines
    std::vector<Row> Tail;  // its latest lines, a ring once full
    std::size_t TailStart = 0;  // the oldest line of a full ring
    std::uint64_t Omitted = 0;  // lines dropped between Head and Tail
  };
  std::vector<Stretch> stretches_;
  std::uint64_t added_ = 0;
  bool cleared_ = false;
  std::string omittedOne_ = " Zeile ausgelassen ...";
  std::string omittedMany_ = " Zeilen ausgelassen ...";
};

}  // namespace kiraso
