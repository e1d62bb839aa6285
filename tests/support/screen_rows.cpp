/*
 * Compares two lists of rows and, when they differ, builds a failure message from the expected
 * rows that did not match and the complete actual list; a helper trims empty rows off the end.
 */
#include "tests/support/screen_rows.hpp"

namespace kiraso::e2e {

::testing::AssertionResult SameRows(const std::vector<std::string>& actual, std::vector<std::string> expected) {
  // Only `expected` grows: {"a"} matches actual {"a", ""}, but {"a", ""} against actual {"a"}
  // fails and reports row 1.
  if (expected.size() < actual.size()) expected.resize(actual.size());
  if (actual == expected) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const bool same = i < actual.size() && i < expected.size() && actual[i] == expected[i];
    if (!same && i < expected.size()) failure << "row " << i << " expected: \"" << expected[i] << "\"\n";
  }
  failure << "actual rows:\n";
  for (const std::string& row : actual) failure << "    \"" << row << "\",\n";
  return failure;
}

std::vector<std::string> WithoutTrailingEmptyRows(std::vector<std::string> rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace kiraso::e2e
