// Glyph classification front end (see glyph_classification.h): shape category
// from the box, normalisation and features, class subset, prototype match,
// instance reorderings and look-alike resolution; and the conversion of
// classes into output codes at the end of the line pipeline.
#include "engine/alphabetic/glyph_classification.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_features.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/lookalike.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {

namespace {

// Subsets up to this size live on the stack (every instance but the Thai one).
constexpr int kStackSubsetClasses = 256;
// Greek output codes of capital and small pi (Windows-1253).
constexpr uint16_t kGreekCapitalPi = 0xD0;
constexpr uint16_t kGreekSmallPi = 0xF0;
// Letters-and-digits second set: classes 0..9 stand for the digits, 10..13 for A..D.
constexpr int kAlnumSecondSetDigits = 10;
// Together with the next constant this moves second-set classes into the main numbering:
// second-set class 3 becomes 52 + 3 = 55, and class 11 becomes 26 + (11 - 10) = 27.
constexpr int kFirstDigitClass = 52;
constexpr int kFirstCapitalClass = 26;
// Shape types of the single-glyph entries.
constexpr int kShapeTypeNarrow = 1;
constexpr int kShapeTypeFlatMark = 2;
constexpr int kShapeTypeSmallMark = 3;
// Arabic line categories: joining-form bits, doubled (x 0x10) with detached marks.
constexpr uint16_t kArabicIsolated = 0x1;
constexpr uint16_t kArabicInitial = 0x2;
constexpr uint16_t kArabicMedial = 0x4;
constexpr uint16_t kArabicFinal = 0x8;
// Moving a joining-form bit up four places gives its with-marks twin, so medial 0x4 becomes 0x40.
// The four plain bits fill the low nibble and cannot collide with the shifted ones.
constexpr int kArabicWithMarksShift = 4;
constexpr uint8_t kArabicMainBody = 1;
constexpr uint8_t kArabicVowelSign = 2;
// Sub-language BestFittingDistance passes to the instances that take one.
constexpr int kNoItalianSubLanguage = 8;

// Shape category bit of the Arabic instance or of the others.
uint16_t Pick(bool arabic, uint16_t arabicBit, uint16_t bit) { return arabic ? arabicBit : bit; }

// Box edges are inclusive, hence the + 1: left 10 and right 10 is a glyph one pixel wide.
template <class Record>
int Width(const Record& g) {
    return g.right - g.left + 1;
}
// The absolute difference makes the result independent of which way the vertical axis runs: edges
// 30 and 11 give 20 in either order.
template <class Record>
int Height(const Record& g) {
    return std::abs(g.top - g.bottom) + 1;
}

// The Arabic instance's category of a line glyph, from its piece data.
uint16_t ArabicLineCategory(const ArabicGlyphRecord& g, int typicalWidth, int typicalHeight) {
    const ArabicPieceData& piece = g.piece;
    // The output kind is settled before any size test, so a vowel sign keeps its category however
    // large it is, and other kinds that are not a main body get 0.
    if (piece.outputKind == kArabicVowelSign) return kArabicHarakat;
    if (piece.outputKind != kArabicMainBody) return 0;
    const int shift = piece.markCount > 0 ? kArabicWithMarksShift : 0;
    switch (piece.joiningForm) {
        case 1: return static_cast<uint16_t>(kArabicInitial << shift);
        case 2: return static_cast<uint16_t>(kArabicMedial << shift);
        case 3: return static_cast<uint16_t>(kArabicFinal << shift);
        default: break;
    }
    // Pieces without a joining form 1 to 3 are told apart by size. With a typical height of 40, a
    // height of 21 passes (42 > 40) and counts as isolated, while 20 falls through to the mark
    // test, where the mark count no longer matters.
    if (2 * Height(g) > typicalHeight) return static_cast<uint16_t>(kArabicIsolated << shift);
    return 2 * Width(g) > typicalWidth ? kArabicFlatMark : kArabicSmallMark;
}

// Greek: capital Pi read first with small pi third or later moves pi second.
void MovePiSecond(InstanceId id, CandidateList& list, int n) {
    // Fewer than three candidates leave nothing to move, because a small pi at index 1 is already
    // second.
    if (n < 3 || ClassCode(id, list.classes[0]) != kGreekCapitalPi) return;
    const int pi = ClassOfCode(id, kGreekSmallPi);
    for (int i = 2; i < n; ++i) {
        if (list.classes[i] != pi) continue;
        const uint16_t c = list.classes[i];
        const uint16_t d = list.distances[i];
        // Entries 1 to i - 1 slide down one place, from the back so that none is overwritten
        // before it is copied: Pi, x, y, pi becomes Pi, pi, x, y. Each distance travels with its
        // class, so after this step a candidate's rank must not be taken as proof of its distance
        // order.
        for (int k = i; k > 1; --k) {
            list.classes[k] = list.classes[k - 1];
            list.distances[k] = list.distances[k - 1];
        }
        list.classes[1] = c;
        list.distances[1] = d;
        return;
    }
}

// Writes the classification result into a record, or turns it into a separator.
template <class Record>
int StoreResult(AlphabeticLineContext& context, Record& glyph, uint16_t shape, const ClassMask& mask) {
    const int w = Width(glyph);
    const int h = Height(glyph);
    int found = -1;
    // The upper limits protect the casts below: a width of 65536 would wrap to 0 in 16 bits. A
    // glyph that fails this test is handled like one the classifier could not match.
    if (glyph.bitmap != nullptr && w >= 1 && h >= 1 && w <= UINT16_MAX && h <= UINT16_MAX) {
        const GlyphQuery query{static_cast<uint16_t>(w), static_cast<uint16_t>(h), shape, glyph.bitmap};
        found = ClassifyGlyph(context, query, glyph.candidates, mask);
    }
    // Every failure ends here, a failed allocation in ClassifyGlyph included. The change lasts:
    // ClassifyGlyphRecord and ClassifyIsolatedGlyph return early for a separator, so a later pass
    // does not try this glyph again unless the flag is cleared first.
    if (found < 0) {
        glyph.separator = 1;
        SetSeparatorPlaceholder(glyph.candidates);
        return -1;
    }
    return found;
}

}  // namespace

// Only entry 0 is written, and the count of 1 keeps readers off whatever older entries follow it.
// ConvertClassesToCodes skips separators, so this value is never looked up as a class index.
void SetSeparatorPlaceholder(CandidateList& list) {
    list.count = 1;
    list.classes[0] = kSeparatorCode;
    list.distances[0] = kSeparatorPlaceholderDistance;
    list.marker = 1;
}

uint16_t ShapeCategoryOfBox(int width, int height, int typicalWidth, int typicalHeight, bool arabic) {
    const unsigned w = static_cast<uint16_t>(width);
    const unsigned h = static_cast<uint16_t>(height);
    const unsigned W = static_cast<uint16_t>(typicalWidth);
    const unsigned H = static_cast<uint16_t>(typicalHeight);
    // Doubling replaces halving and so avoids rounding. For a typical size of 20 x 30, a box 8 x
    // 28 is tall (56 > 30) and narrow (16 < 20 and 24 < 28). A box 9 x 26 is not narrow, since 27
    // is not below 26. At height 15 the box is a mark (30 is not above 30): flat at width 12,
    // small at width 10.
    if (2 * h > H) {
        if (2 * w < W && 3 * w < h) return Pick(arabic, kArabicNarrow, kShapeNarrow);
        return 0;
    }
    if (2 * w > W) return Pick(arabic, kArabicFlatMark, kShapeFlatMark);
    return Pick(arabic, kArabicSmallMark, kShapeSmallMark);
}

// Returns the number of candidates stored, at least 1, or -1 on failure. The caller's list is
// assigned only at the very end, so on failure it still holds its former contents.
int ClassifyGlyph(AlphabeticLineContext& context, const GlyphQuery& query, CandidateList& out, const ClassMask& mask) {
    const InstanceId id = context.instance;
    if (query.bitmap == nullptr || query.width < 1 || query.height < 1) return -1;
    alignas(32) uint8_t grid[kGridBytes];
    if (!NormalizeGlyph64(query.width, query.height, query.bitmap, grid)) return -1;
    alignas(32) uint8_t features[kFeatureLength];
    ExtractGlyphFeatures(grid, query.width, query.height, features);

    // The subset: on the stack, or per call for the Thai instance's 1109 classes.
    const int classCount = ClassTables(id).classCount;
    uint16_t stackSubset[kStackSubsetClasses];
    DriverBlock<uint16_t> heapSubset;
    uint16_t* subset = stackSubset;
    // The subset can be as long as the class table, so the buffer is sized by the class count and
    // not by the number of classes the mask is expected to leave.
    if (classCount > kStackSubsetClasses) {
        heapSubset = AllocDriverBlock<uint16_t>(static_cast<size_t>(classCount));
        if (heapSubset == nullptr) return -1;
        subset = heapSubset.get();
    }
    const int subsetCount = SelectCandidateClasses(id, query, subset, mask);
    // Both conditions are needed: the mask bit selects the second set only for an instance whose
    // profile uses letters-and-digits masks. For other instances the same bit leaves the primary
    // classifier in use.
    const bool secondSet = ProfileOf(id).lettersDigitsMasks && (mask.maskByte & kAlnumSecondSetMask) != 0;
    ClassifierParams* params = secondSet ? context.secondary : context.primary;
    if (params == nullptr || subsetCount <= 0) return -1;
    const int found = MatchPrototypes(*params, features, subset, static_cast<int16_t>(subsetCount));
    // From here on subset may point at released memory and must not be read.
    heapSubset.reset();
    if (found <= 0) return -1;

    // Starting from a copy keeps the entries beyond n, and fields not set below, as the caller had
    // them.
    CandidateList list = out;
    const int n = std::min(found, kMaxCandidates);
    // The matches are read out of the classifier parameters held by the context, which
    // DistanceToClasses and later classifications use as well. They have to be copied before
    // another match runs on the same parameters.
    for (int i = 0; i < n; ++i) {
        int cls = params->candidates[i].classIndex;
        if (secondSet) {
            cls = cls < kAlnumSecondSetDigits ? kFirstDigitClass + cls
                                              : kFirstCapitalClass + (cls - kAlnumSecondSetDigits);
        }
        list.classes[i] = static_cast<uint16_t>(cls);
        // Distances are wider than the list's 16 bits and are capped: 70000 is stored as 65535,
        // where a plain cast would give 4464 and make a poor match look good.
        list.distances[i] = static_cast<uint16_t>(std::min<uint32_t>(params->candidates[i].distance, UINT16_MAX));
    }
    list.count = static_cast<uint16_t>(n);
    list.marker = 1;
    // The reorderings are kept to the main set; second-set results go out in the order in which
    // they were matched.
    if (!secondSet) {
        if (ProfileOf(id).movePiSecond) MovePiSecond(id, list, n);
        if (ProfileOf(id).lookalike.enabled) ResolveLookalikeCandidates(id, grid, query, list, false);
    }
    out = list;
    return n;
}

// Normalises the bitmap and extracts its features once, then matches each class alone so that each
// has its own distance. Shape category and class mask play no part. Returns the smallest distance,
// or -1 when nothing matched, in which case nearest is left unwritten.
int DistanceToClasses(AlphabeticLineContext& context, const uint8_t* bitmap, int width, int height,
                      const uint16_t* classes, int count, uint16_t* nearest) {
    if (bitmap == nullptr || classes == nullptr || width < 1 || height < 1 || context.primary == nullptr) return -1;
    alignas(32) uint8_t grid[kGridBytes];
    if (!NormalizeGlyph64(width, height, bitmap, grid)) return -1;
    alignas(32) uint8_t features[kFeatureLength];
    ExtractGlyphFeatures(grid, width, height, features);
    int best = -1;
    for (int i = 0; i < count; ++i) {
        uint16_t cls = classes[i];
        if (MatchPrototypes(*context.primary, features, &cls, 1) <= 0) continue;
        const int distance = static_cast<int>(std::min<uint32_t>(context.primary->candidates[0].distance, UINT16_MAX));
        // The strict comparison lets the earlier class win a tie, so the order of the caller's
        // array matters. Distances above 65535 were capped to the same value and tie as well.
        if (best < 0 || distance < best) {
            best = distance;
            if (nearest != nullptr) *nearest = classes[i];
        }
    }
    return best;
}

template <class Record>
int ClassifyGlyphRecord(AlphabeticLineContext& context, Record& glyph, uint16_t typicalWidth, uint16_t typicalHeight,
                        const ClassMask& mask) {
    if (glyph.separator) {
        SetSeparatorPlaceholder(glyph.candidates);
        return 0;
    }
    uint16_t shape = 0;
    // The choice is made at compile time because ArabicLineCategory accepts only the Arabic record
    // type; an ordinary if would have to compile that call for GlyphRecord too.
    if constexpr (std::is_same_v<Record, ArabicGlyphRecord>) {
        shape = ArabicLineCategory(glyph, typicalWidth, typicalHeight);
    } else {
        shape = ShapeCategoryOfBox(Width(glyph), Height(glyph), typicalWidth, typicalHeight);
    }
    return StoreResult(context, glyph, shape, mask);
}

template <class Record>
int ClassifyLineGlyphs(AlphabeticLineContext& context, Record* line, BasicGlyphList<Record>&, uint16_t typicalWidth,
                       uint16_t typicalHeight, const ClassMask& mask) {
    // Visits only the direct children of the line. A glyph that fails becomes a separator and the
    // loop goes on, so the result of 1 says nothing about individual glyphs, and a null line gives
    // 1 too.
    for (Record* g = line != nullptr ? line->firstChild : nullptr; g != nullptr; g = g->next) {
        // A preclassified glyph keeps the candidates it came with.
        if (!g->preClassified) ClassifyGlyphRecord(context, *g, typicalWidth, typicalHeight, mask);
    }
    return 1;
}

// The shape comes from the caller's type and not from the box, as there is no typical line size to
// compare with. Types other than 1, 2 and 3 leave the category at 0.
template <class Record>
int ClassifyIsolatedGlyph(AlphabeticLineContext& context, Record& glyph, int shapeType, const ClassMask& mask) {
    if (glyph.separator) {
        SetSeparatorPlaceholder(glyph.candidates);
        return 0;
    }
    const bool arabic = ProfileOf(context.instance).arabicShapes;
    uint16_t shape = 0;
    if (shapeType == kShapeTypeNarrow) shape = Pick(arabic, kArabicNarrow, kShapeNarrow);
    if (shapeType == kShapeTypeFlatMark) shape = Pick(arabic, kArabicFlatMark, kShapeFlatMark);
    if (shapeType == kShapeTypeSmallMark) shape = Pick(arabic, kArabicSmallMark, kShapeSmallMark);
    return StoreResult(context, glyph, shape, mask);
}

// Tries out a bitmap without touching a glyph record: a failure returns 0, leaves the list as it
// was and creates no separator. Success is reported as 1, not as the candidate count. Height needs
// no lower check, since an absolute value plus one is at least 1.
int ClassifyTrialGlyph(AlphabeticLineContext& context, const uint8_t* bitmap, const base::Rect16& box, CandidateList& out,
                       uint16_t typicalWidth, uint16_t typicalHeight, const ClassMask& mask) {
    const int w = box.right - box.left + 1;
    const int h = std::abs(box.top - box.bottom) + 1;
    if (bitmap == nullptr || w < 1 || w > UINT16_MAX || h > UINT16_MAX) return 0;
    const uint16_t shape =
        ShapeCategoryOfBox(w, h, typicalWidth, typicalHeight, ProfileOf(context.instance).arabicShapes);
    const GlyphQuery query{static_cast<uint16_t>(w), static_cast<uint16_t>(h), shape, bitmap};
    CandidateList list = out;
    if (ClassifyGlyph(context, query, list, mask) < 0) return 0;
    out = list;
    return 1;
}

uint16_t BestFittingDistance(InstanceId instance, const uint16_t* classes, const uint16_t* distances, int count,
                             uint16_t flags) {
    if (classes == nullptr || distances == nullptr || count <= 0) return kUnclassifiedDistance;
    const int n = std::min(count, kMaxCandidates);
    const int i = FirstFittingCandidate(instance, classes, n, flags, 0, kNoItalianSubLanguage);
    if (i < n) return distances[i];
    // With no fitting candidate the first distance is doubled as a penalty: 300 becomes 600, and
    // 40000 is capped at 65535 instead of wrapping.
    return static_cast<uint16_t>(std::min(2 * int{distances[0]}, int{UINT16_MAX}));
}

// Codes overwrite the class indexes in place, so this must run once per line and after every step
// that still reads classes; a second run would look codes up as if they were classes.
void ConvertClassesToCodes(InstanceId instance, GlyphRecord* line) {
    for (GlyphRecord* l = line; l != nullptr; l = l->next) {
        for (GlyphRecord* g = l->firstChild; g != nullptr; g = g->next) {
            if (g->separator || g->candidates.count == 0) continue;
            for (int i = 0; i < g->candidates.count && i < kMaxCandidates; ++i) {
                g->candidates.classes[i] = ClassCode(instance, g->candidates.classes[i]);
            }
        }
    }
}

// Unlike the overload above, this one starts from the root of the list and also removes glyphs
// left without candidates. Separators stay.
void ConvertClassesToCodes(InstanceId instance, GlyphList& list) {
    GlyphRecord* root = GetGlyphListRoot(list);
    for (GlyphRecord* l = root != nullptr ? root->firstChild : nullptr; l != nullptr; l = l->next) {
        for (GlyphRecord* g = l->firstChild; g != nullptr;) {
            // The successor is fetched first because the removal below may take g out of the
            // chain, after which its next pointer can no longer be relied on.
            GlyphRecord* next = g->next;
            if (!g->separator) {
                if (g->candidates.count == 0) {
                    RemoveGlyphRecord(list, g);
                } else {
                    for (int i = 0; i < g->candidates.count && i < kMaxCandidates; ++i) {
                        g->candidates.classes[i] = ClassCode(instance, g->candidates.classes[i]);
                    }
                }
            }
            g = next;
        }
    }
}

// The template bodies live in this source file, so other translation units can link only against
// the record types instantiated here. A new record type needs its own line below.
#define LEXISCOPE_INSTANTIATE_CLASSIFICATION(R)                                                              \
    template int ClassifyGlyphRecord<R>(AlphabeticLineContext&, R&, uint16_t, uint16_t, const ClassMask&);  \
    template int ClassifyLineGlyphs<R>(AlphabeticLineContext&, R*, BasicGlyphList<R>&, uint16_t, uint16_t, \
                                       const ClassMask&);                                                    \
    template int ClassifyIsolatedGlyph<R>(AlphabeticLineContext&, R&, int, const ClassMask&);

LEXISCOPE_INSTANTIATE_CLASSIFICATION(GlyphRecord)
LEXISCOPE_INSTANTIATE_CLASSIFICATION(ArabicGlyphRecord)
#undef LEXISCOPE_INSTANTIATE_CLASSIFICATION

}  // namespace lexiscope::alphabetic
