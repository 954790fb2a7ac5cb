// Fuzz target for the second-generation merge passes: random glyph lines
// (boxes that may overlap or stack, random bitmaps, readings, distances,
// position flags and word spaces) go through the broken-glyph and the
// narrow-pair pass of one of the five instance forms, with a scripted
// classifier and a word test that accepts some words. The passes must not
// crash, must leave a consistent list and must end: the number of trials is
// bounded by the glyph count, so a walk that redoes a pair without end traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/broken_glyph_merge.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/line_context.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;

constexpr size_t kMaxInput = 1 << 14;
constexpr int kMaxGlyphs = 48;
constexpr int kMaxSide = 40;
// Bytes of one glyph's description.
constexpr size_t kGlyphBytes = 8;

// Reads the input byte by byte; zeros once it runs out.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
};

// Accepts a word when a hash of it falls in one of three slots of eight.
int HashedWordTest(InstanceId, int16_t, const char* word) {
    uint32_t h = 2166136261u;
    for (const char* p = word; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
    return (h % 8) < 3 ? 1 : -1;
}

const MergeFormTraits* const kForms[] = {&kGreekMergeForm, &kCyrillicMergeForm, &kTurkishMergeForm,
                                         &kLettersDigitsMergeForm, &kWesternEuropeanMergeForm};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > kMaxInput) return 0;
    Bytes in{data, size};
    const MergeFormTraits& form = *kForms[in.Next() % 5];
    const InstanceId id = form.instance;
    InitClassTables(id);
    const int classCount = ClassTables(id).classCount;
    const uint8_t italic = in.Next() & 1;
    const uint8_t seed = in.Next();
    const int glyphs = std::min<int>(kMaxGlyphs, static_cast<int>((size - 3) / kGlyphBytes));

    GlyphList list;
    if (!InitGlyphList(list, 64, 32)) return 0;
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, base::Rect16{0, 100, 4000, 0}, 0);
    GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, base::Rect16{0, 60, 4000, 0}, 0);
    if (root == nullptr || line == nullptr) return 0;
    GlyphRecord* prev = nullptr;
    int x = 0;
    for (int i = 0; i < glyphs; ++i) {
        // Left edge steps forward by -8 .. +23 columns: pieces may overlap.
        x = std::max(0, x + static_cast<int>(in.Next() % 32) - 8);
        const int w = 1 + in.Next() % kMaxSide;
        const int bottom = in.Next() % 30;
        const int h = 1 + in.Next() % kMaxSide;
        const base::Rect16 box{static_cast<int16_t>(x), static_cast<int16_t>(bottom + h - 1),
                               static_cast<int16_t>(x + w - 1), static_cast<int16_t>(bottom)};
        GlyphRecord* g = InsertGlyphRecord(list, line, prev, nullptr, box, 0);
        if (g == nullptr) break;
        const uint8_t kind = in.Next();
        const uint8_t cls = in.Next();
        const uint8_t dist = in.Next();
        const uint8_t flags = in.Next();
        g->separator = (kind % 11) == 0 ? 1 : 0;
        g->candidates.count = 1 + kind % 3;
        for (int c = 0; c < g->candidates.count; ++c) {
            g->candidates.classes[c] = static_cast<uint16_t>((cls + 7 * c) % classCount);
            g->candidates.distances[c] = static_cast<uint16_t>(300 + 20 * dist + 100 * c);
        }
        g->candidates.marker = 1;
        g->positionFlags = static_cast<uint16_t>((flags & 0xF0) | ((flags & 0x0F) << 8 & 0x300) | (flags & 0x0E));
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
        g->bitmap = static_cast<uint8_t*>(std::malloc(n));
        if (g->bitmap == nullptr) break;
        for (size_t p = 0; p < n; ++p) g->bitmap[p] = ((p * 31 + kind + seed) % 5) < 2 ? 0 : 0xFF;
        g->inkCount = static_cast<int32_t>(std::count(g->bitmap, g->bitmap + n, 0));
        prev = g;
    }

    // Each glyph is tested with at most a few successors and each test
    // makes at most three trials; far more means a pair is redone.
    const long trialLimit = 24L * (glyphs + 2);
    long trials = 0;
    MergeFormTestHooks hooks;
    hooks.classifyTrial = [&](const base::Rect16& box, const uint8_t*, CandidateList& out) {
        if (++trials > trialLimit) __builtin_trap();
        out.count = 2;
        out.classes[0] = static_cast<uint16_t>((box.left * 7 + box.right + seed) % classCount);
        out.classes[1] = static_cast<uint16_t>((box.top + seed) % classCount);
        out.distances[0] = static_cast<uint16_t>(400 + (box.right * 53 + box.top * 11 + seed) % 3000);
        out.distances[1] = static_cast<uint16_t>(out.distances[0] + 200);
        out.marker = 1;
        return (box.left + box.top + seed) % 23 != 0;  // now and then out of memory
    };
    hooks.trialFlags = [&](const base::Rect16& box) -> uint16_t {
        return static_cast<uint16_t>(((box.top ^ seed) & 0xF0) | ((box.bottom & 3) << 8));
    };
    SetMergeFormTestHooks(&hooks);
    AlphabeticLineContext context;
    context.instance = id;
    context.typicalWidth = 20;
    context.typicalHeight = 30;
    const ClassMask mask{7, nullptr, 0};
    for (int pass = 0; pass < 2; ++pass) {
        MergeBrokenGlyphsForm(form, context, line, list, 20, 30, italic, mask, 1, HashedWordTest);
    }
    MergeNarrowPairsForm(form, context, line, list, 20, 30, italic, mask, 1, HashedWordTest);
    SetMergeFormTestHooks(nullptr);

    // The list stays linked both ways and every ink count matches its bitmap.
    const GlyphRecord* before = nullptr;
    for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->prev != before || g->parent != line || g->left > g->right || g->bottom > g->top) __builtin_trap();
        if (g->bitmap != nullptr) {
            const size_t n = static_cast<size_t>(g->right - g->left + 1) * static_cast<size_t>(g->top - g->bottom + 1);
            if (g->inkCount != std::count(g->bitmap, g->bitmap + n, 0)) __builtin_trap();
        }
        before = g;
    }
    return 0;
}
