#pragma once
// Tables kept in memory, a file committed only when the writer says so, and
// files that fail on request.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/run_tables.hpp"

namespace kiraso {

class MemoryTableFiles final : public TableFiles {
 public:
  std::unique_ptr<TableFile> Create(const std::string& path, std::string* error) override {
    if (FailCreate.count(path)) {
      *error = "No such file or directory";
      return nullptr;
    }
    ++Created;
    return std::make_unique<File>(*this, path);
  }

  std::map<std::string, std::string> Committed;  // path -> contents
  std::set<std::string> FailCreate;              // paths that cannot be created
  std::set<std::string> FailCommit;              // paths whose commit fails
  int Created = 0;
  int Abandoned = 0;

 private:
  class File final : public TableFile {
   public:
    File(MemoryTableFiles& owner, std::string path) : Owner(owner), Path(std::move(path)) {}
    ~File() override {
      if (!Done) ++Owner.Abandoned;
    }
    void Write(std::string_view text) override { Text += text; }
    bool Commit(std::string* error) override {
      Done = true;
      if (Owner.FailCommit.count(Path)) {
        *error = "No space left on device";
        return false;
      }
      Owner.Committed[Path] = Text;
      return true;
    }

   private:
    MemoryTableFiles& Owner;
    std::string Path;
    std::string Text;
    bool Done = false;
  };
};

}  // namespace kiraso
