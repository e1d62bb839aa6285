#include "screens/chafa_images.hpp"

#include "screens/chafa_library.hpp"
#include "sim/worker_pool.hpp"

namespace kiraso {
namespace {

ChafaPixelMode PixelModeFor(ChartMode mode) {
  return mode == ChartMode::Kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_ITERM2;
}

// Chafa spreads its work over a pool of threads and waits for the pool to
// finish it. Where no thread can be started (a limit on memory or on
// processes), that wait never ends: the work is then done on this thread.
void UseThreadsThatCanStart() { Chafa()->chafa_set_n_threads(ThreadsCanStart() ? -1 : 1); }

}  // namespace

ChafaImages::ChafaImages(const Environment& env) {
  const ChafaLibrary* chafa = Chafa();
  if (chafa == nullptr) return;
  EnvironmentBlock block(env);
  ChafaTermDb* db = chafa->chafa_term_db_get_default();
  info_ = chafa->chafa_term_db_detect(db, block.Envp());
  // The detected entry lacks the pixel sequences of a terminal chafa does not
  // know; without them the output would be empty.
  ChafaTermInfo* fallback = chafa->chafa_term_db_get_fallback_info(db);
  chafa->chafa_term_info_supplement(info_, fallback);
  chafa->chafa_term_info_unref(fallback);
}

ChafaImages::~ChafaImages() {
  if (info_ != nullptr) Chafa()->chafa_term_info_unref(info_);
}

std::string ChafaImages::Print(ChartMode mode, const std::vector<std::uint8_t>& rgba, int canvasWidth,
                               int canvasHeight, int columns, int rows, CellSize cell) const {
  if (info_ == nullptr) return {};  // no chafa: nothing to draw kitty or iTerm2 images with
  const ChafaLibrary& chafa = *Chafa();
  UseThreadsThatCanStart();
  ChafaCanvasConfig* config = chafa.chafa_canvas_config_new();
  chafa.chafa_canvas_config_set_pixel_mode(config, PixelModeFor(mode));
  chafa.chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa.chafa_canvas_config_set_geometry(config, columns, rows);
  chafa.chafa_canvas_config_set_cell_geometry(config, cell.Width, cell.Height);
  chafa.chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa.chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaCanvas* canvas = chafa.chafa_canvas_new(config);
  chafa.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), canvasWidth, canvasHeight,
                                     canvasWidth * 4);
  GString* printed = chafa.chafa_canvas_print(canvas, info_);

  std::string out(printed->str, printed->len);
  chafa.g_string_free(printed, TRUE);
  chafa.chafa_canvas_unref(canvas);
  chafa.chafa_canvas_config_unref(config);
  return out;
}

}  // namespace kiraso
