/*
 * Looks for a missing display, then an unwritable chart file, then an unwritable report, and
 * returns only the first problem found, worded in the user's language.
 */
#include "app/early_checks.hpp"

namespace kiraso {

std::string EarlyError(const Options& options, bool hasDisplay, PictureSaver& saver) {
  if (options.Chart == ChartMode::Window && !hasDisplay) {
    return std::string(MessagesFor(options.Lang).WindowNeedsDisplay);
  }
  std::string reason;
  // An empty path means no file was asked for, so the saver is not consulted.
  if (!options.SaveChart.empty() && !saver.CanSave(options.SaveChart, &reason)) {
    return Fill(MessagesFor(options.Lang).CannotWriteChart, {options.SaveChart, ReasonIn(options.Lang, reason)});
  }
  if (!options.Report.empty() && !saver.CanSave(options.Report, &reason)) {
    return Fill(MessagesFor(options.Lang).CannotWriteReport, {options.Report, ReasonIn(options.Lang, reason)});
  }
  return {};
}

}  // namespace kiraso
