#include "program/file_tables.hpp"

#include <cstdio>

#include "files/file_replacement.hpp"

namespace kiraso {

namespace {

class DesktopTableFile final : public TableFile {
 public:
  bool Begin(const std::string& path, std::string* error) { return file_.Begin(path, error); }
  void Write(std::string_view text) override {
    // A failed write is remembered by the replacement and reported by Commit.
    if (file_.Stream() != nullptr) std::fwrite(text.data(), 1, text.size(), file_.Stream());
  }
  bool Commit(std::string* error) override { return file_.Commit(error); }

 private:
  FileReplacement file_;  // abandoned when this is destroyed uncommitted
};

}  // namespace

std::unique_ptr<TableFile> DesktopTableFiles::Create(const std::string& path, std::string* error) {
  auto file = std::make_unique<DesktopTableFile>();
  if (!file->Begin(path, error)) return nullptr;
  return file;
}

}  // namespace kiraso
