#include "files/png_writer.hpp"

#include <dlfcn.h>
#include <png.h>
#include <strings.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "files/file_replacement.hpp"

namespace kiraso {

namespace {

// libpng is loaded when a chart is first saved, not when the program starts,
// which would wait for it (and zlib) every time.
#define KIRASO_PNG_FUNCTIONS(X)                                                                        \
  X(png_create_info_struct) X(png_create_write_struct) X(png_destroy_write_struct) X(png_error)        \
  X(png_get_error_ptr) X(png_get_io_ptr) X(png_longjmp) X(png_set_IHDR) X(png_set_PLTE)               \
  X(png_set_longjmp_fn) X(png_set_write_fn) X(png_write_end) X(png_write_info) X(png_write_row)

struct PngLibrary {
#define KIRASO_PNG_FUNCTION(name) decltype(&::name) name = nullptr;
  KIRASO_PNG_FUNCTIONS(KIRASO_PNG_FUNCTION)
#undef KIRASO_PNG_FUNCTION
};

// Why the library could not be had: the loader's own words, and the limit
// when one was the cause, so that the user learns what to change.
char LoadError[512] = {};

void KeepLoadError(const char* said, int error) {
  std::string reason = said != nullptr ? said : "";
  rlimit limit{};
  if (error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    reason += " (the limit of open files is " + std::to_string(limit.rlim_cur) + ", see ulimit -n)";
  } else if (error != ENOENT && getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // The loader says "failed to map segment" when it is memory it lacks.
    reason += " (the limit of memory is " + std::to_string(limit.rlim_cur / 1024) + " kB, see ulimit -v)";
  }
  std::snprintf(LoadError, sizeof LoadError, "%s", reason.c_str());
}

// Null when the library or one of its functions cannot be had.
const PngLibrary* Png() {
  static const PngLibrary* const loaded = [] {
    static PngLibrary library;
    errno = 0;
    void* handle = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      KeepLoadError(dlerror(), errno);
      return static_cast<const PngLibrary*>(nullptr);
    }
    bool all = true;
#define KIRASO_PNG_FUNCTION(name)                                            \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  all = all && library.name != nullptr;
    KIRASO_PNG_FUNCTIONS(KIRASO_PNG_FUNCTION)
#undef KIRASO_PNG_FUNCTION
    if (!all) KeepLoadError(dlerror(), ENOENT);
    return all ? static_cast<const PngLibrary*>(&library) : nullptr;
  }();
  return loaded;
}

// Shared between the libpng callbacks and SavePng; plain data only, since
// libpng leaves an error by longjmp.
struct PngSink {
  std::FILE* File = nullptr;
  char Message[256] = {};
  bool OutOfMemory = false;  // libpng or zlib could not have memory
};

void Remember(PngSink& sink, const char* message) {
  if (sink.Message[0] == '\0') std::snprintf(sink.Message, sizeof sink.Message, "%s", message);
  // libpng's words for its own and for zlib's want of memory.
  if (strcasecmp(message, "out of memory") == 0 || strcasecmp(message, "insufficient memory") == 0) {
    sink.OutOfMemory = true;
  }
}

void OnError(png_structp png, png_const_charp message) {
  Remember(*static_cast<PngSink*>(Png()->png_get_error_ptr(png)), message);
  Png()->png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto& sink = *static_cast<PngSink*>(Png()->png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, sink.File) != length) {
    Remember(sink, std::strerror(errno));
    Png()->png_error(png, "write failed");
  }
}

void OnFlush(png_structp png) {
  auto& sink = *static_cast<PngSink*>(Png()->png_get_io_ptr(png));
  if (std::fflush(sink.File) != 0) {
    Remember(sink, std::strerror(errno));
    Png()->png_error(png, "flush failed");
  }
}

// Two pixels per byte, the left one in the high nibble; a row of odd width
// ends in half a byte.
std::vector<std::uint8_t> PackRows(std::span<const std::uint8_t> pixels, int width, int height) {
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 1) / 2;
  std::vector<std::uint8_t> packed(rowBytes * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* out = packed.data() + static_cast<std::size_t>(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      out[x / 2] = static_cast<std::uint8_t>(out[x / 2] | (row[x] & 15) << (x % 2 == 0 ? 4 : 0));
    }
  }
  return packed;
}

// Kept apart from SavePng so that nothing with a destructor lives in the
// frame libpng may longjmp back to.
bool WritePng(PngSink& sink, std::uint8_t* rows, int width, int height, const Palette& colors) {
  png_structp png = Png()->png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (png == nullptr) {
    Remember(sink, "out of memory");
    return false;
  }
  png_infop info = Png()->png_create_info_struct(png);
  if (info == nullptr) {
    Png()->png_destroy_write_struct(&png, nullptr);
    Remember(sink, "out of memory");
    return false;
  }
  if (setjmp(*Png()->png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    Png()->png_destroy_write_struct(&png, &info);
    return false;
  }
  Png()->png_set_write_fn(png, &sink, OnWrite, OnFlush);
  Png()->png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = static_cast<png_byte>(colors[static_cast<std::size_t>(i)] >> 16);
    palette[i].green = static_cast<png_byte>(colors[static_cast<std::size_t>(i)] >> 8);
    palette[i].blue = static_cast<png_byte>(colors[static_cast<std::size_t>(i)]);
  }
  Png()->png_set_PLTE(png, info, palette, 16);
  Png()->png_write_info(png, info);
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 1) / 2;
  for (int y = 0; y < height; ++y) Png()->png_write_row(png, rows + static_cast<std::size_t>(y) * rowBytes);
  Png()->png_write_end(png, info);
  Png()->png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

namespace {

bool CannotWrite(const char*, const std::string& reason, std::string* error) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

bool CanSavePng(const char* path, std::string* error) {
  if (path == nullptr || *path == '\0') return CannotWrite(path, "no file name given", error);
  // Asked now, so that a missing library is said before the dialogue, not after the chart.
  if (Png() == nullptr) {
    return CannotWrite(path,
                       LoadError[0] != '\0' ? std::string(kPngNotLoaded) + ": " + LoadError : std::string(kPngNotLoaded),
                       error);
  }
  FileReplacement file;
  std::string reason;
  if (!file.Begin(path, &reason)) return CannotWrite(path, reason, error);
  file.Abandon();
  return true;
}

bool SavePng(const Framebuffer& picture, const char* path, std::string* error) {
  return SaveIndexedPng(picture.Data(), Framebuffer::kWidth, Framebuffer::kHeight, path, error, picture.Colors());
}

bool SaveIndexedPng(std::span<const std::uint8_t> indices, int width, int height, const char* path,
                    std::string* error, const Palette& palette) {
  auto fail = [&](const std::string& reason) { return CannotWrite(path, reason, error); };
  if (path == nullptr || *path == '\0') return fail("no file name given");
  if (width <= 0 || height <= 0 || indices.size() != static_cast<std::size_t>(width) * height) {
    return fail("the picture has no size");
  }
  if (Png() == nullptr) {
    return fail(LoadError[0] != '\0' ? std::string(kPngNotLoaded) + ": " + LoadError : std::string(kPngNotLoaded));
  }
  std::vector<std::uint8_t> rows = PackRows(indices, width, height);
  // A new file beside the old one, renamed over it only once complete: a
  // full disk or a signal leaves the old chart as it was.
  FileReplacement file;
  std::string reason;
  if (!file.Begin(path, &reason)) return fail(reason);
  PngSink sink;
  sink.File = file.Stream();
  if (!WritePng(sink, rows.data(), width, height, palette)) {
    file.Abandon();
    // Memory is wanted everywhere; the program ends as it does for any
    // want of it, not as if this one file had a fault.
    if (sink.OutOfMemory) throw std::bad_alloc();
    return fail(sink.Message[0] != '\0' ? sink.Message : "write failed");
  }
  if (!file.Commit(&reason)) return fail(reason);
  return true;
}

}  // namespace kiraso

namespace kiraso {

bool SaveFileBytes(const char* path, std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& reason) { return CannotWrite(path, reason, error); };
  if (path == nullptr || *path == '\0') return fail("no file name given");
  FileReplacement file;
  std::string reason;
  if (!file.Begin(path, &reason)) return fail(reason);
  // A short write leaves the stream in error, and the commit then fails with
  // the write's reason and leaves the old file as it was.
  std::fwrite(bytes.data(), 1, bytes.size(), file.Stream());
  if (!file.Commit(&reason)) return fail(reason);
  return true;
}

}  // namespace kiraso

namespace kiraso {

std::string EncodePng(const Framebuffer& picture) {
  if (Png() == nullptr) return {};
  std::vector<std::uint8_t> rows = PackRows(picture.Data(), Framebuffer::kWidth, Framebuffer::kHeight);
  char* data = nullptr;
  std::size_t size = 0;
  PngSink sink;
  sink.File = open_memstream(&data, &size);
  if (sink.File == nullptr) return {};
  const bool written = WritePng(sink, rows.data(), Framebuffer::kWidth, Framebuffer::kHeight, picture.Colors());
  std::fclose(sink.File);
  std::string bytes = written && data != nullptr ? std::string(data, size) : std::string();
  std::free(data);
  if (sink.OutOfMemory) throw std::bad_alloc();
  return bytes;
}

}  // namespace kiraso
