// libjpeg opened with dlopen by its first user: only reading and writing JPEG
// images needs it, and a library linked into the program would be loaded by
// every command at start-up (a dictionary lookup among them).
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace lexiscope::base {

// The library's entries, each under its own name (jpeg_create_decompress and
// jpeg_create_compress are macros over jpeg_CreateDecompress and jpeg_CreateCompress).
struct JpegLibrary {
    decltype(&::jpeg_std_error) jpeg_std_error = nullptr;
    decltype(&::jpeg_CreateDecompress) jpeg_CreateDecompress = nullptr;
    decltype(&::jpeg_CreateCompress) jpeg_CreateCompress = nullptr;
    decltype(&::jpeg_destroy_decompress) jpeg_destroy_decompress = nullptr;
    decltype(&::jpeg_destroy_compress) jpeg_destroy_compress = nullptr;
    decltype(&::jpeg_mem_src) jpeg_mem_src = nullptr;
    decltype(&::jpeg_mem_dest) jpeg_mem_dest = nullptr;
    decltype(&::jpeg_stdio_src) jpeg_stdio_src = nullptr;
    decltype(&::jpeg_stdio_dest) jpeg_stdio_dest = nullptr;
    decltype(&::jpeg_read_header) jpeg_read_header = nullptr;
    decltype(&::jpeg_start_decompress) jpeg_start_decompress = nullptr;
    decltype(&::jpeg_read_scanlines) jpeg_read_scanlines = nullptr;
    decltype(&::jpeg_skip_scanlines) jpeg_skip_scanlines = nullptr;
    decltype(&::jpeg_finish_decompress) jpeg_finish_decompress = nullptr;
    decltype(&::jpeg_set_defaults) jpeg_set_defaults = nullptr;
    decltype(&::jpeg_set_quality) jpeg_set_quality = nullptr;
    decltype(&::jpeg_start_compress) jpeg_start_compress = nullptr;
    decltype(&::jpeg_write_scanlines) jpeg_write_scanlines = nullptr;
    decltype(&::jpeg_finish_compress) jpeg_finish_compress = nullptr;
    decltype(&::jpeg_resync_to_restart) jpeg_resync_to_restart = nullptr;
};

// The loaded library; null when it cannot be loaded or lacks an entry. The
// library stays loaded until the process ends.
const JpegLibrary* Jpeg();

}  // namespace lexiscope::base
