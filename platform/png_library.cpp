// libpng opened on first use. See png_library.h.
#include "platform/png_library.h"
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace lexiscope::platform {
// Fills a table of libpng function pointers on the first call and hands the same table to later
// callers. The work sits in the initialiser of a function-local static, which C++ runs once even
// when several threads arrive together; the others wait for its result. A table is returned when
// all the listed symbols were found, so a caller with a non-null pointer need not test single
// entries.
const PngLibrary* Png() {
    static const PngLibrary* const library = []() -> const PngLibrary* {
        // RTLD_NOW resolves the library's own references here, so a broken installation shows up
        // as a failed open and not in the middle of a later call. RTLD_LOCAL keeps its symbols out
        // of the lookup of libraries loaded afterwards.
        void* handle = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new PngLibrary();
        // The chain stops at the first symbol that is not found. An entry added to PngLibrary
        // needs its line here too: without it the member would stay null while Png() still answers
        // a table.
        const bool ok = LoadSymbol(handle, "png_create_read_struct", &lib->png_create_read_struct) &&
                        LoadSymbol(handle, "png_create_write_struct", &lib->png_create_write_struct) &&
                        LoadSymbol(handle, "png_create_info_struct", &lib->png_create_info_struct) &&
                        LoadSymbol(handle, "png_destroy_read_struct", &lib->png_destroy_read_struct) &&
                        LoadSymbol(handle, "png_destroy_write_struct", &lib->png_destroy_write_struct) &&
                        LoadSymbol(handle, "png_get_io_ptr", &lib->png_get_io_ptr) &&
                        LoadSymbol(handle, "png_error", &lib->png_error) &&
                        LoadSymbol(handle, "png_longjmp", &lib->png_longjmp) &&
                        LoadSymbol(handle, "png_set_longjmp_fn", &lib->png_set_longjmp_fn) &&
                        LoadSymbol(handle, "png_set_read_fn", &lib->png_set_read_fn) &&
                        LoadSymbol(handle, "png_set_write_fn", &lib->png_set_write_fn) &&
                        LoadSymbol(handle, "png_set_user_limits", &lib->png_set_user_limits) &&
                        LoadSymbol(handle, "png_read_info", &lib->png_read_info) &&
                        LoadSymbol(handle, "png_get_image_width", &lib->png_get_image_width) &&
                        LoadSymbol(handle, "png_get_image_height", &lib->png_get_image_height) &&
                        LoadSymbol(handle, "png_set_expand", &lib->png_set_expand) &&
                        LoadSymbol(handle, "png_set_strip_16", &lib->png_set_strip_16) &&
                        LoadSymbol(handle, "png_set_gray_to_rgb", &lib->png_set_gray_to_rgb) &&
                        LoadSymbol(handle, "png_set_add_alpha", &lib->png_set_add_alpha) &&
                        LoadSymbol(handle, "png_set_interlace_handling", &lib->png_set_interlace_handling) &&
                        LoadSymbol(handle, "png_read_update_info", &lib->png_read_update_info) &&
                        LoadSymbol(handle, "png_get_rowbytes", &lib->png_get_rowbytes) &&
                        LoadSymbol(handle, "png_read_image", &lib->png_read_image) &&
                        LoadSymbol(handle, "png_read_end", &lib->png_read_end) &&
                        LoadSymbol(handle, "png_set_IHDR", &lib->png_set_IHDR) &&
                        LoadSymbol(handle, "png_write_info", &lib->png_write_info) &&
                        LoadSymbol(handle, "png_write_row", &lib->png_write_row) &&
                        LoadSymbol(handle, "png_write_end", &lib->png_write_end) &&
                        LoadSymbol(handle, "png_image_begin_read_from_memory", &lib->png_image_begin_read_from_memory) &&
                        LoadSymbol(handle, "png_image_finish_read", &lib->png_image_finish_read) &&
                        LoadSymbol(handle, "png_image_free", &lib->png_image_free);
        if (ok) return lib;
        // A partly filled table is dropped. The null result is kept by the static like a good one,
        // so a failed load is not tried again in this process.
        delete lib;
        return nullptr;
    }();
    return library;
}

}  // namespace lexiscope::platform
