// Fuzz target for the context rules of the newer instances (Central European,
// Cyrillic, Turkish, Greek, Western European): random glyph lines (boxes,
// candidate lists, bitmaps, separators, position flags) with the line image
// they come from go through the instance's context pass in its three runs.
// Scripted model sets stand in for the trained ones, so the re-cuts, joins,
// the wide cut and the o-umlaut reading classify real pieces. No crash and
// no endless redo (libFuzzer's time-out) is the verdict.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/context_recut.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/model_set.h"
#include "engine/base/dib.h"
#include "tests/alphabetic/scripted_models.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;

constexpr InstanceId kInstances[] = {InstanceId::kEeu, InstanceId::kRu, InstanceId::kTr, InstanceId::kGr,
                                     InstanceId::kWeu};
constexpr size_t kMaxInput = 1 << 14;
constexpr int kMaxGlyphs = 48;
constexpr int kGlyphBytes = 8;
constexpr int kMaxImageWidth = 2048;
constexpr int kMaxImageHeight = 128;

// Model sets whose classes lie at distances spread by class index.
bool LoadModels() {
    const auto level = [](int c) { return 40 + (c * 37) % 200; };
    for (InstanceId id : kInstances) {
        InitClassTables(id);
        alphabetic::testing::LoadScriptedModels(id, level, level);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = LoadModels();
    (void)loaded;
    if (size < 4 || size > kMaxInput) return 0;
    const InstanceId id = kInstances[data[0] % std::size(kInstances)];
    const uint8_t italic = data[1] & 1;
    const int16_t mode = static_cast<int16_t>(2 + (data[1] >> 1) % 10);
    const int glyphs = std::min<int>(kMaxGlyphs, data[2] % (kMaxGlyphs + 1));
    const size_t table = 3 + static_cast<size_t>(glyphs) * kGlyphBytes;
    if (size < table) return 0;
    const uint8_t* pixels = data + table;
    const size_t pixelBytes = size - table;
    const int classCount = TraitsOf(id).classCount;

    GlyphList list;
    if (!InitGlyphList(list, 64, 32)) return 0;
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, base::Rect16{0, 100, 1000, 0}, 0);
    GlyphRecord* line = root != nullptr ? InsertLineRecord(list, root, nullptr, nullptr, base::Rect16{0, 100, 1000, 0}, 0)
                                        : nullptr;
    if (line == nullptr) return 0;

    // Glyph records: left advances by a signed step (overlaps and gaps), the
    // box and bottom from the bytes, a short candidate list of in-range classes.
    int x = 0, maxRight = 0, maxTop = 0;
    size_t p = 0;
    GlyphRecord* prev = nullptr;
    for (int i = 0; i < glyphs; ++i) {
        const uint8_t* b = data + 3 + static_cast<size_t>(i) * kGlyphBytes;
        x = std::max(0, x + static_cast<int8_t>(b[0]) % 24);
        const int w = 1 + b[1] % 40;
        const int bottom = b[2] % 48;
        const int h = 1 + b[3] % 48;
        const base::Rect16 box{static_cast<int16_t>(x), static_cast<int16_t>(bottom + h - 1),
                               static_cast<int16_t>(x + w - 1), static_cast<int16_t>(bottom)};
        GlyphRecord* g = InsertGlyphRecord(list, line, prev, nullptr, box, 0);
        if (g == nullptr) break;
        g->separator = (b[4] & 0x80) != 0 ? 1 : 0;
        g->positionFlags = static_cast<uint16_t>(b[5] | ((b[4] & 0x0F) << 8));
        const int count = 1 + b[6] % kMaxCandidates;
        g->candidates.count = static_cast<uint16_t>(count);
        for (int k = 0; k < count; ++k) {
            g->candidates.classes[k] = static_cast<uint16_t>((b[7] + 13 * k) % classCount);
            g->candidates.distances[k] = static_cast<uint16_t>(500 + 250 * k + 17 * b[(k + 1) % kGlyphBytes]);
        }
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
        g->bitmap = static_cast<uint8_t*>(std::malloc(n));
        if (g->bitmap == nullptr) return 0;
        int ink = 0;
        for (size_t k = 0; k < n; ++k) {
            const bool on = pixelBytes > 0 && (pixels[(p + k / 8) % pixelBytes] & (1 << (k % 8))) != 0;
            g->bitmap[k] = on ? 0 : 0xFF;
            ink += on ? 1 : 0;
        }
        p += (n + 7) / 8;
        g->inkCount = ink;
        maxRight = std::max(maxRight, x + w);
        maxTop = std::max(maxTop, bottom + h);
        prev = g;
    }

    // The line image: the glyphs' ink, clipped to the image (a box may reach past it).
    base::BITMAPPTR image{};
    const int iw = std::clamp(maxRight - (data[3] % 8), 1, kMaxImageWidth);
    const int ih = std::clamp(maxTop - (data[3] >> 5), 1, kMaxImageHeight);
    if (!base::CreateDib(&image, iw, ih, 1, 300, 300)) return 0;
    const int64_t stride = base::DibRowStride(iw, 1);
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        const int w = g->right - g->left + 1;
        for (int y = g->bottom; y <= g->top && y < ih; ++y) {
            for (int gx = g->left; gx <= g->right && gx < iw; ++gx) {
                if (g->bitmap[(y - g->bottom) * w + (gx - g->left)] == 0) {
                    image.bits[y * stride + gx / 8] &= static_cast<uint8_t>(~(0x80 >> (gx % 8)));
                }
            }
        }
    }

    AlphabeticLineContext context;
    context.instance = id;
    context.subLanguage = mode;
    if (CreateClassifierParams(context) == 0) {
        base::FreeDib(&image);
        return 0;
    }
    const uint16_t th = static_cast<uint16_t>(8 + data[3] % 40);
    const uint16_t tw = static_cast<uint16_t>(std::max<int>(2 * th / 3, 4 + data[2] % 30));
    context.typicalHeight = th;
    context.typicalWidth = tw;
    const ClassMask mask = LineClassMask(id, 7, mode);
    const uint8_t* types = StateOf(id).charTypes.empty() ? nullptr : StateOf(id).charTypes.data();
    for (uint8_t finalStage : {0, 1, 1}) {
        if (ApplyContextRules(context, list, line, types, th, tw, italic, finalStage, mask, &image) == 0) break;
    }
    PromoteAccentedVowelClasses(context, line);

    // Every record still has a bitmap of its box's size (read whole: the
    // address sanitizer catches a smaller one) and its ink count.
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->right < g->left || g->top < g->bottom || g->bitmap == nullptr) std::abort();
        if (g->candidates.count > kMaxCandidates) std::abort();
        const size_t n = static_cast<size_t>(g->right - g->left + 1) * static_cast<size_t>(g->top - g->bottom + 1);
        if (std::count(g->bitmap, g->bitmap + n, 0) != g->inkCount) std::abort();
    }
    DestroyClassifierParams(context);
    base::FreeDib(&image);
    return 0;
}
