// Word-guided cuts of the word passes: two touching letters of a word the
// list does not know, cut apart at the wrong column, are cut again (or in
// three), a glyph holding two or three letters is cut in two or three (or
// two glyphs holding two letters each are both cut in two), and
// symbols between letters are read as the letters they are pieces of, and a
// poorly read letter is read as the one its word needs, where the word then
// reads as one the list knows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

using split_detail::CharTypeOf;
using split_detail::CodeOf;
using split_detail::HasUsableBitmap;

// First candidates of a piece read as its letter and the most a piece's
// reading may score; how much worse than the pair the two pieces of a recut
// may read together (in tenths of the pair's summed distances), the widest
// union in typical widths, and the least shift of the boundary, in columns;
// the least piece width as a share of the typical width (w / 4); the
// candidates of one other letter of the word that may go with a cut (its
// second and third, within a tenth of its first).
constexpr int kPieceReadings = 3;
constexpr int kPieceLimit = 3100;
constexpr int kRecutWorseTenths = 11;
constexpr int kRecutWidths = 4;
constexpr int kRecutLeastShift = 2;
constexpr int kPieceMarginDivisor = 4;
// The least first-candidate distance of the worse piece of a pair a recut
// tries, and of a glyph the split tries: every cut the two passes took on
// the training set was of glyphs read this poorly or worse, and the
// well-read glyphs the bounds leave out cost classifications to no gain.
constexpr int kRecutPoorPiece = 1400;
constexpr int kSplitPoorGlyph = 1300;
// A glyph read m below kSplitPoorGlyph is cut in two pieces together within
// this many tenths of its distance (a poorer glyph's pieces: twice it).
constexpr int kWellReadMTenths = 30;
constexpr int kOtherLetterReadings = 3;
constexpr int kOtherLetterTenths = 11;
// The narrowest and widest glyph cut into three letters, in typical widths;
// the outer cuts of a three-way cut tried on each side, and the least
// distance in columns between two of them.
constexpr int kThreeWayLeastWidths = 2;
constexpr int kThreeWayWidths = 4;
constexpr int kThreeWayOuterCuts = 3;
constexpr int kThreeWayCutSpacing = 2;
// The cut readings of each glyph the two-glyph split weighs (the cheapest).
constexpr int kTwoGlyphCuts = 12;
// How much worse than a touching pair its three pieces may read together, in
// tenths of the pair's summed distances (on average no worse than the pair).
constexpr int kPairInThreeTenths = 15;
// The longest run of symbols between letters read as letters, and the fewest
// places of a word tried through a symbol or a run (which counts as one).
constexpr int kMaxSymbolRun = 4;
constexpr int kMinSymbolRunWord = 3;

int FirstDistance(const GlyphRecord& g) { return g.candidates.count > 0 ? int{g.candidates.distances[0]} : 0; }

bool IsLetterClass(InstanceId id, uint16_t cls) { return (CharTypeOf(id, nullptr, cls) & kCharLetter) != 0; }

// A glyph of a word read as a letter.
bool IsLetterRecord(InstanceId id, const GlyphRecord* r) {
    return r != nullptr && !r->separator && r->candidates.count > 0 && IsLetterClass(id, r->candidates.classes[0]);
}

// A record read as a symbol: neither a letter nor a digit.
bool IsSymbolRecord(InstanceId id, const GlyphRecord* r) {
    return r != nullptr && !r->separator && r->candidates.count > 0 &&
           (CharTypeOf(id, nullptr, r->candidates.classes[0]) & (kCharLetter | kCharDigit)) == 0;
}

// A scratch record for the union of glyphs from `first` (its box and
// bitmap), standing between first's neighbour before and `next`; it is not
// in the line.
GlyphRecord ScratchUnion(const GlyphRecord& first, GlyphRecord* next, const base::Rect16& box, uint8_t* bitmap) {
    GlyphRecord u = first;
    u.SetBox(box);
    u.bitmap = bitmap;
    u.next = next;
    return u;
}

// Each poorly read touching pair of a word (`length` places from `start`:
// the pieces one ink shape, the worse read at kRecutPoorPiece or above),
// handed to fn(place, a, b, box, bits) with the union's box and bitmap
// (which fn may take over) and the union as a scratch record between the
// pair's neighbours.
template <typename Fn>
void ForEachPoorPair(GlyphRecord* start, int length, Fn&& fn) {
    GlyphRecord* a = start;
    for (int i = 0; i + 1 < length && a != nullptr && a->next != nullptr; ++i, a = a->next) {
        GlyphRecord* b = a->next;
        if (a->separator || b->separator || !HasUsableBitmap(*a) || !HasUsableBitmap(*b)) continue;
        if (int{b->left} > int{a->right} + 1) continue;
        if (std::max(FirstDistance(*a), FirstDistance(*b)) < kRecutPoorPiece) continue;
        base::Rect16 box{};
        DriverBlock<uint8_t> bits = UnionGlyphBitmaps(&box, a->Box(), b->Box(), a->bitmap, b->bitmap);
        if (bits == nullptr) continue;
        GlyphRecord u = ScratchUnion(*a, b->next, box, bits.get());
        fn(i, *a, *b, box, bits, u);
    }
}

char WordLetter(InstanceId id, uint16_t cls) { return static_cast<char>(FoldWordCode(id, CodeOf(id, cls))); }

// The best cut of a word found so far: the glyph it starts at, its two
// pieces with the candidates they are read by, and their summed distance.
struct WordCut {
    GlyphRecord* glyph = nullptr;
    int cost = 0;
    CutPiece left, right;
    int leftIndex = 0, rightIndex = 0;
    GlyphRecord* other = nullptr;  // a recut's other letter, and its candidate
    int otherIndex = 0;
};

// One cut of a glyph in two as the two-glyph split weighs it: the column,
// the readings of its pieces and their summed distance.
struct CutOption {
    int column = 0;
    int leftIndex = 0, rightIndex = 0;
    char letters[2] = {};
    int cost = 0;
};

// Notes a cut's reading in `options`, one per pair of letters (the cheaper
// kept).
void NoteCutOption(std::vector<CutOption>& options, const CutOption& option) {
    auto same = std::find_if(options.begin(), options.end(), [&](const CutOption& o) {
        return o.letters[0] == option.letters[0] && o.letters[1] == option.letters[1];
    });
    if (same == options.end()) {
        options.push_back(option);
    } else if (option.cost < same->cost) {
        *same = option;
    }
}

// Reads the two pieces of `shape` cut after column c and, for the first
// pair of readings (each a letter among its piece's first candidates within
// the limit, together within `bound` and below the best cut so far) that
// `known` accepts (given both letters' classes), makes them the best cut.
// known may fill in the other letter of the cut. With `options`, every pair
// of letter readings within the bound is noted there too.
template <typename Known>
void TryCut(AlphabeticLineContext& context, const GlyphRecord& shape, int c, uint16_t w, uint16_t h,
            const ClassMask& mask, int bound, GlyphRecord* glyph, WordCut& best, Known&& known,
            std::vector<CutOption>* options = nullptr) {
    const InstanceId id = context.instance;
    CutPiece left, right;
    if (!ScoreGlyphPiece(context, shape, 0, c, w, h, mask, left) ||
        !ScoreGlyphPiece(context, shape, c + 1, int{shape.right} - int{shape.left}, w, h, mask, right))
        return;
    const CandidateList& lc = left.candidates;
    const CandidateList& rc = right.candidates;
    for (int p = 0; p < std::min<int>(lc.count, kPieceReadings); ++p) {
        if (lc.distances[p] > kPieceLimit || !IsLetterClass(id, lc.classes[p])) continue;
        for (int q = 0; q < std::min<int>(rc.count, kPieceReadings); ++q) {
            if (rc.distances[q] > kPieceLimit || !IsLetterClass(id, rc.classes[q])) continue;
            const int cost = int{lc.distances[p]} + int{rc.distances[q]};
            if (cost <= bound && options != nullptr)
                NoteCutOption(*options,
                              CutOption{c, p, q, {WordLetter(id, lc.classes[p]), WordLetter(id, rc.classes[q])}, cost});
            if (cost > bound || (best.glyph != nullptr && cost >= best.cost)) continue;
            GlyphRecord* other = nullptr;
            int otherIndex = 0;
            if (!known(lc.classes[p], rc.classes[q], &other, &otherIndex)) continue;
            best.glyph = glyph;
            best.cost = cost;
            best.left = std::move(left);
            best.right = std::move(right);
            best.leftIndex = p;
            best.rightIndex = q;
            best.other = other;
            best.otherIndex = otherIndex;
            return;
        }
    }
}

// The best cut of a glyph into three letters found so far: the glyph, the
// last columns of its left and middle pieces, the readings taken and their
// summed distance, and the other letter of the word read otherwise with it.
struct ThreeWayCut {
    GlyphRecord* glyph = nullptr;
    int cost = 0;
    int leftEnd = 0, middleEnd = 0;
    int index[3] = {};
    GlyphRecord* other = nullptr;
    int otherIndex = 0;
};

// The letter readings a word-guided cut may take of a piece: the places of
// its first candidates that are letters within the limit.
int PieceLetters(InstanceId id, const CutPiece& piece, int* index) {
    int n = 0;
    const CandidateList& c = piece.candidates;
    for (int p = 0; p < std::min<int>(c.count, kPieceReadings); ++p)
        if (c.distances[p] <= kPieceLimit && IsLetterClass(id, c.classes[p])) index[n++] = p;
    return n;
}

// The columns of the kThreeWayOuterCuts outer pieces that read best as a
// letter (-1 where there are fewer), no two within kThreeWayCutSpacing
// columns of each other: nearby columns cut nearly the same pieces.
std::array<int, kThreeWayOuterCuts> BestCuts(const std::vector<CutPiece>& pieces, const std::vector<int>& letters,
                                             const std::vector<std::array<int, kPieceReadings>>& index) {
    std::array<int, kThreeWayOuterCuts> cuts;
    cuts.fill(-1);
    const int n = static_cast<int>(pieces.size());
    for (int k = 0; k < kThreeWayOuterCuts; ++k) {
        int bestColumn = -1, bestDistance = 0;
        for (int c = 0; c < n; ++c) {
            if (letters[c] == 0) continue;
            bool near = false;
            for (int j = 0; j < k; ++j) near = near || std::abs(cuts[j] - c) <= kThreeWayCutSpacing;
            if (near) continue;
            const int d = pieces[c].candidates.distances[index[c][0]];
            if (bestColumn < 0 || d < bestDistance) {
                bestColumn = c;
                bestDistance = d;
            }
        }
        cuts[k] = bestColumn;
    }
    return cuts;
}

// Glyph `g`, which stands for `span` letters from letter `at` of the word
// (text `word`, `length` letters), cut into three letters where the word
// then is known (an i touching an fi ligature read as one symbol): the outer
// pieces, each at least `margin` columns, are read once per column, and
// between the best-read left and right cuts (BestCuts) the middle piece too;
// the pieces are read by one of their first letter readings, together within
// `bound`, and the word is known as cut or with one other letter read by a
// close candidate (OtherLetterMakesKnown, from the word's first record
// `start`; none is tried when it is null). The cheapest such cut that beats the best found so far becomes
// it, under the record `owner`; true when one did.
bool TryThreeWaySplits(AlphabeticLineContext& context, GlyphRecord& g, int at, int span, const char* word,
                       int length, uint16_t w, uint16_t h, const ClassMask& mask, int16_t mode, int margin, int bound,
                       GlyphRecord* owner, GlyphRecord* start, ThreeWayCut& best) {
    const InstanceId id = context.instance;
    const int width = int{g.right} - int{g.left} + 1;
    if (width < 3 * margin || width > kThreeWayWidths * int{w}) return false;
    bool taken = false;
    // left[c] ends at column c, right[c] starts at column c.
    std::vector<CutPiece> left(static_cast<size_t>(width)), right(static_cast<size_t>(width));
    std::vector<int> leftN(static_cast<size_t>(width), 0), rightN(static_cast<size_t>(width), 0);
    std::vector<std::array<int, kPieceReadings>> leftI(static_cast<size_t>(width)), rightI(static_cast<size_t>(width));
    for (int c = margin - 1; c + 2 * margin < width; ++c)
        if (ScoreGlyphPiece(context, g, 0, c, w, h, mask, left[c]))
            leftN[c] = PieceLetters(id, left[c], leftI[c].data());
    for (int c = 2 * margin; c + margin <= width; ++c)
        if (ScoreGlyphPiece(context, g, c, width - 1, w, h, mask, right[c]))
            rightN[c] = PieceLetters(id, right[c], rightI[c].data());
    // The middle piece is read only between the outer cuts that read best.
    const std::array<int, kThreeWayOuterCuts> lefts = BestCuts(left, leftN, leftI);
    const std::array<int, kThreeWayOuterCuts> rights = BestCuts(right, rightN, rightI);
    char cut[kWordTextCapacity];
    for (const int a : lefts) {
        if (a < 0) continue;
        for (const int b : rights) {
            if (b < 0 || b < a + margin + 1) continue;
            CutPiece middle;
            if (!ScoreGlyphPiece(context, g, a + 1, b - 1, w, h, mask, middle)) continue;
            int mi[kPieceReadings];
            const int mn = PieceLetters(id, middle, mi);
            for (int p = 0; p < leftN[a]; ++p) {
                for (int q = 0; q < mn; ++q) {
                    for (int r = 0; r < rightN[b]; ++r) {
                        const int li = leftI[a][p], ri = rightI[b][r];
                        const int cost = int{left[a].candidates.distances[li]} +
                                         int{middle.candidates.distances[mi[q]]} +
                                         int{right[b].candidates.distances[ri]};
                        if (cost > bound || (best.glyph != nullptr && cost >= best.cost)) continue;
                        int n = 0;
                        for (int j = 0; j < length; ++j) {
                            if (j < at || j >= at + span) {
                                cut[n++] = word[j];
                                continue;
                            }
                            if (j > at) continue;
                            cut[n++] = WordLetter(id, left[a].candidates.classes[li]);
                            cut[n++] = WordLetter(id, middle.candidates.classes[mi[q]]);
                            cut[n++] = WordLetter(id, right[b].candidates.classes[ri]);
                        }
                        cut[n] = '\0';
                        // Known as cut, or with one other letter read by a close candidate.
                        GlyphRecord* other = nullptr;
                        int otherIndex = 0;
                        if (IsKnownAcrossScripts(id, mode, cut) != 1 &&
                            !OtherLetterMakesKnown(id, mode, start, length, at, at + span - 1, 3 - span, cut, &other,
                                                   &otherIndex))
                            continue;
                        best.other = other;
                        best.otherIndex = otherIndex;
                        best.glyph = owner;
                        best.cost = cost;
                        taken = true;
                        best.leftEnd = a;
                        best.middleEnd = b - 1;
                        best.index[0] = li;
                        best.index[1] = mi[q];
                        best.index[2] = ri;
                    }
                }
            }
        }
    }
    return taken;
}

// The three pieces of a three-way cut of `shape` read again, each promoted to
// the reading the cut took; false when a piece cannot be read.
bool ReadThreePieces(AlphabeticLineContext& context, const GlyphRecord& shape, const ThreeWayCut& cut, uint16_t w,
                     uint16_t h, const ClassMask& mask, CutPiece (&piece)[3]) {
    const int width = int{shape.right} - int{shape.left} + 1;
    if (!ScoreGlyphPiece(context, shape, 0, cut.leftEnd, w, h, mask, piece[0]) ||
        !ScoreGlyphPiece(context, shape, cut.leftEnd + 1, cut.middleEnd, w, h, mask, piece[1]) ||
        !ScoreGlyphPiece(context, shape, cut.middleEnd + 1, width - 1, w, h, mask, piece[2]))
        return false;
    for (int k = 0; k < 3; ++k) PromoteCandidate(piece[k].candidates, cut.index[k]);
    return true;
}

// The word's glyphs that read poorly and are wide enough for three letters,
// each tried as three (TryThreeWaySplits); the best cut found replaces its
// glyph by the three pieces, read as the cut read them. `only` as for
// SplitWordGlyph.
bool SplitGlyphInThree(AlphabeticLineContext& context, GlyphRecord* start, const char* word, int length, int only,
                       GlyphList& list, uint16_t w, uint16_t h, const ClassMask& mask, int16_t mode, int margin) {
    ThreeWayCut best;
    GlyphRecord* g = start;
    for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
        if (only >= 0 && i != only) continue;
        if (g->separator || !HasUsableBitmap(*g) || g->candidates.count == 0) continue;
        if (FirstDistance(*g) < kSplitPoorGlyph || int{g->right} - int{g->left} + 1 < kThreeWayLeastWidths * int{w})
            continue;
        TryThreeWaySplits(context, *g, i, 1, word, length, w, h, mask, mode, margin, 3 * FirstDistance(*g), g, start,
                          best);
    }
    if (best.glyph == nullptr) return false;
    GlyphRecord& glyph = *best.glyph;
    CutPiece piece[3];
    if (!ReadThreePieces(context, glyph, best, w, h, mask, piece)) return true;
    GlyphRecord* first = InsertSplitPieces(list, glyph, piece[0], kFlagsFromCut);
    if (first == nullptr) return true;
    // A pool that runs out between the two pieces leaves the glyph whole.
    if (InsertSplitPieces(list, glyph, piece[1], kFlagsFromCut) == nullptr) {
        RemoveGlyphRecord(list, first);
        return true;
    }
    split_detail::TakePiece(glyph, piece[2]);
    if (best.other != nullptr) PromoteCandidate(best.other->candidates, best.otherIndex);
    return true;
}

// A glyph of a word that may hold two letters, with its cuts in two: the
// cheapest reading of each pair of letters, cheapest first.
struct TwoLetterSite {
    GlyphRecord* glyph = nullptr;
    int place = 0;
    std::vector<CutOption> options;
};

// Keeps a glyph's kTwoGlyphCuts cheapest cut readings as a site.
void AddTwoLetterSite(std::vector<TwoLetterSite>& sites, GlyphRecord* glyph, int place,
                      std::vector<CutOption>&& options) {
    if (options.empty()) return;
    std::stable_sort(options.begin(), options.end(),
                     [](const CutOption& x, const CutOption& y) { return x.cost < y.cost; });
    if (options.size() > static_cast<size_t>(kTwoGlyphCuts)) options.resize(static_cast<size_t>(kTwoGlyphCuts));
    sites.push_back(TwoLetterSite{glyph, place, std::move(options)});
}

// The two pieces of `glyph` cut as `option` cuts it read again, each promoted
// to the reading the cut took; false when a piece cannot be read.
bool ReadTwoPieces(AlphabeticLineContext& context, const GlyphRecord& glyph, const CutOption& option, uint16_t w,
                   uint16_t h, const ClassMask& mask, CutPiece (&piece)[2]) {
    const int width = int{glyph.right} - int{glyph.left} + 1;
    if (!ScoreGlyphPiece(context, glyph, 0, option.column, w, h, mask, piece[0]) ||
        !ScoreGlyphPiece(context, glyph, option.column + 1, width - 1, w, h, mask, piece[1]))
        return false;
    PromoteCandidate(piece[0].candidates, option.leftIndex);
    PromoteCandidate(piece[1].candidates, option.rightIndex);
    return true;
}

// Two glyphs of a word the list does not know, each holding two touching
// letters ("Konfiymtion": "gu" read as y, "ra" as m): of the pairs of two
// sites' cut readings that make the word known, the cheapest together cuts
// both glyphs in two. `only` as for SplitWordGlyph: one of the two. True
// when a pair made the word known.
bool SplitTwoGlyphs(AlphabeticLineContext& context, GlyphList& list, const std::vector<TwoLetterSite>& sites,
                    const char* word, int length, int only, uint16_t w, uint16_t h, const ClassMask& mask,
                    int16_t mode) {
    const InstanceId id = context.instance;
    if (length + 2 >= kWordTextCapacity) return false;
    int bestCost = INT32_MAX;
    const TwoLetterSite* site[2] = {};
    const CutOption* option[2] = {};
    char cut[kWordTextCapacity];
    for (size_t a = 0; a < sites.size(); ++a) {
        for (size_t b = a + 1; b < sites.size(); ++b) {
            if (only >= 0 && sites[a].place != only && sites[b].place != only) continue;
            for (const CutOption& x : sites[a].options) {
                for (const CutOption& y : sites[b].options) {
                    if (x.cost + y.cost >= bestCost) break;  // options cheapest first
                    int n = 0;
                    for (int j = 0; j < length; ++j) {
                        const CutOption* o = j == sites[a].place ? &x : j == sites[b].place ? &y : nullptr;
                        if (o == nullptr) {
                            cut[n++] = word[j];
                            continue;
                        }
                        cut[n++] = o->letters[0];
                        cut[n++] = o->letters[1];
                    }
                    cut[n] = '\0';
                    if (IsKnownAcrossScripts(id, mode, cut) != 1) continue;
                    bestCost = x.cost + y.cost;
                    site[0] = &sites[a];
                    site[1] = &sites[b];
                    option[0] = &x;
                    option[1] = &y;
                }
            }
        }
    }
    if (site[0] == nullptr) return false;
    // Both glyphs' pieces are read again; the line is changed only when all
    // four can be. A pool that runs out leaves a glyph not yet cut whole.
    CutPiece pieces[2][2];
    for (int k = 0; k < 2; ++k)
        if (!ReadTwoPieces(context, *site[k]->glyph, *option[k], w, h, mask, pieces[k])) return true;
    for (int k = 0; k < 2; ++k) {
        if (InsertSplitPieces(list, *site[k]->glyph, pieces[k][0], kFlagsFromCut) == nullptr) return true;
        split_detail::TakePiece(*site[k]->glyph, pieces[k][1]);
    }
    return true;
}

// A word the list does not know with a glyph that holds two letters and a
// letter in two pieces elsewhere ("exclwetites": "uy" read as w, an n in two
// strokes read ti): of the sites' cut readings with the word's piece joins
// (WeighPieceJoins) on other glyphs, the cheapest pair together that makes
// the word known cuts the glyph in two and joins the pieces.
void SplitAndJoin(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* start,
                  const std::vector<TwoLetterSite>& sites, const char* word, int length, uint16_t w, uint16_t h,
                  const ClassMask& mask, int16_t mode, uint8_t italic) {
    const InstanceId id = context.instance;
    if (sites.empty() || length + 1 >= kWordTextCapacity) return;
    const std::vector<PieceJoin> joins = WeighPieceJoins(context, start, length, w, h, italic, mask);
    int bestCost = INT32_MAX;
    const TwoLetterSite* site = nullptr;
    const CutOption* option = nullptr;
    const PieceJoin* join = nullptr;
    char text[kWordTextCapacity];
    for (const TwoLetterSite& s : sites) {
        for (const PieceJoin& j : joins) {
            if (j.place == s.place || j.place + 1 == s.place) continue;
            for (const CutOption& o : s.options) {
                if (o.cost + j.distance >= bestCost) break;  // options cheapest first
                int n = 0;
                for (int q = 0; q < length; ++q) {
                    if (q == j.place + 1) continue;
                    if (q == s.place) {
                        text[n++] = o.letters[0];
                        text[n++] = o.letters[1];
                    } else {
                        text[n++] = q == j.place ? j.letter : word[q];
                    }
                }
                text[n] = '\0';
                if (IsKnownAcrossScripts(id, mode, text) != 1) continue;
                bestCost = o.cost + j.distance;
                site = &s;
                option = &o;
                join = &j;
            }
        }
    }
    if (site == nullptr) return;
    // The glyph's pieces are read again; nothing changes unless both can be.
    // A pool that runs out leaves the glyph whole.
    CutPiece piece[2];
    if (!ReadTwoPieces(context, *site->glyph, *option, w, h, mask, piece)) return;
    PromoteCandidate(join->trial->candidates, join->candidate);
    ApplyTwoPieceMerge(list, join->first, *join->trial);
    if (InsertSplitPieces(list, *site->glyph, piece[0], kFlagsFromCut) == nullptr) return;
    split_detail::TakePiece(*site->glyph, piece[1]);
}

// Cuts one glyph of a word the list does not know (glyph `only` of the word,
// or any when it is -1) in two, or where no cut in two makes the word known,
// in three: the best cut found replaces its glyph by the pieces. Where no
// such cut does, two glyphs (one of them `only`) are each cut in two, or
// (any glyph) one glyph is cut and two pieces elsewhere are joined.
void SplitWordGlyph(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* start, const char* word,
                    int length, int only, uint16_t w, uint16_t h, const ClassMask& mask, int16_t mode,
                    uint8_t italic) {
    const InstanceId id = context.instance;
    const int margin = std::max(1, int{w} / kPieceMarginDivisor);
    WordCut best;
    std::vector<TwoLetterSite> sites;
    // The glyphs tried (`only`, or all), or with `others` the glyphs beside
    // `only`, which are only weighed for the two-glyph split: each cut in
    // two, its readings noted for that split.
    const auto weigh = [&](bool others) {
        GlyphRecord* g = start;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            if (only >= 0 && (i == only) == others) continue;
            if (g->separator || !HasUsableBitmap(*g) || g->candidates.count == 0) continue;
            // Two letters take half a typical width at least.
            const int width = int{g->right} - int{g->left} + 1;
            if (2 * width < int{w}) continue;
            // A glyph read well is left as it stands, but for an m: two letters
            // touching at their feet (rn, Turkish ın) read as m however well.
            const bool wellReadM =
                FirstDistance(*g) < kSplitPoorGlyph && WordLetter(id, g->candidates.classes[0]) == 'm';
            if (FirstDistance(*g) < kSplitPoorGlyph && !wellReadM) continue;
            // The pieces read on average no worse than the glyph.
            const int bound =
                wellReadM ? kWellReadMTenths * FirstDistance(*g) / 10 : 2 * FirstDistance(*g);
            auto known = [&](uint16_t first, uint16_t second, GlyphRecord** other, int* otherIndex) {
                if (others) return false;
                char cut[kWordTextCapacity];
                int n = 0;
                for (int j = 0; j < length; ++j) {
                    if (j != i) {
                        cut[n++] = word[j];
                        continue;
                    }
                    cut[n++] = WordLetter(id, first);
                    cut[n++] = WordLetter(id, second);
                }
                cut[n] = '\0';
                return IsKnownAcrossScripts(id, mode, cut) == 1 ||
                       OtherLetterMakesKnown(id, mode, start, length, i, i, 1, cut, other, otherIndex);
            };
            std::vector<CutOption> options;
            for (int c = margin; c < width - margin; ++c)
                TryCut(context, *g, c, w, h, mask, bound, g, best, known, &options);
            AddTwoLetterSite(sites, g, i, std::move(options));
        }
    };
    weigh(false);
    if (best.glyph == nullptr) {
        if (length + 2 >= kWordTextCapacity ||
            SplitGlyphInThree(context, start, word, length, only, list, w, h, mask, mode, margin))
            return;
        // No cut of one glyph makes the word known: two glyphs are cut in two.
        if (only >= 0 && !sites.empty()) weigh(true);
        if (!SplitTwoGlyphs(context, list, sites, word, length, only, w, h, mask, mode) && only < 0)
            SplitAndJoin(context, list, start, sites, word, length, w, h, mask, mode, italic);
        return;
    }
    PromoteCandidate(best.left.candidates, best.leftIndex);
    PromoteCandidate(best.right.candidates, best.rightIndex);
    if (InsertSplitPieces(list, *best.glyph, best.left, kFlagsFromCut) == nullptr) return;
    split_detail::TakePiece(*best.glyph, best.right);
    if (best.other != nullptr) PromoteCandidate(best.other->candidates, best.otherIndex);
}

// A touching pair of a word read as three letters (an h, a c and an n read
// as d and m): each poorly read pair's union, as the pair recut takes it, at
// least two typical widths wide, is cut in three (TryThreeWaySplits) where
// the word is then known, the three pieces together no worse than one and a
// half times the pair's two distances; the best cut gives the pair's records
// the outer pieces and puts the middle one between them.
void RecutPairInThree(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* start, const char* word,
                      int length, uint16_t w, uint16_t h, const ClassMask& mask, int16_t mode, int margin) {
    ThreeWayCut best;
    base::Rect16 bestBox{};
    DriverBlock<uint8_t> bestBits;
    ForEachPoorPair(start, length, [&](int i, GlyphRecord& a, GlyphRecord& b, const base::Rect16& box,
                                       DriverBlock<uint8_t>& bits, GlyphRecord& u) {
        if (int{box.right} - int{box.left} + 1 < kThreeWayLeastWidths * int{w}) return;
        const int bound = kPairInThreeTenths * (FirstDistance(a) + FirstDistance(b)) / 10;
        if (TryThreeWaySplits(context, u, i, 2, word, length, w, h, mask, mode, margin, bound, &a, start, best)) {
            bestBox = box;
            bestBits = std::move(bits);
        }
    });
    if (best.glyph == nullptr || bestBits == nullptr) return;
    GlyphRecord& first = *best.glyph;
    GlyphRecord& second = *first.next;
    const GlyphRecord u = ScratchUnion(first, second.next, bestBox, bestBits.get());
    CutPiece piece[3];
    if (!ReadThreePieces(context, u, best, w, h, mask, piece)) return;
    if (InsertSplitPieces(list, second, piece[1], kFlagsFromCut) == nullptr) return;
    split_detail::TakePiece(first, piece[0]);
    split_detail::TakePiece(second, piece[2]);
    if (best.other != nullptr) PromoteCandidate(best.other->candidates, best.otherIndex);
}

// The word through a run of records from `first` to `last` inside it: the
// letters before the run, the run as one place ('?'), the letters after it.
// Writes its first record and the run's place; returns the length, or 0 when
// the word would not leave room for the run cut in three.
int WordThroughRun(InstanceId id, GlyphRecord* first, GlyphRecord* last, char* word, GlyphRecord** start, int* at) {
    GlyphRecord* g = first;
    while (IsLetterRecord(id, g->prev)) g = g->prev;
    *start = g;
    int length = 0;
    for (; g != nullptr && (g == first || IsLetterRecord(id, g)); g = g->next) {
        if (length + 3 >= kWordTextCapacity) return 0;
        if (g == first) {
            *at = length;
            word[length++] = '?';
            g = last;
            continue;
        }
        word[length++] = WordLetter(id, g->candidates.classes[0]);
    }
    word[length] = '\0';
    return length;
}

// A run of records inside a word, `count` (two to four) from `first`, that
// holds pieces of letters read as symbols (a λ read as ")" and ".", an r read
// as "t'"), read as one to three letters: their union is read as a letter,
// cut in two or cut in three where the word of the letters on both sides is
// then known (as one or two letters, also where one other letter of the word
// read by its close candidate makes it known), and the pieces take the run's
// records (those left over are removed, a third piece of a two-record run is
// inserted).
void ReadSymbolRun(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* first, int count, uint16_t w,
                   uint16_t h, const ClassMask& mask, int16_t mode, int margin) {
    const InstanceId id = context.instance;
    GlyphRecord* run[kMaxSymbolRun];
    GlyphRecord* r = first;
    for (int k = 0; k < count; ++k, r = r->next) run[k] = r;
    GlyphRecord* last = run[count - 1];
    char word[kWordTextCapacity];
    GlyphRecord* start = nullptr;
    int at = -1;
    const int length = WordThroughRun(id, first, last, word, &start, &at);
    if (length < kMinSymbolRunWord) return;
    // The run's union as a scratch record between its neighbours.
    base::Rect16 box = first->Box();
    DriverBlock<uint8_t> bits;
    const uint8_t* bitmap = first->bitmap;
    int sum = 0;
    for (int k = 0; k < count; ++k) sum += FirstDistance(*run[k]);
    for (int k = 1; k < count; ++k) {
        base::Rect16 joined{};
        DriverBlock<uint8_t> next = UnionGlyphBitmaps(&joined, box, run[k]->Box(), bitmap, run[k]->bitmap);
        if (next == nullptr) return;
        box = joined;
        bits = std::move(next);
        bitmap = bits.get();
    }
    GlyphRecord u = ScratchUnion(*first, last->next, box, bits.get());
    const int width = int{box.right} - int{box.left} + 1;
    if (width > kThreeWayWidths * int{w}) return;
    // The word with the run read as `letters` known as it stands, or with
    // one other letter read by its close candidate (the run's records are
    // glyphs at..at + count - 1 of the word's glyphs, one place of its text).
    auto knownWith = [&](const char* letters, int n, char* text, GlyphRecord** other, int* otherIndex) {
        int m = 0;
        for (int j = 0; j < length; ++j) {
            if (j != at) {
                text[m++] = word[j];
                continue;
            }
            for (int i = 0; i < n; ++i) text[m++] = letters[i];
        }
        text[m] = '\0';
        *other = nullptr;
        return IsKnownAcrossScripts(id, mode, text) == 1 ||
               OtherLetterMakesKnown(id, mode, start, length + count - 1, at, at + count - 1, n - count, text, other,
                                     otherIndex);
    };
    GlyphRecord* other = nullptr;  // the other letter the word took, and its candidate
    int otherIndex = 0;
    char text[kWordTextCapacity];
    CutPiece pieces[3];
    int made = 0;
    // One letter.
    CutPiece whole;
    if (ScoreGlyphPiece(context, u, 0, width - 1, w, h, mask, whole)) {
        int idx[kPieceReadings];
        const int n = PieceLetters(id, whole, idx);
        for (int p = 0; p < n && made == 0; ++p) {
            const char letter = WordLetter(id, whole.candidates.classes[idx[p]]);
            if (whole.candidates.distances[idx[p]] > sum || !knownWith(&letter, 1, text, &other, &otherIndex))
                continue;
            PromoteCandidate(whole.candidates, idx[p]);
            pieces[0] = std::move(whole);
            made = 1;
        }
    }
    // Two letters.
    if (made == 0 && length + 2 < kWordTextCapacity) {
        WordCut best;
        auto known = [&](uint16_t a, uint16_t b, GlyphRecord** otherGlyph, int* otherAt) {
            const char letters[2] = {WordLetter(id, a), WordLetter(id, b)};
            return knownWith(letters, 2, text, otherGlyph, otherAt);
        };
        for (int c = margin; c < width - margin; ++c) TryCut(context, u, c, w, h, mask, sum, first, best, known);
        if (best.glyph != nullptr) {
            PromoteCandidate(best.left.candidates, best.leftIndex);
            PromoteCandidate(best.right.candidates, best.rightIndex);
            pieces[0] = std::move(best.left);
            pieces[1] = std::move(best.right);
            other = best.other;
            otherIndex = best.otherIndex;
            made = 2;
        }
    }
    // Three letters.
    if (made == 0 && length + 3 < kWordTextCapacity) {
        ThreeWayCut best;
        // The run's records are one place of the word: no other letter is read otherwise.
        if (TryThreeWaySplits(context, u, at, 1, word, length, w, h, mask, mode, margin, sum, first, nullptr, best) &&
            ReadThreePieces(context, u, best, w, h, mask, pieces))
            made = 3;
    }
    if (made == 0) return;
    // A third piece for a run of two records is inserted first: a pool that
    // runs out leaves the run as it was read.
    if (made > count && InsertSplitPieces(list, *run[count - 1], pieces[1], kFlagsFromCut) == nullptr) return;
    if (other != nullptr) PromoteCandidate(other->candidates, otherIndex);
    if (made > count) {
        split_detail::TakePiece(*run[0], pieces[0]);
        split_detail::TakePiece(*run[1], pieces[2]);
        return;
    }
    for (int k = 0; k < made; ++k) split_detail::TakePiece(*run[k], pieces[k]);
    for (int k = made; k < count; ++k) RemoveGlyphRecord(list, run[k]);
}

}  // namespace

bool OtherLetterMakesKnown(InstanceId id, int16_t mode, GlyphRecord* start, int length, int first, int last,
                           int shift, char* text, GlyphRecord** glyph, int* index) {
    GlyphRecord* g = start;
    for (int j = 0; j < length && g != nullptr; ++j, g = g->next) {
        if ((j >= first && j <= last) || g->separator) continue;
        const int at = j > last ? j + shift : j;
        const CandidateList& c = g->candidates;
        const char read = text[at];
        for (int k = 1; k < std::min<int>(c.count, kOtherLetterReadings); ++k) {
            if (10 * int{c.distances[k]} > kOtherLetterTenths * int{c.distances[0]} || !IsLetterClass(id, c.classes[k]))
                continue;
            text[at] = WordLetter(id, c.classes[k]);
            if (IsKnownAcrossScripts(id, mode, text) == 1) {
                *glyph = g;
                *index = k;
                return true;
            }
        }
        text[at] = read;
    }
    return false;
}

void RecutPiecesForKnownWords(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t w,
                              uint16_t h, uint8_t italic, const ClassMask& mask, int16_t mode) {
    if (line == nullptr || w == 0 || h == 0) return;
    const InstanceId id = context.instance;
    const int margin = std::max(1, int{w} / kPieceMarginDivisor);
    ForEachLineWord(id, line, italic != 0, [&](GlyphRecord* start, const char* word, int length) {
        if (length < 3 || IsDictionaryWord(id, mode, word) == 1) return;
        WordCut best;
        // Pieces of one ink shape, the worse read poorly (a pair read well is
        // left as it stands), together no wider than four letters.
        ForEachPoorPair(start, length, [&](int i, GlyphRecord& a, GlyphRecord& b, const base::Rect16& box,
                                           DriverBlock<uint8_t>&, GlyphRecord& u) {
            const int width = int{box.right} - int{box.left} + 1;
            if (width > kRecutWidths * int{w}) return;
            const int boundary = int{a.right} - int{box.left};
            const int bound = kRecutWorseTenths * (FirstDistance(a) + FirstDistance(b)) / 10;
            auto known = [&](uint16_t first, uint16_t second, GlyphRecord** other, int* otherIndex) {
                char recut[kWordTextCapacity];
                std::memcpy(recut, word, static_cast<size_t>(length) + 1);
                recut[i] = WordLetter(id, first);
                recut[i + 1] = WordLetter(id, second);
                // The cut reads the pair otherwise, or it changes nothing.
                if (recut[i] == word[i] && recut[i + 1] == word[i + 1]) return false;
                // Known as cut, or with one other letter read by a close candidate.
                return IsKnownAcrossScripts(id, mode, recut) == 1 ||
                       OtherLetterMakesKnown(id, mode, start, length, i, i + 1, 0, recut, other, otherIndex);
            };
            for (int c = margin; c < width - margin; ++c) {
                if (std::abs(c - boundary) < kRecutLeastShift) continue;
                TryCut(context, u, c, w, h, mask, bound, &a, best, known);
            }
        });
        if (best.glyph == nullptr) {
            if (length + 1 < kWordTextCapacity)
                RecutPairInThree(context, list, start, word, length, w, h, mask, mode, margin);
            return;
        }
        PromoteCandidate(best.left.candidates, best.leftIndex);
        PromoteCandidate(best.right.candidates, best.rightIndex);
        split_detail::TakePiece(*best.glyph, best.left);
        split_detail::TakePiece(*best.glyph->next, best.right);
        if (best.other != nullptr) PromoteCandidate(best.other->candidates, best.otherIndex);
    });
}

void SplitGlyphsForKnownWords(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t w,
                              uint16_t h, uint8_t italic, const ClassMask& mask, int16_t mode) {
    if (line == nullptr || w == 0 || h == 0) return;
    const InstanceId id = context.instance;
    ForEachLineWord(id, line, italic != 0, [&](GlyphRecord* start, const char* word, int length) {
        if (length < 2 || length + 1 >= kWordTextCapacity || IsDictionaryWord(id, mode, word) == 1) return;
        SplitWordGlyph(context, list, start, word, length, -1, w, h, mask, mode, italic);
    });
    const int margin = std::max(1, int{w} / kPieceMarginDivisor);
    // A symbol between letters (an i touching an fi ligature read as @)
    // breaks the word walk's words: the letters on both sides with the
    // symbol between them make the word its pieces are tried in.
    for (GlyphRecord* s = line->firstChild; s != nullptr; s = s->next) {
        if (s->separator || s->candidates.count == 0 || IsLetterClass(id, s->candidates.classes[0])) continue;
        if (!IsLetterRecord(id, s->prev) || !IsLetterRecord(id, s->next)) continue;
        char word[kWordTextCapacity];
        GlyphRecord* start = nullptr;
        int at = -1;
        const int length = WordThroughRun(id, s, s, word, &start, &at);
        if (length < kMinSymbolRunWord) continue;
        SplitWordGlyph(context, list, start, word, length, at, w, h, mask, mode, italic);
        // A symbol still there may be a piece of a letter beside it, or of
        // both ("et'mitteln", "Funktionsnaw'wen"): the symbol with its two
        // letters is read as the one to three letters the word needs.
        if (IsSymbolRecord(id, s) && IsLetterRecord(id, s->prev) && IsLetterRecord(id, s->next)) {
            GlyphRecord* after = s->next->next;
            ReadSymbolRun(context, list, s->prev, 3, w, h, mask, mode, margin);
            // The three records may have become fewer: go on after them.
            if (after == nullptr) break;
            s = after->prev;
        }
    }
    // A symbol at least half the typical height at a word's start or end,
    // touching the word's first or last letter (two touching letters cut
    // apart at the wrong column, the outer piece read as a symbol and the
    // word walk starting after it: "yyaśnianie" for "wyjaśnianie"), of a
    // word the list does not know: the symbol and that letter are read as
    // the one to three letters the word needs.
    for (GlyphRecord* s = line->firstChild; s != nullptr; s = s->next) {
        if (!IsSymbolRecord(id, s) || 2 * split_detail::Height(*s) < int{h}) continue;
        const bool atStart =
            !IsLetterRecord(id, s->prev) && IsLetterRecord(id, s->next) && s->next->left - s->right <= 1;
        const bool atEnd = !atStart && IsLetterRecord(id, s->prev) && !IsLetterRecord(id, s->next) &&
                           s->left - s->prev->right <= 1;
        if (!atStart && !atEnd) continue;
        // The word's letters without the symbol.
        char word[kWordTextCapacity];
        GlyphRecord* start = nullptr;
        int at = -1;
        if (WordThroughRun(id, s, s, word, &start, &at) == 0) continue;
        word[at] = '\0';
        if (IsDictionaryWord(id, mode, atStart ? word + 1 : word) == 1) continue;
        GlyphRecord* after = atStart ? s->next->next : s->next;
        ReadSymbolRun(context, list, atStart ? s : s->prev, 2, w, h, mask, mode, margin);
        if (after == nullptr) break;
        s = after->prev;
    }
    // Runs of two or more symbols between letters.
    for (GlyphRecord* s = line->firstChild; s != nullptr;) {
        if (!IsSymbolRecord(id, s) || !IsLetterRecord(id, s->prev)) {
            s = s->next;
            continue;
        }
        GlyphRecord* e = s;
        int count = 1;
        while (count < kMaxSymbolRun && IsSymbolRecord(id, e->next)) {
            e = e->next;
            ++count;
        }
        GlyphRecord* after = e->next;
        if (count >= 2 && IsLetterRecord(id, after)) ReadSymbolRun(context, list, s, count, w, h, mask, mode, margin);
        s = after;
    }
}

void TakeClass(CandidateList& list, uint16_t cls, uint16_t distance) {
    int at = -1;
    for (int k = 0; k < list.count; ++k)
        if (list.classes[k] == cls) at = k;
    if (at < 0) {
        at = list.count < kMaxCandidates ? list.count++ : list.count - 1;
        list.classes[at] = cls;
    }
    list.distances[at] = distance;
    PromoteCandidate(list, at);
}

char WordLetterOfClass(InstanceId id, uint16_t cls) { return WordLetterAcrossScripts(id, WordLetter(id, cls)); }

std::vector<WordLetterClasses> MaskedWordLetters(InstanceId id, const ClassMask& mask) {
    std::vector<WordLetterClasses> letters;
    const int classCount = ClassTables(id).classCount;
    for (int c = 0; c < classCount; ++c) {
        const uint16_t cls = static_cast<uint16_t>(c);
        if (!IsLetterClass(id, cls) || !MaskAdmitsClass(id, mask, cls)) continue;
        // A Latin look-alike reads as the script's letter in the word test:
        // one letter, not a second solution.
        const char letter = WordLetterOfClass(id, cls);
        if (letter == 0) continue;
        auto it = std::find_if(letters.begin(), letters.end(), [&](const auto& e) { return e.letter == letter; });
        if (it == letters.end()) it = letters.insert(letters.end(), WordLetterClasses{letter, {}});
        it->classes.push_back(cls);
    }
    return letters;
}

namespace {

// A letter read at this distance or worse may be read as the letter its
// word needs, when the glyph measured against that letter alone comes within
// kNeededLetterTenths tenths of its own reading.
constexpr int kNeededLetterPoor = 1300;
constexpr int kNeededLetterTenths = 13;
constexpr int kNeededLetterWord = 4;

}  // namespace

void ReadPoorLettersAsWordsNeed(AlphabeticLineContext& context, GlyphRecord* line, uint16_t h, uint8_t italic,
                                const ClassMask& mask, int16_t mode) {
    if (line == nullptr) return;
    const InstanceId id = context.instance;
    const std::vector<WordLetterClasses> letters = MaskedWordLetters(id, mask);
    ForEachLineWord(id, line, italic != 0, [&](GlyphRecord* start, const char* word, int length) {
        if (length < kNeededLetterWord || IsDictionaryWord(id, mode, word) == 1) return;
        GlyphRecord* best = nullptr;
        uint16_t bestClass = 0;
        int bestDistance = 0;
        int64_t bestRatio = 0;
        int solutions = 0;
        char text[kWordTextCapacity];
        std::memcpy(text, word, static_cast<size_t>(length) + 1);
        GlyphRecord* g = start;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            const int d = FirstDistance(*g);
            if (d < kNeededLetterPoor || g->bitmap == nullptr) continue;
            const int width = int{g->right} - int{g->left} + 1;
            const int height = std::abs(int{g->top} - int{g->bottom}) + 1;
            for (const auto& [letter, classes] : letters) {
                if (letter == word[i]) continue;
                text[i] = letter;
                const bool known = IsKnownAcrossScripts(id, mode, text) == 1;
                text[i] = word[i];
                if (!known) continue;
                // The letter's nearest class, of either case.
                uint16_t nearestClass = 0;
                const int nearest = DistanceToClasses(context, g->bitmap, width, height, classes.data(),
                                                      static_cast<int>(classes.size()), &nearestClass);
                if (nearest < 0 || 10 * nearest > kNeededLetterTenths * d) continue;
                ++solutions;
                const int64_t ratio = int64_t{nearest} * 1000 / d;
                if (best == nullptr || ratio < bestRatio) {
                    best = g;
                    bestClass = nearestClass;
                    bestDistance = nearest;
                    bestRatio = ratio;
                }
            }
        }
        // One reading only: two letters that would each make a word leave it.
        if (best == nullptr || solutions != 1) return;
        TakeClass(best->candidates, bestClass, static_cast<uint16_t>(bestDistance));
    });
    // A letter read as a symbol breaks its word, so the walk above never sees
    // it ("?okus" for "pokus", "el&állított" for "előállított"): a symbol at
    // least half the typical height beside a letter (no space between), read
    // poorly, is read the same way as the one letter that makes the word of
    // the letters on both sides known.
    for (GlyphRecord* s = line->firstChild; s != nullptr; s = s->next) {
        if (!IsSymbolRecord(id, s) || s->bitmap == nullptr || 2 * split_detail::Height(*s) < int{h}) continue;
        if (!IsLetterRecord(id, s->prev) && !IsLetterRecord(id, s->next)) continue;
        const int d = FirstDistance(*s);
        if (d < kNeededLetterPoor) continue;
        char text[kWordTextCapacity];
        GlyphRecord* start = nullptr;
        int at = -1;
        const int length = WordThroughRun(id, s, s, text, &start, &at);
        if (length < kNeededLetterWord) continue;
        // A symbol after a word the list knows is left (a closing mark after
        // a word read right: "word)" is not "words").
        if (at + 1 == length) {
            text[at] = '\0';
            const bool known = IsDictionaryWord(id, mode, text) == 1;
            text[at] = '?';
            if (known) continue;
        }
        const int width = split_detail::Width(*s);
        const int height = split_detail::Height(*s);
        int solutions = 0;
        uint16_t bestClass = 0;
        int bestDistance = 0;
        for (const auto& [letter, classes] : letters) {
            text[at] = letter;
            if (IsKnownAcrossScripts(id, mode, text) != 1) continue;
            uint16_t nearestClass = 0;
            const int nearest = DistanceToClasses(context, s->bitmap, width, height, classes.data(),
                                                  static_cast<int>(classes.size()), &nearestClass);
            if (nearest < 0 || 10 * nearest > kNeededLetterTenths * d) continue;
            if (++solutions == 1) {
                bestClass = nearestClass;
                bestDistance = nearest;
            }
        }
        if (solutions == 1) TakeClass(s->candidates, bestClass, static_cast<uint16_t>(bestDistance));
    }
}

void ReadWordsInTheirScript(InstanceId id, GlyphRecord* line, uint8_t italic, int16_t mode) {
    const auto scriptLetter = ProfileOf(id).scriptLetterOf;
    if (line == nullptr || scriptLetter == nullptr) return;
    ForEachLineWord(id, line, italic != 0, [&](GlyphRecord* start, const char* word, int length) {
        if (IsDictionaryWord(id, mode, word) == 1 || IsKnownAcrossScripts(id, mode, word) != 1) return;
        // The word was accepted folded, its Latin letters read as the
        // script's: they take the script's small letter where the word holds
        // a small letter (the look-alike may be a capital: u for И), its
        // first letter a capital where it was read as one.
        bool small = false;
        GlyphRecord* g = start;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            if (g->separator || g->candidates.count == 0) continue;
            const uint16_t code = CodeOf(id, g->candidates.classes[0]);
            if (code > 0 && code <= 0xFF && FoldWordCode(id, static_cast<uint8_t>(code)) == code &&
                IsLetterClass(id, g->candidates.classes[0]))
                small = true;
        }
        g = start;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            if (g->separator || g->candidates.count == 0) continue;
            const uint16_t cls = g->candidates.classes[0];
            const uint16_t code = CodeOf(id, cls);
            if (code == 0 || code > 0xFF) continue;
            const uint8_t folded = FoldWordCode(id, static_cast<uint8_t>(code));
            const uint8_t from = scriptLetter(static_cast<uint8_t>(code)) != code ? static_cast<uint8_t>(code) : folded;
            uint8_t to = scriptLetter(from);
            if (to == from) continue;
            if (small && !(i == 0 && folded != code)) to = FoldWordCode(id, to);
            const int native = ClassOfCode(id, to);
            if (native < 0 || native == kNoClass || native == cls) continue;
            TakeClass(g->candidates, static_cast<uint16_t>(native), g->candidates.distances[0]);
        }
    });
}

}  // namespace lexiscope::alphabetic
