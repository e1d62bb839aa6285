#pragma once
// The chart as an indexed PNG with the EGA palette, through libpng.

#include <string>

#include "picture/framebuffer.hpp"
#include "picture/picture_saver.hpp"

namespace kiraso {

// Writes the picture to `path`. False on failure, with the reason in *error.
bool SavePng(const Framebuffer& picture, const char* path, std::string* error);
// Whether SavePng could write to `path` now: the new file is begun beside
// the target and taken away again. False with SavePng's reason.
bool CanSavePng(const char* path, std::string* error);

class PngFileSaver final : public PictureSaver {
 public:
  bool Save(const Framebuffer& picture, const std::string& path, std::string* error) override {
    return SavePng(picture, path.c_str(), error);
  }
  bool CanSave(const std::string& path, std::string* error) override { return CanSavePng(path.c_str(), error); }
};

}  // namespace kiraso
