#pragma once
// Writing a file the user named without ever losing what was there before.
//
// The bytes go to a new temporary file beside the target, created so that
// nothing planted in the folder is written through (O_CREAT | O_EXCL |
// O_NOFOLLOW); only a complete file, flushed and synced, is renamed over the
// target. A symlink the user named is followed to the file it names, which
// is the one replaced. Anything but a regular file, or a new one, is refused
// before it is opened, so a FIFO or a device never blocks or swallows the
// write. While the file is written SIGXFSZ is ignored, so a file size limit
// fails the write with EFBIG instead of killing the program.

#include <cstdio>
#include <string>

namespace kiraso {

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
  bool holdsXfsz_ = false;  // counted among the files that keep SIGXFSZ ignored
};

// Removes every temporary file still being written. Async-signal-safe: for
// the paths that end the program at once (a fatal signal).
void RemoveUnfinishedFiles() noexcept;

// For a program that has no signal handlers of its own (a batch run without
// a terminal): every signal that would end it removes the files being
// written first, then ends it as it would have. Signals that already have a
// handler, or are ignored, are left alone.
void RemoveUnfinishedFilesOnSignals();

}  // namespace kiraso
