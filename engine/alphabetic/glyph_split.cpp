// Glyph cutting of the alphabetic recogniser: cut search, cut evaluation, the
// italic deskew and SplitTouchingGlyphs, which runs right after the first
// classification and cuts over-wide glyphs at their weak columns (glyphs ->
// classes). The word-guided split and the low-confidence pass live in
// glyph_split_words.cpp.
//
// Notes:
//  1. Columns are counted from the glyph's left edge; a cut column belongs to
//     both pieces it separates.
//  2. Piece bitmaps come from CropGlyphColumns and stay owned by CutPiece until
//     a record takes them; every early return releases them.
//  3. Every record changed here gets new position flags (source kFlagsFromCut,
//     0 when the flags are 0) and its ink recounted.
#include "engine/alphabetic/glyph_split.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/english_words.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/split_merge.h"

namespace lexiscope::alphabetic {

using namespace split_detail;

namespace {

// The English list holds the word itself, whatever its suffix mask.
int EnglishListsWord(int16_t mode, const char* word) { return LookupWord8(mode, word, kAttrAnyWord) == 0 ? 1 : 0; }

}  // namespace

// wideLineMargin lets CutWideGlyph pass its wide-line flag on, which halves the margin
// FindCutColumns keeps free at the sides. greedyLeftEdgeClause adds the nearLeft condition to
// ScanCutsGreedily, and wideMwException spares some wide M and W readings in SplitTouchingGlyphs.
constexpr SplitTraits kEnglishSplitTraits{
    .wideLineMargin = true,
    .greedyLeftEdgeClause = true,
    .greedyVwLookahead = false,
    .wideMwException = true,
    .trademarkAndQuoteRules = true,
    .pieceClassChecks = false,
    .rerankBeforeRefusals = false,
    .clearWordPerWord = false,
    .wordLetters = kEnglishSplitWordLetters,
    .touchingPairCut = true,
    .lowPairCut = true,
    .mShapedPairs = "rn",
    .listsWord = EnglishListsWord,
};
// With greedyLeftEdgeClause off, nearLeft in ScanCutsGreedily is true for every cut.
// greedyVwLookahead turns on the comparison of a V piece with a longer W piece there. listsWord is
// not set here and keeps the default of its declaration.
constexpr SplitTraits kCentralEuropeanSplitTraits{
    .wideLineMargin = false,
    .greedyLeftEdgeClause = false,
    .greedyVwLookahead = true,
    .wideMwException = false,
    .trademarkAndQuoteRules = false,
    .pieceClassChecks = true,
    .rerankBeforeRefusals = true,
    .clearWordPerWord = true,
    .wordLetters = kCentralEuropeanSplitWordLetters,
    .touchingPairCut = true,
    .lowPairCut = true,
    .mShapedPairs = "rn",
    .anyCandidatePieces = true,
};

namespace {

// Crops columns [a, b] of the glyph and scores the crop; the position flags are
// computed between `left` and `right`.
bool ScorePiece(AlphabeticLineContext& context, const GlyphRecord& glyph, const GlyphRecord* left,
                const GlyphRecord* right, int a, int b, uint16_t tw, uint16_t th, const ClassMask& mask,
                CutPiece& piece) {
    // The piece is cleared first because callers may pass one that was used before. After a
    // refusal it holds no bitmap and its score is kNoPieceScore.
    piece.bitmap.reset();
    piece.candidates = CandidateList{};
    piece.flags = 0;
    piece.score = kNoPieceScore;
    const int width = Width(glyph);
    if (!HasUsableBitmap(glyph) || a < 0 || b < a || b >= width) return false;
    piece.box = base::Rect16{static_cast<int16_t>(glyph.left + a), glyph.top, static_cast<int16_t>(glyph.left + b),
                       glyph.bottom};
    piece.auxValue = glyph.auxValue;
    piece.bitmap.reset(CropGlyphColumns(glyph.bitmap, piece.box, width, Height(glyph), a, b));
    if (piece.bitmap == nullptr) return false;
    if (ClassifyTrialGlyph(context, piece.bitmap.get(), piece.box, piece.candidates, tw, th, mask) == 0) {
        piece.bitmap.reset();
        return false;
    }
    piece.flags = ComputeGlyphPositionFlags(context.instance, piece.box, left, right, context.baseline,
                                            context.typicalWidth, context.typicalHeight, 0);
    // The flags must be computed before this call, since the distance is chosen from the
    // candidates under those flags.
    piece.score = BestFittingDistance(context.instance, piece.candidates.classes, piece.candidates.distances,
                                      piece.candidates.count, piece.flags);
    return true;
}

// Gives a record its own columns [a, W - 1], its rows narrowed to the ink of
// those columns, classifies it afresh and computes its flags between `left`
// and its right neighbour. The columns are moved to the front of the
// record's own bitmap (the smaller image always fits in the old block), so
// this step cannot fail once pieces to the left of the record were made:
// the record never keeps columns that a piece already holds. False (record
// unchanged) for a column outside the record.
bool KeepRightColumns(AlphabeticLineContext& context, GlyphRecord& glyph, const GlyphRecord* left, int a,
                      uint16_t tw, uint16_t th, const ClassMask& mask) {
    // The old width and height are kept in locals because the record's box changes further down,
    // while the row offsets must still use the old row length.
    const int width = Width(glyph);
    const int height = Height(glyph);
    if (a <= 0 || a >= width || !HasUsableBitmap(glyph)) return false;
    auto rowHasInk = [&](int y) {
        const uint8_t* row = glyph.bitmap + static_cast<size_t>(y) * width;
        for (int x = a; x < width; ++x) {
            if (row[x] == kInk) return true;
        }
        return false;
    };
    // When no row has ink, r0 runs up to height and the loop for r1 does not start. The check
    // after both loops recognises this case by r0 == height.
    int r0 = 0;
    while (r0 < height && !rowHasInk(r0)) ++r0;
    int r1 = height - 1;
    while (r1 > r0 && !rowHasInk(r1)) --r1;
    if (r0 == height) {  // no ink in those columns: all rows stay
        r0 = 0;
        r1 = height - 1;
    }
    const int kept = width - a;
    // Rows are moved in rising order. Each target ends before the next row's source begins, so no
    // unread row is overwritten. memmove is needed because a row's source and target can overlap.
    // With width 20 and a = 12, each kept row shrinks to 8 bytes.
    for (int y = r0; y <= r1; ++y) {
        std::memmove(glyph.bitmap + static_cast<size_t>(y - r0) * kept, glyph.bitmap + static_cast<size_t>(y) * width + a,
                     static_cast<size_t>(kept));
    }
    // The old bottom is saved because both new edges are derived from it. With bottom 100, r0 = 2
    // and r1 = 9, the new box runs from 102 to 109.
    const int16_t bottom = glyph.bottom;
    glyph.left = static_cast<int16_t>(glyph.left + a);
    glyph.bottom = static_cast<int16_t>(bottom + r0);
    glyph.top = static_cast<int16_t>(bottom + r1);
    // Bitmap and box must agree again before this point, because classification, flags and ink
    // count all work from the changed record.
    ClassifyGlyphRecord(context, glyph, tw, th, mask);
    glyph.positionFlags = ComputeGlyphPositionFlags(context.instance, glyph.Box(), left, glyph.next,
                                                    context.baseline, context.typicalWidth, context.typicalHeight, 0);
    glyph.flagsSource = CutSource(glyph.positionFlags);
    glyph.inkCount = CountInk(glyph.bitmap, int64_t{Width(glyph)} * Height(glyph));
    return true;
}

// Direct split of CutWideGlyph at cuts[0 .. r-1].
void SplitAtCuts(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, const uint16_t* cuts, int r,
                 uint16_t tw, uint16_t th, const ClassMask& mask) {
    // Every insertion makes the new piece glyph.prev. The neighbour from before the split is kept
    // so that all pieces get their flags against the same left neighbour.
    GlyphRecord* const leftBefore = glyph.prev;
    GlyphRecord* const line = glyph.parent;
    const int width = Width(glyph);
    int start = 0;
    for (int i = 0; i < r; ++i) {
        const int q = cuts[i];
        // Cuts must rise strictly and lie inside the glyph. A cut that does not ends the loop, and
        // the columns not yet handed out stay with the glyph.
        if (q <= start || q >= width) break;
        base::Rect16 box{static_cast<int16_t>(glyph.left + start), glyph.top, static_cast<int16_t>(glyph.left + q),
                   glyph.bottom};
        // With width 30 and cuts 10 and 20, the pieces are columns 0..10 and 10..20, and the glyph
        // keeps 20..29.
        DriverBlock<uint8_t> bitmap(CropGlyphColumns(glyph.bitmap, box, width, Height(glyph), start, q));
        if (bitmap == nullptr) break;
        GlyphRecord* rec = InsertGlyphRecord(list, line, glyph.prev, &glyph, box, glyph.auxValue);
        if (rec == nullptr) break;
        // Ownership passes to the record only once it exists. If the insertion fails, the block
        // frees the crop on leaving the loop.
        rec->bitmap = bitmap.release();
        ClassifyGlyphRecord(context, *rec, tw, th, mask);
        rec->positionFlags = ComputeGlyphPositionFlags(context.instance, box, leftBefore, glyph.next,
                                                       context.baseline, context.typicalWidth,
                                                       context.typicalHeight, 0);
        rec->flagsSource = CutSource(rec->positionFlags);
        rec->inkCount = CountInk(rec->bitmap, int64_t{Width(*rec)} * Height(*rec));
        // The start moves only after a piece is in the list, so after an early break the glyph
        // still keeps every column that no piece holds.
        start = q;
    }
    if (start > 0) KeepRightColumns(context, glyph, leftBefore, start, tw, th, mask);
}

// Greedy scan of CutWideGlyph over n >= 3 cuts, on the glyph's records.
void SplitGreedily(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, const uint16_t* cuts, int n,
                   uint16_t d, uint16_t tw, uint16_t th, const ClassMask& mask) {
    GlyphRecord* const leftBefore = glyph.prev;
    GlyphRecord* const rightNeighbour = glyph.next;
    GreedyScanSteps steps;
    // Pieces are cropped from the glyph's own bitmap, which insertions leave alone. The cut
    // columns therefore stay valid until the scan ends.
    steps.score = [&](int a, int b, CutPiece& p) {
        return ScorePiece(context, glyph, leftBefore, rightNeighbour, a, b, tw, th, mask, p);
    };
    steps.insert = [&](CutPiece& p) { return InsertSplitPieces(list, glyph, p, kFlagsFromCut) != nullptr; };
    steps.becomePiece = [&](CutPiece& p) { TakePiece(glyph, p); };
    // Zero means either that nothing was inserted or that the glyph has already become the last
    // piece. Its columns must not be reduced in either case.
    const int keep = ScanCutsGreedily(context.instance, steps, cuts, n, Width(glyph), d, tw);
    if (keep > 0) KeepRightColumns(context, glyph, leftBefore, keep, tw, th, mask);
}

}  // namespace

DriverBlock<uint16_t> split_detail::GlyphColumnInk(const GlyphRecord& g) {
    const int width = Width(g);
    DriverBlock<uint16_t> ink = AllocDriverBlock<uint16_t>(static_cast<size_t>(width));
    if (ink == nullptr) return ink;
    // ColumnInkCounts adds to what the array holds, so it has to start at zero.
    std::memset(ink.get(), 0, sizeof(uint16_t) * static_cast<size_t>(width));
    ColumnInkCounts(g.bitmap, width, Height(g), ink.get());
    return ink;
}

// The result tells the caller how to go on. Null ink means memory ran out, and cut means this step
// has dealt with the glyph. Otherwise the glyph is unchanged, and its ink counts and score are
// ready for another attempt. With three or more cuts, cut is set whether or not the scan inserted
// a piece.
WeakColumnCuts split_detail::CutAtWeakColumns(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph,
                                              uint16_t tw, uint16_t th, const ClassMask& mask, bool wideMargin) {
    WeakColumnCuts result;
    result.ink = GlyphColumnInk(glyph);
    const int width = Width(glyph);
    DriverBlock<uint16_t> extents = AllocDriverBlock<uint16_t>(static_cast<size_t>(width));
    if (result.ink == nullptr || extents == nullptr) {
        // The counts are dropped even if only the extents failed, because null ink is the caller's
        // sign of failure.
        result.ink.reset();
        return result;
    }
    ColumnInkExtents(glyph.bitmap, width, Height(glyph), extents.get());
    uint16_t cuts[kMaxCutColumns];
    const int n = FindCutColumns(cuts, glyph, tw, result.ink.get(), extents.get(), wideMargin);
    result.cutCount = n;
    // The score is read before any split, since splitting gives the record new candidates and
    // flags.
    result.score = GlyphScore(context.instance, glyph);
    if (n >= 3) {
        SplitGreedily(context, list, glyph, cuts, n, result.score, tw, th, mask);
        result.cut = true;
    } else if (n >= 1) {
        // This call may replace cuts[0] by cuts[1], so SplitAtCuts has to be given the same array
        // afterwards.
        const int r = EvaluateGlyphCut(context, cuts, n, glyph, tw, th, mask);
        if (r > 0) {
            SplitAtCuts(context, list, glyph, cuts, r, tw, th, mask);
            result.cut = true;
        }
    }
    return result;
}

// The piece must hold a bitmap: the record's old one is freed and the piece's block takes its
// place. The box is set before the count because Width and Height are read from the record.
void split_detail::TakePiece(GlyphRecord& rec, CutPiece& piece) {
    std::free(rec.bitmap);
    rec.bitmap = piece.bitmap.release();
    rec.SetBox(piece.box);
    rec.candidates = piece.candidates;
    rec.positionFlags = piece.flags;
    rec.flagsSource = CutSource(piece.flags);
    rec.inkCount = CountInk(rec.bitmap, int64_t{Width(rec)} * Height(rec));
}

// A lower score is a better reading. It depends on the position flags as well as the candidates,
// so it can change when the flags are recomputed.
uint16_t GlyphScore(InstanceId id, const GlyphRecord& glyph) {
    return BestFittingDistance(id, glyph.candidates.classes, glyph.candidates.distances, glyph.candidates.count,
                               glyph.positionFlags);
}

// The neighbours are those the glyph has at the time of the call, whereas SplitGreedily fixes them
// before its first insertion.
bool ScoreGlyphPiece(AlphabeticLineContext& context, const GlyphRecord& glyph, int a, int b, uint16_t tw,
                     uint16_t th, const ClassMask& mask, CutPiece& piece) {
    return ScorePiece(context, glyph, glyph.prev, glyph.next, a, b, tw, th, mask, piece);
}

// Returns how many columns were written to cuts, in rising order and never column 0. Zero stands
// for no cut found, but also for null arrays, a box of a single row or column, an oversized glyph
// or failed allocation.
int FindCutColumns(uint16_t* cuts, const GlyphRecord& glyph, uint16_t tw, const uint16_t* inkCounts,
                   const uint16_t* inkExtents, bool wideLine) {
    if (cuts == nullptr || inkCounts == nullptr || inkExtents == nullptr) return 0;
    if (glyph.left >= glyph.right || glyph.bottom >= glyph.top) return 0;
    const int width = Width(glyph);
    const int height = Height(glyph);
    if (int64_t{width} * height > kMaxGlyphBytes) return 0;
    // With tw = 40, the first 10 columns are left out on a wide line and the first 20 otherwise.
    // The marking loop keeps the same distance from the right edge.
    const int margin = tw >> (wideLine ? 2 : 1);
    DriverBlock<uint8_t> marks = AllocDriverBlock<uint8_t>(static_cast<size_t>(width));
    if (marks == nullptr) return 0;
    uint8_t* mark = marks.get();
    std::memset(mark, 0, static_cast<size_t>(width));
    const uint16_t* ink = inkCounts;
    const uint16_t* ext = inkExtents;

    // 1. Weak columns (1) and jumps of the ink extent (2).
    for (int i = margin; i < width - 1 && i < width - margin; ++i) {
        // Solid means that background inside the column's span is less than half its ink. Ink 12
        // with extent 15 passes (3 < 6), ink 12 with extent 20 does not. Columns with 0 or 1 ink
        // pixel cannot pass and rely on `thin`.
        const bool solid = std::abs(int{ink[i]} - int{ext[i]}) < ink[i] / 2;
        const bool thin = ink[i] < 3;
        if (2 * std::abs(int{ext[i + 1]} - int{ext[i]}) > height && (solid || thin)) {
            // The mark goes to the less inked of the two columns, the right one on equal ink.
            // Writing to i + 1 is why the loop stops before the last column.
            mark[ink[i] >= ink[i + 1] ? i + 1 : i] = 2;
        } else if ((height >= 4 * int{ink[i]} && ext[i] < height / 3 && (solid || thin)) ||
                   (height >= 6 * int{ink[i]} && 2 * int{ext[i]} > height)) {
            // Two kinds of column are weak. At height 30, ink 3 with extent 5 is a short thin
            // link. Ink 5 with extent 20 is a few pixels spread over more than half the height. A
            // blank column counts as the first kind from height 3 upwards.
            mark[i] = 1;
        }
    }
    // 2. Each run of weak columns is cut at its least inked column; ties lean
    //    towards the middle of the glyph.
    for (int i = margin; i < width;) {
        // A run has to begin with a weak column. A jump mark met outside a run is passed over and
        // stays a cut.
        if (mark[i] != 1) {
            ++i;
            continue;
        }
        int best = i;
        int k = i + 1;
        // Jump marks inside the run do not end it and keep their value, so one run can leave
        // several cuts for the next step to thin out.
        for (; k < width && mark[k] != 0; ++k) {
            // On equal ink the choice moves right only while k is left of the middle. With width
            // 40 and equal ink in columns 15 to 24, it ends at column 19.
            if (ink[k] < ink[best] || (ink[k] == ink[best] && 2 * k < width)) best = k;
        }
        if (best != 0) mark[best] = 2;
        i = k;
    }
    // 3. Of two cuts closer than a quarter of the typical width, the one with
    //    less ink stays (the earlier one on equal ink).
    mark[0] = 0;
    // This is the last cut still standing, or -1 before the first. Each new cut is compared with
    // this one alone.
    int previous = -1;
    for (int j = 1; j < width; ++j) {
        if (mark[j] != 2) continue;
        // With tw = 40, cuts 9 columns apart compete and cuts 10 apart both stay.
        if (previous >= 0 && 4 * (j - previous) < int{tw}) {
            if (ink[j] >= ink[previous]) {
                mark[j] = 0;
                continue;
            }
            mark[previous] = 0;
        }
        previous = j;
    }
    // 4. Report.
    int n = 0;
    // When there are more cuts than the array holds, the leftmost ones are reported.
    for (int j = 1; j < width && n < kMaxCutColumns; ++j) {
        if (mark[j] == 2) cuts[n++] = static_cast<uint16_t>(j);
    }
    return n;
}

// Answers 1 to cut and 0 to leave the glyph whole. d is the score of the uncut glyph, and lower is
// better. The left piece is scored and tested first, so a poor one saves classifying the right
// piece.
int DecideOneCut(const PieceScorer& score, int c, int width, uint16_t d, bool wide) {
    if (c <= 0 || c >= width) return 0;
    const int X = wide ? kPairLimitWide : kPairLimit;
    const int Y = wide ? int{d} : kPieceCap;
    const PieceReading left = score(0, c);
    if (!left.ok) return 0;
    const int L = left.score;
    // The left piece must beat the whole glyph by a margin: with d = 1100, L may be at most 1000.
    if (110 * L > 100 * int{d} || L > Y) return 0;
    const PieceReading right = score(c, width - 1);
    if (!right.ok) return 0;
    const int R = right.score;
    if (L + R > 2 * X) return 0;
    // Together the pieces must stay under twice the whole glyph's score: with d = 1000, L + R may
    // reach 1900.
    if (100 * (L + R) > 190 * int{d}) return 0;
    if (L > d || R > d) return 0;
    if (L > kBothPiecesPoor && R > kBothPiecesPoor) return 0;
    if (R > Y) return 0;
    // A w cut at its middle can read as two good v shapes, so this pair is refused whatever its
    // scores.
    if (IsCode(left.code, 'V', 'v') && IsCode(right.code, 'V', 'v')) return 0;
    return 1;
}

// Answers 0 for no cut, 1 for a cut at cuts[0] and 2 for both cuts. When the second column alone
// wins, it is copied into cuts[0], so the caller must read the array after the call. Any piece
// that cannot be scored ends the decision with 0.
int DecideTwoCuts(const PieceScorer& score, uint16_t* cuts, int width, uint16_t d, bool wide) {
    const int c0 = cuts[0];
    const int c1 = cuts[1];
    if (c0 <= 0 || c1 <= c0 || c1 >= width) return 0;
    const int X = wide ? kPairLimitWide : kPairLimit;
    const int Y = wide ? int{d} : kPieceCap;
    const int D = d;

    const PieceReading l1 = score(0, c0);
    if (!l1.ok) return 0;
    const PieceReading r2 = score(c1, width - 1);
    if (!r2.ok) return 0;
    const int L1 = l1.score;
    const int R2 = r2.score;
    const bool r2Usable = R2 <= D && R2 <= Y;
    // L2 is scored only when R2 is usable. Otherwise c1Test fails on R2 itself, so the placeholder
    // cannot lead to a cut.
    int L2 = kNoPieceScore;
    if (r2Usable) {
        const PieceReading l2 = score(0, c1);
        if (!l2.ok) return 0;
        L2 = l2.score;
    }
    auto c1Test = [&]() {
        if (L2 + R2 < 2 * X && 100 * (L2 + R2) < 190 * D && L2 < D && R2 < D && L2 < Y && R2 < Y) {
            cuts[0] = cuts[1];
            return 1;
        }
        return 0;
    };
    // A poor first piece rules out every split that uses c0, which leaves only the cut at c1.
    if (L1 > D || L1 > Y) return c1Test();

    const PieceReading r1 = score(c0, width - 1);
    if (!r1.ok) return 0;
    const int R1 = r1.score;
    auto c0Test = [&]() {
        return (L1 + R1 < 2 * X && 100 * (L1 + R1) < 190 * D && 110 * L1 < 100 * D && 110 * R1 > 100 * D &&
                L1 < Y && R1 < Y)
                   ? 1
                   : 0;
    };
    if (!r2Usable) return c0Test();

    const PieceReading middle = score(c0, c1);
    if (!middle.ok) return 0;
    const int M = middle.score;
    if (M <= D && M <= Y) {
        const int V = L1 + M + R2;
        // Three pieces must average no worse than either pair. With L1 = 300, M = 330 and R2 =
        // 270, the mean is 300. If this holds but the limits on the next line fail, the answer is
        // 0 and no single cut is tried.
        if (V / 3 <= (L2 + R2) / 2 && V / 3 <= (L1 + R1) / 2) {
            return (V <= 3 * X && 100 * V <= 290 * D && 110 * M <= 100 * D && 110 * L1 <= 100 * D) ? 2 : 0;
        }
    }
    // The pair with the lower mean is tested, c0 on a tie. The other pair is not tried if that
    // test fails.
    return (L2 + R2) / 2 < (L1 + R1) / 2 ? c1Test() : c0Test();
}

// Walks the cuts from left to right, with f as the first column of the part not yet given to a
// piece. Returns the column from which the glyph must keep its remainder, or 0 when it must not be
// trimmed. All changes go through the steps, so the scan itself touches no record.
int ScanCutsGreedily(InstanceId id, const GreedyScanSteps& steps, const uint16_t* cuts, int n, int width,
                     uint16_t d, uint16_t tw) {
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr || cuts == nullptr || !steps.score || !steps.insert || !steps.becomePiece) return 0;
    const SplitTraits& traits = *split;
    int f = 0;
    bool splitMade = false;
    auto readsV = [&](const CutPiece& p) { return IsCode(PieceCode(id, p), 'V', 'v'); };
    auto readsW = [&](const CutPiece& p) { return IsCode(PieceCode(id, p), 'W', 'w'); };
    // f moves only when the insertion succeeds. After a failure, the next piece starts at the old
    // column and covers the same ink again.
    auto insert = [&](CutPiece& p, int end) {
        if (steps.insert(p)) {
            f = end;
            splitMade = true;
        }
    };

    for (int j = 0; j < n; ++j) {
        const int cj = cuts[j];
        if (cj <= f || cj >= width) continue;
        CutPiece piece;
        if (!steps.score(f, cj, piece)) continue;
        const int s = piece.score;
        // A piece is accepted for its score, or for its width alone from one and a half typical
        // widths on: with tw = 20, from cj - f = 30.
        const bool good = (s <= kGreedyGoodPiece && s <= d) || 2 * (cj - f) >= 3 * int{tw};
        // The position test counts from the glyph's left edge, not from f. With tw = 30 it passes
        // for cuts up to column 20.
        const bool nearLeft = !traits.greedyLeftEdgeClause || d >= kGreedyPoorGlyph || 3 * cj <= 2 * int{tw} || s <= d;
        if (!good || !nearLeft) continue;

        const bool doubtful = (s >= kDoubtfulLow && s <= kDoubtfulHigh) ||
                              (piece.candidates.count > 0 &&
                               ClassInFlagTable(id, FlagTable::kMergeLeftPiece, piece.candidates.classes[0]));
        const bool hasNext = j + 1 < n;
        const int e = hasNext ? cuts[j + 1] : width - 1;
        // The longer piece is considered only below two typical widths, so with tw = 20 it may
        // span at most 39 columns.
        if (doubtful && e - f < 2 * int{tw}) {
            CutPiece longer;
            if (!steps.score(f, e, longer)) continue;
            const int s2 = longer.score;
            bool better = s2 < s;
            const bool vwCase = traits.greedyVwLookahead && readsV(piece) && readsW(longer) && s2 <= kVwPairLimit;
            // A longer piece up to a fifth worse still gets a chance. With s = 500, s2 = 550 and
            // s3 = 700, it wins because 1100 < 1200: one piece beats the mean of the two it would
            // replace. In the V and W case, a rest that also reads as V is enough.
            if ((!better && 10 * s2 < 12 * s) || vwCase) {
                CutPiece rest;
                if (!steps.score(cj, e, rest)) continue;
                const int s3 = rest.score;
                better = 2 * s2 < s3 + s || (vwCase && readsV(rest));
            }
            if (better && hasNext) {
                insert(longer, e);
                ++j;  // the next cut is taken by the longer piece
                continue;
            }
            if (better) {
                // The longer piece reaches the glyph's last column: the glyph becomes it.
                steps.becomePiece(longer);
                // The glyph now holds just its last piece, so 0 keeps the caller from trimming it
                // again. Pieces inserted earlier stay in the list.
                return 0;
            }
        }
        insert(piece, cj);
    }
    return splitMade ? f : 0;
}

// Tries the cuts without changing the glyph or the list. Only one or two cuts are accepted, and
// cuts may be rewritten as DecideTwoCuts describes.
int EvaluateGlyphCut(AlphabeticLineContext& context, uint16_t* cuts, int k, const GlyphRecord& glyph, uint16_t tw,
                     uint16_t th, const ClassMask& mask) {
    if (cuts == nullptr || (k != 1 && k != 2) || !HasUsableBitmap(glyph)) return 0;
    const InstanceId id = context.instance;
    const int width = Width(glyph);
    const uint16_t d = GlyphScore(id, glyph);
    const bool wide = width > 2 * int{th};
    PieceScorer score = [&](int a, int b) {
        // The trial piece is local, so its bitmap is released as soon as the score and code have
        // been read.
        CutPiece piece;
        PieceReading reading;
        reading.ok = ScoreGlyphPiece(context, glyph, a, b, tw, th, mask, piece);
        if (reading.ok) {
            reading.score = piece.score;
            reading.code = PieceCode(id, piece);
        }
        return reading;
    };
    return k == 1 ? DecideOneCut(score, cuts[0], width, d, wide) : DecideTwoCuts(score, cuts, width, d, wide);
}

// Places the piece directly before the glyph, which itself stays unchanged. On a null return the
// piece still owns its bitmap; on success the record does, and the piece must not be inserted
// again.
GlyphRecord* InsertSplitPieces(GlyphList& list, GlyphRecord& glyph, CutPiece& piece, uint8_t source) {
    if (glyph.parent == nullptr || piece.bitmap == nullptr) return nullptr;
    GlyphRecord* rec = InsertGlyphRecord(list, glyph.parent, glyph.prev, &glyph, piece.box, piece.auxValue);
    if (rec == nullptr) return nullptr;
    rec->bitmap = piece.bitmap.release();
    rec->candidates = piece.candidates;
    rec->positionFlags = piece.flags;
    rec->flagsSource = piece.flags != 0 ? source : 0;
    rec->inkCount = CountInk(rec->bitmap, int64_t{Width(*rec)} * Height(*rec));
    return rec;
}

// Weak columns are tried first. Only if they lead to no cut does SplitGlyphAtColumn get the glyph,
// with the ink counts already made and the uncut glyph's score as cap. False is returned at once
// when the glyph has no usable bitmap or parent, the instance has no split traits, or memory runs
// out.
bool CutWideGlyph(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw, uint16_t th,
                  const ClassMask& mask, bool wideLine, int16_t mode) {
    if (!HasUsableBitmap(glyph) || glyph.parent == nullptr) return false;
    const InstanceId id = context.instance;
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr) return false;
    const WeakColumnCuts weak = CutAtWeakColumns(context, list, glyph, tw, th, mask, split->wideLineMargin && wideLine);
    if (weak.ink == nullptr) return false;
    if (weak.cut) return true;
    SplitRequest request;
    request.cap = weak.score;
    request.group = 0;
    request.mask = mask;
    request.mode = mode;
    return SplitGlyphAtColumn(context, list, glyph, tw, th, weak.ink.get(), request);
}

// Returns 1 when the record has a new bitmap and box, and 0 when it was left untouched. Candidates
// and position flags are not recomputed here.
int DeskewItalicGlyph(GlyphRecord& glyph) {
    if (!HasUsableBitmap(glyph)) return 0;
    const int width = Width(glyph);
    const int height = Height(glyph);
    const int shift = static_cast<int>(int64_t{height - 1} * kItalicShear / kFixedOne);
    const int sheared = width + shift;
    // The widened right edge must still fit the record's 16-bit coordinate.
    if (int{glyph.left} + sheared - 1 > INT16_MAX) return 0;
    DriverBlock<uint8_t> out = AllocDriverBlock<uint8_t>(static_cast<size_t>(sheared) * height);
    if (out == nullptr) return 0;
    std::memset(out.get(), 0xFF, static_cast<size_t>(sheared) * height);
    const int64_t limit = int64_t{sheared - 1} * kFixedOne;
    for (int i = 0; i < height; ++i) {
        // Stored row 0 is the bottom row and moves furthest right, while the top row stays in
        // place. This straightens strokes that lean to the right.
        const int64_t offset = int64_t{height - 1 - i} * kItalicShear;
        const uint8_t* src = glyph.bitmap + static_cast<size_t>(i) * width;
        uint8_t* dst = out.get() + static_cast<size_t>(i) * sheared;
        for (int j = 0; j < width; ++j) {
            if (src[j] != kInk) continue;
            const int64_t x = offset + int64_t{j} * kFixedOne;
            // The limit keeps c at or below sheared - 2, so the write to c + 1 stays inside the
            // row.
            if (x < 0 || x >= limit) continue;
            const int64_t c = x / kFixedOne;
            // A shifted pixel usually falls between two columns. Both are inked, which avoids
            // holes but can make strokes a column wider.
            dst[c] = kInk;
            dst[c + 1] = kInk;
        }
    }
    std::free(glyph.bitmap);
    glyph.bitmap = out.release();
    glyph.right = static_cast<int16_t>(glyph.left + sheared - 1);

    // Trim blank columns at both sides.
    int first = sheared;
    int last = -1;
    for (int i = 0; i < height; ++i) {
        const uint8_t* row = glyph.bitmap + static_cast<size_t>(i) * sheared;
        for (int c = 0; c < sheared; ++c) {
            if (row[c] == kInk) {
                first = std::min(first, c);
                last = std::max(last, c);
            }
        }
    }
    // Without ink, first stays at sheared and last at -1, so nothing is trimmed. Ink in a single
    // column is not trimmed either.
    if (first < last && !(first == 0 && last == sheared - 1)) {
        const int kept = last - first + 1;
        DriverBlock<uint8_t> trimmed = AllocDriverBlock<uint8_t>(static_cast<size_t>(kept) * height);
        // If this allocation fails, the untrimmed bitmap and its box still agree and are kept.
        if (trimmed != nullptr) {
            for (int i = 0; i < height; ++i) {
                std::memcpy(trimmed.get() + static_cast<size_t>(i) * kept,
                            glyph.bitmap + static_cast<size_t>(i) * sheared + first, static_cast<size_t>(kept));
            }
            std::free(glyph.bitmap);
            glyph.bitmap = trimmed.release();
            // The box keeps its left edge, and the right one is set so that Width matches the new
            // row length.
            glyph.right = static_cast<int16_t>(glyph.left + kept - 1);
        }
    }
    glyph.inkCount = CountInk(glyph.bitmap, int64_t{Width(glyph)} * height);
    return 1;
}

// Goes through every glyph of every line, judges it by width, score and gaps, and cuts it in
// place. Pieces are inserted before the current glyph, so stepping to g->next does not visit them
// again.
void SplitTouchingGlyphs(AlphabeticLineContext& context, GlyphList& list, uint8_t italic, const ClassMask& mask,
                         const base::BITMAPPTR&, bool wide, int16_t mode) {
    const InstanceId id = context.instance;
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr) return;
    const SplitTraits& traits = *split;
    for (GlyphRecord* root = GetGlyphListRoot(list); root != nullptr; root = root->next) {
        for (GlyphRecord* line = root->firstChild; line != nullptr; line = line->next) {
            uint16_t tw = 0;
            uint16_t th = 0;
            EstimateGlyphSize(id, line, tw, th);
            if (th == 0) continue;
            // The typical width is raised to at least two thirds of the typical height: with th =
            // 30, to 20. It sets the margins and distances of the cut search.
            if (tw < 2 * th / 3) tw = static_cast<uint16_t>(2 * th / 3);
            const int TH = th;
            for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
                // Glyphs without candidates must be skipped, because distances[0] is read below.
                if (g->separator || g->preClassified || g->candidates.count == 0) continue;
                const int W = Width(*g);
                const int gL = LeftGap(*g);
                const int gR = RightGap(*g);
                // The nearer neighbour decides. A glyph with no neighbour on either side gets gap
                // 0, so the gap tests below cannot keep it whole.
                const int gap = (gL >= kNoNeighbourGap && gR >= kNoNeighbourGap) ? 0 : std::min(gL, gR);
                const int d = GlyphScore(id, *g);
                const uint16_t code = GlyphCode(id, *g);
                const int d1 = g->candidates.distances[0];
                const int d2 = g->candidates.count >= 2 ? g->candidates.distances[1] : kMissingSecondDistance;
                const bool twoCandidates = g->candidates.count >= 2;

                bool cut = false;
                // With TH = 30, a poorly scored glyph is cut from width 51 and any glyph from
                // width 76, apart from the M and W exception. That exception ends at width 60.
                if ((3 * W > 5 * TH && d > kWidePoorScore) || 2 * W > 5 * TH) {
                    cut = !(traits.wideMwException && IsCode(code, 'M', 'W') && d <= kFairWideMW && W < 2 * TH);
                } else if (90 * W >= 100 * TH && 4 * gap <= W && (6 * gap < TH || W >= 2 * TH) && d >= kPoorScore) {
                    // An ampersand is cut when its score is very poor, or when it is poor and the
                    // second candidate lies within a tenth of the first. Distances 600 and 650
                    // qualify, since 6500 < 6600.
                    if (IsCode(code, '&')) {
                        cut = d > kVeryPoorScore ||
                              (d > kPoorAmpersand && d <= kVeryPoorScore && twoCandidates && 10 * d2 < 11 * d1);
                    } else if (IsCode(code, 'm', 'M')) {
                        // For m and M, a second candidate less than a fifth behind is enough on
                        // its own, whatever the score.
                        cut = d > kVeryPoorScore || (twoCandidates && 10 * d2 < 12 * d1);
                    } else {
                        cut = true;
                    }
                }
                if (!cut) continue;
                // Only glyphs about to be cut are straightened, as this replaces bitmap and box.
                // The result can be ignored because a glyph left slanted is still cut. The
                // candidates date from before the shear, so the pieces compete with the slanted
                // image's score.
                if (italic) DeskewItalicGlyph(*g);
                CutWideGlyph(context, list, *g, tw, th, mask, wide, mode);
            }
        }
    }
}

}  // namespace lexiscope::alphabetic
