/*
 * Checks the one line EarlyError returns for options that cannot work, or the empty string when
 * nothing stands in the way. Chart mode, the presence of a display and a fake saver are the
 * inputs, so no real display or file is touched. The saver records the paths it was asked about,
 * which shows when the file check is left out.
 */
#include "app/early_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiraso {
namespace {

// A saver that refuses the paths it is told to, with the writer's words.
class RefusingSaver final : public PictureSaver {
 public:
  std::string Refused;
  std::vector<std::string> Asked;
  bool Save(const Framebuffer&, const std::string&, std::string*) override { return false; }
  // The path is recorded before the decision, so Asked holds accepted paths too. The error text is
  // written only on refusal.
  bool CanSave(const std::string& path, std::string* error) override {
    Asked.push_back(path);
    if (path != Refused) return true;
    *error = "Is a directory";
    return false;
  }
};

TEST(EarlyErrorTest, NamesWhatCannotWorkBeforeTheDialogue) {
  const struct {
    const char* Name;
    ChartMode Chart;
    bool Display;
    std::string Save;
    std::string Expected;
  } cases[] = {
      {"plain", ChartMode::Auto, false, "", ""},
      {"window with a display", ChartMode::Window, true, "", ""},
      {"window without", ChartMode::Window, false, "",
       "the chart window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"auto without a display", ChartMode::Auto, false, "c.png", ""},
      {"a file that cannot be written", ChartMode::None, false, "/tmp",
       "cannot write chart to '/tmp': Is a directory"},
      // The window is named first: it is the first thing the user asked for.
      {"both", ChartMode::Window, false, "/tmp",
       "the chart window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set"},
  };
  for (const auto& c : cases) {
    // Options and saver are new for each case, so Asked holds the questions of this case alone.
    Options options;
    options.Lang = Language::English;
    options.Chart = c.Chart;
    options.SaveChart = c.Save;
    RefusingSaver saver;
    saver.Refused = "/tmp";
    EXPECT_EQ(EarlyError(options, c.Display, saver), c.Expected) << c.Name;
    if (c.Save.empty()) {
      EXPECT_TRUE(saver.Asked.empty()) << c.Name << ": no file, nothing asked";
    }
  }
}

// German unless told otherwise, the saver's reason translated with it.
TEST(EarlyErrorTest, SpeaksTheProgramsLanguage) {
  // Lang is left at its default, which has to give German.
  Options options;
  options.Chart = ChartMode::Window;
  RefusingSaver saver;
  saver.Refused = "/tmp";
  EXPECT_EQ(EarlyError(options, false, saver),
            "das Grafikfenster braucht eine Anzeige, und weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt");
  // With the window still chosen, the missing display would be named first and hide the message
  // about the file.
  options.Chart = ChartMode::None;
  options.SaveChart = "/tmp";
  EXPECT_EQ(EarlyError(options, false, saver), "kann die Grafik nicht nach '/tmp' schreiben: Ist ein Ordner");
}

}  // namespace
}  // namespace kiraso
