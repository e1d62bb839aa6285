#include "app/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "app/report.hpp"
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
constexpr int kFirstLongOnly = 256;
enum : int {
  OptSymbols = kFirstLongOnly,
  OptThrows,
  OptRuns,
  OptRawList,
  OptCsv,
  OptCurvesCsv,
  OptBand,
  OptWaitAtEnd,
  OptLang,
  OptPalette,
  OptMarkFirst,
  OptPace,
  OptReport,
  OptShow,
  OptStats,
};

// '+': stop at the first word that is no option (the program takes none);
// ':': report a missing argument as ':' rather than '?'.
constexpr const char* kShortOptions = "+:c:s:o:p:hV";

const struct option kLongOptions[] = {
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
    {"wait-at-end", no_argument, nullptr, OptWaitAtEnd},
    {"lang", required_argument, nullptr, OptLang},
    {"probability", required_argument, nullptr, 'p'},
    {"palette", required_argument, nullptr, OptPalette},
    {"mark-first", no_argument, nullptr, OptMarkFirst},
    {"pace", required_argument, nullptr, OptPace},
    {"report", required_argument, nullptr, OptReport},
    {"show", required_argument, nullptr, OptShow},
    {"stats", no_argument, nullptr, OptStats},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const struct option* LongOptionFor(int value) {
  for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == value) return o;
  }
  return nullptr;
}

// "--chart" for 'c', "-c" when the user typed the short form.
std::string OptionName(int value, const char* typed) {
  const struct option* o = LongOptionFor(value);
  if (typed != nullptr && std::strncmp(typed, "--", 2) != 0 && value < kFirstLongOnly) {
    return std::string("-") + static_cast<char>(value);
  }
  return o != nullptr ? std::string("--") + o->name : std::string("-") + static_cast<char>(value);
}

// Why getopt_long refused the long option `typed` ("--ch=x"): an argument
// it does not take (`value` names the option), or unknown, or ambiguous.
std::string LongOptionError(const MessageTexts& m, const char* typed, int value) {
  if (value != 0) return Fill(m.AllowsNoArgument, {OptionName(value, typed)});
  std::string name(typed + 2);
  name = name.substr(0, name.find('='));
  std::string matches;
  int count = 0;
  for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) {
      matches += std::string(" '--") + o->name + "'";
      ++count;
    }
  }
  if (count > 1) return Fill(m.Ambiguous, {"--" + name, matches});
  return Fill(m.Unrecognized, {"--" + name});
}

// The words for getopt_long: a writable copy of the arguments after a
// program name.
struct Argv {
  explicit Argv(const std::vector<std::string>& args) {
    storage.reserve(args.size() + 1);
    storage.emplace_back("kiraso");
    storage.insert(storage.end(), args.begin(), args.end());
    for (std::string& arg : storage) words.push_back(arg.data());
    words.push_back(nullptr);
  }
  int Count() const { return static_cast<int>(storage.size()); }
  std::vector<std::string> storage;
  std::vector<char*> words;
};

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

WordsAtAGlance GlanceAtWords(int argc, char* const* argv) {
  WordsAtAGlance glance;
  bool throws = false, runs = false, elsewhere = false, wait = false;
  // Told to stop at the first word that is no option, getopt_long never
  // reorders the words: it reads the caller's own and allocates nothing.
  optind = 0;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
    switch (c) {
      case OptLang:
        if (optarg != nullptr) ParseLanguage(optarg, &glance.Lang);
        break;
      case OptWaitAtEnd: wait = true; break;
      case OptThrows: throws = true; break;
      case OptRuns: runs = true; break;
      case 'h':
      case 'V':
      case '?':
      case ':': elsewhere = true; break;
      default: break;
    }
  }
  glance.DialogueWaits = wait && !(throws && runs) && !elsewhere;
  return glance;
}

bool ParsePace(std::string_view text, ChartPace* pace) {
  if (text == "step") {
    *pace = ChartPace{0, true};
    return true;
  }
  // Digits, and a point or comma with more digits: 0.1 to 60 seconds.
  const std::optional<DecimalDigits> decimal = SplitDecimal(text);
  if (!decimal || decimal->Whole.empty()) return false;
  const std::string_view whole = decimal->Whole;
  const std::string_view fraction = decimal->Fraction;
  const std::string_view significant = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  if (significant.size() > 2) return false;  // beyond 60 whatever follows
  double seconds = 0;
  for (const char c : significant) seconds = 10 * seconds + (c - '0');
  double scale = 0.1;
  for (const char c : fraction.substr(0, 9)) {
    seconds += (c - '0') * scale;
    scale /= 10;
  }
  if (seconds < 0.1 - 1e-9 || seconds > 60 + 1e-9) return false;
  *pace = ChartPace{seconds, false};
  return true;
}

std::optional<ChartFormat> ChartFormatOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name without a dot, or whose only dot begins it (".chart"), has no extension.
  if (dot == std::string_view::npos || dot == 0) return ChartFormat::Png;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == "png") return ChartFormat::Png;
  if (extension == "svg") return ChartFormat::Svg;
  return std::nullopt;
}

bool ParseOptions(const std::vector<std::string>& args, const char* chartEnv, Options* options,
                  std::string* error) {
  // getopt_long reads a writable argv; give it copies.
  Argv words(args);
  std::vector<char*>& argv = words.words;
  const int argc = words.Count();
  options->Lang = GlanceAtWords(argc, argv.data()).Lang;
  const MessageTexts& m = MessagesFor(options->Lang);

  // optind 0 makes glibc start afresh, so the parser can run more than once.
  optind = 0;
  opterr = 0;
  bool chartGiven = false;
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    // The word this option came from: where getopt_long stood before the call
    // (it never reorders the words, having been told to stop at the first
    // that is no option).
    const char* typed = previous < argc ? argv[static_cast<std::size_t>(previous)] : nullptr;
    const std::string value = WholeValue(optarg, words.storage);
    switch (c) {
      case 'h':
        options->Help = true;
        break;
      case 'V':
        options->Version = true;
        break;
      case 'c':
        if (!ParseChartMode(value, &options->Chart)) {
          *error = Fill(m.UnknownChartMode, {value});
          return false;
        }
        chartGiven = true;
        break;
      case 'o':
        if (value.empty()) {
          *error = Fill(m.NeedsFileName, {OptionName(c, typed)});
          return false;
        }
        if (!ChartFormatOf(value)) {
          *error = Fill(m.BadChartFormat, {OptionName(c, typed), value});
          return false;
        }
        options->SaveChart = value;
        break;
      case 's': {
        std::uint32_t seed = 0;
        if (!ParseSeed(value, &seed)) {
          *error = Fill(m.BadSeed, {OptionName(c, typed), value});
          return false;
        }
        options->Seed = seed;
        break;
      }
      case OptSymbols:
        if (!ParseSymbolSet(value, &options->Symbols)) {
          *error = Fill(m.UnknownSymbolSet, {value});
          return false;
        }
        break;
      case OptThrows:
      case OptRuns: {
        const bool throws = c == OptThrows;
        const std::int64_t largest = throws ? kMaxThrowCount : 65535;
        std::int64_t count = 0;
        if (!ParseCount(value, largest, &count)) {
          *error = Fill(throws ? m.BadThrows : m.BadRuns, {std::to_string(largest), value});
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
          *error = Fill(m.NeedsFileName, {OptionName(c, typed)});
          return false;
        }
        (c == OptCsv ? options->RunsCsv : options->CurvesCsv) = value;
        break;
      case OptWaitAtEnd:
        options->WaitAtEnd = true;
        break;
      case OptBand:
        options->Band = true;
        break;
      case 'p': {
        const std::optional<KopfProbability> probability = ParseProbability(value);
        if (!probability) {
          *error = Fill(m.BadProbability, {OptionName(c, typed), value});
          return false;
        }
        options->Probability = *probability;
        break;
      }
      case OptReport:
        if (!IsReportName(value)) {
          *error = Fill(m.BadReportName, {OptionName(c, typed), value});
          return false;
        }
        options->Report = value;
        break;
      case OptPace:
        if (!ParsePace(value, &options->Pace)) {
          *error = Fill(m.BadPace, {OptionName(c, typed), value});
          return false;
        }
        break;
      case OptMarkFirst:
        options->MarkFirst = true;
        break;
      case OptPalette:
        if (value == "projector" || value == "default") {
          options->Projector = value == "projector";
        } else {
          *error = Fill(m.UnknownPalette, {value});
          return false;
        }
        break;
      case OptLang:
        if (!ParseLanguage(value, &options->Lang)) {
          *error = Fill(m.UnknownLanguage, {value});
          return false;
        }
        break;
      case OptShow: {
        std::string name;
        switch (ParseViewList(value, &options->Views, &name)) {
          case ViewListError::None:
            break;
          case ViewListError::Unknown:
            *error = Fill(m.UnknownView, {name});
            return false;
          case ViewListError::Empty:
            *error = std::string(m.EmptyViewList);
            return false;
          case ViewListError::Twice:
            *error = Fill(m.ViewTwice, {name});
            return false;
        }
        break;
      }
      case OptStats:
        options->Stats = true;
        break;
      case ':':
        *error = Fill(m.RequiresArgument, {OptionName(optopt, typed)});
        return false;
      default:  // '?'
        if (typed != nullptr && std::strncmp(typed, "--", 2) == 0) {
          *error = LongOptionError(m, typed, optopt);
        } else {
          *error = Fill(m.InvalidShort, {std::string(1, static_cast<char>(optopt))});
        }
        return false;
    }
  }
  if (optind < argc) {
    *error = Fill(m.UnexpectedArgument, {argv[static_cast<std::size_t>(optind)]});
    return false;
  }
  if (options->Throws.has_value() != options->Runs.has_value()) {
    *error = std::string(options->Throws ? m.ThrowsNeedsRuns : m.RunsNeedsThrows);
    return false;
  }
  if (options->RawList && !options->Batch()) {
    *error = std::string(m.RawListNeedsBatch);
    return false;
  }
  if (!chartGiven && chartEnv != nullptr && *chartEnv != '\0') {
    // The environment is no mistake on the command line: a bad value is
    // passed over (the dialogue says so), and auto is used.
    if (!ParseChartMode(chartEnv, &options->Chart)) {
      options->Chart = ChartMode::Auto;
      options->ChartNote = Fill(m.IgnoredChartModeInEnvironment, {chartEnv});
    }
  }
  return true;
}

std::string UsageText(Language language) { return std::string(MessagesFor(language).Usage); }

std::string TryHelpText(Language language) { return std::string(MessagesFor(language).TryHelp); }

std::string VersionText(Language language) {
  return std::string("kiraso ") + KIRASO_VERSION + "\n" + std::string(MessagesFor(language).Version);
}

}  // namespace kiraso
