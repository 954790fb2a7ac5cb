// Word-guided split of the alphabetic recogniser: a poorly read glyph is cut
// at the one column of little ink whose two pieces read best, with their
// scores lowered when the word list knows the word they make; and the pass
// that picks such glyphs after the merge and context passes (glyphs -> classes
// -> words).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/split_merge.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

using namespace split_detail;

namespace {


// A word stops at a null link, a separator, a glyph without candidates or one whose first class is
// a symbol. Because null is tested here, callers can follow prev and next to the end of the line
// without checks of their own.
bool IsWordRecord(InstanceId id, const GlyphRecord* r) {
    return r != nullptr && !r->separator && r->candidates.count > 0 &&
           CharTypeOf(id, nullptr, r->candidates.classes[0]) != kTypeSymbol;
}

}  // namespace

// Walks back to the first record of the word, then forward, copying each first reading in lower
// case and the glyph's own letter n times. For the m of "came" and n = 2 the result is "camme",
// *pos = 2 and *len = 4: the length counts records, not characters. The buffer must hold
// maxLetters + n bytes, terminator included.
int BuildWordWithRepeatedGlyph(InstanceId id, const GlyphRecord& glyph, char* word, int* pos, int* len, int n,
                               int maxLetters) {
    if (word == nullptr || len == nullptr || pos == nullptr || n < 1) return 0;
    *len = 0;
    word[0] = '\0';
    if (!IsWordRecord(id, &glyph)) return 0;
    const GlyphRecord* first = &glyph;
    while (IsWordRecord(id, first->prev)) first = first->prev;
    int out = 0;
    int letters = 0;
    for (const GlyphRecord* r = first; IsWordRecord(id, r) && letters < maxLetters; r = r->next) {
        // Only A to Z are folded; codes above 0x7F keep the case they were read in.
        const char c = LowerAscii(CodeOf(id, r->candidates.classes[0]));
        const int copies = r == &glyph ? n : 1;
        // Set only when the walk reaches the glyph. If maxLetters ends the copy earlier, or the
        // glyph is no word record, *pos keeps the caller's value, so the caller must preset it.
        if (r == &glyph) *pos = out;
        for (int k = 0; k < copies; ++k) word[out++] = c;
        ++letters;
    }
    word[out] = '\0';
    *len = letters;
    return letters;
}

// Writes the n piece letters over the repeated glyph and looks the word up. The buffer stays
// changed whatever the result, even when a later class is refused; that does no harm across calls
// with the same pos and n, since all n places are rewritten before the next lookup. The distances
// change only on success.
bool CheckPieceWord(InstanceId id, uint16_t* distances, const uint16_t* classes, int n, char* word, int pos,
                    int16_t mode) {
    if (distances == nullptr || classes == nullptr || word == nullptr || n < 1 || pos < 0) return false;
    if (static_cast<size_t>(pos) + static_cast<size_t>(n) > std::strlen(word)) return false;
    for (int i = 0; i < n; ++i) {
        const uint8_t type = CharTypeOf(id, nullptr, classes[i]);
        if (type == kTypeDigit || type == kTypeSymbol) return false;
        word[pos + i] = LowerAscii(CodeOf(id, classes[i]));
    }
    // Only a negative result refuses here, so zero passes; the low-confidence pass below asks for
    // a result above zero.
    if (IsDictionaryWord(id, static_cast<int16_t>(mode), word) < 0) return false;
    // A known word takes a sixth off each distance, rounded down: 1800 becomes 1500.
    for (int i = 0; i < n; ++i) distances[i] = static_cast<uint16_t>(5 * int{distances[i]} / 6);
    return true;
}

bool RefusesPieceReadings(InstanceId id, const GlyphRecord& glyph, uint16_t leftCode, uint16_t rightCode) {
    const uint16_t glyphCode = GlyphCode(id, glyph);
    const SplitTraits* own = ProfileOf(id).split;
    // An instance with its own refusal function decides alone; the rows below are not added to it.
    if (own != nullptr && own->refusesPieces != nullptr) return own->refusesPieces(glyph, glyphCode, leftCode, rightCode);
    if (IsCode(glyphCode, 'W', 'w') && IsCode(leftCode, 'V', 'v') && IsCode(rightCode, 'V', 'v')) return true;
    if (IsCode(glyphCode, 'm') && IsCode(leftCode, 'r') && IsCode(rightCode, 'n')) return true;
    const SplitTraits* split = ProfileOf(id).split;
    return split != nullptr && split->rerankBeforeRefusals && IsCode(glyphCode, 'M') && IsCode(leftCode, 'n') &&
           IsCode(rightCode, 'n') && glyph.candidates.count > 0 &&
           glyph.candidates.distances[0] <= kMaxMNnDistance;
}

// Tells whether a cut only separates a full stop or small hyphen from a piece that still reads as
// the glyph's own class. A hyphen counts as small by its box: 4 by 3 pixels (12) does, 7 by 2 (14)
// does not.
bool SkipsPieceBesideSameClass(InstanceId id, const GlyphRecord& glyph, const CutPiece& left,
                               const CutPiece& right) {
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr || !split->pieceClassChecks || glyph.candidates.count == 0) return false;
    auto smallMark = [&](const CutPiece& p) {
        const uint16_t code = PieceCode(id, p);
        const int area = (int{p.box.right} - p.box.left + 1) * (int{p.box.top} - p.box.bottom + 1);
        return IsCode(code, '.') || (IsCode(code, '-') && area < kSmallHyphenArea);
    };
    auto sameClass = [&](const CutPiece& p) {
        return p.candidates.count > 0 && p.candidates.classes[0] == glyph.candidates.classes[0];
    };
    return (sameClass(left) && smallMark(right)) || (sameClass(right) && smallMark(left));
}

// Tries every column of little ink, keeps the best pair and applies it. inkCounts must hold one
// entry per column of the glyph's current box. On success the left piece is a new record before
// the glyph and the glyph itself becomes the right piece, so a caller's pointer to it stays valid
// and its next link still leads onward.
bool SplitGlyphAtColumn(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw,
                        uint16_t th, const uint16_t* inkCounts, const SplitRequest& request) {
    if (inkCounts == nullptr || !HasUsableBitmap(glyph) || glyph.parent == nullptr) return false;
    const InstanceId id = context.instance;
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr) return false;
    const SplitTraits& traits = *split;
    const int width = Width(glyph);
    const int height = Height(glyph);
    const uint16_t cap = request.cap;
    const ClassMask& mask = request.mask;

    // 1. The word around the glyph, with the glyph written twice.
    char word[kSplitWordCapacity];
    // Stays -1 when the glyph is not copied, which turns the word test off below.
    int pos = -1;
    int len = 0;
    // Writing the glyph twice adds one character and the terminator adds another, so the capacity
    // less 3 leaves room for both.
    BuildWordWithRepeatedGlyph(id, glyph, word, &pos, &len, 2, std::min(traits.wordLetters, kSplitWordCapacity - 3));
    // The word test needs the glyph among the copied letters.
    const bool wordUsable = pos >= 0 && len >= 2 && CountDigitsOutsideSpan(word, pos, 2) == 0;

    // 2. Candidate columns of little ink.
    int64_t sum = 0;
    for (int i = 0; i < width; ++i) sum += inkCounts[i];
    // The threshold is a quarter of the smaller of five mean columns and three glyph heights. With
    // 400 ink pixels in 40 columns and a height of 24, that is min(50, 72) / 4 = 12, so columns
    // with up to 11 ink pixels qualify.
    const int64_t limit = std::min<int64_t>(5 * (sum / width), 3 * int64_t{height});
    const int64_t threshold = limit / 4;
    // Keeps cuts away from the glyph's edges: a 40-pixel glyph in a non-zero group is tried from
    // column 10 to 29. The minimum of 2 means that a glyph narrower than 5 pixels has no column to
    // try.
    int margin = request.group == 0 ? tw / 3 : width / 4;
    if (glyph.grouped) margin /= 2;
    margin = std::max(margin, 2);
    // The lower bound of 1 keeps the column loop advancing when tw is below 6; from tw = 22 on,
    // every second column or fewer is tried.
    const int step = std::max((int{tw} + 10) / 16, 1);
    std::vector<int> columns;
    for (int q = margin; q < width - margin; q += step) {
        if (inkCounts[q] < threshold) columns.push_back(q);
    }
    if (columns.empty()) return false;

    // 3. Limits.
    const int pairLimit = request.group == 0 ? kSplitPairLimitCut : kSplitPairLimitWordGroups;
    // Sets how good the better piece must be for the first pair to pass. With a cap of 1900,
    // loBest starts at 1781 for groups 0 and 1, 1187 for group 2 and 1306 for the others.
    const int factor = request.group <= 1 ? 15 : (request.group == 2 ? 10 : 11);
    int hiBest = cap;
    int loBest = factor * int{cap} / 16;

    // 4. Best pair.
    CutPiece bestLeft, bestRight;
    int bestF = 0, bestG = 0;
    bool bestWordHeld = false;
    bool found = false;
    for (const int q : columns) {
        CutPiece left;
        if (!ScoreGlyphPiece(context, glyph, 0, q, tw, th, mask, left)) continue;
        int F = left.score;
        // Drops a poor left piece before the right one is scored. F has not had its word reduction
        // yet, hence the slack of one half over hiBest.
        if (F > cap || 2 * F > 3 * hiBest) continue;
        if ((left.flags & kPosSmallMark) != 0 && (left.flags & kPosCentred) == 0) continue;
        CutPiece right;
        if (!ScoreGlyphPiece(context, glyph, q, width - 1, tw, th, mask, right)) continue;
        int G = right.score;
        const uint16_t leftCode = PieceCode(id, left);
        const uint16_t rightCode = PieceCode(id, right);
        if (SkipsPieceBesideSameClass(id, glyph, left, right)) continue;
        bool wordHeld = false;
        if (wordUsable && left.candidates.count > 0 && right.candidates.count > 0) {
            // The test works on copies, so F and G keep their plain scores when the word is not
            // held.
            uint16_t distances[2] = {static_cast<uint16_t>(F), static_cast<uint16_t>(G)};
            const uint16_t classes[2] = {left.candidates.classes[0], right.candidates.classes[0]};
            if (CheckPieceWord(id, distances, classes, 2, word, pos, request.mode)) {
                F = distances[0];
                G = distances[1];
                wordHeld = true;
            }
        }
        const int lo = std::min(F, G);
        const int hi = std::max(F, G);
        // The poorer piece weighs double, and the sum must fall strictly below the best so far. In
        // group 3 with a cap of 1900 the first bound is 1306 + 3800 = 5106: scores 1500 and 1800
        // give 5100 and pass, 1550 and 1800 give 5150 and fail.
        const bool acceptable = 2 * hi + lo < loBest + 2 * hiBest && hi < cap && hi < pairLimit &&
                                lo < kSplitLowLimit && !IsCode(leftCode, ':') && !IsCode(rightCode, ':');
        if (!acceptable) continue;
        bestLeft = std::move(left);
        bestRight = std::move(right);
        bestF = F;
        bestG = G;
        bestWordHeld = wordHeld;
        hiBest = hi;
        loBest = lo;
        found = true;
        // Two good pieces end the search, even if a later column might score lower.
        if (F <= kSplitGoodPiece && G <= kSplitGoodPiece) break;
    }
    if (!found) return false;

    // 6. Refusals by the glyph's own class.
    if (traits.rerankBeforeRefusals) {
        // Reranking can change a piece's first class, so it has to come before the refusals, which
        // read that class.
        RerankPiece(context, bestLeft);
        RerankPiece(context, bestRight);
    }
    if (RefusesPieceReadings(id, glyph, PieceCode(id, bestLeft), PieceCode(id, bestRight))) return false;
    if (request.group != 0 && CutsFootOffStroke(PieceCode(id, bestLeft), PieceCode(id, bestRight))) return false;

    // 7. Apply: the left piece becomes a new record, the glyph the right piece.
    GlyphRecord* rec = InsertGlyphRecord(list, glyph.parent, glyph.prev, &glyph, bestLeft.box, bestLeft.auxValue);
    if (rec == nullptr) return false;
    TakePiece(*rec, bestLeft);
    RerankCandidatesByPosition(context, *rec);
    // From here on the glyph has the right piece's box and bitmap, and inkCounts no longer
    // describes it.
    TakePiece(glyph, bestRight);
    RerankCandidatesByPosition(context, glyph);

    // 8. Scores lowered by the word list stay.
    if (bestF <= kSplitGoodPiece && bestG <= kSplitGoodPiece && bestWordHeld) {
        // Written after both reranks so that they cannot replace the lowered scores. If either
        // score is above 1599, the word reduction has served only to choose the column.
        if (rec->candidates.count > 0) rec->candidates.distances[0] = static_cast<uint16_t>(bestF);
        if (glyph.candidates.count > 0) glyph.candidates.distances[0] = static_cast<uint16_t>(bestG);
    }
    return true;
}

// Walks the line once, weighing each glyph's distance with its gaps, class and word, and passes
// those that remain doubtful to SplitGlyphAtColumn. After a split g is the right piece, so the
// walk goes on behind it and neither piece is tried again.
bool SplitLowConfidenceGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list,
                              uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic, const ClassMask& mask,
                              const uint8_t* charTypes, int16_t mode) {
    if (line == nullptr) return false;
    const InstanceId id = context.instance;
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr) return false;
    const SplitTraits& traits = *split;
    const int TW = typicalWidth;
    const int TH = typicalHeight;
    bool splitAny = false;
    bool wordFound = false;
    GlyphRecord* wordPoint = line->firstChild;
    char text[kWordTextCapacity] = {};
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        // The word is looked up once, at its first record; wordFound then holds for its glyphs
        // until the walk reaches afterWord.
        if (g == wordPoint) {
            if (traits.clearWordPerWord) std::memset(text, 0, sizeof text);
            GlyphRecord* wordFirst = nullptr;
            GlyphRecord* afterWord = nullptr;
            ExtractNextWord(id, g, &wordFirst, &afterWord, text, italic != 0);
            wordFound = text[0] != '\0' && IsDictionaryWord(id, mode, text) > 0;
            wordPoint = afterWord;
        }
        if (g->separator || g->candidates.count == 0) continue;

        // 1. Poorly read glyphs only.
        const int d1 = g->candidates.distances[0];
        if (d1 <= kLowConfidence || (g->preClassified && d1 <= kLowConfidenceMerged)) continue;
        // 2-3. Gap factor and the distance weighed with the word list.
        const int gL = LeftGap(*g);
        const int gR = RightGap(*g);
        // Three times the smaller gap, used below as a least width: with no left neighbour (100)
        // and a right gap of 6, a glyph narrower than 18 pixels is passed over unless it is wide.
        // Without neighbours on both sides the test is off.
        const int o = (gL >= kNoNeighbourGap && gR >= kNoNeighbourGap) ? 0 : 3 * std::min(gL, gR);
        const uint16_t cls = g->candidates.classes[0];
        int u = d1;
        // A distance of 1800 rises to 2160 under kFlagsRejectBest, and a known word brings that
        // back to 1800.
        if (g->flagsSource == kFlagsRejectBest) u = 6 * u / 5;
        if (wordFound && CharTypeOf(id, charTypes, cls) != kTypeSymbol) u = 5 * u / 6;
        // 4. Class limit.
        const uint16_t code = CodeOf(id, cls);
        const bool trademark = traits.trademarkAndQuoteRules && code == kTrademarkCode;
        if (traits.trademarkAndQuoteRules && IsCode(code, '"')) continue;
        // Later lines override earlier ones, and an instance's own limit function replaces them
        // all.
        int classLimit = g->contextMark ? kLimitConfirmed : kLimitUnconfirmed;
        if (IsCode(code, 'h')) classLimit = kLimitH;
        if (trademark) classLimit = kLimitTrademark;
        if (traits.lowConfidenceLimit != nullptr) classLimit = traits.lowConfidenceLimit(*g, code, TH);
        // 5. Wide glyphs go on; the others by size, flags and class.
        const int W = Width(*g);
        // With TH = 30, a glyph over 75 pixels wide always counts as wide, one of 51 to 75 only
        // when u is above 1600. Wide glyphs skip the size, flag and class tests below.
        const bool wide = (3 * W > 5 * TH && u > kWidePoorScore) || 2 * W > 5 * TH;
        const int d2 = g->candidates.count >= 2 ? g->candidates.distances[1] : kMissingSecondDistance;
        if (!wide) {
            if (20 * W < 10 * TW || W < o || (g->positionFlags & kMarkOrNarrowFlags) != 0 ||
                g->candidates.count == 1 || u < classLimit) {
                continue;
            }
            bool goOn = true;
            // A negative result means the instance has no rule for this class and the general rows
            // apply; 1 goes on to the split and 0 stops it.
            const int classRule =
                traits.lowConfidenceClassRule != nullptr ? traits.lowConfidenceClassRule(*g, code, u) : -1;
            if (classRule >= 0) {
                goOn = classRule == 1;
            } else if (IsCode(code, '&')) {
                goOn = u > kVeryPoorScore || (u > kPoorAmpersand && g->candidates.count >= 2 && 10 * d2 < 11 * d1);
            } else if (IsCode(code, 'h', 'b')) {
                // The second reading must be close to the first: for d1 = 1800 it must lie below
                // 1980, or below 2160 when the word is unknown.
                goOn = 10 * d2 < 11 * d1 || (!wordFound && 10 * d2 < 12 * d1);
            } else if (trademark) {
                goOn = (g->positionFlags & kPosShort) == 0;
            }
            if (!goOn) continue;
        }
        // 6. Split at the best column.
        if (!HasUsableBitmap(*g)) continue;
        DriverBlock<uint16_t> ink = GlyphColumnInk(*g);
        if (ink == nullptr) return false;
        SplitRequest request;
        // The weighted distance becomes the cap, so both pieces must score below it. It can exceed
        // 16 bits after the 6/5 factor, hence the clamp.
        request.cap = static_cast<uint16_t>(std::min(u, 65535));
        request.group = (!wordFound && IsCode(code, 'h', 'b')) ? 1 : (IsCode(code, '&') ? 2 : 3);
        request.mask = mask;
        request.mode = mode;
        if (SplitGlyphAtColumn(context, list, *g, typicalWidth, typicalHeight, ink.get(), request)) splitAny = true;
    }
    return splitAny;
}

namespace split_detail {

// Only the candidates are copied back; the piece keeps its box and flags. The scratch record is
// never linked into the line's list.
void RerankPiece(AlphabeticLineContext& context, CutPiece& piece) {
    GlyphRecord scratch{};
    scratch.SetBox(piece.box);
    scratch.level = kLevelGlyph;
    scratch.candidates = piece.candidates;
    scratch.positionFlags = piece.flags;
    scratch.flagsSource = CutSource(piece.flags);
    RerankCandidatesByPosition(context, scratch);
    piece.candidates = scratch.candidates;
}

}  // namespace split_detail

}  // namespace lexiscope::alphabetic
