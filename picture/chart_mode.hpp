#pragma once
// Where the chart is shown, as the user names it.

#include <string_view>

namespace kiraso {

enum class ChartMode { Auto, Kitty, Sixels, Iterm, Symbols, Window, None };

// "auto", "kitty", "sixels" (or "sixel"), "iterm", "symbols", "window", "none", in any case.
bool ParseChartMode(std::string_view text, ChartMode* mode);
const char* ChartModeName(ChartMode mode);

}  // namespace kiraso
