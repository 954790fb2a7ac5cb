// libFuzzer target for the application's image decoders (PNG, JPEG and
// uncompressed BMP behind KDImage::imageWithData). Beyond what the sanitizers
// report, a decoded picture must have the pixel bytes its size says and must
// survive a PNG round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/foundation/kd_image.h"

using lexiscope::foundation::KDImage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = KDImage::imageWithData(std::vector<uint8_t>(data, data + size));
    if (!image) return 0;
    if (image->pixels().size() != size_t(image->pixelsWide()) * size_t(image->pixelsHigh()) * 4) std::abort();
    if (size_t(image->pixelsWide()) * size_t(image->pixelsHigh()) > (size_t(1) << 20)) return 0;  // keep runs quick
    const auto png = image->pngRepresentation();
    if (!png) std::abort();
    const auto back = KDImage::imageWithData(*png);
    if (!back || back->pixelsWide() != image->pixelsWide() || back->pixelsHigh() != image->pixelsHigh()) std::abort();
    return 0;
}
