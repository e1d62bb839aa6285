#pragma once
// The chart as an indexed PNG with its palette, through libpng.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "picture/framebuffer.hpp"
#include "picture/picture_saver.hpp"

namespace kiraso {

// The reason when libpng cannot be loaded; the loader's words and the limit
// that stood in the way follow it after ": ".
inline constexpr const char* kPngNotLoaded = "libpng16.so.16 cannot be loaded";

// Writes the picture to `path`. False on failure, with the reason in *error;
// std::bad_alloc when libpng or zlib runs out of memory.
bool SavePng(const Framebuffer& picture, const char* path, std::string* error);
// Any picture of colour indices of `palette`, width x height, row by row,
// written the same way (the program's icons are such pictures).
bool SaveIndexedPng(std::span<const std::uint8_t> indices, int width, int height, const char* path,
                    std::string* error, const Palette& palette = kEgaPalette);
// Whether SavePng could write to `path` now: libpng is loaded, and the new
// file is begun beside the target and taken away again. False with SavePng's reason.
bool CanSavePng(const char* path, std::string* error);

// Writes `bytes` to `path` through the safe replacement. False with the
// reason in *error.
bool SaveFileBytes(const char* path, std::string_view bytes, std::string* error);
// The picture as a PNG file's bytes; empty when it cannot be made.
std::string EncodePng(const Framebuffer& picture);

class PngFileSaver final : public PictureSaver {
 public:
  std::string PngBytes(const Framebuffer& picture) override { return EncodePng(picture); }
  bool SaveBytes(const std::string& path, std::string_view bytes, std::string* error) override {
    return SaveFileBytes(path.c_str(), bytes, error);
  }
  bool Save(const Framebuffer& picture, const std::string& path, std::string* error) override {
    return SavePng(picture, path.c_str(), error);
  }
  bool CanSave(const std::string& path, std::string* error) override { return CanSavePng(path.c_str(), error); }
};

}  // namespace kiraso
