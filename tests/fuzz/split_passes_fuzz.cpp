// Fuzz target for the split passes: random glyph lines (boxes, bitmaps,
// candidate lists, the line image under them) through the Western European
// passes and the shared passes of the Greek, Cyrillic, Turkish and
// letters-and-digits instances, with scripted models that read every glyph
// at fixed distances. No crash, no out-of-bounds access, and every pass ends
// (libFuzzer's timeout catches a walk that does not).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances/western_european_split.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/model_set.h"
#include "engine/alphabetic/split_merge.h"
#include "engine/base/dib.h"
#include "tests/alphabetic/scripted_models.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;

constexpr size_t kMaxInput = 1 << 14;
constexpr int kMaxGlyphs = 24;
constexpr int kLineHeight = 48;
constexpr InstanceId kInstances[] = {InstanceId::kWeu, InstanceId::kGr, InstanceId::kRu, InstanceId::kTr,
                                     InstanceId::kAlnum};

// Model sets whose every glyph projects to the origin: class c lies at a
// fixed distance chosen from c, so readings vary from class to class.
bool Setup() {
    const auto level = [](int c) { return 100 + (c * 37) % 150; };
    for (InstanceId id : kInstances) {
        InitClassTables(id);
        alphabetic::testing::LoadScriptedModels(id, level, level);
    }
    return true;
}

// Reads bytes from the input, zero past its end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    if (size < 4 || size > kMaxInput) return 0;
    Reader in{data, size};
    const InstanceId id = kInstances[in.Byte() % std::size(kInstances)];
    const uint8_t italic = in.Byte() & 1;
    const int count = 1 + in.Byte() % kMaxGlyphs;
    const int classCount = TraitsOf(id).classCount;

    GlyphList list;
    if (!InitGlyphList(list, 64, 32)) return 0;
    const base::Rect16 whole{0, kLineHeight - 1, 2047, 0};
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, whole, 0);
    GlyphRecord* line = root != nullptr ? InsertLineRecord(list, root, nullptr, nullptr, whole, 0) : nullptr;
    if (line == nullptr) return 0;

    base::BITMAPPTR image;
    if (!base::CreateDib(&image, 2048, kLineHeight, 1, 300, 300)) return 0;
    const int64_t stride = base::DibRowStride(2048, 1);
    GlyphRecord* prev = nullptr;
    int x = 2;
    for (int i = 0; i < count && x < 1900; ++i) {
        const int w = 1 + in.Byte() % 60;
        const int h = 1 + in.Byte() % 40;
        const int bottom = in.Byte() % (kLineHeight - h + 1);
        const base::Rect16 box{static_cast<int16_t>(x), static_cast<int16_t>(bottom + h - 1),
                               static_cast<int16_t>(x + w - 1), static_cast<int16_t>(bottom)};
        GlyphRecord* g = InsertGlyphRecord(list, line, prev, nullptr, box, 0);
        if (g == nullptr) break;
        g->separator = (in.Byte() % 9) == 0 ? 1 : 0;
        g->preClassified = (in.Byte() % 7) == 0 ? 1 : 0;
        g->contextMark = in.Byte() & 1;
        g->grouped = in.Byte() & 1;
        g->positionFlags = in.Word();
        g->flagsSource = in.Byte() & 1;
        g->candidates.count = static_cast<uint16_t>(in.Byte() % 4);
        for (int k = 0; k < g->candidates.count; ++k) {
            g->candidates.classes[k] = static_cast<uint16_t>(in.Byte() % classCount);
            g->candidates.distances[k] = static_cast<uint16_t>(in.Word() % 5000);
        }
        g->bitmap = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h));
        if (g->bitmap == nullptr) break;
        const uint8_t seed = in.Byte();
        for (int p = 0; p < w * h; ++p) {
            const uint8_t bits = in.Byte() ^ seed;
            const bool ink = ((bits >> (p & 7)) & 1) != 0;
            g->bitmap[p] = ink ? 0 : 0xFF;
            if (ink) {
                const int px = x + p % w;
                const int py = bottom + p / w;
                image.bits[py * stride + px / 8] &= static_cast<uint8_t>(~(0x80 >> (px % 8)));
            }
        }
        prev = g;
        // Neighbours may overlap a little, but no glyph starts left of the image.
        x = std::max(0, x + w - static_cast<int>(in.Byte() % 4));
    }

    AlphabeticLineContext context;
    context.instance = id;
    if (CreateClassifierParams(context) == 1) {
        context.typicalWidth = 14;
        context.typicalHeight = 20;
        const ClassMask mask{7, nullptr, 0};
        const int16_t mode = static_cast<int16_t>(1 + in.Byte() % 3);
        if (id == InstanceId::kWeu) {
            for (int run = 0; run < 3; ++run) weu::SplitTouchingGlyphs(context, list, italic, mask, image, mode, run == 0);
            weu::SplitLowConfidenceGlyphs(context, line, list, 14, 20, italic, image, mask, nullptr, mode);
        } else {
            SplitTouchingGlyphs(context, list, italic, mask, image, false, mode);
            SplitLowConfidenceGlyphs(context, line, list, 14, 20, italic, mask, nullptr, mode);
        }
    }
    DestroyClassifierParams(context);
    base::FreeDib(&image);
    return 0;
}
