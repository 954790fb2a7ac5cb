// libpng opened with dlopen by its first user: only image files and the pen's
// frames need it, and a library linked into the program would be loaded by
// every command at start-up (a dictionary lookup among them).
#pragma once

#include <png.h>

namespace lexiscope::platform {

// The library's entries, each under its own name (png_jmpbuf is a macro over
// png_set_longjmp_fn).
struct PngLibrary {
    decltype(&::png_create_read_struct) png_create_read_struct = nullptr;
    decltype(&::png_create_write_struct) png_create_write_struct = nullptr;
    decltype(&::png_create_info_struct) png_create_info_struct = nullptr;
    decltype(&::png_destroy_read_struct) png_destroy_read_struct = nullptr;
    decltype(&::png_destroy_write_struct) png_destroy_write_struct = nullptr;
    decltype(&::png_get_io_ptr) png_get_io_ptr = nullptr;
    decltype(&::png_error) png_error = nullptr;
    decltype(&::png_longjmp) png_longjmp = nullptr;
    decltype(&::png_set_longjmp_fn) png_set_longjmp_fn = nullptr;
    decltype(&::png_set_read_fn) png_set_read_fn = nullptr;
    decltype(&::png_set_write_fn) png_set_write_fn = nullptr;
    decltype(&::png_set_user_limits) png_set_user_limits = nullptr;
    decltype(&::png_read_info) png_read_info = nullptr;
    decltype(&::png_get_image_width) png_get_image_width = nullptr;
    decltype(&::png_get_image_height) png_get_image_height = nullptr;
    decltype(&::png_set_expand) png_set_expand = nullptr;
    decltype(&::png_set_strip_16) png_set_strip_16 = nullptr;
    decltype(&::png_set_gray_to_rgb) png_set_gray_to_rgb = nullptr;
    decltype(&::png_set_add_alpha) png_set_add_alpha = nullptr;
    decltype(&::png_set_interlace_handling) png_set_interlace_handling = nullptr;
    decltype(&::png_read_update_info) png_read_update_info = nullptr;
    decltype(&::png_get_rowbytes) png_get_rowbytes = nullptr;
    decltype(&::png_read_image) png_read_image = nullptr;
    decltype(&::png_read_end) png_read_end = nullptr;
    decltype(&::png_set_IHDR) png_set_IHDR = nullptr;
    decltype(&::png_write_info) png_write_info = nullptr;
    decltype(&::png_write_row) png_write_row = nullptr;
    decltype(&::png_write_end) png_write_end = nullptr;
    decltype(&::png_image_begin_read_from_memory) png_image_begin_read_from_memory = nullptr;
    decltype(&::png_image_finish_read) png_image_finish_read = nullptr;
    decltype(&::png_image_free) png_image_free = nullptr;
};

// The loaded library; null when it cannot be loaded or lacks an entry. The
// library stays loaded until the process ends.
const PngLibrary* Png();

}  // namespace lexiscope::platform
