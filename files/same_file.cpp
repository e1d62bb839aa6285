#include "files/same_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace kiraso {
namespace {

// A file as the system knows it: its device and inode when it exists, else
// its folder's and the name it would have there.
struct Identity {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Name;  // empty for a file that exists
  bool operator==(const Identity&) const = default;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Nothing when the place cannot be known (a folder that is not there): the
// write then fails on its own, and no other output can be that file.
std::optional<Identity> IdentityOf(std::string path) {
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return Identity{st.st_dev, st.st_ino, {}};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // A link to a file still to be made: where it will be made.
      char target[4096];
      const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
      if (length <= 0) return std::nullopt;
      const std::string link(target, static_cast<std::size_t>(length));
      path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
      continue;
    }
    struct stat folder {};
    if (stat(FolderOf(path).c_str(), &folder) != 0) return std::nullopt;
    return Identity{folder.st_dev, folder.st_ino, NameOf(path)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SameFile> FindSameFile(const std::vector<OutputPath>& outputs, bool standardOutput) {
  std::vector<std::optional<Identity>> identities;
  for (const OutputPath& output : outputs) {
    identities.push_back(output.Path.empty() ? std::nullopt : IdentityOf(output.Path));
  }
  if (standardOutput) {
    struct stat st {};
    // A terminal or a pipe is no file another output could write.
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
      identities.push_back(Identity{st.st_dev, st.st_ino, {}});
    } else {
      identities.push_back(std::nullopt);
    }
  }
  for (std::size_t i = 0; i < identities.size(); ++i) {
    for (std::size_t j = i + 1; j < identities.size(); ++j) {
      if (identities[i] && identities[j] && *identities[i] == *identities[j]) return SameFile{i, j};
    }
  }
  return std::nullopt;
}

}  // namespace kiraso
