// libFuzzer target for the OCR bridge's image record over BMP bytes in
// memory: whatever the bytes, a record it answers must point inside them and
// every row it describes must be readable there (the sanitizers check each
// byte read below).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ocr/kd_ocr_controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    const auto record = lexiscope::ocr::KDOCRController::sharedInstance().imageMemoryFromImageData(&bytes);
    if (!record) return 0;
    lexiscope::base::DibHeader header;
    std::memcpy(&header, record->header, sizeof header);
    if (header.width < 1 || header.height < 1) std::abort();
    const uint64_t rowLength = (uint64_t(header.bitsPerPixel) * uint64_t(header.width) + 31) / 32 * 4;
    const uint8_t* end = bytes.data() + bytes.size();
    if (record->bits + rowLength * uint64_t(header.height) > end) std::abort();
    unsigned sum = 0;
    for (uint64_t i = 0; i < rowLength * uint64_t(header.height); ++i) sum += record->bits[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
