// The report's parts: its name, the command that makes the same runs, the
// inline pictures' encoding, and the sheet's contents in each language.

#include "app/report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiraso {
namespace {

// Only the last extension counts, in upper or lower case: a dot in a directory name or an earlier
// ".html" does not make a report name.
TEST(ReportTest, NamesCommandAndBase64) {
  for (const char* name : {"sheet.html", "sheet.HTM", "a.b/Sheet.Html"}) EXPECT_TRUE(IsReportName(name)) << name;
  for (const char* name : {"sheet", "sheet.txt", "sheet.html.png", "dir.html/sheet", "sheet.", ".html.svg"}) {
    EXPECT_FALSE(IsReportName(name)) << name;
  }

  // Settings left at their defaults add nothing to the command; just throws, runs and seed appear.
  Settings settings;
  EXPECT_EQ(ReproducingCommand(settings, 25, 3, 1987), "kiraso --throws=25 --runs=3 --seed=1987");
  settings.Probability = *ParseProbability("1/6");
  settings.Band = true;
  settings.MarkFirst = true;
  settings.Projector = true;
  settings.Lang = Language::English;
  // The whole string is compared, so the order of the options matters too. The largest seed must
  // print as unsigned, not as -1.
  EXPECT_EQ(ReproducingCommand(settings, 1000, 30, 0xFFFFFFFFu),
            "kiraso --throws=1000 --runs=30 --seed=4294967295 --probability=1/6 --band --mark-first "
            "--palette=projector --lang=en");

  // The lengths cover each remainder modulo three, and so both paddings. The last row has a zero
  // byte, so it needs an explicit length; its bits split into 63, 48, 2 and 0, giving "/wCA".
  const struct {
    std::string Plain;
    const char* Encoded;
  } vectors[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\x00\x80", 3), "/wCA"}};
  for (const auto& v : vectors) EXPECT_EQ(Base64(v.Plain), v.Encoded);
}

TEST(ReportTest, TheSheetHoldsItsPartsInItsLanguage) {
  ReportContents contents;
  contents.ThrowCount = 10;
  // Three runs more than the table's 100 rows, so that the note on further runs has something to
  // count.
  contents.Runs = 103;
  contents.FirstSeed = 42;
  contents.FirstRunSummary = {"  ■ Absolute Häufigkeit Ai:", "", "    Kopf: 3 | Zahl: 7"};
  // The two views take different routes into the sheet: this one brings drawing markup, the next
  // only picture bytes, which must end up as a base64 data URI.
  contents.Views.push_back({"frequency", "<line x1=\"0\" y1=\"0\" x2=\"9\" y2=\"9\" class=\"s2\"/>\n", ""});
  contents.Views.push_back({"histogram", "", std::string("\x89PNG", 4)});
  // The remainder keeps the count of Kopf within 0 to 10, the possible range for ten throws. The
  // 100th run has r = 99, and 99 % 11 = 0, so its row shows 0 Kopf, 10 Zahl and the frequencies 0
  // and 1.
  for (std::uint32_t r = 0; r < contents.Runs; ++r) contents.Statistics.push_back({static_cast<std::int32_t>(r % 11), 1, 0, 0, 0});
  Settings settings;
  settings.ReportDate = "2026-12-25";
  // The ampersand is there to prove that the file name is escaped in the HTML.
  settings.RunsCsv = "runs & more.csv";
  const std::string german = ReportHtml(settings, contents);
  EXPECT_NE(german.find("<html lang=\"de\">"), std::string::npos);
  EXPECT_NE(german.find("<title>Münzwurf mit Kiraso, 2026-12-25</title>"), std::string::npos);
  EXPECT_NE(german.find("kiraso --throws=10 --runs=103 --seed=42"), std::string::npos);
  EXPECT_NE(german.find("Kopf: 3 | Zahl: 7"), std::string::npos);
  EXPECT_NE(german.find("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 480\""), std::string::npos);
  EXPECT_NE(german.find("src=\"data:image/png;base64,iVBORw==\""), std::string::npos);
  EXPECT_NE(german.find("@page{size:A4 portrait"), std::string::npos);
  // Each view under its chart's own title, the name --show knows it by beside it.
  EXPECT_NE(german.find("<h2>Grafik: Relative Häufigkeit (frequency)</h2>"), std::string::npos);
  EXPECT_NE(german.find("<h2>Grafik: Anzahl Kopf nach n Würfen (histogram)</h2>"), std::string::npos);
  EXPECT_NE(german.find("Dazu 3 weitere Serien. Alle Serien stehen in runs &amp; more.csv."), std::string::npos);
  // 100 rows of runs, the 100th with its counts and frequencies.
  std::size_t rows = 0;
  // Searching on from at + 1 keeps the same row from being found again.
  for (std::size_t at = german.find("<tr><td>"); at != std::string::npos; at = german.find("<tr><td>", at + 1)) ++rows;
  EXPECT_EQ(rows, 100u);
  EXPECT_NE(german.find("<tr><td>100</td><td>0</td><td>10</td><td>0,0000</td><td>1,0000</td></tr>"), std::string::npos);
  EXPECT_EQ(german.find("http://") , german.find("http://www.w3.org/2000/svg")) << "no reference but the SVG namespace";

  // The contents are reused unchanged, so the differences checked below come from the language
  // alone, including the decimal point in the table.
  settings.Lang = Language::English;
  const std::string english = ReportHtml(settings, contents);
  EXPECT_NE(english.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(english.find("And 3 more runs. Every run is in runs &amp; more.csv."), std::string::npos);
  EXPECT_NE(english.find("<td>0.0000</td><td>1.0000</td>"), std::string::npos);
  EXPECT_NE(english.find("<h2>Chart: Relative frequency (frequency)</h2>"), std::string::npos);
}

}  // namespace
}  // namespace kiraso
