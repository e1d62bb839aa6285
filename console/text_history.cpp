/*
 * Copies rows out of the screen as raw codes and turns them into UTF-8 text when the lines are
 * asked for. New rows go to the last stretch, which fills its head, then its tail, then overwrites
 * the tail's oldest row.
 */
#include "console/text_history.hpp"

#include <string_view>

#include "console/cp437.hpp"

namespace kiraso {
namespace {

std::string Shown(const std::array<std::uint8_t, TextScreen::kWidth>& row) {
  std::string text = Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(row.data()), row.size()));
  // Code 0 shows as a blank too, so trimming the converted text covers both.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

// Add and NewStretch use the last stretch unchecked, so one must always exist.
TextHistory::TextHistory() { stretches_.emplace_back(); }

void TextHistory::Add(const TextScreen& screen, int y) {
  Row row;
  for (int x = 0; x < TextScreen::kWidth; ++x) row[static_cast<std::size_t>(x)] = screen.At(x, y).Char;
  Stretch& stretch = stretches_.back();
  ++added_;
  cleared_ = false;
  if (stretch.Head.size() < kKeep) {
    stretch.Head.push_back(row);
  } else if (stretch.Tail.size() < kKeep) {
    stretch.Tail.push_back(row);
  } else {
    stretch.Tail[stretch.TailStart] = row;
    stretch.TailStart = (stretch.TailStart + 1) % kKeep;
    ++stretch.Omitted;
  }
}

void TextHistory::NewStretch() {
  if (!stretches_.back().Head.empty()) stretches_.emplace_back();
}

std::vector<std::string> TextHistory::Lines() const {
  std::vector<std::string> lines;
  for (const Stretch& stretch : stretches_) {
    for (const Row& row : stretch.Head) lines.push_back(Shown(row));
    if (stretch.Omitted > 0) {
      lines.push_back("    ... " + std::to_string(stretch.Omitted) +
                      (stretch.Omitted == 1 ? omittedOne_ : omittedMany_));
    }
    for (std::size_t i = 0; i < stretch.Tail.size(); ++i) {
      // Until the ring wraps, TailStart is 0 and this is plain order.
      lines.push_back(Shown(stretch.Tail[(stretch.TailStart + i) % stretch.Tail.size()]));
    }
  }
  return lines;
}

}  // namespace kiraso
