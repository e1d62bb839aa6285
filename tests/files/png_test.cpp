/*
 * Draws a picture, saves it with SavePng and reads the file back through libpng itself, so that
 * size, palette and pixels are judged by a decoder that shares no code with these tests' drawing.
 * The other tests turn to paths: a refused one must give the same reason from SavePng and from
 * CanSavePng, and asking alone must neither create a file nor change one. Each test removes the
 * files it made.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/png_writer.hpp"

namespace kiraso {
namespace {

struct PngImage {
  bool Ok = false;
  png_uint_32 Width = 0, Height = 0;
  int ColorType = -1;
  std::vector<png_color> Palette;
  std::vector<std::uint8_t> Pixels;  // one index per pixel
};

// Reads an indexed PNG back with libpng, unpacking to one byte per pixel.
bool ReadPng(const char* path, PngImage& image) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then returns a value other than 0.
  // Both structures and the file are released on this way too; the image may be partly filled.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.Width = png_get_image_width(png, info);
  image.Height = png_get_image_height(png, info);
  image.ColorType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int count = 0;
  // The palette libpng hands out belongs to the info structure, so it is copied before that is
  // destroyed. A file without one leaves the vector empty.
  if (png_get_PLTE(png, info, &palette, &count) != 0) image.Palette.assign(palette, palette + count);
  // Spreads packed pixels to a byte each. At 4 bits a row of 640 pixels would otherwise come as
  // 320 bytes and fill half its place. It must be set before the update below, which makes it take
  // effect.
  png_set_packing(png);
  png_read_update_info(png, info);
  // Widened before multiplying, so the product is not cut to 32 bits; for this picture it is 640 *
  // 480 = 307200.
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height);
  for (png_uint_32 y = 0; y < image.Height; ++y) png_read_row(png, &image.Pixels[y * image.Width], nullptr);
  // Reads on to the end of the file, so damage behind the pixels makes the reading fail too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

TEST(PngTest, WritesThePictureWithItsPalette) {
  Framebuffer picture;
  // Sixteen bands of 30 rows fill the 480 rows. Each is one pixel shorter at both ends than the
  // one before: colour 15 covers rows 450 to 479 and columns 15 to 624, so a shifted or swapped
  // row would show.
  for (int colour = 0; colour < 16; ++colour) {
    picture.SetColor(static_cast<std::uint8_t>(colour));
    for (int y = colour * 30; y < colour * 30 + 30; ++y) picture.Line(colour, y, 639 - colour, y);
  }
  picture.SetColor(15);
  picture.OutTextXY(3, 3, "Kopf");
  // The last pixel of the last row, which a writer that stops one short would lose.
  picture.PutPixel(639, 479);

  // The picture's own palette goes into the file: the EGA one, or another set on it.
  for (const Palette* colors : {&kEgaPalette, &kProjectorPalette}) {
    picture.SetPalette(*colors);
    const std::string path = ::testing::TempDir() + "kiraso_png_test.png";
    std::string error;
    ASSERT_TRUE(SavePng(picture, path.c_str(), &error)) << error;
    PngImage image;
    ASSERT_TRUE(ReadPng(path.c_str(), image));
    EXPECT_EQ(image.Width, 640u);
    EXPECT_EQ(image.Height, 480u);
    EXPECT_EQ(image.ColorType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(image.Palette.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
      // Puts the three bytes together as 0xRRGGBB, the form of the palette's entries: red 0xAA,
      // green 0x55 and blue 0 give 0xAA5500.
      const std::uint32_t rgb = static_cast<std::uint32_t>(image.Palette[i].red) << 16 |
                                static_cast<std::uint32_t>(image.Palette[i].green) << 8 | image.Palette[i].blue;
      EXPECT_EQ(rgb, (*colors)[i]) << "palette entry " << i;
    }
    // Compares indices, not colours, so two entries of the same colour could not be mistaken for
    // each other.
    EXPECT_EQ(image.Pixels, std::vector<std::uint8_t>(picture.Data().begin(), picture.Data().end()));
    std::remove(path.c_str());
  }
}

TEST(PngTest, FailuresSayWhatWentWrong) {
  struct Case {
    std::string Path;
    std::string Reason;
  };
  std::vector<Case> cases = {
      {::testing::TempDir() + "no-such-dir/chart.png", "No such file or directory"},
      {::testing::TempDir(), "Is a directory"},
      {"", "no file name given"},
  };
  // A device is refused before it is opened; a full disk is the end-to-end tests' case.
  if (access("/dev/full", W_OK) == 0) cases.push_back({"/dev/full", "not a regular file"});
  Framebuffer picture;
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(SavePng(picture, c.Path.c_str(), &error)) << c.Path;
    EXPECT_EQ(error, c.Reason);
    // Asked beforehand, the same answer in the same words.
    std::string early;
    EXPECT_FALSE(CanSavePng(c.Path.c_str(), &early)) << c.Path;
    EXPECT_EQ(early, error);
  }
}

TEST(PngTest, AskingWhetherAFileCanBeWrittenLeavesNothingBehind) {
  // mkdtemp writes the folder's real name over the X's, so it needs the string's own buffer.
  std::string dir = ::testing::TempDir() + "kiraso_can_save_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string fresh = dir + "/new.png", old = dir + "/old.png";
  {
    std::FILE* file = std::fopen(old.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("what was there", file);
    std::fclose(file);
  }
  std::string error;
  EXPECT_TRUE(CanSavePng(fresh.c_str(), &error)) << error;
  EXPECT_TRUE(CanSavePng(old.c_str(), &error)) << error;
  EXPECT_NE(access(old.c_str(), F_OK), -1);
  EXPECT_EQ(access(fresh.c_str(), F_OK), -1) << "no file made by asking";
  // Only the old file is there, as it was.
  std::vector<char> contents(64, 0);
  std::FILE* file = std::fopen(old.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The buffer holds 64 bytes and the text has 14, so anything appended to the old file would be
  // read and noticed.
  EXPECT_EQ(std::string(contents.data(), std::fread(contents.data(), 1, contents.size(), file)), "what was there");
  std::fclose(file);
  EXPECT_EQ(std::remove(old.c_str()), 0);
  // rmdir refuses a folder that is not empty, so a forgotten temporary file of whatever name fails
  // here. The old file has to go first.
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "the folder holds nothing else";
}

}  // namespace
}  // namespace kiraso
