#pragma once
// The chart as an indexed PNG with the EGA palette, through libpng.

#include <string>

#include "picture/framebuffer.hpp"
#include "picture/picture_saver.hpp"

namespace kiraso {

// Writes the picture to `path`. False on failure, with a message in *error.
bool SavePng(const Framebuffer& picture, const char* path, std::string* error);

class PngFileSaver final : public PictureSaver {
 public:
  bool Save(const Framebuffer& picture, const std::string& path, std::string* error) override {
    return SavePng(picture, path.c_str(), error);
  }
};

}  // namespace kiraso
