#include "app/options.hpp"

#include <cerrno>
#include <cstdlib>

namespace kiraso {

namespace {

bool ParseSeed(const std::string& text, std::uint32_t* seed) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.c_str() + (hex ? 2 : 0);
  if (*begin == '\0' || *begin == '-' || *begin == '+' || *begin == ' ') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return false;
  *seed = static_cast<std::uint32_t>(value);
  return true;
}

bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
  const std::string p(prefix);
  if (text.compare(0, p.size(), p) != 0) return false;
  *rest = text.substr(p.size());
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, const char* chartEnv, Options* options,
                  std::string* error) {
  bool chartGiven = false;
  for (const std::string& arg : args) {
    std::string value;
    if (arg == "--help" || arg == "-h") {
      options->Help = true;
    } else if (arg == "--version") {
      options->Version = true;
    } else if (StartsWith(arg, "--chart=", &value)) {
      if (!ParseChartMode(value, &options->Chart)) {
        *error = "unknown chart mode '" + value + "'";
        return false;
      }
      chartGiven = true;
    } else if (StartsWith(arg, "--save-chart=", &value)) {
      if (value.empty()) {
        *error = "--save-chart needs a file name";
        return false;
      }
      options->SaveChart = value;
    } else if (StartsWith(arg, "--seed=", &value)) {
      std::uint32_t seed = 0;
      if (!ParseSeed(value, &seed)) {
        *error = "--seed takes a 32-bit number, decimal or 0x hexadecimal, not '" + value + "'";
        return false;
      }
      options->Seed = seed;
    } else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (!chartGiven && chartEnv != nullptr && *chartEnv != '\0') {
    if (!ParseChartMode(chartEnv, &options->Chart)) {
      *error = std::string("KIRASO_CHART: unknown chart mode '") + chartEnv + "'";
      return false;
    }
  }
  return true;
}

std::string UsageText() {
  return "Usage: kiraso [OPTION]...\n"
         "Throws a fair coin n times per run for N runs, shows the frequencies of Kopf and\n"
         "Zahl, and charts their running relative frequency for every run.\n"
         "\n"
         "Options:\n"
         "  --chart=MODE       where the chart is shown: auto (default), kitty, sixels,\n"
         "                     iterm, symbols, window or none; also KIRASO_CHART=MODE\n"
         "  --save-chart=FILE  write the finished chart to FILE as a 16-colour PNG\n"
         "  --seed=N           seed the random source with N (32-bit, decimal or 0x hex)\n"
         "                     instead of the time of day\n"
         "  --help             show this help and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Exit codes: 0 done, 1 the chart could not be shown or saved, 2 bad option,\n"
         "106 a number entry that is not a number, 255 the break key (Ctrl-C).\n";
}

std::string VersionText() { return std::string("kiraso ") + KIRASO_VERSION + "\n"; }

}  // namespace kiraso
