// Geometric steps of the newer context rules (see context_recut.h): re-cuts,
// joins, the wide-glyph cut and the o-umlaut recovery (classes -> words).
//
// Notes:
//  1. Wide-glyph cut. With cE the column ink extents, cI the column ink
//     counts and Tw the typical width, a column x at least 2Tw/5 from both
//     edges bends by A[x] = (|cE[x-Tw/3] + cE[x+Tw/3] - 2cE[x]| / cE[x])^2
//     and B[x] the same over cI with Tw/6 (1000 where a neighbour column
//     falls outside or the column is empty). Columns bending by at least 4/5
//     of the largest bends are cuts. One to four cuts make pieces that share
//     their cut columns; none or more than that leave the glyph alone.
//  2. All crops and records of a cut are made first; when the pool runs out
//     for a later piece, the glyph keeps the columns right of the last piece
//     made, cropped in advance for each possible last piece.
#include "engine/alphabetic/context_recut.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/alphabetic/bitmap_rotate.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/base/dib_image.h"
#include "engine/base/malloc_block.h"

namespace lexiscope::alphabetic {
namespace {

// Class byte of the rule steps' classifications: letters, digits and symbols.
constexpr uint8_t kAllClassesByte = 7;
// A piece bitmap owned until a record takes it.
using PieceBitmap = base::MallocPtr<uint8_t>;

// A cropped piece waiting for its record.
struct Piece {
    base::Rect16 box{};
    PieceBitmap bitmap;
};

int WidthOf(const base::Rect16& b) { return int{b.right} - int{b.left} + 1; }
int HeightOf(const base::Rect16& b) { return std::abs(int{b.top} - int{b.bottom}) + 1; }

int32_t CountInkBytes(const uint8_t* bitmap, const base::Rect16& box) {
    if (bitmap == nullptr) return 0;
    const int64_t n = int64_t{WidthOf(box)} * HeightOf(box);
    int32_t ink = 0;
    for (int64_t i = 0; i < n; ++i) ink += bitmap[i] == 0 ? 1 : 0;
    return ink;
}

// The class mask of the steps' classifications: letters, digits and symbols
// of the line's mask table (the instance's static table of the sub-language
// when the caller has none).
ClassMask AllClasses(const AlphabeticLineContext& context, const ClassMask& mask) {
    if (mask.requestTable != nullptr) {
        const uint16_t word = mask.maskWord != 0 ? mask.maskWord : uint16_t{kAllClassesByte};
        return ClassMask{kAllClassesByte, mask.requestTable, word};
    }
    return ClassMask{kAllClassesByte, StaticLanguageMask(context.instance, context.subLanguage), kAllClassesByte};
}

// Crops columns first..last of a source bitmap into piece (box columns
// source.left + first .. source.left + last, rows trimmed to the ink).
bool CropPiece(const uint8_t* source, const base::Rect16& box, int first, int last, Piece& piece) {
    piece.box = box;
    piece.box.left = static_cast<int16_t>(box.left + first);
    piece.box.right = static_cast<int16_t>(box.left + last);
    piece.bitmap.reset(CropGlyphColumns(source, piece.box, WidthOf(box), HeightOf(box), first, last));
    return piece.bitmap != nullptr;
}

// A record takes a piece: box, bitmap (the old one is freed), classification,
// flags against its own neighbours and its ink count.
void TakePiece(AlphabeticLineContext& context, GlyphRecord& rec, Piece& piece, uint16_t th, uint16_t tw,
               const ClassMask& mask) {
    std::free(rec.bitmap);
    rec.bitmap = piece.bitmap.release();
    rec.SetBox(piece.box);
    ClassifyGlyphRecord(context, rec, tw, th, AllClasses(context, mask));
    rec.positionFlags = ComputeGlyphPositionFlags(context.instance, rec.Box(), rec.prev, rec.next, context.baseline,
                                                  context.typicalWidth, context.typicalHeight, 0);
    rec.flagsSource = rec.positionFlags != 0 ? kCutFlagsSource : static_cast<uint8_t>(kFlagsNotSet);
    rec.inkCount = CountInkBytes(rec.bitmap, rec.Box());
}

}  // namespace

int PromoteOrInsertClass(CandidateList& list, int classIndex) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    for (int i = 1; i < count; ++i) {
        if (list.classes[i] == classIndex) {
            PromoteCandidate(list, i);
            return 1;
        }
    }
    const uint16_t bestDistance = count > 0 ? list.distances[0] : kUnclassifiedDistance;
    const int kept = std::min(count, kMaxCandidates - 1);
    for (int i = kept; i > 0; --i) {
        list.classes[i] = list.classes[i - 1];
        list.distances[i] = list.distances[i - 1];
    }
    list.classes[0] = static_cast<uint16_t>(classIndex);
    list.distances[0] = bestDistance;
    list.count = static_cast<uint16_t>(std::min(count + 1, kMaxCandidates));
    return 1;
}

bool RecutGlyphPair(AlphabeticLineContext& context, uint16_t typicalHeight, uint16_t typicalWidth,
                    const ClassMask& mask, GlyphList& list, GlyphRecord* first, const uint8_t* source,
                    const base::Rect16& box, int c, GlyphRecord* dropAfterCrop) {
    if (first == nullptr || first->next == nullptr || source == nullptr) return false;
    const int sw = WidthOf(box);
    if (c < 0 || c > sw - 2 || HeightOf(box) <= 0) return false;
    Piece left, right;
    if (!CropPiece(source, box, 0, c, left) || !CropPiece(source, box, c + 1, sw - 1, right)) return false;
    GlyphRecord* second = first->next;
    if (dropAfterCrop != nullptr && dropAfterCrop != first && dropAfterCrop != second) {
        RemoveGlyphRecord(list, dropAfterCrop);
    }
    TakePiece(context, *first, left, typicalHeight, typicalWidth, mask);
    TakePiece(context, *second, right, typicalHeight, typicalWidth, mask);
    return true;
}

int ExtentValleyCutColumn(const uint8_t* bitmap, int width, int height) {
    if (bitmap == nullptr || width < 4 || height < 1) return -1;
    DriverBlock<uint16_t> extents = AllocDriverBlock<uint16_t>(static_cast<size_t>(width));
    if (extents == nullptr) return -1;
    const uint16_t* E = extents.get();
    ColumnInkExtents(bitmap, width, height, extents.get());
    const int q1 = width / 4;
    const int q3 = 3 * width / 4;
    int v = q1;
    for (int x = q1; x <= q3 && x < width; ++x) {
        if (E[x] < E[v]) v = x;
    }
    const int m = E[v];
    int i = v;
    while (i > q1 && E[i] < m + 3) --i;
    int k = v;
    while (k < q3 && k < width - 1 && E[k] < m + 3) ++k;
    return i + (4 * (k - i)) / 10;
}

int MiddleRowCutColumn(const uint8_t* bitmap, int width, int height) {
    if (bitmap == nullptr || width < 1 || height < 1) return -1;
    const uint8_t* row = bitmap + static_cast<size_t>(height / 2) * static_cast<size_t>(width);
    int runs = 0;
    int secondEnd = -1;
    for (int x = 0; x < width; ++x) {
        const bool ink = row[x] == 0;
        const bool starts = ink && (x == 0 || row[x - 1] != 0);
        if (!starts) continue;
        ++runs;
        if (runs == 2) {
            int e = x;
            while (e < width && row[e] == 0) ++e;
            secondEnd = e;
        } else if (runs == 3) {
            const int s = x - 1;
            if (secondEnd < s) return (secondEnd + s) / 2;
            return -1;
        }
    }
    return -1;
}

bool ForceJoinWithNext(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, uint16_t typicalHeight,
                       uint16_t typicalWidth, const ClassMask& mask) {
    if (glyph == nullptr || glyph->next == nullptr) return false;
    base::Rect16 box{};
    DriverBlock<uint8_t> u = UnionWithNextGlyph(&box, *glyph);
    if (u == nullptr) return false;
    // The record owns its bitmap through free(); copy the union into such a block.
    const size_t bytes = static_cast<size_t>(WidthOf(box)) * static_cast<size_t>(HeightOf(box));
    PieceBitmap owned(static_cast<uint8_t*>(std::malloc(bytes)));
    if (owned == nullptr) return false;
    std::memcpy(owned.get(), u.get(), bytes);
    RemoveGlyphRecord(list, glyph->next);
    std::free(glyph->bitmap);
    glyph->bitmap = owned.release();
    glyph->SetBox(box);
    ClassifyGlyphRecord(context, *glyph, typicalWidth, typicalHeight, AllClasses(context, mask));
    glyph->positionFlags = ComputeGlyphPositionFlags(context.instance, glyph->Box(), glyph->prev, glyph->next,
                                                     context.baseline, context.typicalWidth, context.typicalHeight, 0);
    glyph->flagsSource = glyph->positionFlags != 0 ? kCutFlagsSource : static_cast<uint8_t>(kFlagsNotSet);
    glyph->inkCount = CountInkBytes(glyph->bitmap, glyph->Box());
    return true;
}

bool JoinPercentSign(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, uint16_t typicalHeight,
                     uint16_t typicalWidth, uint8_t italic, const ClassMask& mask) {
    if (glyph == nullptr || glyph->next == nullptr || glyph->next->next == nullptr) return false;
    GlyphRecord* slash = glyph->next;
    GlyphRecord* last = slash->next;
    if (glyph->bitmap == nullptr || slash->bitmap == nullptr || last->bitmap == nullptr) return false;
    base::Rect16 firstBox{};
    DriverBlock<uint8_t> firstUnion = UnionWithNextGlyph(&firstBox, *glyph);
    if (firstUnion == nullptr) return false;
    base::Rect16 box{};
    DriverBlock<uint8_t> u = UnionGlyphBitmaps(&box, firstBox, last->Box(), firstUnion.get(), last->bitmap);
    if (u == nullptr) return false;
    const size_t bytes = static_cast<size_t>(WidthOf(box)) * static_cast<size_t>(HeightOf(box));
    PieceBitmap owned(static_cast<uint8_t*>(std::malloc(bytes)));
    if (owned == nullptr) return false;
    std::memcpy(owned.get(), u.get(), bytes);

    CandidateList read{};
    const bool classified =
        ClassifyTrialGlyph(context, owned.get(), box, read, typicalWidth, typicalHeight, AllClasses(context, mask)) != 0 &&
        read.count > 0;
    if (!classified) SetSeparatorPlaceholder(read);

    RemoveGlyphRecord(list, last);
    RemoveGlyphRecord(list, slash);
    std::free(glyph->bitmap);
    glyph->bitmap = owned.release();
    glyph->SetBox(box);
    glyph->candidates = read;
    if (!classified) glyph->separator = 1;
    glyph->grouped = 0;
    glyph->preClassified = 1;
    glyph->positionFlags = ComputeGlyphPositionFlags(context.instance, glyph->Box(), glyph->prev, glyph->next,
                                                     context.baseline, typicalWidth, typicalHeight, italic);
    glyph->flagsSource = glyph->positionFlags != 0 ? kJoinFlagsSource : static_cast<uint8_t>(kFlagsNotSet);
    glyph->inkCount = CountInkBytes(glyph->bitmap, glyph->Box());
    return true;
}

namespace {

// Cuts of a wide glyph: at most this many.
constexpr int kMaxWideCuts = 4;
// Bend of a column whose neighbour falls outside the glyph or that is empty.
constexpr int64_t kBendOutside = 1000;
// Greek form: a looser second test keeps this many columns after the last cut.
constexpr int kLooseCutSpacing = 5;
// Western European single cut: refusals.
constexpr uint16_t kWideRefusalBest = 3499;
constexpr uint16_t kPieceScoreHigh = 2300;
constexpr uint16_t kPieceScoreLow = 1900;

// Squared relative bend of profile P at x with offset o.
int64_t Bend(const uint16_t* P, int width, int x, int o) {
    if (x - o < 0 || x + o >= width || P[x] == 0) return kBendOutside;
    const int64_t q = std::llabs(int64_t{P[x - o]} + P[x + o] - 2 * int64_t{P[x]}) / P[x];
    return q * q;
}

// The cut columns of a wide glyph; count written to *n (kMaxWideCuts + 1
// means "too many"). False when a profile cannot be allocated.
bool FindWideCuts(const uint8_t* bitmap, int w, int h, int tw, WideCutForm form, std::array<int, kMaxWideCuts>& cuts,
                  int* n) {
    *n = 0;
    const int j = (2 * tw) / 5;
    if (w <= 2 * j) return true;
    DriverBlock<uint16_t> counts = AllocDriverBlock<uint16_t>(static_cast<size_t>(w));
    DriverBlock<uint16_t> extents = AllocDriverBlock<uint16_t>(static_cast<size_t>(w));
    DriverBlock<int64_t> bendA = AllocDriverBlock<int64_t>(static_cast<size_t>(w));
    DriverBlock<int64_t> bendB = AllocDriverBlock<int64_t>(static_cast<size_t>(w));
    if (counts == nullptr || extents == nullptr || bendA == nullptr || bendB == nullptr) return false;
    std::fill_n(counts.get(), w, uint16_t{0});
    ColumnInkCounts(bitmap, w, h, counts.get());
    ColumnInkExtents(bitmap, w, h, extents.get());
    int64_t maxA = 0, maxB = 0;
    for (int x = j; x < w - j; ++x) {
        bendA.get()[x] = Bend(extents.get(), w, x, tw / 3);
        bendB.get()[x] = Bend(counts.get(), w, x, tw / 6);
        maxA = std::max(maxA, bendA.get()[x]);
        maxB = std::max(maxB, bendB.get()[x]);
    }
    // A profile without any bend (a solid block) has nowhere to cut; with a
    // zero threshold every column would pass.
    if (maxA == 0 || maxB == 0) return true;
    const int64_t tA = 8 * maxA / 10;
    const int64_t tB = 8 * maxB / 10;
    int last = -1;
    for (int x = j; x < w - j; ++x) {
        const int64_t a = bendA.get()[x];
        const int64_t b = bendB.get()[x];
        bool cut = a >= tA && b >= tB;
        if (!cut && form == WideCutForm::kGreek) {
            cut = 3 * a >= 4 * tA && 2 * b >= tB && (last < 0 || x > last + kLooseCutSpacing);
        }
        if (!cut) continue;
        if (*n < kMaxWideCuts) cuts[static_cast<size_t>(*n)] = x;
        ++*n;
        last = x;
        if (*n > kMaxWideCuts) return true;
    }
    return true;
}

// Two to four cuts (and the Greek single cut): pieces before the glyph.
int CutIntoPieces(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, uint16_t th, uint16_t tw,
                  const ClassMask& mask, const std::array<int, kMaxWideCuts>& cuts, int n) {
    const base::Rect16 box = glyph->Box();
    const int w = WidthOf(box);
    std::array<Piece, kMaxWideCuts> pieces;
    std::array<Piece, kMaxWideCuts> rests;  // rests[k]: the glyph's columns when pieces 0..k were made
    for (int k = 0; k < n; ++k) {
        const int from = k == 0 ? 0 : cuts[static_cast<size_t>(k - 1)];
        if (!CropPiece(glyph->bitmap, box, from, cuts[static_cast<size_t>(k)], pieces[static_cast<size_t>(k)]) ||
            !CropPiece(glyph->bitmap, box, cuts[static_cast<size_t>(k)], w - 1, rests[static_cast<size_t>(k)])) {
            return 0;
        }
    }
    GlyphRecord* before = glyph->prev;
    GlyphRecord* next = glyph->next;
    int made = 0;
    for (int k = 0; k < n; ++k) {
        Piece& p = pieces[static_cast<size_t>(k)];
        GlyphRecord* rec = InsertGlyphRecord(list, glyph->parent, glyph->prev, glyph, p.box, glyph->auxValue);
        if (rec == nullptr) break;
        rec->bitmap = p.bitmap.release();
        ClassifyGlyphRecord(context, *rec, tw, th, AllClasses(context, mask));
        rec->positionFlags = ComputeGlyphPositionFlags(context.instance, rec->Box(), before, next, context.baseline,
                                                       context.typicalWidth, context.typicalHeight, 0);
        rec->flagsSource = rec->positionFlags != 0 ? kCutFlagsSource : static_cast<uint8_t>(kFlagsNotSet);
        rec->inkCount = CountInkBytes(rec->bitmap, rec->Box());
        ++made;
    }
    if (made == 0) return 0;
    Piece& rest = rests[static_cast<size_t>(made - 1)];
    std::free(glyph->bitmap);
    glyph->bitmap = rest.bitmap.release();
    glyph->SetBox(rest.box);
    ClassifyGlyphRecord(context, *glyph, tw, th, AllClasses(context, mask));
    glyph->positionFlags = ComputeGlyphPositionFlags(context.instance, glyph->Box(), before, next, context.baseline,
                                                     context.typicalWidth, context.typicalHeight, 0);
    glyph->flagsSource = glyph->positionFlags != 0 ? kCutFlagsSource : static_cast<uint8_t>(kFlagsNotSet);
    glyph->inkCount = CountInkBytes(glyph->bitmap, glyph->Box());
    return made;
}

// A piece read as a trial glyph.
struct ReadPiece {
    Piece piece;
    CandidateList read{};
    uint16_t flags = 0;
    uint16_t score = 0;
    uint16_t code = 0;
};

bool ReadTrialPiece(AlphabeticLineContext& context, const GlyphRecord& glyph, int first, int last, uint16_t th,
                    uint16_t tw, const ClassMask& mask, ReadPiece& out) {
    if (!CropPiece(glyph.bitmap, glyph.Box(), first, last, out.piece)) return false;
    if (ClassifyTrialGlyph(context, out.piece.bitmap.get(), out.piece.box, out.read, tw, th, AllClasses(context, mask)) == 0 ||
        out.read.count == 0) {
        return false;
    }
    out.flags = ComputeGlyphPositionFlags(context.instance, out.piece.box, glyph.prev, glyph.next, context.baseline,
                                          context.typicalWidth, context.typicalHeight, 0);
    out.score = BestFittingDistance(context.instance, out.read.classes, out.read.distances, out.read.count, out.flags);
    out.code = ClassCode(context.instance, out.read.classes[0]);
    return true;
}

bool AmongUV(uint16_t c) { return c == 'U' || c == 'V' || c == 'u' || c == 'v'; }
bool IsStroke(uint16_t c) { return c == '1' || c == 'I' || c == 'l' || c == '|'; }

// Western European single cut: both pieces are read and the cut refused
// where the pieces only look like the halves of the wide letter.
int CutOnceIfPiecesRead(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, uint16_t th,
                        uint16_t tw, const ClassMask& mask, int c) {
    const int w = glyph->right - glyph->left + 1;
    ReadPiece left, right;
    if (!ReadTrialPiece(context, *glyph, 0, c, th, tw, mask, left) ||
        !ReadTrialPiece(context, *glyph, c, w - 1, th, tw, mask, right)) {
        return 0;
    }
    const uint16_t b = ClassCode(context.instance, glyph->candidates.classes[0]);
    const uint16_t d0 = glyph->candidates.distances[0];
    const bool refused =
        ((b == 'W' || b == 'w') && d0 <= kWideRefusalBest && AmongUV(left.code) && AmongUV(right.code) &&
         left.score > kPieceScoreHigh && right.score > kPieceScoreHigh) ||
        (b == 'M' && left.code == 'N' && IsStroke(right.code) && left.score > kPieceScoreHigh &&
         right.score > kPieceScoreLow) ||
        (b == 'm' && left.code == 'n' && (right.code == 'n' || right.code == '7') && left.score > kPieceScoreHigh &&
         right.score > kPieceScoreLow);
    if (refused) return 0;
    GlyphRecord* rec = InsertGlyphRecord(list, glyph->parent, glyph->prev, glyph, left.piece.box, glyph->auxValue);
    if (rec == nullptr) return 0;
    const auto take = [&](GlyphRecord& r, ReadPiece& p) {
        std::free(r.bitmap);
        r.bitmap = p.piece.bitmap.release();
        r.SetBox(p.piece.box);
        r.candidates = p.read;
        r.positionFlags = p.flags;
        r.flagsSource = p.flags != 0 ? kCutFlagsSource : static_cast<uint8_t>(kFlagsNotSet);
        RerankCandidatesByPosition(context, r);
        r.inkCount = CountInkBytes(r.bitmap, r.Box());
    };
    take(*rec, left);
    take(*glyph, right);
    return 1;
}

}  // namespace

int CutWideGlyph(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, uint16_t typicalHeight,
                 uint16_t typicalWidth, const ClassMask& mask, WideCutForm form) {
    if (glyph == nullptr || glyph->bitmap == nullptr || glyph->parent == nullptr || glyph->candidates.count == 0) {
        return 0;
    }
    const int w = glyph->right - glyph->left + 1;
    const int h = std::abs(glyph->top - glyph->bottom) + 1;
    if (w <= 0 || h <= 0) return 0;
    std::array<int, kMaxWideCuts> cuts{};
    int n = 0;
    if (!FindWideCuts(glyph->bitmap, w, h, typicalWidth, form, cuts, &n)) return 0;
    if (n == 0 || n > kMaxWideCuts) return 0;
    if (n == 1 && form == WideCutForm::kWesternEuropean) {
        return CutOnceIfPiecesRead(context, list, glyph, typicalHeight, typicalWidth, mask, cuts[0]);
    }
    return CutIntoPieces(context, list, glyph, typicalHeight, typicalWidth, mask, cuts, n);
}

namespace {

// Codes of the o-umlaut and the room for one recognised glyph's candidates.
constexpr uint16_t kSmallOUmlaut = 0xF6;
constexpr uint16_t kCapitalOUmlaut = 0xD6;
constexpr size_t kGlyphAnswerBytes = 2 + kMaxCandidates;

}  // namespace

OUmlautResult RecoverOUmlaut(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph,
                             const base::BITMAPPTR& lineImage, int16_t subLanguage, uint16_t maskWord) {
    if (glyph == nullptr || glyph->candidates.count == 0 || glyph->bitmap == nullptr) {
        return OUmlautResult::kUnchanged;
    }
    GlyphRecord* m1 = glyph->next;
    GlyphRecord* m2 = m1 != nullptr ? m1->next : nullptr;
    if (m2 == nullptr || m1->bitmap == nullptr || m2->bitmap == nullptr) return OUmlautResult::kUnchanged;
    if (lineImage.header == nullptr || lineImage.bits == nullptr) return OUmlautResult::kUnchanged;

    // The glyph with its marks, clipped to the line image.
    base::Rect16 box = glyph->Box();
    box.top = std::max({glyph->top, m1->top, m2->top});
    const int imageWidth = static_cast<uint16_t>(lineImage.header->width);
    const int imageHeight = static_cast<uint16_t>(lineImage.header->height);
    box.left = static_cast<int16_t>(std::max<int>(box.left, 0));
    box.bottom = static_cast<int16_t>(std::max<int>(box.bottom, 0));
    box.right = static_cast<int16_t>(std::min<int>(box.right, imageWidth - 1));
    box.top = static_cast<int16_t>(std::min<int>(box.top, imageHeight - 1));
    if (box.right < box.left || box.top < box.bottom) return OUmlautResult::kUnchanged;

    // The new bitmap first: the union of the three records, which covers
    // exactly the glyph's columns from its bottom to the higher mark's top.
    base::Rect16 pairBox{};
    DriverBlock<uint8_t> pair =
        UnionGlyphBitmaps(&pairBox, glyph->Box(), m1->Box(), glyph->bitmap, m1->bitmap);
    if (pair == nullptr) return OUmlautResult::kUnchanged;
    base::Rect16 unionBox{};
    DriverBlock<uint8_t> all = UnionGlyphBitmaps(&unionBox, pairBox, m2->Box(), pair.get(), m2->bitmap);
    if (all == nullptr) return OUmlautResult::kUnchanged;
    const size_t bytes = static_cast<size_t>(WidthOf(unionBox)) * static_cast<size_t>(HeightOf(unionBox));
    PieceBitmap owned(static_cast<uint8_t*>(std::malloc(bytes)));
    if (owned == nullptr) return OUmlautResult::kUnchanged;
    std::memcpy(owned.get(), all.get(), bytes);

    base::DibImage cut;
    if (CutAndRotateBox(box.Packed(), kOrientUnchanged, cut.Mutable(), lineImage) == 0) return OUmlautResult::kUnchanged;
    std::array<uint8_t, kGlyphAnswerBytes> answer{};
    const int ok = EngineRecognizeGlyph(context.instance, answer.data(), answer.size(),
                                        maskWord != 0 ? maskWord : kAllClassesByte, subLanguage, cut.Record());
    cut.Reset();
    if (ok == 0) return OUmlautResult::kFailed;
    if (answer[0] == 0) return OUmlautResult::kUnchanged;
    const uint16_t code = answer[1];
    if (code != kSmallOUmlaut && code != kCapitalOUmlaut) return OUmlautResult::kUnchanged;
    const bool capital = ClassCode(context.instance, glyph->candidates.classes[0]) == 'O';
    const int cls = ClassOfCode(context.instance, capital ? kCapitalOUmlaut : kSmallOUmlaut);
    if (cls < 0 || cls >= TraitsOf(context.instance).classCount) return OUmlautResult::kUnchanged;

    // Box, bitmap, ink count and class change together.
    RemoveGlyphRecord(list, m2);
    RemoveGlyphRecord(list, m1);
    std::free(glyph->bitmap);
    glyph->bitmap = owned.release();
    glyph->SetBox(unionBox);
    glyph->inkCount = CountInkBytes(glyph->bitmap, glyph->Box());
    glyph->candidates.classes[0] = static_cast<uint16_t>(cls);
    return OUmlautResult::kJoined;
}

namespace {

// Sub-language of Italian lines in the Western European instance.
constexpr int16_t kItalianSubLanguage = 5;
// A raised mark read a or o is the letter with its grave accent, which is
// how Italian writes its accented a and o (à, ò).
constexpr uint16_t kGraveA = 0xE0;
constexpr uint16_t kGraveO = 0xF2;

}  // namespace

void PromoteAccentedVowelClasses(AlphabeticLineContext& context, GlyphRecord* line) {
    if (line == nullptr || context.subLanguage != kItalianSubLanguage) return;
    const InstanceId id = context.instance;
    const int graveA = ClassOfCode(id, kGraveA);
    const int graveO = ClassOfCode(id, kGraveO);
    const int classCount = TraitsOf(id).classCount;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator != 0 || g->candidates.count == 0) continue;
        const uint16_t f = g->positionFlags;
        if ((f & kPosRaised) == 0 || (f & (kPosSmallMark | kPosFlatMark)) == 0) continue;
        const uint16_t code = ClassCode(id, g->candidates.classes[0]);
        const int target = code == 'a' ? graveA : code == 'o' ? graveO : -1;
        if (target < 0 || target >= classCount) continue;
        const int count = std::min<int>(g->candidates.count, kMaxCandidates);
        g->candidates.classes[count - 1] = static_cast<uint16_t>(target);
        g->candidates.distances[count - 1] = 1;
        PromoteCandidate(g->candidates, count - 1);
    }
}

}  // namespace lexiscope::alphabetic
