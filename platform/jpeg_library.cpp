// libjpeg opened on first use. See jpeg_library.h.
#include "platform/jpeg_library.h"
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace lexiscope::platform {
// The lambda runs on the first call only, and C++ makes other threads that arrive meanwhile wait
// for it. Its outcome is kept for the life of the process: a failed load is not tried again, so
// callers get either a pointer that stays valid until exit or null every time, and must test for
// null.
const JpegLibrary* Jpeg() {
    static const JpegLibrary* const library = []() -> const JpegLibrary* {
        // RTLD_NOW resolves the library's own symbols here, so an unresolved one shows up as a
        // failed load and not in the middle of an image. RTLD_LOCAL keeps its names from serving
        // later-loaded libraries.
        void* handle = dlopen("libjpeg.so.62", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new JpegLibrary();
        // The chain stops at the first symbol that fails, and a single failure rejects the whole
        // table, so callers need not test single entries.
        const bool ok = LoadSymbol(handle, "jpeg_std_error", &lib->jpeg_std_error) &&
                        LoadSymbol(handle, "jpeg_CreateDecompress", &lib->jpeg_CreateDecompress) &&
                        LoadSymbol(handle, "jpeg_CreateCompress", &lib->jpeg_CreateCompress) &&
                        LoadSymbol(handle, "jpeg_destroy_decompress", &lib->jpeg_destroy_decompress) &&
                        LoadSymbol(handle, "jpeg_destroy_compress", &lib->jpeg_destroy_compress) &&
                        LoadSymbol(handle, "jpeg_mem_src", &lib->jpeg_mem_src) &&
                        LoadSymbol(handle, "jpeg_mem_dest", &lib->jpeg_mem_dest) &&
                        LoadSymbol(handle, "jpeg_stdio_src", &lib->jpeg_stdio_src) &&
                        LoadSymbol(handle, "jpeg_stdio_dest", &lib->jpeg_stdio_dest) &&
                        LoadSymbol(handle, "jpeg_read_header", &lib->jpeg_read_header) &&
                        LoadSymbol(handle, "jpeg_start_decompress", &lib->jpeg_start_decompress) &&
                        LoadSymbol(handle, "jpeg_read_scanlines", &lib->jpeg_read_scanlines) &&
                        LoadSymbol(handle, "jpeg_finish_decompress", &lib->jpeg_finish_decompress) &&
                        LoadSymbol(handle, "jpeg_set_defaults", &lib->jpeg_set_defaults) &&
                        LoadSymbol(handle, "jpeg_set_quality", &lib->jpeg_set_quality) &&
                        LoadSymbol(handle, "jpeg_start_compress", &lib->jpeg_start_compress) &&
                        LoadSymbol(handle, "jpeg_write_scanlines", &lib->jpeg_write_scanlines) &&
                        LoadSymbol(handle, "jpeg_finish_compress", &lib->jpeg_finish_compress) &&
                        LoadSymbol(handle, "jpeg_resync_to_restart", &lib->jpeg_resync_to_restart);
        if (ok) return lib;
        delete lib;
        return nullptr;
    }();
    return library;
}

}  // namespace lexiscope::platform
