// libFuzzer target for the BMP reader: arbitrary bytes go through the memory
// reader; a record it accepts is walked whole (header, palette, rows) so any
// size it got wrong shows up under AddressSanitizer, then released.
#include <cstddef>
#include <cstdint>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"

using namespace lexiscope::base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BITMAPPTR record;
    if (ReadBmpMemory(data, size, &record) != kBmpReadOk) return 0;
    const DibHeader& h = *record.header;
    const int64_t rowBytes = DibRowStride(h.width, h.bitsPerPixel) * h.height;
    const int64_t paletteBytes = 4 * int64_t(DibPaletteEntries(h.bitsPerPixel));
    volatile uint32_t sum = 0;
    const auto* palette = reinterpret_cast<const uint8_t*>(record.palette);
    for (int64_t i = 0; i < paletteBytes; ++i) sum = sum + palette[i];
    for (int64_t i = 0; i < rowBytes; ++i) sum = sum + record.bits[i];
    FreeDib(&record);
    return 0;
}
