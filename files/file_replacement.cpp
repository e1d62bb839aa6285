#include "files/file_replacement.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace kiraso {
namespace {

// How many symlinks a path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;
// The temporary name keeps at most this much of the target's name, so that
// it stays within NAME_MAX.
constexpr std::size_t kMaxKeptName = 200;

// What RemoveUnfinishedFiles needs, kept where a signal handler can read it:
// the folder's descriptor and the temporary name, published by State last.
struct UnfinishedFile {
  std::atomic<int> State{0};  // 0 free, 1 being filled in, 2 published
  int Folder = -1;
  char Name[256] = {};
};
constexpr int kSlots = 4;
UnfinishedFile Unfinished[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "read from signal handlers");

int Publish(int folder, const std::string& name) {
  if (name.size() >= sizeof Unfinished[0].Name) return -1;
  for (int i = 0; i < kSlots; ++i) {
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

// strerror's words, and the limit when it was the number of open files.
std::string Reason(int error) {
  std::string reason = std::strerror(error);
  rlimit limit{};
  if (error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    reason += " (the limit is " + std::to_string(limit.rlim_cur) + ", see ulimit -n)";
  }
  return reason;
}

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

// A new name beside `name` for the file that will replace it.
std::string TemporaryName(const std::string& name) {
  // Built piecewise: g++ 12 warns falsely (-Wrestrict) on "literal" + string.
  std::string temporary(1, '.');
  temporary += name.substr(0, kMaxKeptName);
  temporary += '.';
  temporary += RandomSuffix();
  return temporary;
}

// Why no file could be made in the folder: a file that may be written can
// still not be replaced in a folder that may not, and the message says
// which is at fault.
std::string CreateError(int error) {
  if (error == EACCES) return kFolderNotWritable;
  return Reason(error);
}

// The words of a path, in order; empty words (doubled slashes) left out.
std::vector<std::string> Words(const std::string& path) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) words.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return words;
}

// Whether the kernel's rule for links in shared folders lets `link`, found
// in the folder `folder`, be followed: in a sticky folder that everyone may
// write to, only a link of the user's own or of the folder's owner is. Applied
// here whatever the system is set to, for the links are followed by hand.
bool MayFollow(int folder, const struct stat& link) {
  struct stat shared {};
  if (fstat(folder, &shared) != 0) return false;
  if ((shared.st_mode & S_ISVTX) == 0 || (shared.st_mode & S_IWOTH) == 0) return true;
  return link.st_uid == geteuid() || link.st_uid == shared.st_uid;
}

// Opens `name` in `folder` as a folder to look up names in (no read right needed).
int OpenWay(int folder, const char* name) {
  return openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Gives the descriptor `next` the place of *fd.
void Move(int* fd, int next) {
  if (*fd >= 0) close(*fd);
  *fd = next;
}

}  // namespace

// Named temporary files only, as on a filesystem without unnamed ones.
bool FileReplacement::NamedTemporaryOnly = false;

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Begin(const std::string& path, std::string* reason) {
  Abandon();
  int way = -1;  // the folder reached so far, for looking up names
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    if (way >= 0) close(way);
    Abandon();
    return false;
  };
  if (path.empty()) return fail("no file name given");
  if (path.back() == '/') return fail(Reason(EISDIR));

  // The path is walked one word at a time as the kernel walks it, each
  // symlink on the way read and judged by hand; the last one may point to a
  // file that does not exist yet, which is then created.
  std::vector<std::string> left = Words(path);
  std::reverse(left.begin(), left.end());  // the next word at the back
  way = open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (way < 0) return fail(Reason(errno));
  struct stat existing {};
  bool exists = false;
  int links = 0;
  while (!left.empty()) {
    const std::string word = left.back();
    left.pop_back();
    const bool last = left.empty();
    if (word == "." || word == "..") {
      if (last) return fail(Reason(EISDIR));
      if (word == "..") {
        const int up = OpenWay(way, "..");
        if (up < 0) return fail(Reason(errno));
        Move(&way, up);
      }
      continue;
    }
    struct stat found {};
    if (fstatat(way, word.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {  // a new file
        name_ = word;
        break;
      }
      return fail(Reason(errno));
    }
    if (S_ISLNK(found.st_mode)) {
      if (++links > kMaxLinks) return fail(Reason(ELOOP));
      if (!MayFollow(way, found)) {
        return fail(kSharedLink);
      }
      // A link of the system's own to something that is no file (a pipe,
      // a terminal: /dev/stdout) names no path that could be walked.
      struct stat through {};
      if (last && fstatat(way, word.c_str(), &through, 0) == 0 && !S_ISREG(through.st_mode) &&
          !S_ISDIR(through.st_mode)) {
        return fail("not a regular file");
      }
      char link[4096];
      const ssize_t length = readlinkat(way, word.c_str(), link, sizeof link - 1);
      if (length < 0) return fail(Reason(errno));
      if (length == static_cast<ssize_t>(sizeof link - 1)) return fail(Reason(ENAMETOOLONG));
      if (length == 0) return fail(Reason(ENOENT));
      const std::string target(link, static_cast<std::size_t>(length));
      if (last && target.back() == '/') return fail(Reason(EISDIR));
      std::vector<std::string> inner = Words(target);
      if (inner.empty() && last) return fail(Reason(EISDIR));  // a link to "/"
      left.insert(left.end(), inner.rbegin(), inner.rend());
      if (target[0] == '/') {
        const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return fail(Reason(errno));
        Move(&way, root);
      }
      continue;
    }
    if (last) {
      name_ = word;
      existing = found;
      exists = true;
      break;
    }
    if (!S_ISDIR(found.st_mode)) return fail(Reason(ENOTDIR));
    const int down = OpenWay(way, word.c_str());
    if (down < 0) return fail(Reason(errno));
    Move(&way, down);
  }
  if (name_.empty()) return fail(Reason(EISDIR));  // the path names only folders ("/", "a/..")
  // The folder is read for syncing after the rename; one that may only be
  // searched is written in all the same.
  const int readable = openat(way, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable >= 0) {
    Move(&way, readable);
  } else if (errno != EACCES) {
    return fail(Reason(errno));
  }
  folder_ = way;
  way = -1;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return fail(Reason(EISDIR));
    if (!S_ISREG(existing.st_mode)) return fail("not a regular file");
    // A file its owner made read-only is not replaced behind their back.
    if (faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) return fail(Reason(errno));
  }

  // A file size limit must fail the write (EFBIG), not end the program.
  if (Policy.Hold != nullptr) {
    Policy.Hold();
    releases_ = Policy.Release;
  }

  // Created with no more rights than it will have (the umask takes some
  // away), and given exactly the old file's at once: a private file's
  // replacement is never readable by others, not even for a moment.
  const mode_t mode = exists ? existing.st_mode & 0777 : 0666;
  // Unnamed until it is complete, so that nothing is left behind whatever
  // ends the program (SIGKILL, the OOM killer); it is given a name only when
  // it replaces the target. /proc gives it that name where the program may
  // not link a descriptor itself.
  int fd = -1;
  if (!NamedTemporaryOnly && faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0) {
    fd = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(CreateError(errno));
  }
  unnamed_ = fd >= 0;
  if (!unnamed_) {
    // A new name that nobody can have prepared: O_EXCL with O_NOFOLLOW
    // fails on anything already there, a planted symlink included.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temporary_ = TemporaryName(name_);
      fd = openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      const int error = errno;
      temporary_.clear();
      return fail(CreateError(error));
    }
    slot_ = Publish(folder_, temporary_);
  }
  if (exists) {
    // The replacement keeps the old file's permissions and, where allowed,
    // its owner, as writing into the old file did.
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
      if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Not ours to give away: the file is then the writer's, as a new one would be.
      }
    }
    fchmod(fd, mode);
  }
  // Written through our own function, so that the first failed write's
  // reason is kept for Commit, whatever the caller checked.
  fd_ = fd;
  writeError_ = 0;
  cookie_io_functions_t io{};
  io.write = [](void* self, const char* data, size_t size) -> ssize_t {
    return static_cast<ssize_t>(WriteOut(self, data, size));
  };
  out_ = fopencookie(this, "w", io);
  if (out_ == nullptr) return fail(Reason(errno));
  return true;
}

long FileReplacement::WriteOut(void* self, const char* data, unsigned long size) {
  auto& file = *static_cast<FileReplacement*>(self);
  unsigned long done = 0;
  while (done < size) {
    ssize_t n = write(file.fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (file.writeError_ == 0) file.writeError_ = n < 0 ? errno : EIO;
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
  if (out_ == nullptr) return fail(EBADF);
  // Buffered data meets a full disk only here.
  if (std::fflush(out_) != 0 || std::ferror(out_) || writeError_ != 0) return fail(writeError_ ? writeError_ : EIO);
  if (fsync(fd_) != 0 && errno != EINVAL) return fail(errno);
  std::FILE* out = out_;
  out_ = nullptr;
  std::fclose(out);
  if (unnamed_) {
    // A name at last, beside the target; linking a descriptor needs a right
    // most users lack, its entry in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      temporary_ = TemporaryName(name_);
      if (linkat(fd_, "", folder_, temporary_.c_str(), AT_EMPTY_PATH) == 0 ||
          linkat(AT_FDCWD, self.c_str(), folder_, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        error = 0;
      } else {
        error = errno;
      }
    }
    if (error != 0) {
      temporary_.clear();
      return fail(error);
    }
    slot_ = Publish(folder_, temporary_);
  }
  if (close(fd_) != 0) {
    fd_ = -1;
    return fail(errno);
  }
  fd_ = -1;
  if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) return fail(errno);
  temporary_.clear();
  // The rename itself reaches the disk with the folder.
  fsync(folder_);
  Finish();
  return true;
}

void FileReplacement::Abandon() {
  if (out_ != nullptr) {
    std::fclose(out_);
    out_ = nullptr;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty() && folder_ >= 0) unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  Finish();
}

void FileReplacement::Finish() {
  Withdraw(slot_);
  slot_ = -1;
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
  if (releases_ != nullptr) releases_();
  releases_ = nullptr;
}

void SetWritingSignals(WritingSignals signals) { Policy = signals; }

void RemoveUnfinishedFiles() noexcept {
  for (UnfinishedFile& file : Unfinished) {
    if (file.State.load() == 2) unlinkat(file.Folder, file.Name, 0);
  }
}

}  // namespace kiraso
