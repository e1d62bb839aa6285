#include "program/file_tables.hpp"

#include <cstdio>

#include "files/file_replacement.hpp"

namespace kiraso {

namespace {

class DesktopTableFile final : public TableFile {
 public:
  void Write(std::string_view text) override {
    // A failed write is remembered by the replacement and reported by Commit.
    if (File.Stream() != nullptr) std::fwrite(text.data(), 1, text.size(), File.Stream());
  }
  bool Commit(std::string* error) override { return File.Commit(error); }

  FileReplacement File;  // abandoned when this is destroyed uncommitted
};

}  // namespace

std::unique_ptr<TableFile> DesktopTableFiles::Create(const std::string& path, std::string* error) {
  auto file = std::make_unique<DesktopTableFile>();
  if (!file->File.Begin(path, error)) return nullptr;
  return file;
}

}  // namespace kiraso
