// The fuzz targets' checks run over their committed corpora, so that every
// input that once broke something is tried again by each build of the tests,
// with the sanitizers in the asan build. Crashes the fuzzers found are also
// pinned down below as plain cases.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/framebuffer_check.hpp"
#include "fuzz/key_decoder_check.hpp"
#include "fuzz/line_editor_check.hpp"
#include "fuzz/number_word_check.hpp"
#include "fuzz/options_check.hpp"
#include "fuzz/terminal_replies_check.hpp"
#include "fuzz/text_screen_check.hpp"
#include "console/console.hpp"
#include "testing/memory_backend.hpp"

namespace kiraso {
namespace {

using Check = std::string (*)(const std::uint8_t*, std::size_t);

struct Target {
  const char* Name;  // the corpus folder
  const char* TestName;
  Check Run;
};

void PrintTo(const Target& target, std::ostream* out) { *out << "fuzz/corpus/" << target.Name; }

const Target kTargets[] = {
    {"number_word", "NumberWord", &fuzz::CheckNumberWord}, {"line_editor", "LineEditor", &fuzz::CheckLineEditor},
    {"key_decoder", "KeyDecoder", &fuzz::CheckKeyDecoder},
    {"terminal_replies", "TerminalReplies", &fuzz::CheckTerminalReplies},
    {"text_screen", "TextScreen", &fuzz::CheckTextScreen},
    {"framebuffer", "Framebuffer", &fuzz::CheckFramebuffer},
    {"options", "Options", &fuzz::CheckOptions},
};

class FuzzCorpusTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpusTest, EveryCorpusInputPassesTheChecks) {
  const std::filesystem::path folder = std::filesystem::path(KIRASO_SOURCE_DIR) / "fuzz" / "corpus" / GetParam().Name;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().Run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

INSTANTIATE_TEST_SUITE_P(kTargets, FuzzCorpusTest, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.TestName); });

// Found by text_screen_fuzz: the 1-based column was turned 0-based by
// subtracting one, which overflows at INT_MIN.
TEST(FuzzRegressionTest, ConsoleColumnMovesAtTheIntLimitsStayOnTheRow) {
  TextScreen screen;
  ScriptedKeyboard keyboard;
  MemoryDisplay display;
  Console console(screen, keyboard, display);
  const struct {
    int Column;
    int Expected;
  } cases[] = {{INT_MIN, 0}, {INT_MIN + 1, 0}, {0, 0}, {1, 0}, {80, 79}, {81, 79}, {INT_MAX, 79}};
  for (const auto& c : cases) {
    console.MoveToColumn(c.Column);
    EXPECT_EQ(screen.CursorX(), c.Expected) << c.Column;
    EXPECT_EQ(screen.CursorY(), 0);
  }
}

}  // namespace
}  // namespace kiraso
