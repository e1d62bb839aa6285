#pragma once
// The command line on arbitrary input: the words (split at NUL bytes) go to
// ParseOptions twice, which must agree with itself and keep its promises;
// every value of a number option, and the whole input as one number, is read
// again by a reference that compares digit strings instead of computing.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.hpp"
#include "app/whole_number.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso::fuzz {

// The value of a whole number no larger than `largest` (given as its digits
// in the text's base), found without arithmetic that could overflow.
inline std::optional<std::string> ReferenceWholeNumber(std::string_view text, std::string_view largestDecimal,
                                                      std::string_view largestHex) {
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  const std::string_view digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (text.find_first_not_of(digits) != std::string_view::npos) return std::nullopt;
  std::string significant(text.substr(std::min(text.find_first_not_of('0'), text.size())));
  if (hex) {
    for (char& c : significant) c = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view largest = hex ? largestHex : largestDecimal;
  if (significant.size() > largest.size() || (significant.size() == largest.size() && significant > largest)) {
    return std::nullopt;
  }
  return (hex ? "0x" : "") + (significant.empty() ? std::string("0") : significant);
}

inline std::string HexOf(std::uint64_t value) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), hex[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

// The value as the reference writes it: decimal, or "0x" and lower-case hex.
inline std::string ReferenceForm(std::uint64_t value, bool hex) {
  return hex ? "0x" + HexOf(value) : std::to_string(value);
}

inline bool HexText(std::string_view text) { return text.size() >= 2 && text[0] == '0' && (text[1] | 0x20) == 'x'; }

// Compares the strict reader with the reference for one range.
inline std::string CompareWholeNumber(std::string_view text, std::uint64_t smallest, std::uint64_t largest) {
  const auto read = ParseWholeNumber(text, smallest, largest);
  auto expected = ReferenceWholeNumber(text, std::to_string(largest), HexOf(largest));
  // Below the smallest is refused too; the reference knows only the top.
  if (expected && expected == ReferenceForm(0, HexText(text)) && smallest > 0) expected.reset();
  const std::optional<std::string> got =
      read ? std::optional<std::string>(ReferenceForm(*read, HexText(text))) : std::nullopt;
  if (got != expected) {
    return "ParseWholeNumber(\"" + std::string(text) + "\", " + std::to_string(smallest) + ", " +
           std::to_string(largest) + ") gave " + got.value_or("nothing") + ", wanted " +
           expected.value_or("nothing");
  }
  return {};
}

inline bool SameOptions(const Options& a, const Options& b) {
  return a.Chart == b.Chart && a.Symbols == b.Symbols && a.SaveChart == b.SaveChart && a.Seed == b.Seed &&
         a.Help == b.Help && a.Version == b.Version && a.Throws == b.Throws && a.Runs == b.Runs &&
         a.RawList == b.RawList && a.RunsCsv == b.RunsCsv && a.CurvesCsv == b.CurvesCsv && a.Band == b.Band &&
         a.Lang == b.Lang && a.PointToHelp == b.PointToHelp;
}

inline std::string CheckOptions(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::uint64_t largest : {std::uint64_t{0xFFFFFFFFu}, std::uint64_t{65535}}) {
    if (std::string failed = CompareWholeNumber(input, largest == 65535 ? 1 : 0, largest); !failed.empty()) {
      return failed;
    }
  }

  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= input.size(); ++at) {
    if (at == input.size() || input[at] == '\0') {
      if (at > start || at < input.size()) args.emplace_back(input.substr(start, at - start));
      start = at + 1;
    }
  }
  Options first;
  Options second;
  std::string firstError;
  std::string secondError;
  const bool ok = ParseOptions(args, nullptr, &first, &firstError);
  if (ParseOptions(args, nullptr, &second, &secondError) != ok || firstError != secondError ||
      !SameOptions(first, second)) {
    return "ParseOptions gave another result the second time";
  }
  if (!ok) return firstError.empty() ? "a refusal without a message" : "";
  if (!firstError.empty()) return "a message without a refusal: " + firstError;
  if (first.Throws.has_value() != first.Runs.has_value()) return "--throws without --runs, or the other way";
  if (first.Throws && (*first.Throws < 1 || *first.Throws > kMaxThrowCount)) return "a throw count out of range";
  if (first.Runs && *first.Runs < 1) return "a run count of 0";
  if (first.RawList && !first.Batch()) return "--raw-list without a batch run";

  // The whole input as the value of each number option.
  const struct {
    const char* Option;
    const char* Partner;  // the batch counts come in pairs
    const char* Largest;
    const char* LargestHex;
  } numbers[] = {{"--seed=", nullptr, "4294967295", "ffffffff"},
                 {"--throws=", "--runs=1", "7649999", "74bacf"},
                 {"--runs=", "--throws=1", "65535", "ffff"}};
  for (const auto& number : numbers) {
    std::vector<std::string> words{number.Option + std::string(input)};
    if (number.Partner != nullptr) words.emplace_back(number.Partner);
    Options options;
    std::string error;
    const bool taken = ParseOptions(words, nullptr, &options, &error);
    auto expected = ReferenceWholeNumber(input, number.Largest, number.LargestHex);
    if (number.Partner != nullptr && expected == ReferenceForm(0, HexText(input))) expected.reset();
    std::optional<std::uint64_t> value;
    if (taken) {
      value = number.Partner == nullptr                ? std::optional<std::uint64_t>(options.Seed)
              : std::string_view(number.Option) == "--throws=" ? std::optional<std::uint64_t>(options.Throws)
                                                       : std::optional<std::uint64_t>(options.Runs);
    }
    const std::optional<std::string> got =
        value ? std::optional<std::string>(ReferenceForm(*value, HexText(input))) : std::nullopt;
    if (got != expected) {
      return std::string(number.Option) + std::string(input) + " gave " + got.value_or("a refusal") + ", wanted " +
             expected.value_or("a refusal");
    }
    if (!taken && error.find(std::string_view(number.Option).substr(0, std::strlen(number.Option) - 1)) ==
                      std::string::npos) {
      return "the refusal does not name " + std::string(number.Option) + ": " + error;
    }
  }
  return {};
}

}  // namespace kiraso::fuzz
