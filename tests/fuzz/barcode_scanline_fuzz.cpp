// libFuzzer target for the barcode reader's scanline decoders and driver.
// Mode byte even: the rest is a run list (one width per byte, at most 420)
// handed to every width decoder read forward and backward, with a mask from
// two bytes. Mode byte odd: the rest is a small 1-bit image (width and
// height from two bytes, rows from the data, short rows left white) read by
// the whole driver, POSTNET included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/dib.h"
#include "engine/barcode/barcode.h"

using namespace lexiscope;
using namespace lexiscope::barcode;

namespace {

using WidthDecoder = bool (*)(BarcodeSlot&, int*, const BarcodeRunList&, int, BarcodeMask);
constexpr WidthDecoder kDecoders[] = {
    DecodeCode128, DecodeEan13Row, DecodeEan8,    DecodeEanUpc,  DecodeCode93,
    DecodeCode39Row, Decode2of5Row, DecodeInterleaved2of5Row, DecodeCodabar, DecodeMatrix2of5,
};

void CheckSlot(const BarcodeSlot& slot, bool read) {
    if (read && std::memchr(slot.data(), 0, slot.size()) == nullptr) std::abort();  // unterminated reading
}

void FuzzRunList(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const BarcodeMask mask = static_cast<BarcodeMask>(data[0] | (data[1] << 8));
    data += 2;
    size -= 2;
    BarcodeRunList list{};
    const int count = static_cast<int>(size < kMaxRunElements ? size : kMaxRunElements);
    for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)] = data[i];
    for (WidthDecoder decode : kDecoders) {
        BarcodeSlot slot{};
        int score = 0;
        CheckSlot(slot, decode(slot, &score, list, count, mask));
    }
}

void FuzzImage(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const int width = 1 + data[0];
    const int height = 1 + data[1] % 64;
    data += 2;
    size -= 2;
    base::BITMAPPTR image{};
    if (!base::CreateDib(&image, width, height, 1, 300, 300)) return;
    const size_t bytes = static_cast<size_t>(base::DibRowStride(width, 1)) * height;
    std::memcpy(image.bits, data, size < bytes ? size : bytes);
    char text[kBarcodeSlotBytes];
    BarcodeMask winner = 0;
    if (ScanBarcodeRows(image, text, kAllSymbologies, &winner) && std::memchr(text, 0, sizeof text) == nullptr)
        std::abort();
    base::FreeDib(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0) FuzzRunList(data + 1, size - 1);
    else FuzzImage(data + 1, size - 1);
    return 0;
}
