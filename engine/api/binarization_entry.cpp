// The bridge's binarisation call: corners as plain integers to the binariser.
#include "engine/api/binarization_entry.h"

#include "engine/image/binarize.h"

namespace lexiscope::api {

int GetBinarizationBitmap(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                          base::BITMAPPTR* output, uint8_t* work, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int interpolation) {
    if (output == nullptr) work = nullptr;  // a size query binarises nothing
    return image::GetBinarizationBitmap(width, height, bitsPerPixel, rows, output, work, image::ClipPoint{left, top},
                                        image::ClipPoint{right, bottom}, interpolation != 0);
}

}  // namespace lexiscope::api
