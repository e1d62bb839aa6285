#include "app/early_checks.hpp"

namespace kiraso {

std::string EarlyError(const Options& options, bool hasDisplay, PictureSaver& saver) {
  if (options.Chart == ChartMode::Window && !hasDisplay) {
    return "the chart window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  std::string error;
  if (!options.SaveChart.empty() && !saver.CanSave(options.SaveChart, &error)) return error;
  return {};
}

}  // namespace kiraso
