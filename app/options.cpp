#include "app/options.hpp"

#include <getopt.h>

#include <cstring>

#include "app/whole_number.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

namespace {

bool ParseSeed(const std::string& text, std::uint32_t* seed) {
  const auto value = ParseWholeNumber(text, 0, 0xFFFFFFFFu);
  if (value) *seed = static_cast<std::uint32_t>(*value);
  return value.has_value();
}

// A batch count from 1 to `largest`.
bool ParseCount(const std::string& text, std::int64_t largest, std::int64_t* count) {
  const auto value = ParseWholeNumber(text, 1, static_cast<std::uint64_t>(largest));
  if (value) *count = static_cast<std::int64_t>(*value);
  return value.has_value();
}

// getopt_long's values for options with no short form start here.
constexpr int FirstLongOnly = 256;
enum : int {
  OptSymbols = FirstLongOnly,
  OptThrows,
  OptRuns,
  OptRawList,
  OptCsv,
  OptCurvesCsv,
  OptBand,
  OptLang,
  OptShow,
  OptStats,
};

// '+': stop at the first word that is no option (the program takes none);
// ':': report a missing argument as ':' rather than '?'.
constexpr const char* ShortOptions = "+:c:s:o:hV";

const struct option LongOptions[] = {
    {"chart", required_argument, nullptr, 'c'},
    {"save-chart", required_argument, nullptr, 'o'},
    {"seed", required_argument, nullptr, 's'},
    {"symbols", required_argument, nullptr, OptSymbols},
    {"throws", required_argument, nullptr, OptThrows},
    {"runs", required_argument, nullptr, OptRuns},
    {"raw-list", no_argument, nullptr, OptRawList},
    {"csv", required_argument, nullptr, OptCsv},
    {"curves-csv", required_argument, nullptr, OptCurvesCsv},
    {"band", no_argument, nullptr, OptBand},
    {"lang", required_argument, nullptr, OptLang},
    {"show", required_argument, nullptr, OptShow},
    {"stats", no_argument, nullptr, OptStats},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const struct option* LongOptionFor(int value) {
  for (const struct option* o = LongOptions; o->name != nullptr; ++o) {
    if (o->val == value) return o;
  }
  return nullptr;
}

// "--chart" for 'c', "-c" when the user typed the short form.
std::string OptionName(int value, const char* typed) {
  const struct option* o = LongOptionFor(value);
  if (typed != nullptr && std::strncmp(typed, "--", 2) != 0 && value < FirstLongOnly) {
    return std::string("-") + static_cast<char>(value);
  }
  return o != nullptr ? std::string("--") + o->name : std::string("-") + static_cast<char>(value);
}

// Why getopt_long refused the long option `typed` ("--ch=x"): an argument
// it does not take (`value` names the option), or unknown, or ambiguous.
std::string LongOptionError(const char* typed, int value) {
  if (value != 0) return "option '" + OptionName(value, typed) + "' doesn't allow an argument";
  std::string name(typed + 2);
  name = name.substr(0, name.find('='));
  std::string matches;
  int count = 0;
  for (const struct option* o = LongOptions; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) {
      matches += std::string(" '--") + o->name + "'";
      ++count;
    }
  }
  if (count > 1) return "option '--" + name + "' is ambiguous; possibilities:" + matches;
  return "unrecognized option '--" + name + "'";
}

// getopt_long's argument as the whole rest of the word it points into: a
// word may hold a NUL (the page's address can carry one), and a value cut
// short there would pass for another ("1\0junk" for "1").
std::string WholeValue(const char* value, const std::vector<std::string>& words) {
  if (value == nullptr) return {};
  for (const std::string& word : words) {
    if (value >= word.data() && value <= word.data() + word.size()) return std::string(value, word.data() + word.size());
  }
  return value;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, const char* chartEnv, Options* options,
                  std::string* error) {
  // getopt_long permutes and reads a writable argv; give it copies.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("kiraso");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  // optind 0 makes glibc start afresh, so the parser can run more than once.
  optind = 0;
  opterr = 0;
  bool chartGiven = false;
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr);
    if (c == -1) break;
    // The word this option came from: where getopt_long stood before the call
    // (it never reorders the words, having been told to stop at the first
    // that is no option).
    const char* typed = previous < argc ? argv[static_cast<std::size_t>(previous)] : nullptr;
    const std::string value = WholeValue(optarg, storage);
    switch (c) {
      case 'h':
        options->Help = true;
        break;
      case 'V':
        options->Version = true;
        break;
      case 'c':
        if (!ParseChartMode(value, &options->Chart)) {
          *error = "unknown chart mode '" + value + "'";
          return false;
        }
        chartGiven = true;
        break;
      case 'o':
        if (value.empty()) {
          *error = "option '" + OptionName(c, typed) + "' needs a file name";
          return false;
        }
        options->SaveChart = value;
        break;
      case 's': {
        std::uint32_t seed = 0;
        if (!ParseSeed(value, &seed)) {
          *error = "option '" + OptionName(c, typed) +
                   "' takes a 32-bit number, decimal or 0x hexadecimal, not '" + value + "'";
          return false;
        }
        options->Seed = seed;
        break;
      }
      case OptSymbols:
        if (!ParseSymbolSet(value, &options->Symbols)) {
          *error = "unknown symbol set '" + value + "' (quad, sextant or braille)";
          return false;
        }
        break;
      case OptThrows:
      case OptRuns: {
        const bool throws = c == OptThrows;
        const std::int64_t largest = throws ? MaxThrowCount : 65535;
        std::int64_t count = 0;
        if (!ParseCount(value, largest, &count)) {
          *error = std::string(throws ? "--throws takes the number of throws per run" : "--runs takes the number of runs") +
                   ", a whole number from 1 to " + std::to_string(largest) + ", not '" + value + "'";
          options->PointToHelp = false;
          return false;
        }
        if (throws) {
          options->Throws = static_cast<std::int32_t>(count);
        } else {
          options->Runs = static_cast<std::uint16_t>(count);
        }
        break;
      }
      case OptRawList:
        options->RawList = true;
        break;
      case OptCsv:
      case OptCurvesCsv:
        if (value.empty()) {
          *error = "option '" + OptionName(c, typed) + "' needs a file name";
          return false;
        }
        (c == OptCsv ? options->RunsCsv : options->CurvesCsv) = value;
        break;
      case OptBand:
        options->Band = true;
        break;
      case OptLang:
        if (!ParseLanguage(value, &options->Lang)) {
          *error = "unknown language '" + value + "' (de or en)";
          return false;
        }
        break;
      case OptShow: {
        std::string name;
        switch (ParseViewList(value, &options->Views, &name)) {
          case ViewListError::None:
            break;
          case ViewListError::Unknown:
            *error = "unknown view '" + name + "' (frequency, difference, histogram, streaks or leads)";
            return false;
          case ViewListError::Empty:
            *error = "option '--show' needs a comma-separated list of views without empty names";
            return false;
          case ViewListError::Twice:
            *error = "view '" + name + "' named twice in '--show'";
            return false;
        }
        break;
      }
      case OptStats:
        options->Stats = true;
        break;
      case ':':
        *error = "option '" + OptionName(optopt, typed) + "' requires an argument";
        return false;
      default:  // '?'
        if (typed != nullptr && std::strncmp(typed, "--", 2) == 0) {
          *error = LongOptionError(typed, optopt);
        } else {
          *error = std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
        }
        return false;
    }
  }
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[static_cast<std::size_t>(optind)] + "'";
    return false;
  }
  if (options->Throws.has_value() != options->Runs.has_value()) {
    *error = options->Throws ? "--throws needs --runs" : "--runs needs --throws";
    return false;
  }
  if (options->RawList && !options->Batch()) {
    *error = "--raw-list needs --throws and --runs";
    return false;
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
         "  or:  kiraso --throws=n --runs=N [--raw-list] [OPTION]...\n"
         "Throws a fair coin n times per run for N runs, shows the frequencies of Kopf and\n"
         "Zahl, and charts their running relative frequency for every run.\n"
         "\n"
         "Options:\n"
         "  -c, --chart=MODE       where the chart is shown: auto (default), kitty,\n"
         "                         sixels, iterm, symbols, window or none;\n"
         "                         also KIRASO_CHART=MODE\n"
         "  -o, --save-chart=FILE  write the finished chart to FILE as a 16-colour PNG\n"
         "  -s, --seed=N           seed the random source with N (32-bit, decimal or\n"
         "                         0x hex) instead of the time of day\n"
         "      --symbols=SET      the blocks of a chart drawn in characters: quad\n"
         "                         (2 x 2, the default), sextant (2 x 3) or braille\n"
         "                         (2 x 4 dots, one colour a cell)\n"
         "      --band             draw the band a fair coin stays inside with 95 %\n"
         "                         probability beneath the curves\n"
         "      --csv=FILE         write one row per run (counts and relative\n"
         "                         frequencies) to FILE as CSV\n"
         "      --curves-csv=FILE  write every entry of every run's curves to FILE as CSV\n"
         "      --lang=LANG        the language of every text: de (default) or en\n"
         "      --show=LIST        the chart's views, in this order: frequency (the\n"
         "                         default), difference, histogram, streaks, leads\n"
         "      --stats            a summary of all runs after the chart; with --csv,\n"
         "                         each run's longest run, ties and lead as well\n"
         "      --throws=n         run without the dialogue and without a terminal: n\n"
         "                         throws per run (1 to 7649999) ...\n"
         "      --runs=N           ... for N runs (1 to 65535); the first run's summary\n"
         "                         goes to standard output, the chart and tables to\n"
         "                         their files; --chart is ignored\n"
         "      --raw-list         with --throws and --runs: the first run's raw list\n"
         "                         before its summary\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "\n"
         "Long options may be shortened to any unique beginning, and their argument\n"
         "may follow after '=' or as the next word.\n"
         "\n"
         "Exit codes: 0 done, 1 the chart could not be shown or saved or a file not\n"
         "written, 2 bad option, 106 a number entry that is not a number, 255 the break\n"
         "key (Ctrl-C).\n";
}

std::string TryHelpText() { return "Try 'kiraso --help' for more information.\n"; }

std::string VersionText() {
  return std::string("kiraso ") + KIRASO_VERSION +
         "\n"
         "Copyright (C) 2026 The Kiraso developers\n"
         "License MIT: see the file LICENSE.\n";
}

}  // namespace kiraso
