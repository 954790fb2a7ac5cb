// libpng opened on first use. See png_library.h.
#include "platform/png_library.h"

#include <dlfcn.h>

namespace lexiscope::platform {
namespace {

template <typename F>
bool Load(void* handle, const char* name, F* out) {
    void* symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
    *out = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

}  // namespace

const PngLibrary* Png() {
    static const PngLibrary* const library = []() -> const PngLibrary* {
        void* handle = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new PngLibrary();
        const bool ok = Load(handle, "png_create_read_struct", &lib->png_create_read_struct) &&
                        Load(handle, "png_create_write_struct", &lib->png_create_write_struct) &&
                        Load(handle, "png_create_info_struct", &lib->png_create_info_struct) &&
                        Load(handle, "png_destroy_read_struct", &lib->png_destroy_read_struct) &&
                        Load(handle, "png_destroy_write_struct", &lib->png_destroy_write_struct) &&
                        Load(handle, "png_get_io_ptr", &lib->png_get_io_ptr) &&
                        Load(handle, "png_error", &lib->png_error) &&
                        Load(handle, "png_longjmp", &lib->png_longjmp) &&
                        Load(handle, "png_set_longjmp_fn", &lib->png_set_longjmp_fn) &&
                        Load(handle, "png_set_read_fn", &lib->png_set_read_fn) &&
                        Load(handle, "png_set_write_fn", &lib->png_set_write_fn) &&
                        Load(handle, "png_set_user_limits", &lib->png_set_user_limits) &&
                        Load(handle, "png_read_info", &lib->png_read_info) &&
                        Load(handle, "png_get_image_width", &lib->png_get_image_width) &&
                        Load(handle, "png_get_image_height", &lib->png_get_image_height) &&
                        Load(handle, "png_set_expand", &lib->png_set_expand) &&
                        Load(handle, "png_set_strip_16", &lib->png_set_strip_16) &&
                        Load(handle, "png_set_gray_to_rgb", &lib->png_set_gray_to_rgb) &&
                        Load(handle, "png_set_add_alpha", &lib->png_set_add_alpha) &&
                        Load(handle, "png_set_interlace_handling", &lib->png_set_interlace_handling) &&
                        Load(handle, "png_read_update_info", &lib->png_read_update_info) &&
                        Load(handle, "png_get_rowbytes", &lib->png_get_rowbytes) &&
                        Load(handle, "png_read_image", &lib->png_read_image) &&
                        Load(handle, "png_read_end", &lib->png_read_end) &&
                        Load(handle, "png_set_IHDR", &lib->png_set_IHDR) &&
                        Load(handle, "png_write_info", &lib->png_write_info) &&
                        Load(handle, "png_write_row", &lib->png_write_row) &&
                        Load(handle, "png_write_end", &lib->png_write_end) &&
                        Load(handle, "png_image_begin_read_from_memory", &lib->png_image_begin_read_from_memory) &&
                        Load(handle, "png_image_finish_read", &lib->png_image_finish_read) &&
                        Load(handle, "png_image_free", &lib->png_image_free);
        if (ok) return lib;
        delete lib;
        return nullptr;
    }();
    return library;
}

}  // namespace lexiscope::platform
