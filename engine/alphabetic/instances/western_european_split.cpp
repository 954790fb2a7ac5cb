// Split passes of the Western European instance (see western_european_split.h):
// glyphs that hold touching letters are cut three times per line right after
// the first classification, poorly read glyphs once more after the first
// context pass (glyphs -> classes -> words).
#include "engine/alphabetic/instances/western_european_split.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/glyph_shape_tests.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic::weu {

using namespace split_detail;

namespace {

// Cuts a glyph image that was read as one letter into two records when the two pieces read better
// than the whole. One pass picks glyphs by width and touching strokes and tries weak columns
// first, with the column search as fallback; the other picks them by distance and word lookup and
// goes straight to the column search. Lower distances are better throughout, and the whole glyph's
// distance is the reference a pair must beat. A successful column search puts the left piece in a
// new record before the glyph and turns the glyph's own record into the right piece, so a forward
// walk goes on behind both.
constexpr InstanceId kId = InstanceId::kWeu;

// Longest word built around a glyph, and the room of its buffer.
constexpr int kWordLetters = 31;
// A full word with one letter written n times takes 30 + n characters and a terminator, so 35
// bytes hold it up to n = 4. The column search asks for n = 2.
constexpr int kWordRoom = kWordLetters + 4;
// Most candidate columns of one single-column split.
constexpr int kMaxColumns = 255;

// SplitTouchingGlyphs.
constexpr int kWideDistance = 1600;       // wide glyphs are cut above this
constexpr int kNarrowFairDistance = 3000; // narrow glyphs read below this wait for the touching test
constexpr int kNarrowFairMW = 3499;       // the same for m w M W
constexpr int kFairLimit = 1899;          // up to here only the touching test cuts
constexpr int kTooGoodToCut = 1426;       // below this a glyph is never cut
constexpr int kThinM = 5;                 // an m with strokes this thin or thinner stays
constexpr int kVeryPoor = 2500;
constexpr int kPoorAmpersand = 2101;

// SplitLowConfidenceGlyphs.
constexpr int kConsidered = 1000;
constexpr int kConsideredMerged = 2300;
constexpr int kLongWord = 5;
constexpr int kLimitH = 1700;
constexpr int kLimitMarked = 1900;
constexpr int kLimitUnmarked = 1800;

// SplitGlyphAtColumn.
constexpr int kPairLimitFallback = 2500;
constexpr int kPairLimitLow = 2100;
// The worse piece is compared with <, the better one with <=, so beside kPairLimitLow this limit
// adds nothing. It matters under kPairLimitFallback: distances 2400 and 2050 get past both limits,
// 2400 and 2150 do not.
constexpr int kLowLimit = 2099;
constexpr int kDigitPairLimit = 2700;
constexpr int kDigitLowLimit = 2699;
constexpr int kGoodPiece = 1599;
constexpr int kSmallHyphenArea = 13;
constexpr int kRefuseMn = 2100;          // M -> n n refused below this first distance
constexpr int kRefuseUJ = 2500;          // U -> l J refused below this first distance
constexpr int kRefuseReference = 2499;   // F and d refusals at or below this reference
constexpr int kNeckStroke = 3;           // neck rules need at least this stroke width
constexpr int kFallbackMLimit = 2100;    // h/n + neighbour read as m: no fallback
constexpr int kFallbackCandidates = 3;

bool IsSymbol(const uint8_t* charTypes, uint16_t cls) { return CharTypeOf(kId, charTypes, cls) == kTypeSymbol; }
bool IsDigitClass(uint16_t cls) { return CharTypeOf(kId, nullptr, cls) == kTypeDigit; }

uint16_t Code(const GlyphRecord& g) { return GlyphCode(kId, g); }

// The smaller of the two side gaps, so a missing neighbour on one side leaves the real gap of the
// other. With no neighbour on either side the result is 0, which keeps the huge placeholder gap
// out of tests such as gw < 4 * gap.
int GapOf(const GlyphRecord& g) {
    const int l = LeftGap(g);
    const int r = RightGap(g);
    return (l >= kNoNeighbourGap && r >= kNoNeighbourGap) ? 0 : std::min(l, r);
}

// In Windows-1252 these capitals stand 32 below their small letters, as 0xC4 and 0xE4 do. The
// range ends at 0xDE because 0xDF, the sharp s, is already small.
uint8_t LowerCp1252(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE) ? c + 32 : c; }

bool AmongFirst(const CandidateList& list, uint16_t code, int n, int maxDistance = 0xFFFF) {
    for (int i = 0; i < n && i < list.count; ++i) {
        if (CodeOf(kId, list.classes[i]) == code && list.distances[i] <= maxDistance) return true;
    }
    return false;
}

// The glyph's neighbours are both digits (the digit relief of M W m w).
bool BetweenDigits(const GlyphRecord& g) {
    // Only the first candidate of each neighbour counts, and a separator or the end of the line
    // fails the test, so a letter at the edge of a number gets no relief.
    auto digit = [](const GlyphRecord* r) {
        return r != nullptr && !r->separator && r->candidates.count > 0 && IsDigitClass(r->candidates.classes[0]);
    };
    return digit(g.prev) && digit(g.next);
}

// The neck at cut column x: one of the columns x - 2 .. x + 2 holds at most
// half a stroke.
bool NeckHolds(const uint16_t* ink, int width, int x, int32_t sw) {
    for (int k = std::max(0, x - 2); k <= x + 2 && k < width; ++k) {
        // The bound is half of the stroke plus one, rounded down: 2 at a stroke width of 3, and 3
        // at widths 4 and 5.
        if (int64_t{ink[k]} <= (int64_t{sw} + 2) / 2) return true;
    }
    return false;
}

// The fallback of the low-confidence rules for an 'h' or 'n' whose image
// repeats itself: no division when the glyph with the first half of its
// successor reads as an m.
bool RepeatedHalvesDivision(AlphabeticLineContext& context, const GlyphRecord& glyph, uint16_t tw, uint16_t th,
                            const ClassMask& mask, uint16_t lastFlags, CutPiece& left, CutPiece& right) {
    const int gw = Width(glyph);
    const int gh = Height(glyph);
    const int v = gw / 2;
    const GlyphRecord* next = glyph.next;
    // A neighbour that is missing, unusable or too narrow only skips the m test; the division
    // below is still tried.
    if (next != nullptr && HasUsableBitmap(*next) && Width(*next) >= v + 1) {
        const int wide = gw + v;
        DriverBlock<uint8_t> image = AllocDriverBlock<uint8_t>(static_cast<size_t>(wide) * gh);
        if (image == nullptr) return false;
        // The joined image starts as 0xFF, so rows that a lower neighbour does not have keep that
        // value to the right of the glyph.
        std::memset(image.get(), 0xFF, static_cast<size_t>(wide) * gh);
        for (int y = 0; y < gh; ++y) {
            std::memcpy(image.get() + static_cast<size_t>(y) * wide, glyph.bitmap + static_cast<size_t>(y) * gw,
                        static_cast<size_t>(gw));
        }
        const int nw = Width(*next);
        for (int y = 0; y < std::min(gh, Height(*next)); ++y) {
            std::memcpy(image.get() + static_cast<size_t>(y) * wide + gw, next->bitmap + static_cast<size_t>(y) * nw,
                        static_cast<size_t>(v));
        }
        const base::Rect16 box{glyph.left, glyph.top, static_cast<int16_t>(glyph.right + v), glyph.bottom};
        CandidateList joined{};
        // An m within the first three candidates at 2100 or less suggests that the glyph is the
        // front of a broken m, and cutting it would break the letter further.
        if (ClassifyTrialGlyph(context, image.get(), box, joined, tw, th, mask) != 0 &&
            AmongFirst(joined, 'm', kFallbackCandidates, kFallbackMLimit)) {
            return false;
        }
    }
    int d = 0;
    // The repeat distance d serves as the cut, so it must lie inside the glyph.
    if (!RepeatedHalves(glyph, &d) || d <= 0 || d >= gw) return false;
    auto score = [&](int a, int b, CutPiece& p) {
        if (!ScoreGlyphPiece(context, glyph, a, b, tw, th, mask, p)) return false;
        // The piece is scored again with the flags handed in, those of the last piece the column
        // search scored, or 0 if it scored none, in place of its own.
        p.flags = lastFlags;
        p.score = BestFittingDistance(kId, p.candidates.classes, p.candidates.distances, p.candidates.count, p.flags);
        return true;
    };
    // With a width of 20 and d = 11 the pieces run over columns 0 to 11 and 11 to 19, the second
    // end being clamped from 22.
    if (!score(0, d, left) || !score(d, std::min(2 * d, gw - 1), right)) return false;
    // The right piece must have t or r among its first three candidates; the left piece only has
    // to be scorable.
    return AmongFirst(right.candidates, 't', kFallbackCandidates) || AmongFirst(right.candidates, 'r', kFallbackCandidates);
}

}  // namespace

// Tells whether the codes l and r are just the halves of one well-formed letter, in which case the
// pair is dropped however well it scored. The glyph must still be whole here, since its own code
// and first distance are read. The U and d rules at the end hold for both rule sets; the ones
// before depend on which pass asked.
bool RefusesDivision(const GlyphRecord& glyph, uint16_t l, uint16_t r, const uint16_t* inkCounts, int cut,
                     const ColumnSplitRequest& request) {
    const uint16_t g = Code(glyph);
    // Without candidates the distance counts as the worst possible, so the refusals that need a
    // distance below a limit do not apply.
    const int d0 = glyph.candidates.count > 0 ? glyph.candidates.distances[0] : 0xFFFF;
    const int K = request.reference;
    const bool wIntoVv = IsCodeIn(g, "Ww") && IsCodeIn(l, "vV") && IsCodeIn(r, "vV");
    const bool mIntoRn = g == 'm' && l == 'r' && r == 'n';
    const bool bigMIntoNn = g == 'M' && l == 'n' && r == 'n' && d0 < kRefuseMn;
    if (request.rules == ColumnSplitRules::kWideFallback) {
        // These survive only where a thin neck at the cut shows two letters.
        if ((wIntoVv || mIntoRn || bigMIntoNn) &&
            !(request.strokeWidth >= kNeckStroke && inkCounts != nullptr &&
              NeckHolds(inkCounts, Width(glyph), cut, request.strokeWidth))) {
            return true;
        }
    } else {
        if (wIntoVv && !UpperRunAroundCut(glyph, cut)) return true;
        if (mIntoRn || bigMIntoNn) return true;
        // Split mode 3 is what the low-confidence pass sets for a word the dictionary accepts, so
        // an F in an unknown word may still be cut this way.
        if (g == 'F' && IsCodeIn(l, "Il") && IsCodeIn(r, ":=") && request.splitMode == 3 && K <= kRefuseReference) return true;
        if (split_detail::CutsFootOffStroke(l, r)) return true;
    }
    if (g == 'U' && IsCodeIn(l, "Il") && r == 'J' && d0 < kRefuseUJ) return true;
    // The reference decides whether the d is trusted: at 2400 a cut into c and l is refused, at
    // 2600 it stands.
    return g == 'd' && IsCodeIn(l, "cC") && IsCodeIn(r, "1Il|") && K <= kRefuseReference;
}

// Walks back to the start of the run of non-symbol glyphs around the glyph, then writes the run in
// small letters with the glyph's own letter n times, leaving one slot per piece for CheckPieceWord
// to fill. A "modem" whose last m is to be cut gives "modemm" with index 4. The length counts
// glyphs, not copies, so it is 5 here. A glyph that is itself a symbol gives an empty word and
// length 0.
void BuildWordWithRepeatedGlyph(const GlyphRecord& glyph, char* word, int* index, int* length, int n) {
    if (word == nullptr || index == nullptr || length == nullptr || n < 1) return;
    auto inWord = [](const GlyphRecord* r) {
        return r != nullptr && !r->separator && r->candidates.count > 0 && !IsSymbol(nullptr, r->candidates.classes[0]);
    };
    const GlyphRecord* first = &glyph;
    while (inWord(first) && inWord(first->prev)) first = first->prev;
    uint8_t letters[kWordLetters];
    int count = 0;
    for (const GlyphRecord* r = first; inWord(r) && count < kWordLetters; r = r->next) {
        // The index is written only when the walk meets the glyph, so the caller has to set it
        // beforehand for the case of an empty word.
        if (r == &glyph) *index = count;
        letters[count++] = LowerCp1252(static_cast<uint8_t>(Code(*r) & 0xFF));
    }
    *length = count;
    int out = 0;
    for (int i = 0; i < count; ++i) {
        const int copies = i == *index && count > 0 ? n : 1;
        for (int k = 0; k < copies; ++k) word[out++] = static_cast<char>(letters[i]);
    }
    word[out] = '\0';
}

// Writes the pieces' letters into the slots at index and looks the word up. On a hit the distances
// shrink to five sixths, 1800 to 1500; otherwise they stay as they were. The word buffer keeps the
// new letters either way, which does no harm across columns because all n slots are written again
// before the next lookup.
bool CheckPieceWord(uint16_t* distances, const uint16_t* classes, int n, char* word, int index, int16_t mode) {
    if (distances == nullptr || classes == nullptr || word == nullptr || n < 1 || index < 0) return false;
    // Keeps the writes below inside the string, so the terminator survives.
    if (static_cast<size_t>(index) + static_cast<size_t>(n) > std::strlen(word)) return false;
    for (int k = 0; k < n; ++k) {
        const uint8_t type = CharTypeOf(kId, nullptr, classes[k]);
        // A digit or symbol piece ends the check before the lookup, so such a pair gets no
        // dictionary bonus.
        if (type == kTypeDigit || type == kTypeSymbol) return false;
        word[index + k] = static_cast<char>(LowerCp1252(static_cast<uint8_t>(CodeOf(kId, classes[k]) & 0xFF)));
    }
    if (IsDictionaryWord(kId, mode, word) != 1) return false;
    for (int k = 0; k < n; ++k) distances[k] = static_cast<uint16_t>(5 * int{distances[k]} / 6);
    return true;
}

// Scores the pieces left and right of each low-ink column and keeps the best pair so far. The ink
// counts must cover the glyph's full width. The list and the glyph stay untouched until a pair has
// been found and has passed RefusesDivision, so a false result leaves the glyph whole.
bool SplitGlyphAtColumn(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw,
                        uint16_t th, const uint16_t* inkCounts, const ColumnSplitRequest& request) {
    if (inkCounts == nullptr || !HasUsableBitmap(glyph) || glyph.parent == nullptr || glyph.candidates.count == 0)
        return false;
    const bool fallback = request.rules == ColumnSplitRules::kWideFallback;
    const int gw = Width(glyph);
    const int gh = Height(glyph);
    const int K = request.reference;
    const uint16_t g = Code(glyph);

    // Set-up: the word, the ink threshold, the margin and the columns.
    char word[kWordRoom];
    int index = 0;
    int length = 0;
    BuildWordWithRepeatedGlyph(glyph, word, &index, &length, 2);
    int64_t sum = 0;
    for (int i = 0; i < gw; ++i) sum += inkCounts[i];
    // A column qualifies below 5/4 of the mean column ink or 3/4 of the height, whichever is less.
    // With 240 ink over 20 columns and a height of 30 that is min(60, 90) >> 2 = 15.
    const int64_t threshold = std::min<int64_t>(5 * (sum / gw), 3 * int64_t{gh}) >> 2;
    const bool modeZero = request.splitMode == 0;
    const int limit2 = modeZero ? kPairLimitFallback : kPairLimitLow;
    // Keeps cuts away from the edges, where a piece would be a sliver: a third of the line's
    // typical width in mode 0, otherwise a quarter of this glyph. A grouped glyph halves it, so a
    // width of 30 gives 7, or 3 when grouped.
    int margin = modeZero ? tw / 3 : gw >> 2;
    if (glyph.grouped) margin /= 2;
    margin = std::max(margin, 2);
    // Each column is looked at up to a typical width of 21; from 22 on every second one, from 38
    // on every third.
    const int step = std::max((int{tw} + 10) >> 4, 1);
    std::vector<int> columns;
    for (int x = margin; x < gw - margin && static_cast<int>(columns.size()) < kMaxColumns; x += step) {
        if (inkCounts[x] < threshold) columns.push_back(x);
    }
    if (columns.empty()) return false;
    if (fallback) {
        if (columns.size() < 2) return false;
        columns.pop_back();  // the last column is not tried
    }
    const int f = request.splitMode <= 1 ? 15 : (request.splitMode == 2 ? 10 : 11);
    int refMax = K;
    // The factor is in sixteenths and sets how much better the better piece must be. With K =
    // 1800, factor 11 gives 1237 and the sum 2 * hi + lo must stay below 1237 + 3600 = 4837;
    // factor 15 gives 1687 and allows up to 5286.
    int refMin = (K * f) >> 4;
    const bool digitRelief = IsCodeIn(g, "MWmw") && BetweenDigits(glyph);
    // For M, W, m or w between digits the worse piece may reach 2699, where it otherwise stops at
    // 2499 or 2099.
    const int pairLimit = digitRelief ? kDigitPairLimit : limit2;
    const int lowLimit = digitRelief ? kDigitLowLimit : kLowLimit;
    const uint16_t dot = '.', hyphen = '-', colon = ':';

    CutPiece bestLeft, bestRight;
    int bestL = 0, bestR = 0, bestCut = 0;
    bool bestConfirmed = false;
    bool found = false;
    uint16_t lastFlags = 0;
    bool flagsComputed = false;
    for (const int x : columns) {
        CutPiece left;
        if (!ScoreGlyphPiece(context, glyph, 0, x, tw, th, request.mask, left)) continue;
        lastFlags = left.flags;
        flagsComputed = true;
        int dL = left.score;
        // Drops a column on its left piece alone, which saves scoring the right one. At first only
        // K matters; once a pair has lowered refMax to 1200, a left piece above 1800 is out. The
        // test uses the distance before any dictionary bonus.
        if (dL > K || 2 * dL > 3 * refMax) continue;
        if ((left.flags & kPosSmallMark) != 0 && (left.flags & kPosCentred) == 0) continue;
        CutPiece right;
        if (!ScoreGlyphPiece(context, glyph, x, gw - 1, tw, th, request.mask, right)) continue;
        lastFlags = right.flags;
        const uint16_t l = PieceCode(kId, left);
        const uint16_t r = PieceCode(kId, right);
        auto area = [](const CutPiece& p) {
            return (int{p.box.right} - p.box.left + 1) * (int{p.box.top} - p.box.bottom + 1);
        };
        const bool leftSame = left.candidates.count > 0 && left.candidates.classes[0] == glyph.candidates.classes[0];
        const bool rightSame = right.candidates.count > 0 && right.candidates.classes[0] == glyph.candidates.classes[0];
        // If one piece still reads as the whole glyph and the other as a dot or a tiny hyphen, the
        // cut only shaved off a speck. A hyphen box of 6 by 2 is small enough, one of 7 by 2 is
        // not.
        if (leftSame && (r == dot || (r == hyphen && area(right) < kSmallHyphenArea))) continue;
        if (rightSame && (l == dot || (l == hyphen && area(left) < kSmallHyphenArea))) continue;
        int dR = right.score;
        bool confirmed = false;
        // The dictionary is asked only when the glyph has company in its word and no digit stands
        // outside the two slots. It works on copies, so the distances change only if the word is
        // found.
        if (length >= 2 && CountDigitsOutsideSpan(word, index, 2) == 0 && left.candidates.count > 0 &&
            right.candidates.count > 0) {
            uint16_t distances[2] = {static_cast<uint16_t>(dL), static_cast<uint16_t>(dR)};
            const uint16_t classes[2] = {left.candidates.classes[0], right.candidates.classes[0]};
            if (CheckPieceWord(distances, classes, 2, word, index, request.wordMode)) {
                dL = distances[0];
                dR = distances[1];
                confirmed = true;
            }
        }
        const int hi = std::max(dL, dR);
        const int lo = std::min(dL, dR);
        bool best = false;
        if (!fallback) {
            // These two cases are taken whatever their distances, and can therefore replace a
            // better-scored pair from an earlier column.
            best = (request.italic != 0 && IsCodeIn(g, "py") && l == '9') ||
                   (request.italic == 0 && g == 'd' && RightSideGap(glyph) && l == 'c' && r == 'i');
        } else {
            // Looks at the cut column alone and is a little stricter than NeckHolds: at a stroke
            // width of 4 it allows 2 where NeckHolds allows 3. Such a neck also passes over the
            // distance limits.
            best = request.strokeWidth >= kNeckStroke && int64_t{inkCounts[x]} <= (int64_t{request.strokeWidth} + 1) / 2;
        }
        if (!best) {
            // The worse piece weighs double, so one good half cannot carry a bad one. After each
            // accepted pair refMax and refMin hold its distances, and a later column must beat
            // that sum.
            best = 2 * hi + lo < refMin + 2 * refMax && hi < K && hi < pairLimit && lo <= lowLimit && l != colon &&
                   r != colon;
        }
        if (!best) continue;
        bestLeft = std::move(left);
        bestRight = std::move(right);
        bestL = dL;
        bestR = dR;
        bestCut = x;
        bestConfirmed = confirmed;
        refMax = hi;
        refMin = lo;
        found = true;
        // Two pieces this good end the search, even if a later column might score lower.
        if (dL <= kGoodPiece && dR <= kGoodPiece) break;
    }
    // Last resort for h and n when no column gave a pair. It is not reached if the glyph had no
    // low-ink column at all, since that returns earlier.
    if (!found && !fallback && IsCodeIn(g, "hn")) {
        CutPiece left, right;
        if (RepeatedHalvesDivision(context, glyph, tw, th, request.mask, flagsComputed ? lastFlags : 0, left, right)) {
            bestL = left.score;
            bestR = right.score;
            bestCut = int{right.box.left} - int{glyph.left};
            bestLeft = std::move(left);
            bestRight = std::move(right);
            // Counts as confirmed so that good pieces get their distances written back at the end,
            // as after a dictionary hit.
            bestConfirmed = true;
            found = true;
        }
    }
    if (!found) return false;

    // Reranking can put another candidate first, so it has to come before the refusals, which
    // judge the pieces by their first codes.
    RerankPiece(context, bestLeft);
    RerankPiece(context, bestRight);
    if (RefusesDivision(glyph, PieceCode(kId, bestLeft), PieceCode(kId, bestRight), inkCounts, bestCut, request))
        return false;

    // The new record comes first: if it cannot be made, the glyph has not been overwritten yet and
    // remains whole.
    GlyphRecord* rec = InsertGlyphRecord(list, glyph.parent, glyph.prev, &glyph, bestLeft.box, bestLeft.auxValue);
    if (rec == nullptr) return false;
    TakePiece(*rec, bestLeft);
    RerankCandidatesByPosition(context, *rec);
    TakePiece(glyph, bestRight);
    RerankCandidatesByPosition(context, glyph);
    // Reranking works on the candidate lists, which do not carry the dictionary bonus, so the
    // lowered distances are put in here. Pieces of 1800 each in a known word end as 1500.
    if (bestL <= kGoodPiece && bestR <= kGoodPiece && bestConfirmed) {
        if (rec->candidates.count > 0) rec->candidates.distances[0] = static_cast<uint16_t>(bestL);
        if (glyph.candidates.count > 0) glyph.candidates.distances[0] = static_cast<uint16_t>(bestR);
    }
    return true;
}

// Lets CutAtWeakColumns try first and falls back to the column search, which reuses its ink counts
// and takes its score as the reference. Split mode 0 gives the fallback the wider pair limit and a
// margin taken from the line's typical width.
bool CutWideGlyph(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw, uint16_t th,
                  const ClassMask& mask, int16_t mode, const base::BITMAPPTR&, int32_t strokeWidth) {
    if (!HasUsableBitmap(glyph) || glyph.parent == nullptr) return false;
    const WeakColumnCuts weak = CutAtWeakColumns(context, list, glyph, tw, th, mask, false);
    if (weak.ink == nullptr) return false;
    if (weak.cut) return true;
    const int n = weak.cutCount;
    ColumnSplitRequest request;
    request.rules = ColumnSplitRules::kWideFallback;
    request.reference = weak.score;
    request.splitMode = 0;
    request.mask = mask;
    request.wordMode = mode;
    request.strokeWidth = strokeWidth;
    const bool split = SplitGlyphAtColumn(context, list, glyph, tw, th, weak.ink.get(), request);
    if (!split || n != 2 || glyph.prev == nullptr) return split;
    // Two weak columns but one cut: the wider piece may still hold two letters.
    GlyphRecord* left = glyph.prev;
    const double leftWidth = int{left->right} - int{left->left};
    const double rightWidth = int{glyph.right} - int{glyph.left};
    // One piece must be more than half as wide again as the other: 30 against 18 is tried again,
    // 30 against 20 is not.
    GlyphRecord* again = leftWidth > 1.5 * rightWidth ? left : (rightWidth > 1.5 * leftWidth ? &glyph : nullptr);
    if (again == nullptr || !HasUsableBitmap(*again)) return split;
    // The same request again, over the piece's own column ink counts.
    DriverBlock<uint16_t> againInk = GlyphColumnInk(*again);
    if (againInk == nullptr) return false;
    return SplitGlyphAtColumn(context, list, *again, tw, th, againInk.get(), request);
}

// Estimates the letter size per line, then decides glyph by glyph whether to cut. Pieces made here
// are not looked at again in the same call, because the left one lands behind the walk and the
// walk moves on from the right one.
void SplitTouchingGlyphs(AlphabeticLineContext& context, GlyphList& list, uint8_t italic, const ClassMask& mask,
                         const base::BITMAPPTR& image, int16_t mode, bool deskew) {
    int32_t sw = -1;  // kept from glyph to glyph
    for (GlyphRecord* root = GetGlyphListRoot(list); root != nullptr; root = root->next) {
        for (GlyphRecord* line = root->firstChild; line != nullptr; line = line->next) {
            uint16_t tw = 0;
            uint16_t th = 0;
            EstimateGlyphSize(kId, line, tw, th);
            if (th == 0) continue;
            // The typical width is held to at least two thirds of the height, 20 for a height of
            // 30. It sets the margin and step of the column search, which would otherwise shrink
            // on a line of narrow glyphs.
            if (tw < 2 * th / 3) tw = static_cast<uint16_t>(2 * th / 3);
            const int TH = th;
            for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
                if (g->separator || g->preClassified || g->candidates.count == 0 || !HasUsableBitmap(*g)) continue;
                const int gw = Width(*g);
                const int gh = Height(*g);
                const int gap = GapOf(*g);
                const int m = GlyphScore(kId, *g);
                const uint16_t c = Code(*g);
                const int d0 = g->candidates.distances[0];
                const int d1 = g->candidates.count >= 2 ? g->candidates.distances[1] : kMissingSecondDistance;
                bool cut = false;
                // At a letter height of 30 a glyph wider than 50 is cut if its score is above
                // 1600, and one wider than 75 whatever its score.
                if ((3 * gw > 5 * TH && m > kWideDistance) || 2 * gw > 5 * TH) {
                    cut = true;
                } else if ((90 * gw < 100 * TH || gw < 4 * gap || (6 * gap >= TH && gw < 2 * TH)) &&
                           (9 * gw < 5 * gh || d0 < kNarrowFairDistance || (IsCodeIn(c, "mwMW") && d0 <= kNarrowFairMW))) {
                    // Narrow glyphs, below 10/9 of the letter height or well clear of their
                    // neighbours, are cut on the stroke evidence alone. One that is neither slim
                    // nor read below its distance limit goes to the score rules instead.
                    cut = TouchingStrokeTest(*g, &sw, italic != 0, image);
                } else {
                    const bool touching = TouchingStrokeTest(*g, &sw, italic != 0, image);
                    if (m <= kFairLimit) {
                        // For a fair reading touching strokes are not enough: the stroke must also
                        // exceed twice the gap, so glyphs in loosely set text stay whole.
                        cut = !((c == 'm' && sw <= kThinM) || m < kTooGoodToCut) && touching && sw > 2 * gap;
                    } else if (c == '&') {
                        // A close runner-up shows doubt about the reading: with a first distance
                        // of 2200 the second must be below 2420.
                        cut = m > kVeryPoor || (m >= kPoorAmpersand && g->candidates.count >= 2 && 10 * d1 < 11 * d0);
                    } else if (IsCodeIn(c, "mM")) {
                        cut = m > kVeryPoor || (g->candidates.count >= 2 && 10 * d1 < 12 * d0 && touching);
                    } else {
                        cut = true;
                    }
                }
                if (!cut) continue;
                // Cuts run along upright columns, which slanted strokes would cross, so the glyph
                // is straightened before its ink is counted.
                if (deskew && italic != 0) DeskewItalicGlyph(*g);
                // Glyphs chosen by width alone skipped the stroke test, so the width may still be
                // unset here, and the neck rules need it.
                if (sw <= 0) TouchingStrokeTest(*g, &sw, italic != 0, image);
                CutWideGlyph(context, list, *g, tw, th, mask, mode, image, sw);
            }
        }
    }
}

// Works on one line after words are known: each glyph is weighed with its word's dictionary
// result, and those still doubtful go to SplitGlyphAtColumn. Returns whether a cut was made.
bool SplitLowConfidenceGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw,
                              uint16_t th, uint8_t italic, const base::BITMAPPTR& image, const ClassMask& mask,
                              const uint8_t* charTypes, int16_t mode) {
    if (line == nullptr) return false;
    bool splitMade = false;
    bool accepted = false;
    int wordLength = 0;
    GlyphRecord* wordStart = line->firstChild;
    char text[kWordTextCapacity] = {};
    const int TW = tw;
    const int TH = th;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        // The word data is rebuilt only at the first glyph of each word and serves all its glyphs.
        // A cut adds its record before the current glyph, so the stored start of the next word
        // stays valid.
        if (g == wordStart) {
            std::memset(text, 0, sizeof text);
            GlyphRecord* first = nullptr;
            GlyphRecord* after = nullptr;
            ExtractNextWord(kId, g, &first, &after, text, italic != 0);
            accepted = text[0] != '\0' && IsDictionaryWord(kId, mode, text) == 1;
            wordLength = static_cast<int>(std::strlen(text));
            wordStart = after;
        }
        if (g->candidates.count == 0) continue;
        const uint16_t cls = g->candidates.classes[0];
        const uint16_t c = CodeOf(kId, cls);
        const int d0 = g->candidates.distances[0];
        const int d1 = g->candidates.count >= 2 ? g->candidates.distances[1] : kMissingSecondDistance;
        // These letters are examined even at a good distance, since two touching letters can read
        // well as one of them; they still have to pass the tests below.
        const bool always = IsCodeIn(c, "wnUHd") || (italic != 0 && c == 'p');
        if (!always) {
            if (g->separator) continue;
            if (d0 <= (g->preClassified ? kConsideredMerged : kConsidered)) continue;
        }
        const int gap3 = 3 * GapOf(*g);
        const bool symbol = IsSymbol(charTypes, cls);
        int t = d0;
        // A known word makes its glyphs harder to cut: 1800 counts as 1200 in a word of six or
        // more letters and as 1500 in a shorter one. The lowered value also becomes the reference
        // the pieces must beat.
        if (accepted && !symbol) t = wordLength > kLongWord ? 2 * t / 3 : 5 * t / 6;
        const int limit = c == 'h' ? kLimitH : (g->contextMark ? kLimitMarked : kLimitUnmarked);
        if (c == '"') continue;
        if (!HasUsableBitmap(*g)) continue;
        const int gw = Width(*g);
        const bool wide = (3 * gw > 5 * TH && t > kWideDistance) || 2 * gw > 5 * TH;
        if (!wide) {
            if (20 * gw < 10 * TW || gw < gap3 || (g->positionFlags & kMarkOrNarrowFlags) != 0) continue;
            // With a lone candidate or a fair distance only shape evidence admits a cut: free
            // space to the right of a d, or a thin middle in n, U or H.
            if (g->candidates.count == 1 || t < limit) {
                bool admitted = false;
                if (c == 'd') {
                    admitted = RightSideGap(*g);
                } else if (IsCodeIn(c, "nUH")) {
                    int32_t sw = 0;  // stays 0 (no evidence) when the window cannot be made
                    TouchingStrokeTest(*g, &sw, italic != 0, image);
                    admitted = ThinMiddleColumn(*g, sw);
                }
                if (!admitted) continue;
            } else if (c == '&') {
                if (!(t > kVeryPoor || (t >= kPoorAmpersand && 10 * d1 < 11 * d0))) continue;
            } else if (IsCodeIn(c, "hb")) {
                // The runner-up must lie within 10 percent of the first distance, or within 20
                // percent if the word is unknown.
                if (!(10 * d1 < 11 * d0 || (!accepted && 10 * d1 < 12 * d0 && !symbol))) continue;
            }
        }
        DriverBlock<uint16_t> ink = GlyphColumnInk(*g);
        if (ink == nullptr) return false;
        ColumnSplitRequest request;
        request.rules = ColumnSplitRules::kLowConfidence;
        request.reference = static_cast<uint16_t>(std::min(t, 0xFFFF));
        // Modes 3 and 4 share the factor 11 in the column search and differ only in the F refusal;
        // mode 1 is the most lenient towards the better piece, mode 2 the strictest.
        request.splitMode = (!accepted && !symbol && IsCodeIn(c, "hb")) ? 1 : (c == '&' ? 2 : (accepted ? 3 : 4));
        request.mask = mask;
        request.wordMode = mode;
        request.italic = italic;
        if (SplitGlyphAtColumn(context, list, *g, tw, th, ink.get(), request)) splitMade = true;
    }
    return splitMade;
}

}  // namespace lexiscope::alphabetic::weu

namespace lexiscope::alphabetic {

// Second-generation switches of the shared cut helpers; the passes are the
// instance's own.
constexpr SplitTraits kWesternEuropeanSplitTraits{
    .wideLineMargin = false,
    .greedyLeftEdgeClause = false,
    .greedyVwLookahead = true,
    .wideMwException = false,
    .trademarkAndQuoteRules = false,
    .pieceClassChecks = true,
    .rerankBeforeRefusals = true,
    .clearWordPerWord = true,
    .wordLetters = 31,
    .touchingPairCut = true,
    .lowPairCut = true,
    .mShapedPairs = "rn",
    .touchingPass = weu::SplitTouchingGlyphs,
    .lowConfidencePass = weu::SplitLowConfidenceGlyphs,
    .anyCandidatePieces = true,
};

}  // namespace lexiscope::alphabetic
