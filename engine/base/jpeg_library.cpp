// libjpeg opened on first use. See jpeg_library.h.
#include "engine/base/jpeg_library.h"

#include <dlfcn.h>

namespace lexiscope::base {
namespace {

// F is deduced from the field that `out` points to, so the cast is unchecked: `name` has to be the
// symbol whose declaration gave that field its type.
template <typename F>
bool Load(void* handle, const char* name, F* out) {
    // A null handle must not reach dlsym: on glibc it equals RTLD_DEFAULT and would search the
    // symbols already loaded in the process instead of failing.
    void* symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
    *out = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

}  // namespace

const JpegLibrary* Jpeg() {
    // The static's initialiser runs once, even when several threads make the first call together.
    // A null result is kept too, so a failed load is not tried again.
    static const JpegLibrary* const library = []() -> const JpegLibrary* {
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL
        // keeps the library's symbols from resolving references in libraries loaded afterwards.
        void* handle = dlopen("libjpeg.so.62", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new JpegLibrary();
        // The chain stops at the first entry not found; after a failed dlopen that is
        // jpeg_std_error.
        const bool ok = Load(handle, "jpeg_std_error", &lib->jpeg_std_error) &&
                        Load(handle, "jpeg_CreateDecompress", &lib->jpeg_CreateDecompress) &&
                        Load(handle, "jpeg_CreateCompress", &lib->jpeg_CreateCompress) &&
                        Load(handle, "jpeg_destroy_decompress", &lib->jpeg_destroy_decompress) &&
                        Load(handle, "jpeg_destroy_compress", &lib->jpeg_destroy_compress) &&
                        Load(handle, "jpeg_mem_src", &lib->jpeg_mem_src) &&
                        Load(handle, "jpeg_mem_dest", &lib->jpeg_mem_dest) &&
                        Load(handle, "jpeg_stdio_src", &lib->jpeg_stdio_src) &&
                        Load(handle, "jpeg_stdio_dest", &lib->jpeg_stdio_dest) &&
                        Load(handle, "jpeg_read_header", &lib->jpeg_read_header) &&
                        Load(handle, "jpeg_start_decompress", &lib->jpeg_start_decompress) &&
                        Load(handle, "jpeg_read_scanlines", &lib->jpeg_read_scanlines) &&
                        Load(handle, "jpeg_skip_scanlines", &lib->jpeg_skip_scanlines) &&
                        Load(handle, "jpeg_finish_decompress", &lib->jpeg_finish_decompress) &&
                        Load(handle, "jpeg_set_defaults", &lib->jpeg_set_defaults) &&
                        Load(handle, "jpeg_set_quality", &lib->jpeg_set_quality) &&
                        Load(handle, "jpeg_start_compress", &lib->jpeg_start_compress) &&
                        Load(handle, "jpeg_write_scanlines", &lib->jpeg_write_scanlines) &&
                        Load(handle, "jpeg_finish_compress", &lib->jpeg_finish_compress) &&
                        Load(handle, "jpeg_resync_to_restart", &lib->jpeg_resync_to_restart);
        if (ok) return lib;
        // A partly filled table is never handed out, so callers test one pointer, not each entry.
        delete lib;
        return nullptr;
    }();
    return library;
}

}  // namespace lexiscope::base
