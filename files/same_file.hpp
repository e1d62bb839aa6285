#pragma once
// Outputs that would be one file: two of them (or one and standard output)
// writing the same file leave only the last one's bytes, or one's bytes in
// the other's format, so such a pair is refused before any work begins.

#include <optional>
#include <string>
#include <vector>

namespace kiraso {

struct OutputPath {
  std::string Option;  // how the user named it ("--csv")
  std::string Path;    // the file; empty ones are left out
};

struct SameFile {
  std::size_t First = 0;   // indices into the outputs; Second is the
  std::size_t Second = 0;  // outputs' size for standard output
};

// The first pair of `outputs` that name one file: the same device and inode
// for files that exist (through any links), the same folder and name for
// ones that do not yet. With `standardOutput`, the file standard output
// writes to counts as one more output, after the others.
std::optional<SameFile> FindSameFile(const std::vector<OutputPath>& outputs, bool standardOutput);

}  // namespace kiraso
