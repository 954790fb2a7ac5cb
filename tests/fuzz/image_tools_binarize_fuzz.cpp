// libFuzzer target for the image tools' binariser: the first bytes choose a
// small packed image (depth 1, 8, 24 or 32 bpp, width, height), the rest
// fills its palette and rows (short data leaves zeros). The image goes
// through BinarizeWithImageTools; a success must be a 1-bpp image of the
// same size in one block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/dib.h"
#include "engine/image/image_tools.h"

using namespace lexiscope;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    constexpr int kDepths[4] = {1, 8, 24, 32};
    const int bpp = kDepths[data[0] % 4];
    const int width = 1 + data[1] % 96;
    const int height = 1 + data[2] % 64;
    data += 3;
    size -= 3;
    const int64_t palette = 4 * int64_t(base::DibPaletteEntries(bpp));
    const int64_t rows = base::DibRowStride(width, bpp) * height;
    std::vector<uint8_t> block(size_t(base::kDibHeaderSize + palette + rows), 0);
    auto* header = reinterpret_cast<base::DibHeader*>(block.data());
    header->headerSize = base::kDibHeaderSize;
    header->width = width;
    header->height = height;
    header->planes = 1;
    header->bitsPerPixel = static_cast<uint16_t>(bpp);
    header->imageSize = static_cast<uint32_t>(rows);
    const size_t body = block.size() - base::kDibHeaderSize;
    std::memcpy(block.data() + base::kDibHeaderSize, data, size < body ? size : body);
    base::BITMAPPTR out;
    if (image::BinarizeWithImageTools(header, &out, 0) == 1) {
        if (out.header == nullptr || out.header->bitsPerPixel != 1 || out.header->width != width ||
            out.header->height != height)
            std::abort();
        std::free(out.header);
    } else if (out.header != nullptr) {
        std::abort();
    }
    return 0;
}
