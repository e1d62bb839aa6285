#pragma once
// Tables written to files on the desktop, through FileReplacement: a failed
// write never costs the file that was there.

#include "app/run_tables.hpp"

namespace kiraso {

class DesktopTableFiles final : public TableFiles {
 public:
  std::unique_ptr<TableFile> Create(const std::string& path, std::string* error) override;
};

}  // namespace kiraso
