#pragma once
// What can be known to fail before the dialogue begins, so that the user
// learns it before typing anything rather than after the chart.

#include <string>

#include "app/options.hpp"
#include "picture/picture_saver.hpp"

namespace kiraso {

// The one line that names why the program cannot do what `options` ask, or
// "" when nothing is known to stand in the way: a chart window with no
// display to open it on (`hasDisplay`: DISPLAY or WAYLAND_DISPLAY is set), a
// chart file that `saver` could not write. A window on a display that turns
// out not to answer is only found when the chart opens, as before.
std::string EarlyError(const Options& options, bool hasDisplay, PictureSaver& saver);

}  // namespace kiraso
