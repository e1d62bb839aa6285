/*
 * Checks how ParseOptions turns command-line words and the environment's chart mode into Options,
 * or into one line of error text. The tests cover the ways of writing an option, the ranges of
 * values, the combinations allowed and the language of the messages. Around it stand the smaller
 * readers: the glance at the words, the file format, the pace, the settings made from the options
 * and the version text. Nearly every case starts from fresh Options, so nothing carries over from
 * one to the next.
 */
#include "app/options.hpp"

#include "app/settings.hpp"

#include <gtest/gtest.h>

namespace kiraso {
namespace {

TEST(Options, NoArgumentsMeanThePlainProgram) {
  Options options;
  std::string error;
  // The second argument is the environment's chart mode; nullptr means that it is not set.
  ASSERT_TRUE(ParseOptions({}, nullptr, &options, &error));
  EXPECT_EQ(options.Chart, ChartMode::Auto);
  EXPECT_TRUE(options.SaveChart.empty());
  EXPECT_FALSE(options.Seed.has_value());
  EXPECT_FALSE(options.Help);
  EXPECT_FALSE(options.Version);
}

// Every way of writing the same three options gives the same result.
TEST(Options, LongShortSeparateAndAbbreviatedFormsAgree) {
  // An abbreviation has to be long enough to be unique: --sa and --se tell --save-chart from
  // --seed, where --s alone would be ambiguous. The lone -- at the end closes the options and adds
  // nothing.
  const std::vector<std::vector<std::string>> forms = {
      {"--chart=none", "--save-chart=out dir/a.png", "--seed=0xDEADBEEF"},
      {"--chart", "none", "--save-chart", "out dir/a.png", "--seed", "0xDEADBEEF"},
      {"-c", "none", "-o", "out dir/a.png", "-s", "0xDEADBEEF"},
      {"-cnone", "-oout dir/a.png", "-s0xDEADBEEF"},
      {"--ch=none", "--sa", "out dir/a.png", "--se=0xDEADBEEF"},
      {"--chart=none", "--save-chart=out dir/a.png", "--seed=0xDEADBEEF", "--"},
  };
  for (const auto& args : forms) {
    Options options;
    std::string error;
    // The environment asks for a window in each round, so getting None proves that the option was
    // read.
    ASSERT_TRUE(ParseOptions(args, "window", &options, &error)) << args[0] << ": " << error;
    EXPECT_EQ(options.Chart, ChartMode::None) << args[0];  // the option wins over the environment
    EXPECT_EQ(options.SaveChart, "out dir/a.png") << args[0];
    EXPECT_EQ(options.Seed, 0xDEADBEEFu) << args[0];
  }
}

TEST(Options, HelpAndVersionInEveryForm) {
  // Short options without a value may share one dash, as in -hV.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h", "-V"}, {"-hV"}, {"--help", "--version"}, {"--he", "--v"}}) {
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(args, nullptr, &options, &error)) << args[0] << ": " << error;
    EXPECT_TRUE(options.Help) << args[0];
    EXPECT_TRUE(options.Version) << args[0];
  }
}

TEST(Options, ParsingTwiceStartsAfresh) {
  Options first;
  Options second;
  std::string error;
  // The first call ends inside a group, -h followed by -s with its value 1. A parser that kept its
  // place between calls would begin the second one wrongly.
  ASSERT_TRUE(ParseOptions({"-hs1"}, nullptr, &first, &error));
  ASSERT_TRUE(ParseOptions({"-s", "2"}, nullptr, &second, &error)) << error;
  EXPECT_EQ(second.Seed, 2u);
  EXPECT_FALSE(second.Help);
}

TEST(Options, EnvironmentChoosesTheChartWhenNoOptionDoes) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, "symbols", &options, &error));
  EXPECT_EQ(options.Chart, ChartMode::Symbols);
  EXPECT_TRUE(options.ChartNote.empty());
  // A bad value there is no mistake on the command line: auto, and a note.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--lang=en"}, {"--help", "--lang=en"}, {"--throws=5", "--runs=2", "--lang=en"}}) {
    Options ignored;
    ASSERT_TRUE(ParseOptions(args, "bogus", &ignored, &error)) << args[0];
    EXPECT_EQ(ignored.Chart, ChartMode::Auto) << args[0];
    EXPECT_EQ(ignored.ChartNote, "KIRASO_CHART: unknown chart mode 'bogus' ignored; using auto") << args[0];
  }
  // The same note without --lang comes in German.
  Options german;
  ASSERT_TRUE(ParseOptions({}, "bogus", &german, &error));
  EXPECT_EQ(german.ChartNote, "KIRASO_CHART: unbekannte Grafikart 'bogus', nicht beachtet; es gilt auto");
  // --chart decides alone: the environment is not read at all.
  Options given;
  ASSERT_TRUE(ParseOptions({"--chart=none"}, "bogus", &given, &error));
  EXPECT_EQ(given.Chart, ChartMode::None);
  EXPECT_TRUE(given.ChartNote.empty());
}

TEST(Options, SeedsAreThirtyTwoBitNumbers) {
  struct Case {
    const char* Arg;
    bool Ok;
    std::uint32_t Seed;
  };
  // 4294967295 is the highest 32-bit value; one more is refused and not wrapped to 0. The long
  // negative number would become 1 in a reader that wraps at 64 bits. In the refused rows the seed
  // is only a filler and is not compared.
  const Case cases[] = {
      {"--seed=0", true, 0},          {"--seed=4294967295", true, 0xFFFFFFFFu},
      {"--seed=0x1f", true, 31},      {"--seed=4294967296", false, 0},
      {"--seed=-1", false, 0},        {"--seed=", false, 0},
      {"--seed=12x", false, 0},       {"--seed=0x", false, 0},
      {"--seed=0x100000000", false, 0},
      // Blanks, signs and a second prefix, which a reader that skips blanks
      // and wraps negatives took.
      {"--seed=\t7", false, 0},      {"--seed=\n7", false, 0},
      {"--seed= 7", false, 0},        {"--seed=+7", false, 0},
      {"--seed=0x0x7", false, 0},     {"--seed=0x\t7", false, 0},
      {"--seed=\t-18446744073709551615", false, 0},
      {"--seed=00000000000000000007", true, 7},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    EXPECT_EQ(ParseOptions({c.Arg}, nullptr, &options, &error), c.Ok) << c.Arg;
    if (c.Ok) {
      EXPECT_EQ(options.Seed, c.Seed) << c.Arg;
    }
  }
}

// One line naming what was wrong; the caller adds the line pointing to --help.
TEST(Options, BadOptionsAndValuesAreNamed) {
  struct Case {
    std::vector<std::string> Args;
    // Both the words and the message are std::string, because one case carries a NUL that a plain
    // C string would end at.
    std::string Error;
  };
  // The message names the option as the parser resolved it or as it was typed, depending on the
  // mistake: --vers=2 is reported as --version, but a bad value after -s is reported for -s. An
  // unknown long option is named without its value, and in a group such as -hx only the bad letter
  // is named.
  const Case cases[] = {
      {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
      {{"--frob=1"}, "unrecognized option '--frob'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-hx"}, "invalid option -- 'x'"},
      {{"--s=1"}, "option '--s' is ambiguous; possibilities: '--save-chart' '--seed' '--symbols' '--show' '--stats'"},
      {{"--symbols=ascii"}, "unknown symbol set 'ascii' (quad, sextant or braille)"},
      {{"--symbols"}, "option '--symbols' requires an argument"},
      {{"--chart"}, "option '--chart' requires an argument"},
      {{"-c"}, "option '-c' requires an argument"},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--vers=2"}, "option '--version' doesn't allow an argument"},
      {{"--chart=vga"}, "unknown chart mode 'vga'"},
      {{"-c", "vga"}, "unknown chart mode 'vga'"},
      {{"--save-chart="}, "option '--save-chart' needs a file name"},
      {{"-s", "-1"}, "option '-s' takes a 32-bit number, decimal or 0x hexadecimal, not '-1'"},
      // A value with a NUL in it, as the page's address can give, is not cut short.
      {{std::string("--seed=1") + '\0' + "junk"},
       std::string("option '--seed' takes a 32-bit number, decimal or 0x hexadecimal, not '1") + '\0' + "junk'"},
      {{"plain"}, "unexpected argument 'plain'"},
      {{"--", "plain"}, "unexpected argument 'plain'"},
      {{"plain", "--help"}, "unexpected argument 'plain'"},
      {{"-"}, "unexpected argument '-'"},
      {{"-p", "1,5"}, "option '-p' takes the probability of Kopf, above 0 and below 1, as 0.3, 0,3, .3 or 1/6, not '1,5'"},
      {{"--probability=30%"},
       "option '--probability' takes the probability of Kopf, above 0 and below 1, as 0.3, 0,3, .3 or 1/6, not '30%'"},
      {{"--show=frequency,spread"}, "unknown view 'spread' (frequency, difference, histogram, streaks or leads)"},
      {{"--show=Difference"}, "unknown view 'Difference' (frequency, difference, histogram, streaks or leads)"},
      {{"--show="}, "--show takes a comma-separated list of views without empty names"},
      {{"--show=leads,"}, "--show takes a comma-separated list of views without empty names"},
      {{"--show=leads,,streaks"}, "--show takes a comma-separated list of views without empty names"},
      {{"--show=leads,streaks,leads"}, "view 'leads' named twice in --show"},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    // The expected texts are English, and without this word the messages would be German.
    std::vector<std::string> args = {"--lang=en"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    EXPECT_FALSE(ParseOptions(args, nullptr, &options, &error)) << c.Args[0];
    EXPECT_EQ(error, c.Error) << c.Args[0];
  }
}

// The glance at the words that serves when memory runs out: the parser's
// own reading, so a value that looks like an option is still a value.
TEST(Options, AGlanceAtTheWordsReadsThemAsTheParserDoes) {
  // Waits is true only where a dialogue will really run: a batch run, --help, --version or a
  // mistake in the words makes it false even with --wait-at-end.
  struct Case {
    std::vector<std::string> Args;
    Language Lang;
    bool Waits;
  };
  // In the case with two file names, --csv takes "--lang=en" as its value and --curves-csv takes
  // "--wait-at-end". Neither counts as an option then, so the language stays German and nothing
  // waits.
  const Case cases[] = {
      {{}, Language::German, false},
      {{"--lang=en"}, Language::English, false},
      {{"--la", "en", "--wa"}, Language::English, true},
      {{"--lang=en", "--lang=fr"}, Language::English, false},  // the last good one
      {{"--lang=en", "--lang", "de"}, Language::German, false},
      {{"--csv", "--lang=en", "--curves-csv", "--wait-at-end"}, Language::German, false},  // two file names
      {{"--", "--lang=en", "--wait-at-end"}, Language::German, false},
      {{"--wait-at-end", "--seed=7"}, Language::German, true},
      {{"--wait-at-end", "--throws=10", "--runs=2"}, Language::German, false},  // a batch run
      {{"--wait-at-end", "--version"}, Language::German, false},
      {{"-h", "--wait-at-end"}, Language::German, false},
      {{"--wait-at-end", "--frobnicate"}, Language::German, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"kiraso"};
    words.insert(words.end(), c.Args.begin(), c.Args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which therefore must not grow or be replaced
    // from here on. The closing nullptr is what main gets too, and it is not counted in the size
    // passed below.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The copy shows afterwards whether the call changed the text of a word.
    const std::vector<std::string> before = words;
    const WordsAtAGlance glance = GlanceAtWords(static_cast<int>(words.size()), argv.data());
    const std::string shown = ::testing::PrintToString(c.Args);
    EXPECT_EQ(glance.Lang, c.Lang) << shown;
    EXPECT_EQ(glance.DialogueWaits, c.Waits) << shown;
    // This compares addresses, not text, so two words that changed places would be noticed even if
    // they read the same.
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(argv[i], words[i].data()) << shown;  // in their order
    EXPECT_EQ(words, before) << shown;
  }
}

// Without --lang the messages are German, as the dialogue; --lang counts
// wherever it stands, after the mistake too.
TEST(Options, MessagesFollowTheLanguage) {
  struct Case {
    std::vector<std::string> Args;
    const char* Error;
  };
  // The last valid --lang decides, in upper or lower case: after en and a later DE the message is
  // German. An invalid one changes nothing, so the complaint about fr after en is in English.
  const Case cases[] = {
      {{"--frobnicate"}, "unbekannte Option '--frobnicate'"},
      {{"-x"}, "ungültige Option -- 'x'"},
      {{"--s=1"}, "Option '--s' ist mehrdeutig; möglich sind: '--save-chart' '--seed' '--symbols' '--show' '--stats'"},
      {{"--chart"}, "Option '--chart' braucht einen Wert"},
      {{"--help=yes"}, "Option '--help' nimmt keinen Wert"},
      {{"--chart=vga"}, "unbekannte Grafikart 'vga'"},
      {{"-s", "-1"}, "Option '-s' nimmt eine 32-Bit-Zahl, dezimal oder 0x hexadezimal, nicht '-1'"},
      {{"--throws=0", "--runs=1"},
       "--throws nimmt die Anzahl der Würfe je Serie, eine ganze Zahl von 1 bis 7649999, nicht '0'"},
      {{"--runs=10"}, "--runs braucht --throws"},
      {{"plain"}, "unerwartetes Argument 'plain'"},
      {{"--lang=fr"}, "unbekannte Sprache 'fr' (de oder en)"},
      {{"--chart=vga", "--lang=en"}, "unknown chart mode 'vga'"},
      {{"--frob", "--la", "en"}, "unrecognized option '--frob'"},
      {{"--lang=en", "--chart=vga", "--lang=DE"}, "unbekannte Grafikart 'vga'"},
      {{"--lang=en", "--lang=fr"}, "unknown language 'fr' (de or en)"},
      {{"--show=spread"}, "unbekannte Ansicht 'spread' (frequency, difference, histogram, streaks oder leads)"},
      {{"--show=,"}, "--show nimmt eine Liste von Ansichten, durch Kommas getrennt, ohne leere Namen"},
      {{"--show=histogram,histogram"}, "Ansicht 'histogram' zweimal in --show genannt"},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    // No language is put in front here, unlike in the tests with English texts, so the default is
    // tested as well.
    EXPECT_FALSE(ParseOptions(c.Args, nullptr, &options, &error)) << c.Args[0];
    EXPECT_EQ(error, c.Error) << c.Args[0];
  }
}

TEST(Options, ProbabilityInEveryForm) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-p", "0,3"}, {"-p0,3"}, {"--probability=0,3"}, {"--probability", "0,3"}, {"--prob=0,3"}}) {
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(args, nullptr, &options, &error)) << args[0] << ": " << error;
    // The threshold is the probability scaled to 32 bits: 0,3 times 2^32 is 1288490188,8, and
    // 0x4CCCCCCD is 1288490189, the nearest whole number.
    EXPECT_EQ(options.Probability.Threshold, 0x4CCCCCCDu) << args[0];
    // The text is kept as the user wrote it, comma included.
    EXPECT_EQ(options.Probability.Written, "0,3") << args[0];
  }
  Options none;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, nullptr, &none, &error));
  // Without the option the coin is fair and there is no written form to show.
  EXPECT_TRUE(none.Probability.Fair());
  EXPECT_TRUE(none.Probability.Written.empty());
}

// The saved chart's format comes from the file name's extension, in any
// case; a name without one stays PNG; any other is a usage error.
TEST(Options, TheChartFilesExtensionChoosesItsFormat) {
  // nullopt means that the name is refused. Only the last dot of the last path part counts, and
  // not one that begins the name: .chart and dir.svg/chart have no extension and are PNG. "chart."
  // ends in an empty extension, which is not the same as none and is refused.
  const struct {
    const char* Path;
    std::optional<ChartFormat> Format;
  } cases[] = {
      {"chart.png", ChartFormat::Png},     {"chart.PNG", ChartFormat::Png},   {"chart", ChartFormat::Png},
      {"out.d/chart", ChartFormat::Png},   {".chart", ChartFormat::Png},      {"chart.svg", ChartFormat::Svg},
      {"chart.SvG", ChartFormat::Svg},     {"a.svg.png", ChartFormat::Png},   {"dir.svg/chart", ChartFormat::Png},
      {"chart.jpg", std::nullopt},         {"chart.", std::nullopt},          {"chart.svgz", std::nullopt},
      {"chart.png.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ChartFormatOf(c.Path), c.Format) << c.Path;
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--save-chart=Chart.SVG"}, nullptr, &options, &error)) << error;
  // The extension is compared without regard to case, but the file name itself stays as typed.
  EXPECT_EQ(options.SaveChart, "Chart.SVG");
  EXPECT_FALSE(ParseOptions({"-o", "chart.jpg", "--lang=en"}, nullptr, &options, &error));
  EXPECT_EQ(error, "option '-o' saves the chart as .png or .svg (no extension: PNG), not as 'chart.jpg'");
}

TEST(Options, PaceIsSecondsOrStepAndOnlyWhereSomeoneWatches) {
  // Seconds run from 0.1 to 60, both included, with a point or a comma. Digits are needed on both
  // sides of it, so .5 and 5. are refused, as are exponents and signs. The word step must be in
  // lower case and leaves the seconds at 0.
  const struct {
    const char* Text;
    bool Valid;
    double Seconds;
    bool Step;
  } cases[] = {
      {"2", true, 2, false},      {"0,5", true, 0.5, false}, {"0.1", true, 0.1, false}, {"60", true, 60, false},
      {"060.0", true, 60, false}, {"step", true, 0, true},   {"0.09", false, 0, false}, {"60.01", false, 0, false},
      {"0", false, 0, false},     {".5", false, 0, false},   {"5.", false, 0, false},   {"-1", false, 0, false},
      {"1e1", false, 0, false},   {"Step", false, 0, false}, {"", false, 0, false},     {"100", false, 0, false},
  };
  for (const auto& c : cases) {
    ChartPace pace;
    EXPECT_EQ(ParsePace(c.Text, &pace), c.Valid) << c.Text;
    // After a refusal the contents of pace are not looked at.
    if (!c.Valid) continue;
    EXPECT_NEAR(pace.Seconds, c.Seconds, 1e-12) << c.Text;
    EXPECT_EQ(pace.Step, c.Step) << c.Text;
  }
  // A pace that has no use is no mistake: all three lines parse, and SettingsFrom leaves the pace
  // inactive without a chart or in a batch run.
  for (const auto& [args, paced] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"--pace=2"}, true},
           {{"--pace=2", "--chart=none"}, false},
           {{"--pace=step", "--throws=10", "--runs=2"}, false}}) {
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(args, nullptr, &options, &error)) << error;
    // The number of words, 1 to 3, tells the cases apart in a failure message.
    EXPECT_EQ(SettingsFrom(options).Pace.Active(), paced) << args.size();
  }
}

TEST(Options, SymbolSetsByName) {
  // The names are read in any case, as QUAD shows, and the last of several wins.
  const struct {
    std::vector<std::string> Args;
    SymbolSet Set;
  } cases[] = {{{}, SymbolSet::Quad},
               {{"--symbols=sextant"}, SymbolSet::Sextant},
               {{"--symbols", "braille"}, SymbolSet::Braille},
               {{"--sy=QUAD"}, SymbolSet::Quad},
               {{"--symbols=braille", "--symbols=sextant"}, SymbolSet::Sextant}};
  for (const auto& c : cases) {
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.Args, nullptr, &options, &error)) << error;
    EXPECT_EQ(options.Symbols, c.Set) << (c.Args.empty() ? "none" : c.Args[0]);
    EXPECT_EQ(options.Chart, ChartMode::Auto) << "the set alone leaves the chart's place to choose";
  }
}

TEST(Options, BatchRunTablesBandAndLanguage) {
  Options options;
  std::string error;
  // Both counts are the highest allowed, and --raw-list is accepted because both are given.
  // Options with = and with a separate value are mixed on purpose of the same call.
  ASSERT_TRUE(ParseOptions({"--throws", "7649999", "--runs=65535", "--raw-list", "--csv=r.csv", "--curves-csv",
                            "c.csv", "--band", "--lang=EN"},
                           nullptr, &options, &error))
      << error;
  EXPECT_TRUE(options.Batch());
  EXPECT_EQ(options.Throws, 7649999);
  EXPECT_EQ(options.Runs, 65535);
  EXPECT_TRUE(options.RawList);
  EXPECT_EQ(options.RunsCsv, "r.csv");
  EXPECT_EQ(options.CurvesCsv, "c.csv");
  EXPECT_TRUE(options.Band);
  EXPECT_EQ(options.Lang, Language::English);

  Options plain;
  // The band and a table of runs go with the dialogue as well; only the two counts make a batch
  // run.
  ASSERT_TRUE(ParseOptions({"--lang=de", "--band", "--csv=r.csv"}, nullptr, &plain, &error)) << error;
  EXPECT_FALSE(plain.Batch());
  EXPECT_EQ(plain.Lang, Language::German);
}

// Counts out of range are one line without the pointer to --help; a missing
// partner or a stray --raw-list is a usage error with it.
TEST(Options, BatchCountsAndTheirPartners) {
  struct Case {
    std::vector<std::string> Args;
    std::string Error;
    bool PointToHelp;
  };
  // Both texts stop before the refused value, which each case adds in its quotes.
  const std::string throws = "--throws takes the number of throws per run, a whole number from 1 to 7649999, not ";
  const std::string runs = "--runs takes the number of runs, a whole number from 1 to 65535, not ";
  // The limits are tried one step outside: 0 and 7650000 throws, 0 and 65536 runs. Values that are
  // no plain number, such as 1e3, +5 or one with a blank in front, get the same message as those
  // out of range. An abbreviation that fits several options lists them all.
  const std::vector<Case> cases = {
      {{"--throws=0", "--runs=1"}, throws + "'0'", false},
      {{"--throws=7650000", "--runs=1"}, throws + "'7650000'", false},
      {{"--throws=-5", "--runs=1"}, throws + "'-5'", false},
      {{"--throws=1e3", "--runs=1"}, throws + "'1e3'", false},
      {{"--throws=", "--runs=1"}, throws + "''", false},
      {{"--throws=99999999999", "--runs=1"}, throws + "'99999999999'", false},
      {{"--throws=10", "--runs=0"}, runs + "'0'", false},
      {{"--throws=10", "--runs=65536"}, runs + "'65536'", false},
      {{"--throws= 5", "--runs=1"}, throws + "' 5'", false},
      {{"--throws=+5", "--runs=1"}, throws + "'+5'", false},
      {{"--throws=10", "--runs=0x0x1"}, runs + "'0x0x1'", false},
      {{"--throws=10"}, "--throws needs --runs", true},
      {{"--runs=10"}, "--runs needs --throws", true},
      {{"--raw-list"}, "--raw-list needs --throws and --runs", true},
      {{"--lang=fr"}, "unknown language 'fr' (de or en)", true},
      {{"--csv="}, "option '--csv' needs a file name", true},
      {{"--c=x"}, "option '--c' is ambiguous; possibilities: '--chart' '--csv' '--curves-csv'", true},
      {{"--r"}, "option '--r' is ambiguous; possibilities: '--runs' '--raw-list' '--report'", true},
      {{"--band=yes"}, "option '--band' doesn't allow an argument", true},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    std::vector<std::string> args = {"--lang=en"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    EXPECT_FALSE(ParseOptions(args, nullptr, &options, &error)) << c.Args[0];
    EXPECT_EQ(error, c.Error) << c.Args[0];
    // PointToHelp is read after a failed parse, so ParseOptions has to set it in the caller's
    // Options on the way out with an error too.
    EXPECT_EQ(options.PointToHelp, c.PointToHelp) << c.Args[0];
  }
}

// Any number of leading zeros, and hexadecimal, for the counts as for the seed.
TEST(Options, BatchCountsAreReadByTheirValue) {
  // 0x74BACF is 7649999 and 0XfFfF is 65535, so the limits can be reached in hexadecimal, with the
  // prefix and the digits in either case. The long decimal forms would fail a check on the number
  // of digits.
  const struct {
    std::vector<std::string> Args;
    std::int32_t Throws;
    std::uint16_t Runs;
  } cases[] = {
      {{"--throws=0000000005", "--runs=1"}, 5, 1},
      {{"--throws=00000000005", "--runs=000000000000000065535"}, 5, 65535},
      {{"--throws=0x74BACF", "--runs=0XfFfF"}, 7649999, 65535},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.Args, nullptr, &options, &error)) << c.Args[0] << ": " << error;
    EXPECT_EQ(options.Throws, c.Throws) << c.Args[0];
    EXPECT_EQ(options.Runs, c.Runs) << c.Args[0];
  }
}

TEST(Options, VersionInTheGnuForm) {
  // The version number comes from the macro, so the test holds for a new one without a change.
  // Only the lines below it depend on the language.
  EXPECT_EQ(VersionText(Language::English),
            std::string("kiraso ") + KIRASO_VERSION +
                "\nCopyright (C) 2026 The Kiraso developers\nLicense MIT: see the file LICENSE.\n");
  EXPECT_EQ(VersionText(Language::German),
            std::string("kiraso ") + KIRASO_VERSION +
                "\nCopyright (C) 2026 Die Kiraso-Entwickler\nLizenz MIT: siehe die Datei LICENSE.\n");
}

}  // namespace
}  // namespace kiraso

namespace kiraso {
namespace {

TEST(Options, ViewsInTheirOrderAndStats) {
  Options options;
  std::string error;
  // The order is neither that of the list in the error messages nor alphabetical, so a parser that
  // sorted the views would be noticed.
  ASSERT_TRUE(ParseOptions({"--show=leads,frequency,difference", "--stats"}, nullptr, &options, &error)) << error;
  EXPECT_EQ(options.Views, (std::vector<ChartView>{ChartView::Leads, ChartView::Frequency, ChartView::Difference}));
  EXPECT_TRUE(options.Stats);
  Options plain;
  ASSERT_TRUE(ParseOptions({}, nullptr, &plain, &error));
  // Without --show the list stays empty; no default view is filled in by the parser.
  EXPECT_TRUE(plain.Views.empty());
  EXPECT_FALSE(plain.Stats);
}

}  // namespace
}  // namespace kiraso
