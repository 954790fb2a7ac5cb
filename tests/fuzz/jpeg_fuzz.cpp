// libFuzzer target for the JPEG memory reader: arbitrary bytes are decoded
// with and without the grey flag; an image it returns is walked whole so any
// size it got wrong shows up under AddressSanitizer, then released.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/base/image_files.h"

using namespace lexiscope::base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint8_t grey : {uint8_t(1), uint8_t(0)}) {
        BITMAPPTR* image = ReadJpegMemory(data, size, 1, grey);
        if (!image) continue;
        const DibHeader& h = *image->header;
        const int64_t rowBytes = DibRowStride(h.width, h.bitsPerPixel) * h.height;
        volatile uint32_t sum = 0;
        for (int64_t i = 0; i < rowBytes; ++i) sum = sum + image->bits[i];
        FreeJpegImage(image);
    }
    return 0;
}
