#include "files/file_replacement.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace kiraso {
namespace {

// How many symlinks a path may pass through, as the kernel allows.
constexpr int MaxLinks = 40;
// The temporary name keeps at most this much of the target's name, so that
// it stays within NAME_MAX.
constexpr std::size_t MaxKeptName = 200;

// What RemoveUnfinishedFiles needs, kept where a signal handler can read it:
// the folder's descriptor and the temporary name, published by State last.
struct UnfinishedFile {
  std::atomic<int> State{0};  // 0 free, 1 being filled in, 2 published
  int Folder = -1;
  char Name[256] = {};
};
constexpr int Slots = 4;
UnfinishedFile Unfinished[Slots];
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");

int Publish(int folder, const std::string& name) {
  if (name.size() >= sizeof Unfinished[0].Name) return -1;
  for (int i = 0; i < Slots; ++i) {
    int expected = 0;
    if (!Unfinished[i].State.compare_exchange_strong(expected, 1)) continue;
    Unfinished[i].Folder = folder;
    std::memcpy(Unfinished[i].Name, name.c_str(), name.size() + 1);
    Unfinished[i].State.store(2);
    return i;
  }
  return -1;  // still removed on every ordinary path
}

void Withdraw(int slot) {
  if (slot >= 0) Unfinished[slot].State.store(0);
}

std::string Reason(int error) { return std::strerror(error); }

// What the program's signal policy is asked while files are written.
WritingSignals Policy;

// 16 hex digits, from the kernel's random source when it answers at once.
std::string RandomSuffix() {
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             static_cast<unsigned long long>(getpid()) << 32 ^ counter.fetch_add(1) * 0x9E3779B9ull;
    std::memcpy(bytes, &mix, sizeof bytes);
  }
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += hex[b >> 4];
    text += hex[b & 15];
  }
  return text;
}

void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
  } else {
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

}  // namespace

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Begin(const std::string& path, std::string* reason) {
  Abandon();
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    Abandon();
    return false;
  };
  if (path.empty()) return fail("no file name given");
  if (path.back() == '/') return fail(Reason(EISDIR));

  // Follow the user's symlinks to the file they name; the last one may
  // point to a file that does not exist yet, which is then created.
  std::string target = path;
  struct stat existing {};
  bool exists = false;
  for (int links = 0;; ++links) {
    if (links > MaxLinks) return fail(Reason(ELOOP));
    std::string folder;
    SplitPath(target, &folder, &Name);
    if (Folder >= 0) close(Folder);
    Folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0) return fail(Reason(errno));
    if (Name.empty() || Name == "." || Name == "..") return fail(Reason(EISDIR));
    if (fstatat(Folder, Name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(Reason(errno));
      break;
    }
    if (!S_ISLNK(existing.st_mode)) {
      exists = true;
      break;
    }
    char link[4096];
    ssize_t length = readlinkat(Folder, Name.c_str(), link, sizeof link - 1);
    if (length < 0) return fail(Reason(errno));
    if (length == static_cast<ssize_t>(sizeof link - 1)) return fail(Reason(ENAMETOOLONG));
    link[length] = '\0';
    target = link[0] == '/' ? std::string(link) : folder + "/" + link;
    if (!target.empty() && target.back() == '/') return fail(Reason(EISDIR));
  }
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return fail(Reason(EISDIR));
    if (!S_ISREG(existing.st_mode)) return fail("not a regular file");
    // A file its owner made read-only is not replaced behind their back.
    if (faccessat(Folder, Name.c_str(), W_OK, AT_EACCESS) != 0) return fail(Reason(errno));
  }

  // A file size limit must fail the write (EFBIG), not end the program.
  if (Policy.Hold != nullptr) {
    Policy.Hold();
    Releases = Policy.Release;
  }

  // A new name that nobody can have prepared: O_EXCL with O_NOFOLLOW fails
  // on anything already there, a planted symlink included.
  std::string stem = "." + Name.substr(0, MaxKeptName) + ".";
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    Temporary = stem + RandomSuffix();
    fd = openat(Folder, Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    Temporary.clear();
    return fail(Reason(error));
  }
  Slot = Publish(Folder, Temporary);
  if (exists) {
    // The replacement keeps the old file's permissions and, where allowed,
    // its owner, as writing into the old file did.
    fchmod(fd, existing.st_mode & 0777);
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
      if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Not ours to give away: the file is then the writer's, as a new one would be.
      }
    }
  }
  // Written through our own function, so that the first failed write's
  // reason is kept for Commit, whatever the caller checked.
  Fd = fd;
  WriteError = 0;
  cookie_io_functions_t io{};
  io.write = [](void* self, const char* data, size_t size) -> ssize_t {
    return static_cast<ssize_t>(WriteOut(self, data, size));
  };
  Out = fopencookie(this, "w", io);
  if (Out == nullptr) return fail(Reason(errno));
  return true;
}

long FileReplacement::WriteOut(void* self, const char* data, unsigned long size) {
  auto& file = *static_cast<FileReplacement*>(self);
  unsigned long done = 0;
  while (done < size) {
    ssize_t n = write(file.Fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (file.WriteError == 0) file.WriteError = n < 0 ? errno : EIO;
      return -1;
    }
    done += static_cast<unsigned long>(n);
  }
  return static_cast<long>(done);
}

bool FileReplacement::Commit(std::string* reason) {
  auto fail = [&](int error) {
    if (reason) *reason = Reason(error);
    Abandon();
    return false;
  };
  if (Out == nullptr) return fail(EBADF);
  // Buffered data meets a full disk only here.
  if (std::fflush(Out) != 0 || std::ferror(Out) || WriteError != 0) return fail(WriteError ? WriteError : EIO);
  if (fsync(Fd) != 0 && errno != EINVAL) return fail(errno);
  std::FILE* out = Out;
  Out = nullptr;
  std::fclose(out);
  if (close(Fd) != 0) {
    Fd = -1;
    return fail(errno);
  }
  Fd = -1;
  if (renameat(Folder, Temporary.c_str(), Folder, Name.c_str()) != 0) return fail(errno);
  Temporary.clear();
  // The rename itself reaches the disk with the folder.
  fsync(Folder);
  Finish();
  return true;
}

void FileReplacement::Abandon() {
  if (Out != nullptr) {
    std::fclose(Out);
    Out = nullptr;
  }
  if (Fd >= 0) close(Fd);
  Fd = -1;
  if (!Temporary.empty() && Folder >= 0) unlinkat(Folder, Temporary.c_str(), 0);
  Temporary.clear();
  Finish();
}

void FileReplacement::Finish() {
  Withdraw(Slot);
  Slot = -1;
  if (Folder >= 0) close(Folder);
  Folder = -1;
  if (Releases != nullptr) Releases();
  Releases = nullptr;
}

void SetWritingSignals(WritingSignals signals) { Policy = signals; }

void RemoveUnfinishedFiles() noexcept {
  for (UnfinishedFile& file : Unfinished) {
    if (file.State.load() == 2) unlinkat(file.Folder, file.Name, 0);
  }
}

}  // namespace kiraso
