// The Debian package as `make package` makes it, from the build tree the
// tests run from: its control fields, its dependencies against the libraries
// the program links, its files, its copyright file and changelog, the menu
// entry, the hardening of the program, what lintian says of it, and the
// program run from it. With CI=true and as root, it is also installed and
// removed for real with apt-get.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture/framebuffer.hpp"
#include "picture/resample.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/release/release_support.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// "libc6 (>= 2.34), libpng16-16 (>= 1.6.2-1) | libpng12" gives every package named.
std::set<std::string> DependsNames(const std::string& depends) {
  std::set<std::string> names;
  std::string name;
  bool inVersion = false;
  for (char c : depends + ",") {
    if (c == '(') inVersion = true;
    if (c == ')') inVersion = false;
    if (inVersion || c == ')') continue;
    if (c == ',' || c == '|' || c == ' ') {
      if (!name.empty()) names.insert(name);
      name.clear();
    } else {
      name += c;
    }
  }
  return names;
}

// The installed Debian package that holds `path`; /lib and /usr/lib are one
// folder on a merged /usr, but dpkg knows each file under one of the two names.
std::string OwningPackage(const fs::path& path) {
  std::vector<std::string> candidates = {path.string(), fs::weakly_canonical(path).string()};
  for (std::string p : std::vector<std::string>(candidates)) {
    if (p.rfind("/usr/", 0) == 0) candidates.push_back(p.substr(4));
    else candidates.push_back("/usr" + p);
  }
  for (const std::string& candidate : candidates) {
    const CommandResult owner = RunCommand({"dpkg-query", "-S", candidate});
    if (owner.ExitCode != 0) continue;
    std::string package = owner.Output.substr(0, owner.Output.find(':'));
    if (!package.empty()) return package;
  }
  return "";
}

// The libraries the program names itself (NEEDED, not what they need in
// turn), by the path the loader finds for each.
std::vector<fs::path> LinkedLibraries(const std::string& program) {
  std::set<std::string> needed;
  std::stringstream headers(RunCommand({"objdump", "-p", program}).Output);
  std::string line;
  while (std::getline(headers, line)) {
    std::stringstream words(line);
    std::string key, soname;
    if (words >> key >> soname && key == "NEEDED") needed.insert(soname);
  }
  std::vector<fs::path> libraries;
  std::stringstream loaded(RunCommand({"ldd", program}).Output);
  while (std::getline(loaded, line)) {
    // "\tlibpng16.so.16 => /lib/x86_64-linux-gnu/libpng16.so.16 (0x...)", and the
    // loader, which the program names when it calls into it: "\t/lib64/ld-linux-x86-64.so.2 (0x...)".
    std::stringstream words(line);
    std::string soname, arrow, path;
    if (!(words >> soname >> arrow)) continue;
    if (arrow == "=>" && words >> path && needed.count(soname)) libraries.emplace_back(path);
    if (soname[0] == '/' && needed.count(fs::path(soname).filename().string())) libraries.emplace_back(soname);
  }
  EXPECT_EQ(libraries.size(), needed.size()) << "the loader does not find every library the program needs";
  return libraries;
}

// A file gzipped as Debian wants it (gzip -n: neither the file name, flag
// 0x08, nor a time stamp inside), unpacked.
std::string GunzipExactly(const fs::path& gz) {
  const std::string packed = ReadWholeFile(gz);
  EXPECT_GE(packed.size(), 10u) << gz;
  if (packed.size() < 10) return "";
  EXPECT_EQ(packed[3] & 0x08, 0) << gz << " holds its name";
  EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0')) << gz << " holds a time stamp";
  return RunCommand({"gzip", "-dc", gz.string()}).Output;
}

bool InstalledHere(const std::string& package) {
  const CommandResult status = RunCommand({"dpkg-query", "-W", "-f=${Status}", package});
  return status.ExitCode == 0 && status.Output == "install ok installed";
}

// n = 10, then N = 0: the program ends quietly with exit code 0.
void ShortDialogue(const std::string& program) {
  PtySession::Setup setup;
  setup.Args = {program, "--chart=none"};
  PtySession session(setup);
  ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
  session.Send("10\r");
  ASSERT_TRUE(session.WaitForText("Anzahl Durchl\u00e4ufe = ")) << session.ScreenText();
  session.Send("0\r");
  EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
}

// The maintainer of the package and of its changelog entries.
const char* const kMaintainer = "The Kiraso developers <kiraso@example.org>";

// RGBA pixels of a PNG file, and its size; empty when it cannot be read.
struct RgbaPicture {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels;
};

std::uint32_t RgbAt(const RgbaPicture& picture, std::size_t offset) {
  return std::uint32_t{picture.Pixels[offset]} << 16 | std::uint32_t{picture.Pixels[offset + 1]} << 8 |
         picture.Pixels[offset + 2];
}

RgbaPicture ReadPng(const fs::path& path) {
  RgbaPicture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return picture;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  picture.Pixels = std::move(pixels);
  return picture;
}

// The chart the program saves for seed 1987 and five runs of 150 throws:
// the one the icons show.
RgbaPicture IconChart(const fs::path& folder) {
  const fs::path saved = folder / "icon-chart.png";
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--seed=1987", "--chart=none", "--save-chart=" + saved.string()};
  PtySession session(setup);
  const char* const prompts[] = {"    n = ", "Anzahl Durchl\u00e4ufe = ", "(j/n) ? "};
  const char* const answers[] = {"150\r", "5\r", "n\r"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(session.WaitForText(prompts[i])) << session.ScreenText();
    session.Send(answers[i]);
  }
  EXPECT_TRUE(session.WaitForText("- TASTE -")) << session.ScreenText();
  session.Send(" ");
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0) << session.ScreenText();
  return ReadPng(saved);
}

class ReleasePackage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dpkg-deb", "dpkg-query", "ldd", "objdump"}) {
      if (!HaveProgram(tool)) GTEST_SKIP() << "needs " << tool;
    }
    const fs::path config = BuildDir() / "CPackConfig.cmake";
    ASSERT_TRUE(fs::exists(config)) << "no " << config;
    std::string cpack = CacheValue("CMAKE_CPACK_COMMAND");
    if (cpack.empty()) cpack = "cpack";
    // As `make package` does it, but into a scratch folder, so that the build
    // tree keeps no package it did not ask for.
    KeepInstallManifest keep;
    const CommandResult made = RunCommand({cpack, "--config", config.string(), "-G", "DEB", "-B", Out.Path().string()},
                                          {{"MAKEFLAGS", ""}}, seconds(240));
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    for (const fs::directory_entry& entry : fs::directory_iterator(Out.Path())) {
      if (entry.path().extension() == ".deb") Deb = entry.path();
    }
    ASSERT_FALSE(Deb.empty()) << made.Output;
    const CommandResult unpacked = RunCommand({"dpkg-deb", "-x", Deb.string(), Unpacked.Path().string()});
    ASSERT_EQ(unpacked.ExitCode, 0) << unpacked.Output;
  }

  // Built as Debian builds (the release preset), not with sanitizers or for debugging.
  static bool Hardened() { return CacheValue("KIRASO_DEB_BUILDFLAGS") == "ON"; }
  static bool StaticCxxRuntime() { return CacheValue("KIRASO_STATIC_CXX_RUNTIME") == "ON"; }

  std::string Field(const std::string& name) {
    return Trimmed(RunCommand({"dpkg-deb", "--field", Deb.string(), name}).Output);
  }

  void CheckControlFields();
  void CheckDependencies();
  void CheckFiles();
  void CheckCopyrightAndChangelog();
  void CheckDesktopEntry();
  void CheckIcons();
  void CheckHardening();
  void CheckLintian();
  void CheckExtractedProgram();
  void CheckAptInstallAndRemove();

  ScratchDir Out;
  fs::path Deb;
  ScratchDir Unpacked;  // the package's files, unpacked once
};

void ReleasePackage::CheckControlFields() {
  SCOPED_TRACE("control fields");
  EXPECT_EQ(Field("Package"), "kiraso");
  const std::string version = ProgramVersionLine().substr(std::string("kiraso ").size());
  EXPECT_EQ(Field("Version").rfind(version, 0), 0u) << Field("Version") << " is not of " << version;
  if (HaveProgram("dpkg")) {
    EXPECT_EQ(Field("Architecture"), Trimmed(RunCommand({"dpkg", "--print-architecture"}).Output));
  }
  EXPECT_EQ(Field("Maintainer"), kMaintainer);
  // A program for learners, in /usr/bin: not a game.
  EXPECT_EQ(Field("Section"), "education");
  EXPECT_EQ(Field("Priority"), "optional");
  EXPECT_EQ(Field("Homepage"), "") << "no Homepage until one exists";
  EXPECT_EQ(Deb.filename().string(), "kiraso_" + Field("Version") + "_" + Field("Architecture") + ".deb");

  // A one-line summary, then paragraphs for the learner.
  const std::string description = Field("Description");
  const std::string summary = description.substr(0, description.find('\n'));
  EXPECT_NE(summary, "");
  EXPECT_LE(summary.size(), 80u);
  EXPECT_EQ(summary.find("kiraso"), std::string::npos) << "the summary repeats the name: " << summary;
  for (const char* words : {"learner", "relative frequenc", "Kopf", "Zahl", "chart"}) {
    EXPECT_NE(description.find(words), std::string::npos) << "the description does not say '" << words << "'";
  }
}

void ReleasePackage::CheckDependencies() {
  SCOPED_TRACE("Depends");
  const std::set<std::string> depends = DependsNames(Field("Depends"));
  const std::vector<fs::path> libraries = LinkedLibraries(ProgramPath());
  ASSERT_GE(libraries.size(), 4u) << "ldd found too little";  // curses, terminfo, the C library, the loader
  // The chart's libraries are opened when a chart needs them; linked, every
  // start (the first prompt included) would wait for them and GLib. The C++
  // runtime is linked into the program, for the same reason (but for the
  // sanitizer builds).
  std::vector<std::string> late = {"libchafa", "libglib", "libpng", "libSDL2"};
  if (StaticCxxRuntime()) late.insert(late.end(), {"libstdc++", "libgcc_s"});
  for (const fs::path& library : libraries) {
    for (const std::string& name : late) {
      EXPECT_NE(library.filename().string().rfind(name, 0), 0u) << library << " is loaded at every start";
    }
  }
  for (const fs::path& library : libraries) {
    const std::string package = OwningPackage(library);
    ASSERT_NE(package, "") << "no package holds " << library;
    EXPECT_TRUE(depends.count(package)) << library << " comes from " << package << ", not in Depends: "
                                        << Field("Depends");
  }
  for (const char* needed : {"libncursesw6", "libtinfo6", "libchafa0", "libsdl2-2.0-0", "libpng16-16"}) {
    EXPECT_TRUE(depends.count(needed)) << needed;
  }
  for (const std::string& name : depends) {
    EXPECT_EQ(name.find("-dev"), std::string::npos) << "a runtime package must not need " << name;
  }
}

void ReleasePackage::CheckFiles() {
  SCOPED_TRACE("files");
  std::set<std::string> files;
  std::stringstream lines(RunCommand({"dpkg-deb", "--contents", Deb.string()}).Output);
  std::string line;
  while (std::getline(lines, line)) {
    // "-rwxr-xr-x root/root 250136 2026-12-22 14:00 ./usr/bin/kiraso"
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    const std::string path = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path;
    if (line[0] != 'd') files.insert(path);
  }
  EXPECT_EQ(files, (std::set<std::string>{"./usr/bin/kiraso", "./usr/share/applications/kiraso.desktop",
                                          "./usr/share/doc/kiraso/changelog.Debian.gz",
                                          "./usr/share/doc/kiraso/copyright",
                                          "./usr/share/icons/hicolor/128x128/apps/kiraso.png",
                                          "./usr/share/icons/hicolor/256x256/apps/kiraso.png",
                                          "./usr/share/icons/hicolor/48x48/apps/kiraso.png",
                                          "./usr/share/lintian/overrides/kiraso",
                                          "./usr/share/man/de/man1/kiraso.1.gz",
                                          "./usr/share/man/man1/kiraso.1.gz"}));
  EXPECT_EQ(GunzipExactly(Unpacked.Path() / "usr/share/man/man1/kiraso.1.gz"), ReadWholeFile(ManualPagePath()));
  EXPECT_EQ(GunzipExactly(Unpacked.Path() / "usr/share/man/de/man1/kiraso.1.gz"),
            ReadWholeFile(GermanManualPagePath()));
}

// The copyright file in the machine-readable format, with the licence of
// LICENSE word for word; the changelog's newest entry for this very version.
void ReleasePackage::CheckCopyrightAndChangelog() {
  SCOPED_TRACE("copyright and changelog");
  const std::string copyright = ReadWholeFile(Unpacked.Path() / "usr/share/doc/kiraso/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
      << copyright;
  EXPECT_NE(copyright.find("\nUpstream-Contact: " + std::string(kMaintainer) + "\n"), std::string::npos);
  EXPECT_NE(copyright.find("\n\nFiles: *\nCopyright: 2026 The Kiraso developers\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  // The stand-alone licence paragraph, folded back into plain text.
  const std::size_t at = copyright.find("\n\nLicense: Expat\n");
  ASSERT_NE(at, std::string::npos) << copyright;
  std::stringstream lines(copyright.substr(at + std::string("\n\nLicense: Expat\n").size()));
  std::string line, text;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.rfind(' ', 0), 0u) << "not a continuation line: '" << line << "'";
    text += (line == " ." ? "" : line.substr(1)) + "\n";
  }
  const std::string licence = ReadWholeFile(SourceDir() / "LICENSE");
  const std::string notice = "MIT License\n\nCopyright (c) 2026 The Kiraso developers\n\n";
  ASSERT_EQ(licence.rfind(notice, 0), 0u) << licence;
  EXPECT_EQ(text, licence.substr(notice.size()));

  const std::string changelog = GunzipExactly(Unpacked.Path() / "usr/share/doc/kiraso/changelog.Debian.gz");
  std::smatch top;
  ASSERT_TRUE(std::regex_search(changelog, top, std::regex("^kiraso \\(([^)]+)\\) [a-z-]+; urgency=[a-z]+\n")))
      << changelog;
  EXPECT_EQ(top[1], Field("Version"));
  // Each entry closes with " -- Name <address>  RFC 5322 date".
  const std::regex trailer(
      "\n -- ([^<\n]+ <[^>\n]+>)  [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}\n");
  std::smatch signedBy;
  ASSERT_TRUE(std::regex_search(changelog, signedBy, trailer)) << changelog;
  EXPECT_EQ(signedBy[1], kMaintainer);
}

// The menu entry opens the packaged program in a terminal, under Education,
// with the packaged icon.
void ReleasePackage::CheckDesktopEntry() {
  SCOPED_TRACE("desktop entry");
  const fs::path entry = Unpacked.Path() / "usr/share/applications/kiraso.desktop";
  ASSERT_TRUE(HaveProgram("desktop-file-validate")) << "scripts/bootstrap.sh --test installs desktop-file-utils";
  const CommandResult validated = RunCommand({"desktop-file-validate", entry.string()});
  EXPECT_EQ(validated.ExitCode, 0);
  EXPECT_EQ(validated.Output, "") << "desktop-file-validate is not silent";

  std::map<std::string, std::string> keys;
  std::stringstream lines(ReadWholeFile(entry));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Terminal"], "true");
  EXPECT_EQ(keys["Categories"], "Education;Math;");
  // The terminal the menu opens closes with the program: the last lines wait for a key.
  EXPECT_EQ(keys["Exec"], "kiraso --wait-at-end");
  EXPECT_TRUE(fs::exists(Unpacked.Path() / "usr/bin" / keys["Exec"].substr(0, keys["Exec"].find(' '))));
  EXPECT_EQ(keys["Icon"], "kiraso");
  EXPECT_TRUE(fs::exists(Unpacked.Path() / "usr/share/icons/hicolor/48x48/apps" / (keys["Icon"] + ".png")));
}

// Each icon is the program's chart for the icon's seed, shrunk to the icon's
// width and centred on a black square.
void ReleasePackage::CheckIcons() {
  SCOPED_TRACE("icons");
  ScratchDir scratch;
  const RgbaPicture chart = IconChart(scratch.Path());
  ASSERT_EQ(chart.Width, 640);
  ASSERT_EQ(chart.Height, 480);
  // Back to palette indices, as the program drew them.
  std::vector<std::uint8_t> indices;
  for (std::size_t i = 0; i < chart.Pixels.size(); i += 4) {
    const std::uint32_t rgb = RgbAt(chart, i);
    const auto at = std::find(kEgaPalette.begin(), kEgaPalette.end(), rgb);
    ASSERT_NE(at, kEgaPalette.end()) << "not a palette colour";
    indices.push_back(static_cast<std::uint8_t>(at - kEgaPalette.begin()));
  }

  for (const int size : {48, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const RgbaPicture icon = ReadPng(Unpacked.Path() / "usr/share/icons/hicolor" / name / "apps/kiraso.png");
    ASSERT_EQ(icon.Width, size);
    ASSERT_EQ(icon.Height, size);
    const int height = size * 3 / 4, top = (size - height) / 2;
    const std::vector<std::uint8_t> shrunk =
        IndicesToRgba(ResamplePicture(indices, 640, 480, size, height, size, height));
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(size) * size * 4, 0);
    for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;  // opaque black
    std::copy(shrunk.begin(), shrunk.end(), expected.begin() + static_cast<std::ptrdiff_t>(top) * size * 4);
    EXPECT_TRUE(icon.Pixels == expected) << "the " << name << " icon is not the chart, centred";
    // The curves survive the shrinking: blue Kopf and cyan Zahl are there.
    for (const std::uint32_t colour : {kiraso::kEgaPalette[1], kiraso::kEgaPalette[3]}) {
      bool found = false;
      for (std::size_t i = 0; i + 3 < icon.Pixels.size() && !found; i += 4) {
        found = RgbAt(icon, i) == colour;
      }
      EXPECT_TRUE(found) << std::hex << colour << " is missing";
    }
  }
}

// The packaged program as dpkg-buildflags hardens it.
void ReleasePackage::CheckHardening() {
  SCOPED_TRACE("hardening");
  if (!Hardened()) {
    std::printf("hardening: only for a build tree with KIRASO_DEB_BUILDFLAGS (the release preset)\n");
    return;
  }
  const std::string program = (Unpacked.Path() / "usr/bin/kiraso").string();
  struct Mark {
    const char* Feature;
    std::vector<std::string> Command;
    const char* Pattern;
  };
  const Mark marks[] = {
      {"PIE", {"readelf", "-hW", program}, "Type: +DYN"},
      {"-z now", {"readelf", "-dW", program}, "\\(FLAGS\\) +BIND_NOW"},
      {"-z relro", {"readelf", "-lW", program}, "GNU_RELRO"},
      {"-fstack-protector-strong", {"readelf", "--dyn-syms", "-W", program}, "__stack_chk_fail"},
      {"-D_FORTIFY_SOURCE=2", {"readelf", "--dyn-syms", "-W", program}, "__[a-z]+_chk@"},
  };
  for (const Mark& mark : marks) {
    const CommandResult shown = RunCommand(mark.Command);
    EXPECT_TRUE(std::regex_search(shown.Output, std::regex(mark.Pattern))) << mark.Feature << " is missing";
  }
}

// Neither errors nor warnings, and no hardening note among the infos either.
void ReleasePackage::CheckLintian() {
  SCOPED_TRACE("lintian");
  if (!Hardened()) {
    std::printf("lintian: only for a build tree with KIRASO_DEB_BUILDFLAGS (the release preset)\n");
    return;
  }
  ASSERT_TRUE(HaveProgram("lintian")) << "scripts/bootstrap.sh --test installs lintian";
  const CommandResult lintian = RunCommand({"lintian", "--display-info", Deb.string()}, {}, seconds(240));
  std::stringstream lines(lintian.Output);
  std::string line, complaints;
  while (std::getline(lines, line)) {
    const bool complaint = line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0 ||
                           line.find(": hardening-") != std::string::npos;
    if (complaint) complaints += line + "\n";
  }
  EXPECT_EQ(complaints, "") << lintian.Output;
  EXPECT_EQ(lintian.ExitCode, 0) << lintian.Output;
}

void ReleasePackage::CheckExtractedProgram() {
  SCOPED_TRACE("program from the package");
  const std::string program = (Unpacked.Path() / "usr/bin/kiraso").string();
  const CommandResult version = RunCommand({program, "--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Output, ProgramVersionText());
  ShortDialogue(program);
}

void ReleasePackage::CheckAptInstallAndRemove() {
  const char* ci = std::getenv("CI");
  if (geteuid() != 0 || ci == nullptr || std::string(ci) != "true" || !HaveProgram("apt-get")) {
    std::printf("apt-get install and remove: only as root with CI=true\n");
    return;
  }
  if (InstalledHere("kiraso")) {
    std::printf("apt-get install and remove: skipped, kiraso is installed on this machine\n");
    return;
  }
  SCOPED_TRACE("apt-get install, then remove");
  const std::map<std::string, std::string> env = {{"DEBIAN_FRONTEND", "noninteractive"}};
  // Whatever happens below, the machine keeps no kiraso of ours.
  struct RemoveAfterwards {
    std::map<std::string, std::string> Env;
    ~RemoveAfterwards() {
      if (InstalledHere("kiraso")) RunCommand({"apt-get", "remove", "-y", "-qq", "kiraso"}, Env, seconds(120));
    }
  } removeAfterwards{env};

  const CommandResult install = RunCommand({"apt-get", "install", "-y", "-qq", "--no-install-recommends",
                                            "-o", "DPkg::Lock::Timeout=60", Deb.string()},
                                           env, seconds(180));
  ASSERT_EQ(install.ExitCode, 0) << install.Output;
  EXPECT_TRUE(InstalledHere("kiraso"));
  const CommandResult version = RunCommand({"/usr/bin/kiraso", "--version"});
  EXPECT_EQ(version.Output, ProgramVersionText());
  if (HaveProgram("man")) {
    EXPECT_EQ(RunCommand({"man", "-w", "kiraso"}, {{"LANG", "C"}, {"LC_ALL", ""}}).Output,
              "/usr/share/man/man1/kiraso.1.gz\n");
    // In a German locale, as a German user's `man kiraso` finds it (-L: this
    // machine may have no German locale installed).
    EXPECT_EQ(RunCommand({"man", "-L", "de", "-w", "kiraso"}).Output, "/usr/share/man/de/man1/kiraso.1.gz\n");
  }
  EXPECT_TRUE(fs::exists("/usr/share/doc/kiraso/copyright"));
  EXPECT_TRUE(fs::exists("/usr/share/applications/kiraso.desktop"));
  EXPECT_TRUE(fs::exists("/usr/share/icons/hicolor/48x48/apps/kiraso.png"));
  ShortDialogue("/usr/bin/kiraso");

  const CommandResult remove = RunCommand({"apt-get", "remove", "-y", "-qq", "-o", "DPkg::Lock::Timeout=60",
                                           "kiraso"},
                                          env, seconds(120));
  ASSERT_EQ(remove.ExitCode, 0) << remove.Output;
  EXPECT_FALSE(InstalledHere("kiraso"));
  for (const char* file : {"/usr/bin/kiraso", "/usr/share/man/man1/kiraso.1.gz", "/usr/share/man/de/man1/kiraso.1.gz",
                           "/usr/share/doc/kiraso",
                           "/usr/share/applications/kiraso.desktop",
                           "/usr/share/icons/hicolor/256x256/apps/kiraso.png"}) {
    EXPECT_FALSE(fs::exists(file)) << file << " is left after the removal";
  }
}

// One test, so that the package is made once: each test runs in a process of its own.
TEST_F(ReleasePackage, ControlDependsFilesLintianAndTheProgramItHolds) {
  CheckControlFields();
  CheckDependencies();
  CheckFiles();
  CheckCopyrightAndChangelog();
  CheckDesktopEntry();
  CheckIcons();
  CheckHardening();
  CheckLintian();
  CheckExtractedProgram();
  CheckAptInstallAndRemove();
}

}  // namespace
}  // namespace kiraso::e2e
