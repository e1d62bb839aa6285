#pragma once
// Writing a file the user named without ever losing what was there before.
//
// The bytes go to a new, unnamed file in the target's folder (O_TMPFILE),
// created with no more rights than the old file has; only a complete file,
// flushed and synced, is given a name beside the target and renamed over it,
// so nothing is left behind however the program ends. Where the filesystem
// has no unnamed files, a named temporary file is made instead, so that
// nothing planted in the folder is written through (O_CREAT | O_EXCL |
// O_NOFOLLOW). A symlink the user named is followed to the file it names,
// which is the one replaced, but in a sticky folder that others may write to
// only a link of the user's or of the folder's owner is (as the kernel's
// protected_symlinks rule has it, whatever the system is set to). Anything
// but a regular file, or a new one, is refused before it is opened, so a
// FIFO or a device never blocks or swallows the write. While the file is
// written the program's signal policy holds the signals a write must survive
// (SIGXFSZ), so that a file size limit fails the write with EFBIG instead of
// killing the program.

#include <cstdio>
#include <string>

namespace kiraso {

// The reasons of the program's own that Begin may give.
inline constexpr const char* kSharedLink =
    "the path leads through a symbolic link in a sticky folder that others may write to, and the link belongs "
    "neither to you nor to the folder's owner";
inline constexpr const char* kFolderNotWritable =
    "Permission denied (the folder does not let a new file be made in it, and the file is replaced by a new one)";

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();  // Abandon() unless committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens the temporary file that will replace `path`. False with the reason
  // (strerror's words, or "not a regular file") in *reason.
  bool Begin(const std::string& path, std::string* reason);
  // Where the new contents go; null before Begin or after Commit/Abandon.
  std::FILE* Stream() const { return out_; }
  // Flushes, syncs and renames the new file over the target. False with the
  // reason in *reason; the target is then exactly as it was.
  bool Commit(std::string* reason);
  // Removes the temporary file; the target stays as it was.
  void Abandon();

  // For tests: named temporary files only, as where the filesystem has no
  // unnamed ones.
  static bool NamedTemporaryOnly;

 private:
  void Finish();
  static long WriteOut(void* self, const char* data, unsigned long size);
  std::FILE* out_ = nullptr;
  int fd_ = -1;
  int writeError_ = 0;      // the first failed write's errno
  int folder_ = -1;         // the target's folder, held open while writing
  std::string name_;        // the target's name in folder_
  std::string temporary_;   // the temporary file's name in folder_
  int slot_ = -1;           // its entry for RemoveUnfinishedFiles
  bool unnamed_ = false;    // written into an O_TMPFILE, named only at Commit
  void (*releases_)() = nullptr;  // what this file's end hands back to the signal policy
};

// Removes every temporary file still being written. Async-signal-safe: for
// the paths that end the program at once (a fatal signal).
void RemoveUnfinishedFiles() noexcept;

// What a file being written asks of the program's signal policy: Hold when
// it is begun, Release once it is committed or abandoned. Set once, before
// any file is written; without it nothing is asked (and a file size limit
// ends the program as it would any other).
struct WritingSignals {
  void (*Hold)() = nullptr;
  void (*Release)() = nullptr;
};
void SetWritingSignals(WritingSignals signals);

}  // namespace kiraso
