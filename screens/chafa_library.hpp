#pragma once
// chafa, loaded when a chart first needs it rather than when the program
// starts: with GLib under it, it would cost every start (the first prompt
// included) more than the rest of the program's libraries together.

#include <chafa.h>

namespace kiraso {

#define KIRASO_CHAFA_FUNCTIONS(X)                                                                       \
  X(chafa_calc_canvas_geometry) X(chafa_canvas_config_new) X(chafa_canvas_config_set_canvas_mode)       \
  X(chafa_canvas_config_set_cell_geometry) X(chafa_canvas_config_set_dither_mode)                       \
  X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_pixel_mode)                             \
  X(chafa_canvas_config_set_preprocessing_enabled) X(chafa_canvas_config_unref)                         \
  X(chafa_canvas_draw_all_pixels) X(chafa_canvas_new) X(chafa_canvas_print) X(chafa_canvas_unref)       \
  X(chafa_set_n_threads) X(chafa_term_db_detect) X(chafa_term_db_get_default)                           \
  X(chafa_term_db_get_fallback_info) X(chafa_term_info_have_seq) X(chafa_term_info_supplement)          \
  X(chafa_term_info_unref) X(g_string_free)

struct ChafaLibrary {
#define KIRASO_CHAFA_FUNCTION(name) decltype(&::name) name = nullptr;
  KIRASO_CHAFA_FUNCTIONS(KIRASO_CHAFA_FUNCTION)
#undef KIRASO_CHAFA_FUNCTION
};

// The library, loaded on the first call; null when it or one of its
// functions cannot be had (the pixel screens are then not available).
const ChafaLibrary* Chafa();

}  // namespace kiraso
