#pragma once
// Comparing whole screens (or scrollbacks) row by row, with the actual rows
// printed ready to paste when they differ.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiraso::e2e {

// `expected` is taken as padded with empty rows to the size of `actual`.
::testing::AssertionResult SameRows(const std::vector<std::string>& actual, std::vector<std::string> expected);

// The rows without the empty ones at the end.
std::vector<std::string> WithoutTrailingEmptyRows(std::vector<std::string> rows);

}  // namespace kiraso::e2e
