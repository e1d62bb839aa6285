#pragma once
// Where a finished chart is saved: a PNG file on the desktop, a download in
// the browser. The dialogue only knows this interface.

#include <string>
#include <string_view>

#include "picture/framebuffer.hpp"

namespace kiraso {

class PictureSaver {
 public:
  virtual ~PictureSaver() = default;
  // Saves the picture under `path`. False on failure, with the reason in
  // *error ("Permission denied"); the caller names the file, in its language.
  virtual bool Save(const Framebuffer& picture, const std::string& path, std::string* error) = 0;
  // Whether a picture could be saved under `path` now, asked before the
  // dialogue; false with the reason Save would give. Where nothing can be
  // known before, true.
  virtual bool CanSave(const std::string& path, std::string* error) {
    (void)path;
    (void)error;
    return true;
  }
  // The picture as a PNG file's bytes, for a document that holds it; empty
  // where no PNG can be made.
  virtual std::string PngBytes(const Framebuffer& picture) {
    (void)picture;
    return {};
  }
  // Saves a document made of the chart (an SVG, a report) under `path` as
  // safely as a picture. Where only pictures can be saved, false.
  virtual bool SaveBytes(const std::string& path, std::string_view bytes, std::string* error) {
    (void)path;
    (void)bytes;
    if (error != nullptr) *error = "no file of this kind can be saved here";
    return false;
  }
};

}  // namespace kiraso
