#pragma once
// Where a finished chart is saved: a PNG file on the desktop, a download in
// the browser. The dialogue only knows this interface.

#include <string>

#include "picture/framebuffer.hpp"

namespace kiraso {

class PictureSaver {
 public:
  virtual ~PictureSaver() = default;
  // Saves the picture under `path`. False on failure, with a message in *error.
  virtual bool Save(const Framebuffer& picture, const std::string& path, std::string* error) = 0;
};

}  // namespace kiraso
