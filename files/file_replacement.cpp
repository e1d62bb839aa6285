#include "files/file_replacement.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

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

std::string Reason(int error) { return std::strerror(error); }

// SIGXFSZ stays ignored while any file is written (several may be at once,
// the tables of a series); the action before the first comes back after the last.
std::mutex XfszLock;
int XfszHolders = 0;
struct sigaction XfszBefore {};

void HoldXfsz() {
  std::lock_guard<std::mutex> hold(XfszLock);
  if (XfszHolders++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &XfszBefore);
}

void ReleaseXfsz() {
  std::lock_guard<std::mutex> hold(XfszLock);
  if (--XfszHolders == 0) sigaction(SIGXFSZ, &XfszBefore, nullptr);
}

void RemoveAndEnd(int signo) {
  RemoveUnfinishedFiles();
  signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signo);
  _exit(128 + signo);
}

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
    if (links > kMaxLinks) return fail(Reason(ELOOP));
    std::string folder;
    SplitPath(target, &folder, &name_);
    if (folder_ >= 0) close(folder_);
    folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return fail(Reason(errno));
    if (name_.empty() || name_ == "." || name_ == "..") return fail(Reason(EISDIR));
    if (fstatat(folder_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(Reason(errno));
      break;
    }
    if (!S_ISLNK(existing.st_mode)) {
      exists = true;
      break;
    }
    char link[4096];
    ssize_t length = readlinkat(folder_, name_.c_str(), link, sizeof link - 1);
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
    if (faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) return fail(Reason(errno));
  }

  // Ignored while writing: a file size limit then fails the write (EFBIG).
  HoldXfsz();
  holdsXfsz_ = true;

  // A new name that nobody can have prepared: O_EXCL with O_NOFOLLOW fails
  // on anything already there, a planted symlink included.
  std::string stem = "." + name_.substr(0, kMaxKeptName) + ".";
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = stem + RandomSuffix();
    fd = openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    temporary_.clear();
    return fail(Reason(error));
  }
  slot_ = Publish(folder_, temporary_);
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
  if (holdsXfsz_) ReleaseXfsz();
  holdsXfsz_ = false;
}

void RemoveUnfinishedFilesOnSignals() {
  const int ending[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM, SIGVTALRM, SIGPROF,
                        SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGABRT,   SIGSEGV, SIGBUS,    SIGFPE,
                        SIGILL,  SIGTRAP, SIGSYS,  SIGIO,   SIGSTKFLT, SIGPWR};
  for (int signo : ending) {
    struct sigaction now {};
    if (sigaction(signo, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction ours {};
    ours.sa_handler = &RemoveAndEnd;
    sigfillset(&ours.sa_mask);
    sigaction(signo, &ours, nullptr);
  }
}

void RemoveUnfinishedFiles() noexcept {
  for (UnfinishedFile& file : Unfinished) {
    if (file.State.load() == 2) unlinkat(file.Folder, file.Name, 0);
  }
}

}  // namespace kiraso
