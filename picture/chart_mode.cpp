/*
 * Converts between a mode's name and its ChartMode by searching one shared table, so the name
 * given for a listed mode parses back to that mode.
 */
#include "picture/chart_mode.hpp"

#include <array>
#include <cctype>

namespace kiraso {
namespace {

struct ModeName {
  ChartMode Mode;
  const char* Name;
};
// A new mode needs a row here and a larger array size; without a row it can't be parsed and is
// named "unknown".
constexpr std::array<ModeName, 7> kModeNames = {{{ChartMode::Auto, "auto"},
                                                {ChartMode::Kitty, "kitty"},
                                                {ChartMode::Sixels, "sixels"},
                                                {ChartMode::Iterm, "iterm"},
                                                {ChartMode::Symbols, "symbols"},
                                                {ChartMode::Window, "window"},
                                                {ChartMode::None, "none"}}};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char can hold, hence
    // the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

bool ParseChartMode(std::string_view text, ChartMode* mode) {
  // The alias has no row of its own: "SIXEL" becomes "sixels" and then matches ChartMode::Sixels.
  if (SameIgnoringCase(text, "sixel")) text = "sixels";
  for (const ModeName& entry : kModeNames) {
    if (SameIgnoringCase(text, entry.Name)) {
      *mode = entry.Mode;
      return true;
    }
  }
  // *mode keeps its earlier value here.
  return false;
}

const char* ChartModeName(ChartMode mode) {
  for (const ModeName& entry : kModeNames) {
    if (entry.Mode == mode) return entry.Name;
  }
  return "unknown";
}

}  // namespace kiraso
