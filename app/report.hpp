#pragma once
// The sheet to hand out (--report=FILE.html): one self-contained HTML file
// that prints on A4 - the parameters and the batch command that makes the
// same runs again, the first run's summary, every view as inline SVG (or
// its PNG inline, where a curve view has too many runs for SVG), the
// summary of all runs, and a table of the first 100 runs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.hpp"
#include "picture/framebuffer.hpp"
#include "sim/run_statistics.hpp"

namespace kiraso {

struct ReportView {
  std::string Name;         // "frequency", ...
  std::string SvgElements;  // the view's SVG elements, or empty
  std::string Png;          // else its PNG file's bytes
};

struct ReportContents {
  std::int32_t ThrowCount = 0;
  std::uint32_t Runs = 0;
  std::uint32_t FirstSeed = 0;               // the seed the first run started from
  std::vector<std::string> FirstRunSummary;  // as the dialogue prints it, UTF-8
  std::vector<ReportView> Views;
  Palette Colors = kEgaPalette;
  std::vector<RunStatistics> Statistics;     // of every run
};

// ".html" or ".htm", in any case.
bool IsReportName(std::string_view path);

// The batch command line that makes the same runs and charts again.
std::string ReproducingCommand(const Settings& settings, std::int32_t throwCount, std::uint32_t runs,
                               std::uint32_t firstSeed);

// The whole HTML document, in the settings' language.
std::string ReportHtml(const Settings& settings, const ReportContents& contents);

// Base 64 of `bytes`, for a data: URL.
std::string Base64(std::string_view bytes);

}  // namespace kiraso
