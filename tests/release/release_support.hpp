#pragma once
// What the release tests share: running tools, scratch folders, the build
// and source trees, and reading the manual page's sections.

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kiraso::e2e {

struct CommandResult {
  int ExitCode = -1;   // the exit code, 128 + signal, or -1 when it could not run or timed out
  std::string Output;  // standard output and standard error together
};

// Runs a program (found on PATH) with `env` added to the environment, no
// standard input, and waits at most `timeout`.
CommandResult RunCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));
bool HaveProgram(const std::string& name);

// A fresh folder under the temporary directory, removed with all it holds.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return Root; }

 private:
  std::filesystem::path Root;
};

std::string ReadWholeFile(const std::filesystem::path& path);
// The regular files and links under `root`, as paths relative to it, sorted.
std::vector<std::string> FilesUnder(const std::filesystem::path& root);

// The build tree the tested program lies in, and the source tree.
std::filesystem::path BuildDir();
std::filesystem::path SourceDir();
// A value of the build tree's CMakeCache.txt ("CMAKE_COMMAND"), empty if absent.
std::string CacheValue(const std::string& name);

// cmake --install and cpack write what they installed to the build tree's
// install_manifest.txt; a test must not replace the user's own record. Holds
// a lock on the build tree meanwhile, so that tests keeping it run in turn.
class KeepInstallManifest {
 public:
  KeepInstallManifest();
  ~KeepInstallManifest();
  KeepInstallManifest(const KeepInstallManifest&) = delete;
  KeepInstallManifest& operator=(const KeepInstallManifest&) = delete;

 private:
  int Lock = -1;
  std::filesystem::path Path;
  bool Existed = false;
  std::string Saved;
};

// The manual page's text and sections: the lines below ".SH NAME" up to the
// next ".SH", keyed by the heading without quotes.
std::filesystem::path ManualPagePath();
std::filesystem::path GermanManualPagePath();
std::map<std::string, std::vector<std::string>> ManualSections(const std::string& roff);
// Macro arguments as roff splits them: blanks separate, double quotes group.
std::vector<std::string> MacroArguments(const std::string& text);
// A roff line as text: macro name and font escapes dropped, \- as '-',
// words of .B/.I/.BI/.BR/... alternations joined as they print.
std::string RoffText(const std::string& line);
// The tags of the .TP entries of a section (the line after each .TP), as text.
std::vector<std::string> TaggedEntries(const std::vector<std::string>& section);

// What "kiraso --version" of the tested program prints, and its first line
// ("kiraso 1.0.0") without the line end.
std::string ProgramVersionText();
std::string ProgramVersionLine();

}  // namespace kiraso::e2e
