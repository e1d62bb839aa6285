/*
 * Runs the tools a release test needs and reads back what they print, what they install and what
 * the manual page says. RunCommand starts every process here, and the two version functions build
 * on it. BuildDir follows from where the tested program lies; CacheValue and KeepInstallManifest
 * look for their files there. For the manual page, ManualSections cuts the roff source into raw
 * lines by heading and TaggedEntries picks the tags out of one such section, both turning roff
 * into text through RoffText.
 */
#include "tests/release/release_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

CommandResult RunCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                         std::chrono::milliseconds timeout) {
  CommandResult result;
  int pipeFds[2];
  if (args.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // a process group of its own, so a timeout ends its children too
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails, so a missing program gives exit code 127, while -1 stands
    // for an empty command, a failed pipe or fork, or a timeout. _exit skips the exit handlers and
    // buffers copied from the parent.
    _exit(127);
  }
  // The parent must drop its own write end, or read() below would never see the end of the output
  // after the child is gone.
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return result;
  }

  const auto deadline = Clock::now() + timeout;
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    // An interrupted poll and an expired one both go back to the deadline check, which alone
    // decides on a timeout.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // every writer is gone
    result.Output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  // The negative pid reaches the whole group made by setpgid. waitpid still follows to reap the
  // child, and the result keeps the output so far with ExitCode -1.
  if (timedOut) kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (timedOut) return result;
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.ExitCode = 128 + WTERMSIG(status);
  return result;
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "kiraso-release-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  Root = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(Root, ignored);
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FilesUnder(const fs::path& root) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_directory() || it->is_symlink()) files.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

fs::path BuildDir() { return fs::path(ProgramPath()).parent_path(); }
fs::path SourceDir() { return KIRASO_SOURCE_DIR; }

std::string CacheValue(const std::string& name) {
  std::ifstream cache(BuildDir() / "CMakeCache.txt");
  std::string line;
  while (std::getline(cache, line)) {
    // Entries read NAME:TYPE=VALUE. Comparing the colon too keeps a name from matching a longer
    // one that begins with it.
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) return line.substr(eq + 1);
  }
  return "";
}

KeepInstallManifest::KeepInstallManifest() : Path(BuildDir() / "install_manifest.txt") {
  Lock = open((BuildDir() / "release_tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // The lock is taken before looking at the manifest, so that what is saved is not a file another
  // holder of the lock has written and not yet put back.
  if (Lock >= 0) flock(Lock, LOCK_EX);
  Existed = fs::exists(Path);
  if (Existed) Saved = ReadWholeFile(Path);
}

KeepInstallManifest::~KeepInstallManifest() {
  std::error_code ignored;
  if (!Existed) {
    fs::remove(Path, ignored);
  } else if (std::FILE* out = std::fopen(Path.c_str(), "wb")) {
    std::fwrite(Saved.data(), 1, Saved.size(), out);
    std::fclose(out);
  }
  // Closing the descriptor releases the lock, so it comes last, after the old manifest is back or
  // the new one removed.
  if (Lock >= 0) close(Lock);
}

fs::path ManualPagePath() { return SourceDir() / "docs" / "kiraso.1"; }
fs::path GermanManualPagePath() { return SourceDir() / "docs" / "kiraso.de.1"; }

std::vector<std::string> MacroArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a word by itself, so "" gives an empty argument, while a run of blanks
      // gives none.
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

namespace {

std::string Unescape(const std::string& text) {
  static const std::map<std::string, std::string> kNamed = {
      {":a", "\u00e4"}, {":o", "\u00f6"}, {":u", "\u00fc"}, {":A", "\u00c4"}, {":O", "\u00d6"},
      {":U", "\u00dc"}, {"ss", "\u00df"}, {"mu", "\u00d7"}, {"lq", "\u201c"}, {"rq", "\u201d"},
      {"Bq", "\u201e"}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == '-' || next == 'e') {
      out += next == '-' ? '-' : '\\';
    } else if (next == ' ') {
      out += ' ';
    } else if (next == 'f') {  // \fB, \f[BI]
      if (i + 1 < text.size() && text[i + 1] == '[') {
        const std::size_t close = text.find(']', i);
        // Stops on the bracket, and the loop's ++i steps past it; with no closing bracket the rest
        // of the text is dropped.
        i = close == std::string::npos ? text.size() : close;
      } else {
        ++i;
      }
    } else if (next == '(' && i + 2 < text.size()) {
      const auto named = kNamed.find(text.substr(i + 1, 2));
      if (named != kNamed.end()) out += named->second;
      i += 2;
    }
    // \c, \& and the rest print nothing here.
  }
  return out;
}

}  // namespace

std::string RoffText(const std::string& line) {
  if (line.empty() || (line[0] != '.' && line[0] != '\'')) return Unescape(line);
  const std::size_t space = line.find(' ');
  const std::string macro = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
  const std::vector<std::string> words =
      MacroArguments(space == std::string::npos ? std::string() : line.substr(space + 1));
  // Font alternations (.BI, .BR, ...) print their words touching; .B and .I with blanks.
  const bool alternating = macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
                           std::string("BIR").find(macro[1]) != std::string::npos;
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // .BR kiraso "(1)" gives kiraso(1), while .B kiraso file keeps the blank.
    if (i > 0 && !alternating) text += ' ';
    text += words[i];
  }
  return Unescape(text);
}

std::map<std::string, std::vector<std::string>> ManualSections(const std::string& roff) {
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string>* current = nullptr;
  std::stringstream lines(roff);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 4, ".SH ") == 0) {
      // The heading goes through RoffText as a .B line to lose its quotes: .SH "SEE ALSO" is keyed
      // SEE ALSO. The pointer stays valid when later headings are added, since std::map does not
      // move its elements.
      current = &sections[RoffText(".B " + line.substr(4))];
    } else if (current != nullptr) {
      current->push_back(line);
    }
  }
  return sections;
}

std::vector<std::string> TaggedEntries(const std::vector<std::string>& section) {
  std::vector<std::string> tags;
  // Written as i + 1 so that an empty section does not wrap round below zero; a .TP on the last
  // line has no tag.
  for (std::size_t i = 0; i + 1 < section.size(); ++i) {
    if (section[i] == ".TP") tags.push_back(RoffText(section[i + 1]));
  }
  return tags;
}

std::string ProgramVersionText() { return RunCommand({ProgramPath(), "--version"}).Output; }

std::string ProgramVersionLine() {
  const std::string text = ProgramVersionText();
  return text.substr(0, text.find('\n'));
}

}  // namespace kiraso::e2e
