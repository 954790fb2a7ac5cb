// Fuzz target for text-line finding on arbitrary 1-bit images: the page map,
// border tracing, line search, joining passes, end specks and the layout tree.
// Every rectangle written must lie inside the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/dib.h"
#include "engine/base/languages.h"
#include "engine/layout/layout_tree.h"
#include "engine/layout/text_lines.h"

namespace {

using namespace lexiscope;

constexpr size_t kMaxInput = 1 << 16;
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 240;
constexpr int kMaxRects = 64;
// Languages of the builder's three roads: left to right, Arabic, Thai.
constexpr uint16_t kLanguages[] = {base::kLanguageEnglish, base::kLanguageArabic, base::kLanguageThai};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > kMaxInput) return 0;
    const int width = 1 + ((data[0] | (data[1] << 8)) % kMaxWidth);
    const int height = 1 + (data[2] % kMaxHeight);
    const uint16_t language = kLanguages[data[3] % 3];
    base::BITMAPPTR page;
    if (!base::CreateDib(&page, width, height, 1, 300, 300)) return 0;
    const size_t bytes = static_cast<size_t>(base::DibRowStride(width, 1)) * height;
    // The input is repeated over the page so small inputs still make dense pages.
    const uint8_t* body = data + 4;
    const size_t bodySize = size - 4;
    if (bodySize > 0)
        for (size_t i = 0; i < bytes; ++i) page.bits[i] = body[i % bodySize];
    else
        std::memset(page.bits, 0xFF, bytes);

    static const auto buffer = std::make_unique<layout::LineFinderBuffer>();
    int count = 0;
    layout::LineRect rects[kMaxRects];
    const int need = layout::GetLine_Skew(page, nullptr, 0, &count, rects, kMaxRects, language);
    if (need == static_cast<int>(sizeof(layout::LineFinderBuffer))) {
        const int rc = layout::GetLine_Skew(page, &buffer->tree, 0, &count, rects, kMaxRects, language);
        if (rc >= 0 || rc == layout::kStatusNodePoolExhausted) {
            if (count < 0 || count > kMaxRects) std::abort();
            for (int i = 0; i < count; ++i) {
                const layout::LineRect& r = rects[i];
                if (r.left < 0 || r.top < 0 || r.right >= width || r.bottom >= height || r.left > r.right ||
                    r.top > r.bottom)
                    std::abort();
            }
        }
    }
    base::FreeDib(&page);
    return 0;
}
