/*
 * Writes each table to a temporary file beside its target and renames it into place on Commit, so
 * an unfinished table never replaces an existing one. The first failed write is remembered, later
 * writes do nothing, and Commit reports it. A file destroyed without a successful Commit removes
 * its temporary.
 */
#include "app/file_tables.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kiraso {

namespace {

class DesktopTableFile final : public TableFile {
 public:
  DesktopTableFile(int fd, std::string temporary, std::string target)
      : Fd(fd), Temporary(std::move(temporary)), Target(std::move(target)) {}
  ~DesktopTableFile() override {
    if (Fd >= 0) close(Fd);
    if (!Committed) unlink(Temporary.c_str());
  }

  void Write(std::string_view text) override {
    while (Error == 0 && !text.empty()) {
      const ssize_t n = write(Fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      // A result of 0 sets no errno, so it is recorded as EIO instead of being retried forever.
      if (n <= 0) {
        Error = n < 0 ? errno : EIO;
        break;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  bool Commit(std::string* error) override {
    // The data must reach the disk before the rename makes it visible under the target's name.
    if (Error == 0 && fsync(Fd) != 0) Error = errno;
    if (close(Fd) != 0 && Error == 0) Error = errno;
    // Keeps the destructor from closing a descriptor number that may already be in use again.
    Fd = -1;
    if (Error == 0 && rename(Temporary.c_str(), Target.c_str()) != 0) Error = errno;
    if (Error != 0) {
      *error = std::strerror(Error);
      return false;
    }
    Committed = true;
    return true;
  }

 private:
  int Fd;
  std::string Temporary;
  std::string Target;
  int Error = 0;
  bool Committed = false;
};

}  // namespace

std::unique_ptr<TableFile> DesktopTableFiles::Create(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = "no file name given";
    return nullptr;
  }
  // A link the user named is followed: the file it names is the one replaced.
  std::string target = path;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  // A target that does not exist yet passes; an existing device or pipe must not be replaced by
  // the rename.
  if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    *error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return nullptr;
  }
  const std::size_t slash = target.rfind('/');
  // The temporary shares the target's folder because rename cannot cross file systems:
  // "out/runs.csv" splits into "out/" and "runs.csv".
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary =
        folder + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".part";
    // O_EXCL refuses a name already taken, and the loop then tries the next counter value.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_unique<DesktopTableFile>(fd, temporary, target);
    if (errno != EEXIST) {
      *error = std::strerror(errno);
      return nullptr;
    }
  }
  *error = std::strerror(EEXIST);
  return nullptr;
}

}  // namespace kiraso
