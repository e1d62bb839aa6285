// The manual pages docs/kiraso.1 and docs/kiraso.de.1 against the program: the options, exit codes
// and screen modes it lists are the ones `kiraso --help` and the program know,
// and it formats cleanly.

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture/chart_mode.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/release/release_support.hpp"

namespace kiraso::e2e {
namespace {

// Each page with the help of its language and the names its sections have there.
struct ManualCase {
  const char* Name;
  // Kept as a function, so the page is located when a test calls it and not while the table below
  // is built.
  std::filesystem::path (*Path)();
  const char* Lang;
  const char* ExitCodes;              // where the help lists them
  std::vector<std::string> Headings;  // in the order of Heading
  const char* SaveChartEntry;
};

// The values are subscripts into Headings, so both language lists must keep these seven first and
// in this order. The headings after them, from FILES or DATEIEN on, are only checked for being
// there.
enum Heading { kName, kSynopsis, kDescription, kOptions, kScreenModes, kEnvironment, kExitStatus };

const ManualCase kManualCases[] = {
    {"English", &ManualPagePath, "en", "Exit codes:",
     {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SCREEN MODES", "ENVIRONMENT", "EXIT STATUS", "FILES", "NOTES",
      "EXAMPLES", "COPYRIGHT", "SEE ALSO"},
     "--save-chart=FILE"},
    {"German", &GermanManualPagePath, "de", "R\u00fcckgabewerte:",
     {"BEZEICHNUNG", "\u00dcBERSICHT", "BESCHREIBUNG", "OPTIONEN", "GRAFIKARTEN", "UMGEBUNG", "R\u00dcCKGABEWERT",
      "DATEIEN", "HINWEISE", "BEISPIELE", "COPYRIGHT", "SIEHE AUCH"},
     "--save-chart=DATEI"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ManualCase; failure messages then show the page's name instead of the raw bytes of the struct.
void PrintTo(const ManualCase& c, std::ostream* out) { *out << c.Name; }

std::string Help(const char* lang) {
  CommandResult help = RunCommand({ProgramPath(), "--help", std::string("--lang=") + lang});
  EXPECT_EQ(help.ExitCode, 0) << help.Output;
  return help.Output;
}

// "-c, --chart=MODE" and "--chart=MODE" give "--chart=MODE"; anything else "".
std::string LongForm(const std::string& entry) {
  // Where the long option begins: 4 after a short form, as in "-c, --chart=MODE", otherwise 0. A
  // lone "-c" keeps 0 and fails the "--" test below.
  std::size_t start = 0;
  if (entry.size() > 4 && entry[0] == '-' && entry[1] != '-' && entry.compare(2, 2, ", ") == 0) start = 4;
  if (entry.compare(start, 2, "--") != 0) return "";
  // With no space in the rest, find gives npos, and the count stays large enough for substr to run
  // to the end.
  return entry.substr(start, entry.find(' ', start) - start);
}

// "  -c, --chart=MODE   where ..." and "      --band   ..." give "-c, --chart=MODE" and "--band".
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> options;
  std::stringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    // Blank lines and lines starting in the first column hold no option; option lines are
    // indented.
    if (start == std::string::npos || start == 0) continue;
    // Two spaces end the entry, so the single space in "-c, --chart=MODE" stays inside it.
    const std::string entry = line.substr(start, line.find("  ", start) - start);
    if (!LongForm(entry).empty()) options.insert(entry);
  }
  return options;
}

// "Exit codes: 0 done, 1 the chart ..., 255 the break key." gives {0, 1, ..., 255}.
std::set<std::string> HelpExitCodes(const std::string& help, const std::string& heading) {
  std::set<std::string> codes;
  const std::size_t at = help.find(heading);
  if (at == std::string::npos) return codes;
  std::stringstream items(help.substr(at + heading.size()));
  std::string item;
  while (std::getline(items, item, ',')) {
    // The newline is skipped too, since the list may wrap between two codes. A piece that starts
    // with no digit, such as words after a comma within an explanation, adds nothing.
    std::size_t i = item.find_first_not_of(" \n");
    std::string digits;
    while (i < item.size() && std::isdigit(static_cast<unsigned char>(item[i]))) digits += item[i++];
    if (!digits.empty()) codes.insert(digits);
  }
  return codes;
}

// "--seed=N" gives "--seed"; every option named in `text`.
std::set<std::string> OptionNames(const std::string& text) {
  std::set<std::string> names;
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    names.insert(it->str());
  }
  return names;
}

// Drops short form and argument: "-c, --chart=MODE" becomes "--chart", while "--band" has no '='
// and stays whole.
std::set<std::string> NamesOf(const std::set<std::string>& options) {
  std::set<std::string> names;
  for (const std::string& option : options) {
    const std::string name = LongForm(option);
    names.insert(name.substr(0, name.find('=')));
  }
  return names;
}

class ReleaseManual : public ::testing::TestWithParam<ManualCase> {
 protected:
  void SetUp() override {
    Roff = ReadWholeFile(GetParam().Path());
    ASSERT_FALSE(Roff.empty()) << "no manual page at " << GetParam().Path();
    Sections = ManualSections(Roff);
  }
  const std::string& Named(Heading heading) { return GetParam().Headings[heading]; }

  // Looking up an absent section with [] adds an empty one, so the result is an empty set and the
  // caller's comparison fails instead of the lookup.
  std::set<std::string> Tags(const std::string& section) {
    const std::vector<std::string> tags = TaggedEntries(Sections[section]);
    return std::set<std::string>(tags.begin(), tags.end());
  }

  std::string SectionText(const std::string& section) {
    std::string text;
    // The newline keeps neighbouring lines apart: "--a" and "--b" run together would match the
    // pattern in OptionNames as the single name "--a--b".
    for (const std::string& line : Sections[section]) text += RoffText(line) + "\n";
    return text;
  }

  std::string Roff;
  std::map<std::string, std::vector<std::string>> Sections;
};

TEST_P(ReleaseManual, HasTheUsualSectionsAndAWhatisLine) {
  // This has to come before any lookup with [] or through Tags, which would create the missing
  // section and make count succeed.
  for (const std::string& heading : GetParam().Headings) {
    EXPECT_TRUE(Sections.count(heading)) << "no section " << heading;
  }
  // mandb and apropos read "name \- summary" from the one line of NAME.
  const std::vector<std::string>& name = Sections[Named(kName)];
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name[0].rfind("kiraso \\- ", 0), 0u) << name[0];
  EXPECT_TRUE(Tags(Named(kEnvironment)).count("KIRASO_CHART"));
}

TEST_P(ReleaseManual, ListsTheOptionsOfTheHelpWithTheSameArguments) {
  const std::set<std::string> help = HelpOptions(Help(GetParam().Lang));
  // Guards against a help text the parser no longer understands: two empty sets would compare
  // equal below.
  ASSERT_GE(help.size(), 5u) << "options not found in the help";

  std::set<std::string> manual;
  for (const std::string& tag : Tags(Named(kOptions))) {
    if (!LongForm(tag).empty()) manual.insert(tag);
  }
  // Whole entries are compared, so short form and argument name must agree as well; the synopsis
  // is held only to the bare names.
  EXPECT_EQ(manual, help);
  EXPECT_EQ(OptionNames(SectionText(Named(kSynopsis))), NamesOf(help)) << SectionText(Named(kSynopsis));
}

TEST_P(ReleaseManual, ExitStatusSectionHasTheCodesOfTheHelp) {
  const std::set<std::string> help = HelpExitCodes(Help(GetParam().Lang), GetParam().ExitCodes);
  // The fixed list shows that the help was really parsed, and a new exit code has to be added here
  // as well as to the help and both pages.
  EXPECT_EQ(help, (std::set<std::string>{"0", "1", "2", "106", "255"}));
  EXPECT_EQ(Tags(Named(kExitStatus)), help);
}

TEST_P(ReleaseManual, ScreenModesSectionHasEveryModeTheProgramKnows) {
  std::set<std::string> modes;
  // Relies on the modes being numbered from 0 without a gap and on "unknown" for the first number
  // past the last. A gap would end the loop early, which the count of 7 then shows.
  for (int i = 0;; ++i) {
    const std::string name = ChartModeName(static_cast<ChartMode>(i));
    if (name == "unknown") break;
    modes.insert(name);
  }
  ASSERT_EQ(modes.size(), 7u);
  EXPECT_EQ(Tags(Named(kScreenModes)), modes);

  const std::string help = Help(GetParam().Lang);
  for (const std::string& mode : modes) {
    // The word boundaries keep a mode name that is merely part of a longer word from counting.
    EXPECT_TRUE(std::regex_search(help, std::regex("\\b" + mode + "\\b"))) << mode << " missing from the help";
    ChartMode parsed;
    EXPECT_TRUE(ParseChartMode(mode, &parsed)) << mode;
  }
}

TEST_P(ReleaseManual, TitleCarriesTheProgramVersion) {
  std::stringstream lines(Roff);
  std::string line;
  while (std::getline(lines, line) && line.rfind(".TH ", 0) != 0) {
  }
  // 4 is the length of ".TH ". It is capped at the line's length because substr throws when it
  // starts past the end, as it would on an empty line left by a page with no title.
  const std::vector<std::string> title = MacroArguments(line.substr(std::min<std::size_t>(line.size(), 4)));
  ASSERT_GE(title.size(), 4u) << line;
  EXPECT_EQ(title[0], "KIRASO");
  EXPECT_EQ(title[1], "1");  // a program, in the User Commands
  EXPECT_EQ(title[3], ProgramVersionLine());
}

TEST_P(ReleaseManual, FormatsWithoutWarnings) {
  if (!HaveProgram("groff")) GTEST_SKIP() << "needs groff";
  // -ww turns on all warnings and -z suppresses the formatted page, so none of its text gets into
  // the output that must be empty.
  const CommandResult check = RunCommand({"groff", "-man", "-Tutf8", "-ww", "-z", GetParam().Path().string()});
  EXPECT_EQ(check.ExitCode, 0);
  EXPECT_EQ(check.Output, "");

  // The -P option hands -cbou to the terminal driver, which then writes no colour, bold or
  // underline codes that could split the searched words. Both pages, the English one too, must
  // quote the German prompt.
  const CommandResult page = RunCommand({"groff", "-man", "-Tutf8", "-P-cbou", GetParam().Path().string()},
                                        {{"LC_ALL", "C.UTF-8"}});
  EXPECT_NE(page.Output.find("Anzahl Durchl\u00e4ufe"), std::string::npos) << page.Output;
  EXPECT_NE(page.Output.find(GetParam().SaveChartEntry), std::string::npos);
}

// Runs every TEST_P above once for each page. The name becomes the end of the test's name, as in
// FormatsWithoutWarnings/German, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Pages, ReleaseManual, ::testing::ValuesIn(kManualCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kiraso::e2e
