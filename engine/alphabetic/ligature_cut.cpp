// Ligature cut of the Latin readers (see ligature_cut.h): a tall, wide,
// poorly read glyph is tried as two or three letters cut at columns of least
// ink, and replaced by the pieces when they spell a ligature (glyphs ->
// classes, after the split and merge passes).
#include "engine/alphabetic/ligature_cut.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

using namespace split_detail;

namespace {

// A piece must read its letter within the split passes' cap on a piece, and
// the pieces on average within their limit on a pair; with a word the word
// list knows (scores lowered to 5/6), each piece and the mean within 2,800
// (ffi and ffl pieces at small sizes and in italics read poorly).
constexpr int kLigaturePieceCap = 2500;
constexpr int kLigatureMeanLimit = 1900;
constexpr int kLigatureKnownPieceCap = 2800;
constexpr int kLigatureKnownMeanLimit = 2800;
// A glyph read above this is tried whatever its class.
constexpr int kLigaturePoorScore = 2500;
// Letters a ligature glyph is misread as, and those two touching letters
// are (k for ic, d for cl, w for vv, U n u for ll, v).
constexpr const char* kLigatureMisreadLetters = "fhmMi";
constexpr const char* kPairMisreadLetters = "kdwUnuv";
// Small letters whose tail reaches back under the letter before them.
constexpr const char* kBackTailLetters = "yjg";
// Small letters that two tall letters touching are read as (ll, li as n or
// u): on a glyph as tall as the line's typical height they fit poorly.
constexpr const char* kTallPairMisreadLetters = "nuvw";
// The least piece width, as a share of the typical width (tw / 4), and the
// boundary search's reach, as a share of the typical height (th / 10).
constexpr int kMarginDivisor = 4;
constexpr int kReachDivisor = 10;
// Room for the word around the glyph and the letters written in its place.
constexpr int kWordRoom = kSplitWordCapacity;
static_assert(kWordRoom == std::tuple_size_v<decltype(LigatureTrial::word)>, "a trial keeps the whole word");

// Ligatures the faces draw, as letter strings.
constexpr const char* kLigatures[] = {"ff", "fi", "fl", "ft", "ffi", "ffl", "tt", "Th"};

// Most pieces of one glyph: a ligature of three letters and a further one.
constexpr int kMaxPieces = 4;
// Most touching small letters a glyph is cut into ("édé", "ırı", "iste").
constexpr int kMaxTouchingLetters = 4;
// A piece whose first candidate is not its letter may read it by one of its
// next candidates, up to this many (the word list then decides); by any of
// them in a word the list does not know where the split traits ask for it
// (note 17).
constexpr int kLaterCandidates = 4;
constexpr int kUnknownWordLaterCandidates = kMaxCandidates - 1;
// First candidates a piece of four touching letters may be read by (three
// pieces by any candidate the later phase reads).
constexpr int kQuadPieceReadings = 3;

// Parts of a neighbour a piece is read without: none, the end of the letter
// before it above the glyph's middle (an f's hook over the next letter), or
// the end of the letter after it below the middle (a y's or j's tail reaching
// back under the letter before it) or above it.
enum class PieceTrim : uint8_t { kNone, kBeforeAbove, kAfterBelow, kAfterAbove };

// A cut into n pieces at cuts[0 .. n-2] and the mean of its piece scores.
struct Option {
    int n = 0;
    int cuts[kMaxPieces - 1] = {0, 0, 0};
    int mean = 0;
    // Per piece: the candidate read in place of its first (0: the first).
    int alt[kMaxPieces] = {0, 0, 0, 0};
    // Per piece: read without the parts of a neighbour the cut severed.
    PieceTrim trim[kMaxPieces] = {PieceTrim::kNone, PieceTrim::kNone, PieceTrim::kNone, PieceTrim::kNone};
    // Per piece: the letter the cut spells there.
    uint16_t letters[kMaxPieces] = {0, 0, 0, 0};
};

// What a glyph's cut may spell besides the ligatures.
struct CutRules {
    bool knownAsRead = false;      // the word as read is one the list knows
    bool touchingPair = false;     // two touching lower-case letters
    bool pairOnly = false;         // the pair alone: no ligature spellings
    bool laterCandidates = false;  // only pieces read by later candidates (ligature and letter, or pair)
    bool knownOnly = false;        // every spelling only for a word the list knows
    bool rivalKnown = false;       // the word as read is held too: the pieces must beat 5/6 of the glyph's score
};

// The pairs the instance's split traits draw as the glyph's letter (an m or
// an n); null when none.
const char* ShapedPairsOf(InstanceId id, uint16_t glyphCode) {
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr) return nullptr;
    return glyphCode == 'm' ? split->mShapedPairs : glyphCode == 'n' ? split->nShapedPairs : nullptr;
}

// Whether two letters are a pair the instance's split traits draw as the
// glyph's letter (an m or an n).
bool IsShapedPair(InstanceId id, uint16_t glyphCode, uint16_t first, uint16_t second) {
    const char* pairs = ShapedPairsOf(id, glyphCode);
    if (pairs == nullptr) return false;
    for (; pairs[0] != '\0' && pairs[1] != '\0'; pairs += 2)
        if (first == static_cast<uint8_t>(pairs[0]) && second == static_cast<uint8_t>(pairs[1])) return true;
    return false;
}

// The code is an ASCII letter of `letters`.
bool ReadsOneOf(uint16_t code, const char* letters) {
    return code < 0x80 && code != 0 && std::strchr(letters, static_cast<char>(code)) != nullptr;
}

// Whether two pieces' codes spell a pair of the instance drawn as the
// glyph's letter (an m or an n) whose stem letter (mShapedStemLetter) one of
// them reads as an upright bar (l I 1 | or a dotless-read i); the pair's
// letters go to `letters`.
bool ShapedPairWithStem(InstanceId id, uint16_t glyphCode, const uint16_t* codes, uint16_t* letters) {
    const SplitTraits* split = ProfileOf(id).split;
    const char* pairs = ShapedPairsOf(id, glyphCode);
    if (pairs == nullptr || split->mShapedStemLetter == 0) return false;
    const uint8_t stem = split->mShapedStemLetter;
    const auto reads = [&](uint16_t code, uint8_t letter) {
        if (code == letter) return true;
        return letter == stem && ReadsOneOf(code, "lI1|i");
    };
    for (const char* p = pairs; p[0] != '\0' && p[1] != '\0'; p += 2) {
        const auto first = static_cast<uint8_t>(p[0]), second = static_cast<uint8_t>(p[1]);
        if ((first != stem && second != stem) || !reads(codes[0], first) || !reads(codes[1], second)) continue;
        letters[0] = first;
        letters[1] = second;
        return true;
    }
    return false;
}

bool IsWordNeighbour(InstanceId id, const GlyphRecord* r) {
    return r != nullptr && !r->separator && r->candidates.count > 0 &&
           CharTypeOf(id, nullptr, r->candidates.classes[0]) != kTypeSymbol;
}

// The word around the glyph, folded as the instance's word list stores it
// (code-page capitals lowered where the instance folds them), with `n`
// letters in its place: returns the length written (0 when there is no
// room); *pos receives where the glyph's letters go. `dot`, when not null,
// is an i's dot over the glyph that the glyph's letters take: it is passed
// over.
int WordAround(InstanceId id, const GlyphRecord& glyph, const uint16_t* codes, int n, int maxLetters, char* word,
               int* pos, const GlyphRecord* dot) {
    const GlyphRecord* first = &glyph;
    while (IsWordNeighbour(id, first->prev)) first = first->prev;
    int out = 0;
    int letters = 0;
    for (const GlyphRecord* r = first; r != nullptr && letters < maxLetters; r = r->next, ++letters) {
        if (r == dot) {
            --letters;
            continue;
        }
        if (r == &glyph) {
            if (out + n >= kWordRoom) return 0;
            *pos = out;
            for (int k = 0; k < n; ++k) word[out++] = LowerAscii(codes[k]);
            continue;
        }
        if (!IsWordNeighbour(id, r) || out + 1 >= kWordRoom) break;
        const auto code = static_cast<uint8_t>(CodeOf(id, r->candidates.classes[0]) & 0xFF);
        word[out++] = static_cast<char>(FoldWordCode(id, code));
    }
    word[out] = '\0';
    return out;
}

// True when the glyph's word runs from a space or the line's start to a space
// or the line's end: no symbol glyph cuts it short.
bool WordBoundedBySpaces(InstanceId id, const GlyphRecord& glyph) {
    const GlyphRecord* r = &glyph;
    while (IsWordNeighbour(id, r->prev)) r = r->prev;
    if (r->prev != nullptr && !r->prev->separator) return false;
    r = &glyph;
    while (IsWordNeighbour(id, r->next)) r = r->next;
    return r->next == nullptr || r->next->separator;
}

// A piece reads the letter: its own code, or for l one of the upright bars
// the classifier tells from it only by context (I, 1, |).
bool ReadsLetter(uint16_t code, char letter) {
    if (code == static_cast<uint8_t>(letter)) return true;
    return letter == 'l' && (code == 'I' || code == '1' || code == '|');
}

// An italic f's tail reaches below the line like a j's: a piece read j or J
// may be the f of a ligature, which only a word the list knows confirms.
bool ReadsAsF(uint16_t code, char letter) { return letter == 'f' && (code == 'j' || code == 'J'); }

// How the n piece codes spell `ligature`.
enum class Spelling { kNo, kYes, kIfWordKnown };

Spelling SpellsLigature(const uint16_t* codes, int n, const char* ligature) {
    if (static_cast<int>(std::strlen(ligature)) != n) return Spelling::kNo;
    Spelling spelling = Spelling::kYes;
    for (int k = 0; k < n; ++k) {
        if (ReadsLetter(codes[k], ligature[k])) continue;
        // An i whose dot went to the f's hook reads as a bar, an f whose
        // tail reaches below the line as j: the word decides.
        if ((ligature[k] != 'i' || !ReadsLetter(codes[k], 'l')) && !ReadsAsF(codes[k], ligature[k])) {
            return Spelling::kNo;
        }
        spelling = Spelling::kIfWordKnown;
    }
    return spelling;
}

bool IsPlainLetter(uint16_t code) { return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'); }
bool IsLowerLetter(uint16_t code) { return code >= 'a' && code <= 'z'; }

// A letter one of two touching pieces may read: a small letter of the
// instance's code page, accented or not (ın read as m in Turkish, "čeká").
bool IsPairLetter(InstanceId id, uint16_t code) { return IsSmallLetterCode(id, code); }

bool IsAccentedSmallLetter(InstanceId id, uint16_t code) { return code >= 0x80 && IsPairLetter(id, code); }

// How n piece codes spell a ligature drawn touching one further letter or a
// second ligature (f i x, fi ft): the ligature's letters, then the further
// letter or ligature, in either order. Such a glyph is taken only for a word
// the word list knows. The letters are written to `letters`.
Spelling SpellsLigatureWithMore(const uint16_t* codes, int n, uint16_t* letters) {
    for (const char* first : kLigatures) {
        const int m = static_cast<int>(std::strlen(first));
        if (m >= n) continue;
        // A ligature and a further letter after it, or before it.
        if (n - m == 1) {
            if (SpellsLigature(codes, m, first) != Spelling::kNo && IsPlainLetter(codes[m])) {
                for (int k = 0; k < m; ++k) letters[k] = static_cast<uint8_t>(first[k]);
                letters[m] = codes[m];
                return Spelling::kIfWordKnown;
            }
            if (IsPlainLetter(codes[0]) && SpellsLigature(codes + 1, m, first) != Spelling::kNo) {
                letters[0] = codes[0];
                for (int k = 0; k < m; ++k) letters[k + 1] = static_cast<uint8_t>(first[k]);
                return Spelling::kIfWordKnown;
            }
        }
        // Two ligatures side by side.
        for (const char* second : kLigatures) {
            if (m + static_cast<int>(std::strlen(second)) != n) continue;
            if (SpellsLigature(codes, m, first) == Spelling::kNo ||
                SpellsLigature(codes + m, n - m, second) == Spelling::kNo) {
                continue;
            }
            for (int k = 0; k < m; ++k) letters[k] = static_cast<uint8_t>(first[k]);
            for (int k = m; k < n; ++k) letters[k] = static_cast<uint8_t>(second[k - m]);
            return Spelling::kIfWordKnown;
        }
    }
    return Spelling::kNo;
}

}  // namespace

int LigatureCutColumns(const uint16_t* ink, int width, int margin, int reach, uint16_t* out) {
    if (ink == nullptr || out == nullptr || margin < 1 || reach < 1) return 0;
    const int lo = margin;
    const int hi = width - 1 - margin;
    if (hi < lo) return 0;
    std::pair<uint16_t, uint16_t> found[kMaxLigatureColumns];  // ink, column
    int n = 0;
    for (int c = lo; c <= hi;) {
        // A run of equal ink from c.
        int end = c;
        while (end + 1 <= hi && ink[end + 1] == ink[c]) ++end;
        bool least = true;
        for (int x = std::max(lo, c - reach); x <= std::min(hi, end + reach) && least; ++x) {
            if (ink[x] < ink[c]) least = false;
        }
        if (least) {
            const auto column = static_cast<uint16_t>((c + end) / 2);
            if (n < kMaxLigatureColumns) {
                found[n++] = {ink[c], column};
            } else {
                // Keep the columns with least ink.
                int worst = 0;
                for (int k = 1; k < n; ++k) {
                    if (found[k].first > found[worst].first) worst = k;
                }
                if (ink[c] < found[worst].first) found[worst] = {ink[c], column};
            }
        }
        c = end + 1;
    }
    // Ascending columns (a kept column may have replaced an earlier one).
    for (int k = 0; k < n; ++k) out[k] = found[k].second;
    for (int k = 1; k < n; ++k) {
        for (int m = k; m > 0 && out[m - 1] > out[m]; --m) std::swap(out[m - 1], out[m]);
    }
    return n;
}

bool IsLigatureLetters(const uint16_t* codes, int n) {
    if (codes == nullptr || n < 2 || n > 3) return false;
    for (const char* ligature : kLigatures) {
        if (SpellsLigature(codes, n, ligature) == Spelling::kYes) return true;
    }
    return false;
}

namespace {

// A capital read right after a small letter of the same word: a ligature or
// two touching letters read as one (ff as E in "oEered", ft as V in "lVted").
bool CapitalAfterSmall(InstanceId id, const GlyphRecord& glyph) {
    const uint16_t code = CodeOf(id, glyph.candidates.classes[0]);
    const GlyphRecord* prev = glyph.prev;
    if (!(code >= 'A' && code <= 'Z') || prev == nullptr || prev->separator || prev->candidates.count == 0) return false;
    return IsLowerLetter(CodeOf(id, prev->candidates.classes[0]));
}

// A glyph lower than the line's typical height but at least two thirds of
// it, read as m or w (or n, where the split traits draw a pair as n), the
// wide small letters that two touching small letters are read as ("ve" as w
// in "riwr", rn as m in "bam"): the small text of a screenshot, read at
// double size. Only for instances whose split traits ask for it (the Latin
// readers; with the touching-pair cut, which reads such a glyph's pieces
// first, since the Western European word test, with its compounds and
// endings, takes words like "ändertt" the low cut alone spells).
bool LowPairSuspect(InstanceId id, uint16_t code, const GlyphRecord& glyph, uint16_t tw, uint16_t th) {
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr || !split->lowPairCut) return false;
    // An n too where the instance draws a pair as one (the Turkish rı).
    if (code != 'm' && code != 'w' && (code != 'n' || split->nShapedPairs == nullptr)) return false;
    return Width(glyph) >= int{tw} && Height(glyph) < int{th} && 3 * Height(glyph) >= 2 * int{th};
}

}  // namespace

bool IsLigatureSuspect(InstanceId id, const GlyphRecord& glyph, uint16_t tw, uint16_t th) {
    if (glyph.separator || glyph.candidates.count == 0 || !HasUsableBitmap(glyph)) return false;
    const uint16_t cls = glyph.candidates.classes[0];
    const uint16_t code = CodeOf(id, cls);
    if (LowPairSuspect(id, code, glyph, tw, th)) return true;
    // A symbol narrower than the typical letter, down to two thirds of it,
    // may still be two narrow letters joined (fl read as # in a wide sans).
    const bool narrowSymbol = CharTypeOf(id, nullptr, cls) == kTypeSymbol && 3 * Width(glyph) >= 2 * int{tw};
    if (Height(glyph) < int{th} || (Width(glyph) < int{tw} && !narrowSymbol)) return false;
    const SplitTraits* split = ProfileOf(id).split;
    if (split == nullptr || !split->touchingOnly) {
        if (ReadsOneOf(code, kLigatureMisreadLetters) || ReadsOneOf(code, kPairMisreadLetters)) return true;
        // fi or fl drawn as one, its hook read as the mark of an accented
        // small letter ("konńguracyjnego", "identiňkátor", "ñcheros").
        if (IsAccentedSmallLetter(id, code)) return true;
    }
    if (CharTypeOf(id, nullptr, cls) == kTypeSymbol) return true;
    if (CapitalAfterSmall(id, glyph)) return true;
    return GlyphScore(id, glyph) > kLigaturePoorScore;
}

namespace {

// What the pass knows of one line.
struct LigatureLine {
    AlphabeticLineContext& context;
    GlyphList& list;
    uint16_t tw;
    uint16_t th;
    const ClassMask& mask;
    int16_t mode;
    int margin;      // least piece width
    int reach;       // boundary search reach
    int maxLetters;  // longest word built around a glyph
};

// A piece's reading: its first candidate's code and score, and the list.
struct LigaturePieceReading {
    bool ok = false;
    uint16_t score = 0;
    uint16_t code = 0;
    uint16_t flags = 0;  // the piece's position flags
    CandidateList candidates{};
};

// A piece's candidate c as a letter of a spelling: its first candidate, or a
// later one (up to `later`) that the piece's place allows. Writes the letter
// and raises the piece's score to the candidate's distance.
bool PieceLetter(InstanceId id, const LigaturePieceReading& piece, int c, uint16_t* letter, uint16_t* score,
                 int later) {
    const CandidateList& list = piece.candidates;
    *letter = 0;
    *score = piece.score;
    if (c >= std::min(int{list.count}, std::min(kMaxCandidates, 1 + later))) return false;
    if (c > 0 && FirstFittingCandidate(id, &list.classes[c], 1, piece.flags, 0, 0) != 0) return false;
    *letter = CodeOf(id, list.classes[c]);
    if (c > 0) *score = std::max(piece.score, list.distances[c]);
    return true;
}

// True when every piece reads its letter of `ligature` by its first candidate
// or by one of its next `later` candidates; alt[k] receives the candidate
// taken (0: the first) and scores[k] its distance for a later one.
bool SpellsWithLaterCandidates(InstanceId id, const LigaturePieceReading* pieces, int n, const char* ligature,
                               int* alt, uint16_t* scores, int later) {
    if (static_cast<int>(std::strlen(ligature)) != n) return false;
    for (int k = 0; k < n; ++k) {
        alt[k] = 0;
        if (ReadsLetter(pieces[k].code, ligature[k])) continue;
        for (int c = 1; c <= later && alt[k] == 0; ++c) {
            uint16_t letter = 0;
            uint16_t score = 0;
            if (PieceLetter(id, pieces[k], c, &letter, &score, later) &&
                (ReadsLetter(letter, ligature[k]) || ReadsAsF(letter, ligature[k]))) {
                alt[k] = c;
                scores[k] = std::max(scores[k], score);
            }
        }
        if (alt[k] == 0) return false;
    }
    return true;
}

// Calls back with each spelling of the n pieces as a ligature and one further
// letter before or after it, the pieces read by their first candidate or one
// of their next `later` (a further letter: any letter its place allows): the
// letters, the candidate taken per piece (0: the first) and the piece scores
// with a later candidate's distance.
template <typename Spelt>
void ForEachLigatureWithMore(InstanceId id, const LigaturePieceReading* pieces, int n, int later, Spelt spelt) {
    for (const char* ligature : kLigatures) {
        const int m = static_cast<int>(std::strlen(ligature));
        if (m + 1 != n) continue;
        for (const int further : {m, 0}) {
            const int from = further == 0 ? 1 : 0;
            int alt[kMaxPieces] = {0, 0, 0, 0};
            uint16_t scores[kMaxPieces];
            for (int k = 0; k < n; ++k) scores[k] = pieces[k].score;
            if (!SpellsWithLaterCandidates(id, pieces + from, m, ligature, alt + from, scores + from, later)) continue;
            for (int c = 0; c <= later; ++c) {
                uint16_t letters[kMaxPieces] = {};
                if (!PieceLetter(id, pieces[further], c, &letters[further], &scores[further], later) ||
                    !IsPlainLetter(letters[further])) {
                    continue;
                }
                for (int k = 0; k < m; ++k) letters[from + k] = static_cast<uint8_t>(ligature[k]);
                alt[further] = c;
                spelt(letters, alt, scores);
            }
        }
    }
}

// The glyph's ink pixels by the column each takes in its copy sheared upright
// (column - first such column; -1 for paper), so that a cut found on that
// copy can take the glyph's own slanted pixels.
struct SlantMap {
    const GlyphRecord* glyph = nullptr;
    DriverBlock<int16_t> columns;
};

bool MakeSlantMap(const GlyphRecord& glyph, SlantMap& map) {
    const int width = Width(glyph);
    const int height = Height(glyph);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    map.columns = AllocDriverBlock<int16_t>(pixels);
    if (map.columns == nullptr) return false;
    int first = INT16_MAX;
    for (int i = 0; i < height; ++i) {
        const int64_t offset = int64_t{height - 1 - i} * kItalicShear;
        for (int j = 0; j < width; ++j) {
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(width) + static_cast<size_t>(j);
            if (glyph.bitmap[at] != kInk) {
                map.columns.get()[at] = -1;
                continue;
            }
            const int c = static_cast<int>((offset + int64_t{j} * kFixedOne) / kFixedOne);
            map.columns.get()[at] = static_cast<int16_t>(std::min(c, int{INT16_MAX}));
            first = std::min(first, c);
        }
    }
    for (size_t at = 0; at < pixels; ++at) {
        if (map.columns.get()[at] >= 0) map.columns.get()[at] = static_cast<int16_t>(map.columns.get()[at] - first);
    }
    map.glyph = &glyph;
    return true;
}

// A cut between two touching letters can leave part of one in the other's
// piece: the end of an f's hook reaching over the next letter ("fr" read as
// &) lies in the second piece as a loose bit of ink above the glyph's middle,
// at the cut; the end of the second letter's stroke reaching back over or
// under the first (a y's tail: "dy" read as one symbol) lies in the first
// piece above or below the glyph's middle. Clears
// from `bits` (the piece's pixels of a width x height glyph, rows bottom-up)
// each such part: a component (8-connected) with a pixel in the cut column
// `cut` (`columnOf` gives a pixel's column in cut space), wholly in the upper
// half (`upper`) or the lower half, and under a third of the piece's ink.
// False when there is none, or it is all the piece holds.
template <typename ColumnOf>
bool TrimSeveredParts(uint8_t* bits, int width, int height, ColumnOf columnOf, int cut, bool upper) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    DriverBlock<int32_t> labels = AllocDriverBlock<int32_t>(pixels);
    DriverBlock<int32_t> stack = AllocDriverBlock<int32_t>(pixels);
    if (labels == nullptr || stack == nullptr) return false;
    std::fill_n(labels.get(), pixels, -1);
    struct Part {
        int ink = 0;
        int lowestRow = 0;
        int highestRow = 0;
        bool atCut = false;
    };
    std::vector<Part> parts;
    int pieceInk = 0;
    for (size_t start = 0; start < pixels; ++start) {
        if (bits[start] != kInk || labels.get()[start] >= 0) continue;
        const int label = static_cast<int>(parts.size());
        Part part;
        part.lowestRow = height;
        part.highestRow = -1;
        int top = 0;
        stack.get()[top++] = static_cast<int32_t>(start);
        labels.get()[start] = label;
        while (top > 0) {
            const int at = stack.get()[--top];
            const int x = at % width;
            const int y = at / width;
            ++part.ink;
            part.lowestRow = std::min(part.lowestRow, y);
            part.highestRow = std::max(part.highestRow, y);
            const int c = columnOf(static_cast<size_t>(at));
            if (c == cut) part.atCut = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const size_t n = static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx);
                    if (bits[n] != kInk || labels.get()[n] >= 0) continue;
                    labels.get()[n] = label;
                    stack.get()[top++] = static_cast<int32_t>(n);
                }
            }
        }
        pieceInk += part.ink;
        parts.push_back(part);
    }
    std::vector<bool> severed(parts.size(), false);
    int kept = 0;
    bool any = false;
    for (size_t k = 0; k < parts.size(); ++k) {
        const bool inHalf = upper ? 2 * parts[k].lowestRow > height : 2 * (parts[k].highestRow + 1) < height;
        severed[k] = parts[k].atCut && inHalf && 3 * parts[k].ink < pieceInk;
        any = any || severed[k];
        kept += severed[k] ? 0 : 1;
    }
    if (!any || kept == 0) return false;
    for (size_t at = 0; at < pixels; ++at) {
        if (bits[at] == kInk && severed[static_cast<size_t>(labels.get()[at])]) bits[at] = 0xFF;
    }
    return true;
}

// Crops and classifies the piece of sheared columns [a, b]: from `shape`
// itself, or with a slant map, the glyph's own pixels whose sheared column
// lies in [a, b] (the piece keeps the face's slant). With `trim`, the parts of
// the letter before it that the cut at a severed, or of the letter after it
// that the cut at b severed, are left out (TrimSeveredParts); false when the
// piece holds none.
bool ScoreLigaturePiece(const LigatureLine& in, const GlyphRecord& shape, const SlantMap* slant, int a, int b,
                        CutPiece& piece, PieceTrim trim = PieceTrim::kNone) {
    if (slant == nullptr && trim == PieceTrim::kNone) {
        return ScoreGlyphPiece(in.context, shape, a, b, in.tw, in.th, in.mask, piece);
    }
    const GlyphRecord& glyph = slant != nullptr ? *slant->glyph : shape;
    const int width = Width(glyph);
    const int height = Height(glyph);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    DriverBlock<uint8_t> bits = AllocDriverBlock<uint8_t>(pixels);
    if (bits == nullptr) return false;
    std::memset(bits.get(), 0xFF, pixels);
    // A pixel's column in cut space: its sheared column, or its own.
    auto columnOf = [&](size_t at) {
        if (slant != nullptr) return static_cast<int>(slant->columns.get()[at]);
        return glyph.bitmap[at] == kInk ? static_cast<int>(at % static_cast<size_t>(width)) : -1;
    };
    for (size_t at = 0; at < pixels; ++at) {
        const int c = columnOf(at);
        if (c >= a && c <= b) bits.get()[at] = kInk;
    }
    if (trim == PieceTrim::kBeforeAbove && (a == 0 || !TrimSeveredParts(bits.get(), width, height, columnOf, a, true)))
        return false;
    if ((trim == PieceTrim::kAfterBelow || trim == PieceTrim::kAfterAbove) &&
        (b >= Width(shape) - 1 ||
         !TrimSeveredParts(bits.get(), width, height, columnOf, b, trim == PieceTrim::kAfterAbove)))
        return false;
    int x0 = width;
    int x1 = -1;
    for (size_t at = 0; at < pixels; ++at) {
        if (bits.get()[at] != kInk) continue;
        const int x = static_cast<int>(at % static_cast<size_t>(width));
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
    }
    if (x1 < 0) return false;
    GlyphRecord masked = glyph;
    masked.bitmap = bits.get();
    return ScoreGlyphPiece(in.context, masked, x0, x1, in.tw, in.th, in.mask, piece);
}

// The word around the glyph, the glyph read as its first candidate; false
// for a lone glyph (no word).
bool WordAsRead(const LigatureLine& in, const GlyphRecord& glyph, const GlyphRecord* dot, char (&word)[kWordRoom]) {
    const InstanceId id = in.context.instance;
    const uint16_t own = CodeOf(id, glyph.candidates.classes[0]);
    int pos = -1;
    const int len = WordAround(id, glyph, &own, 1, in.maxLetters, word, &pos, dot);
    return len > 1 && pos >= 0;
}

// True when the list holds a word it knows as it stands, where the instance
// tells that apart from a word known only through a stem rule.
bool ListsKnownWord(const LigatureLine& in, const char* word) {
    const SplitTraits* split = ProfileOf(in.context.instance).split;
    return split == nullptr || split->listsWord == nullptr || split->listsWord(in.mode, word) == 1;
}

// The readings of one shape's pieces by their column ranges, and whether
// the parts of a neighbour the cut severed were left out.
using PieceReadings = std::map<std::tuple<int, int, PieceTrim>, LigaturePieceReading>;

// The best cut of `shape` (the glyph, or its copy sheared upright) whose
// pieces spell a ligature: every piece within the piece cap, the mean within
// the mean limit and below the glyph's own score d; the word around `glyph`
// with the pieces' letters, when the word list knows it, lowers the scores
// to 5/6. n is 0 when no cut qualifies. `readings` keeps the pieces read, for
// a further call on the same shape.
Option BestLigatureCut(const LigatureLine& in, const GlyphRecord& glyph, const GlyphRecord& shape, int d,
                       const GlyphRecord* dot, const CutRules& rules, PieceReadings& readings,
                       const SlantMap* slant = nullptr) {
    const InstanceId id = in.context.instance;
    Option best;
    const SplitTraits* split = ProfileOf(id).split;
    const bool anyCandidate = split != nullptr && split->anyCandidatePieces && !rules.knownAsRead && !rules.rivalKnown;
    const int later = anyCandidate ? kUnknownWordLaterCandidates : kLaterCandidates;
    const int width = Width(shape);
    DriverBlock<uint16_t> ink = AllocDriverBlock<uint16_t>(static_cast<size_t>(width));
    if (ink == nullptr) return best;
    std::memset(ink.get(), 0, sizeof(uint16_t) * static_cast<size_t>(width));
    ColumnInkCounts(shape.bitmap, width, Height(shape), ink.get());
    uint16_t columns[kMaxLigatureColumns];
    const int count = LigatureCutColumns(ink.get(), width, in.margin, in.reach, columns);

    // Each column range is read once.
    auto read = [&](int a, int b, PieceTrim trim = PieceTrim::kNone) {
        const auto key = std::make_tuple(a, b, trim);
        const auto it = readings.find(key);
        if (it != readings.end()) return it->second;
        CutPiece piece;
        LigaturePieceReading r;
        r.ok = ScoreLigaturePiece(in, shape, slant, a, b, piece, trim);
        if (r.ok) {
            r.score = piece.score;
            r.code = PieceCode(id, piece);
            r.candidates = piece.candidates;
            r.flags = piece.flags;
        }
        readings.emplace(key, r);
        return r;
    };
    // A touching pair read poorly as one glyph may be the whole word ("by"
    // read as one symbol at a line start).
    const bool pairWhole = d > kLigaturePoorScore;
    auto consider = [&](const int* cuts, int n) {
        int bounds[kMaxPieces + 1] = {};
        for (int k = 0; k + 1 < n; ++k) bounds[k + 1] = cuts[k];
        bounds[n] = width - 1;
        uint16_t codes[kMaxPieces];
        uint16_t scores[kMaxPieces];
        LigaturePieceReading pieces[kMaxPieces];
        for (int k = 0; k < n; ++k) {
            pieces[k] = read(bounds[k], bounds[k + 1]);
            if (!pieces[k].ok) return;
            codes[k] = pieces[k].code;
            scores[k] = pieces[k].score;
        }
        // Takes the cut when the letters make a word as the spelling asks
        // and the pieces read them well enough.
        auto take = [&](const uint16_t* letters, Spelling spelling, const int* alt, const uint16_t* formScores,
                        bool mayBeWhole, const PieceTrim* trim = nullptr) {
            // A glyph whose word as read the list knows is cut only into
            // another known word (a bold h is not t t in "the").
            if ((rules.knownAsRead || rules.knownOnly) && spelling == Spelling::kYes) spelling = Spelling::kIfWordKnown;
            // A cut taken only into a known word must read within the known
            // word's caps: pieces that cannot are refused before the lookup.
            if (spelling == Spelling::kIfWordKnown) {
                int knownSum = 0;
                for (int k = 0; k < n; ++k) {
                    const int score = 5 * int{formScores[k]} / 6;
                    if (score > kLigatureKnownPieceCap) return;
                    knownSum += score;
                }
                const int knownMean = knownSum / n;
                if (knownMean > kLigatureKnownMeanLimit || (best.n != 0 && knownMean >= best.mean)) return;
            }
            char word[kWordRoom];
            int pos = -1;
            const int len = WordAround(id, glyph, letters, n, in.maxLetters, word, &pos, dot);
            // A lone ligature is no word; a glyph holding more letters may be
            // the whole word.
            const bool whole = mayBeWhole && len == n;
            const bool known = (len > n || whole) && pos >= 0 && CountDigitsOutsideSpan(word, pos, n) == 0 &&
                               IsDictionaryWord(id, in.mode, word) > 0;
            if (spelling == Spelling::kIfWordKnown && !known) return;
            int sum = 0;
            bool within = true;
            for (int k = 0; k < n; ++k) {
                const int score = known ? 5 * int{formScores[k]} / 6 : int{formScores[k]};
                within = within && score <= (known ? kLigatureKnownPieceCap : kLigaturePieceCap);
                sum += score;
            }
            const int mean = sum / n;
            // An m or n cut into a pair drawn as that letter is (the
            // instance's rn, ın, nı; rı) of a word the list knows, where the
            // word as read is not known, need not read better than the
            // glyph: only the word tells them apart (note 15).
            const bool sameShape = known && n == 2 && !rules.knownAsRead && !rules.rivalKnown &&
                                   IsShapedPair(id, CodeOf(id, glyph.candidates.classes[0]), letters[0], letters[1]);
            if (!within || mean > (known ? kLigatureKnownMeanLimit : kLigatureMeanLimit) ||
                (!sameShape && mean >= (rules.rivalKnown ? 5 * d / 6 : d)) ||
                (best.n != 0 && mean >= best.mean)) {
                return;
            }
            best.n = n;
            for (int k = 0; k + 1 < n; ++k) best.cuts[k] = cuts[k];
            best.mean = mean;
            for (int k = 0; k < n; ++k) {
                best.alt[k] = alt[k];
                best.trim[k] = trim != nullptr ? trim[k] : PieceTrim::kNone;
                best.letters[k] = letters[k];
            }
        };
        // Each ligature the pieces spell, then a ligature with a further
        // letter or a second ligature, then (a touching pair) two letters.
        constexpr int kLigatureForms = static_cast<int>(std::size(kLigatures));
        constexpr int kWithMoreForm = kLigatureForms;
        constexpr int kForms = kLigatureForms + 2;
        for (int form = rules.pairOnly ? kWithMoreForm + 1 : 0; form < kForms; ++form) {
            // The later-candidate phase: a ligature with a further letter, or
            // a touching pair.
            if (rules.laterCandidates && form < kWithMoreForm) continue;
            uint16_t letters[kMaxPieces] = {};
            int alt[kMaxPieces] = {0, 0, 0, 0};
            uint16_t formScores[kMaxPieces];
            for (int k = 0; k < n; ++k) formScores[k] = scores[k];
            if (form < kLigatureForms) {
                const char* ligature = kLigatures[form];
                Spelling spelling = SpellsLigature(codes, n, ligature);
                if (spelling == Spelling::kNo &&
                    SpellsWithLaterCandidates(id, pieces, n, ligature, alt, formScores, later)) {
                    spelling = Spelling::kIfWordKnown;
                }
                if (spelling == Spelling::kNo) continue;
                for (int k = 0; k < n; ++k) letters[k] = static_cast<uint8_t>(ligature[k]);
                take(letters, spelling, alt, formScores, false);
            } else if (form == kWithMoreForm) {
                if (!rules.laterCandidates) {
                    if (SpellsLigatureWithMore(codes, n, letters) != Spelling::kNo) {
                        take(letters, Spelling::kIfWordKnown, alt, formScores, true);
                    }
                    continue;
                }
                // The pieces read by later candidates: a ligature and a
                // further letter before or after it (an i read as t in "ift").
                ForEachLigatureWithMore(id, pieces, n, later, [&](const uint16_t* spelt, const int* spAlt,
                                                           const uint16_t* spScores) {
                    take(spelt, Spelling::kIfWordKnown, spAlt, spScores, true);
                });
                // An italic f's tail reaches back under the letter before
                // it: that letter is read without the tail's end too
                // ("rifi" of "verified").
                const LigaturePieceReading before = read(bounds[0], bounds[1], PieceTrim::kAfterBelow);
                if (!before.ok) continue;
                LigaturePieceReading trimmed[kMaxPieces];
                for (int k = 0; k < n; ++k) trimmed[k] = k == 0 ? before : pieces[k];
                constexpr PieceTrim kBeforeF[kMaxPieces] = {PieceTrim::kAfterBelow, PieceTrim::kNone, PieceTrim::kNone,
                                                            PieceTrim::kNone};
                ForEachLigatureWithMore(id, trimmed, n, later, [&](const uint16_t* spelt, const int* spAlt,
                                                            const uint16_t* spScores) {
                    if (spelt[1] == 'f') take(spelt, Spelling::kIfWordKnown, spAlt, spScores, true, kBeforeF);
                });
            } else {
                if (rules.laterCandidates) {
                    // Two lower-case letters: the pieces as cut, one or both
                    // read by a later candidate; then each piece without the
                    // parts of the other letter that the cut severed (the end
                    // of an f's hook over the next letter: "fr" read as &).
                    if (!rules.touchingPair || n > kMaxTouchingLetters) continue;
                    if (n > 2) {
                        // Three or four letters, only when no cut of the
                        // pieces as read qualifies (a ligature and a further
                        // letter come first): each piece by one of its first
                        // candidates.
                        const int choices = n == 3 ? later + 1 : kQuadPieceReadings;
                        int readings = 1;
                        for (int k = 0; k < n; ++k) readings *= choices;
                        for (int code = 0; code < readings; ++code) {
                            int rest = code;
                            bool ok = true;
                            for (int k = 0; k < n && ok; ++k) {
                                alt[k] = rest % choices;
                                rest /= choices;
                                ok = PieceLetter(id, pieces[k], alt[k], &letters[k], &formScores[k], later) &&
                                     IsPairLetter(id, letters[k]);
                            }
                            if (ok) take(letters, Spelling::kIfWordKnown, alt, formScores, pairWhole);
                        }
                        continue;
                    }
                    // Variant 1 reads the second piece without the end of the
                    // first letter's stroke reaching over it (an f's hook);
                    // variant 2 the first without the tail of a y, j or g
                    // reaching back under it; variant 3 the first without the
                    // end of the second letter's stroke reaching back over it.
                    constexpr PieceTrim kFirstTrims[] = {PieceTrim::kNone, PieceTrim::kNone, PieceTrim::kAfterBelow,
                                                         PieceTrim::kAfterAbove};
                    constexpr PieceTrim kSecondTrims[] = {PieceTrim::kNone, PieceTrim::kBeforeAbove, PieceTrim::kNone,
                                                          PieceTrim::kNone};
                    for (int variant = 0; variant < static_cast<int>(std::size(kFirstTrims)); ++variant) {
                        const PieceTrim trim[kMaxPieces] = {kFirstTrims[variant], kSecondTrims[variant],
                                                            PieceTrim::kNone, PieceTrim::kNone};
                        const LigaturePieceReading first =
                            trim[0] == PieceTrim::kNone ? pieces[0] : read(bounds[0], bounds[1], trim[0]);
                        const LigaturePieceReading second =
                            trim[1] == PieceTrim::kNone ? pieces[1] : read(bounds[1], bounds[2], trim[1]);
                        if (!first.ok || !second.ok) continue;
                        for (int a = 0; a <= later; ++a) {
                            for (int b = a == 0 && variant == 0 ? 1 : 0; b <= later; ++b) {
                                alt[0] = a;
                                alt[1] = b;
                                if (!PieceLetter(id, first, a, &letters[0], &formScores[0], later)) continue;
                                // An italic f read as j or J is the f ("fl" of "flask", "flock").
                                if (ReadsAsF(letters[0], 'f')) letters[0] = 'f';
                                if (IsPairLetter(id, letters[0]) &&
                                    PieceLetter(id, second, b, &letters[1], &formScores[1], later) &&
                                    IsPairLetter(id, letters[1]) &&
                                    (trim[0] != PieceTrim::kAfterBelow || ReadsOneOf(letters[1], kBackTailLetters))) {
                                    take(letters, Spelling::kIfWordKnown, alt, formScores, pairWhole, trim);
                                }
                            }
                        }
                    }
                    continue;
                }
                if (!rules.touchingPair || n != 2) continue;
                // An m's or n's piece read as an upright bar may be the
                // instance's stem letter of a pair drawn so (ı of ın, nı, rı).
                if (ShapedPairWithStem(id, CodeOf(id, glyph.candidates.classes[0]), codes, letters))
                    take(letters, Spelling::kIfWordKnown, alt, formScores, pairWhole);
                if (!IsPairLetter(id, codes[0]) || !IsPairLetter(id, codes[1])) continue;
                letters[0] = codes[0];
                letters[1] = codes[1];
                take(letters, Spelling::kIfWordKnown, alt, formScores, pairWhole);
            }
        }
    };
    for (int i = 0; i < count; ++i) {
        const int one[1] = {columns[i]};
        consider(one, 2);
        for (int j = i + 1; j < count; ++j) {
            if (columns[j] - columns[i] < in.margin) continue;
            const int two[2] = {columns[i], columns[j]};
            consider(two, 3);
            for (int k = j + 1; k < count; ++k) {
                if (columns[k] - columns[j] < in.margin) continue;
                const int three[3] = {columns[i], columns[j], columns[k]};
                consider(three, 4);
            }
        }
    }
    return best;
}

// Replaces the glyph by the pieces of `shape` at the option's cuts: the
// pieces before the last become records left of the glyph, the glyph takes
// the last. False when a piece cannot be made (nothing changed) or the record
// pool is exhausted (the pieces made so far stay).
bool ApplyLigatureCut(const LigatureLine& in, GlyphRecord& glyph, const GlyphRecord& shape, const Option& cut,
                      const SlantMap* slant = nullptr) {
    const int width = Width(shape);
    int bounds[kMaxPieces + 1] = {};
    for (int k = 0; k + 1 < cut.n; ++k) bounds[k + 1] = cut.cuts[k];
    bounds[cut.n] = width - 1;
    CutPiece pieces[kMaxPieces];
    for (int k = 0; k < cut.n; ++k) {
        if (!ScoreLigaturePiece(in, shape, slant, bounds[k], bounds[k + 1], pieces[k], cut.trim[k])) {
            return false;
        }
    }
    const InstanceId id = in.context.instance;
    bool chosen[kMaxPieces] = {false, false, false, false};
    for (int k = 0; k < cut.n; ++k) {
        if (cut.alt[k] > 0) PromoteListCandidate(pieces[k].candidates, cut.alt[k]);
        chosen[k] = cut.alt[k] > 0;
        // An f read as j or J takes the f's class, and a bar read for the
        // stem letter of an m- or n-shaped pair that letter's, at that
        // reading's distance.
        const uint16_t code = PieceCode(id, pieces[k]);
        const SplitTraits* split = ProfileOf(id).split;
        const bool stem = split != nullptr && split->mShapedStemLetter != 0 &&
                          cut.letters[k] == split->mShapedStemLetter && code != cut.letters[k];
        if (ReadsAsF(code, static_cast<char>(cut.letters[k])) || stem) {
            const int cls = ClassOfCode(id, stem ? cut.letters[k] : 'f');
            if (cls >= 0 && cls != kNoClass) {
                pieces[k].candidates.classes[0] = static_cast<uint16_t>(cls);
                chosen[k] = true;
            }
        }
    }
    for (int k = 0; k + 1 < cut.n; ++k) {
        GlyphRecord* rec = InsertSplitPieces(in.list, glyph, pieces[k], kFlagsFromCut);
        if (rec == nullptr) return false;
        RerankCandidatesByPosition(in.context, *rec);
        rec->spare = chosen[k] ? kSpareWordLetter : 0;
    }
    TakePiece(glyph, pieces[cut.n - 1]);
    RerankCandidatesByPosition(in.context, glyph);
    glyph.spare = chosen[cut.n - 1] ? kSpareWordLetter : 0;
    return true;
}

// An i's dot that the grouping left beside a ligature glyph (faces that draw
// fi with the dot apart): the next record, a small mark starting within the
// glyph's columns (an italic dot leans right and may end past them), over the
// glyph's upper half. Null when there is none.
GlyphRecord* LooseDotOver(const LigatureLine& in, const GlyphRecord& glyph) {
    GlyphRecord* r = glyph.next;
    if (r == nullptr || r->separator || !HasUsableBitmap(*r)) return nullptr;
    if (r->left < glyph.left || r->left > glyph.right) return nullptr;
    if (2 * Width(*r) > int{in.tw} || 3 * Height(*r) > int{in.th}) return nullptr;
    if (2 * (int{r->bottom} - int{glyph.bottom}) < Height(glyph)) return nullptr;
    return r;
}

// The suspect as a trial record: the glyph, the record after it, its word
// and the line's typical size.
LigatureTrial TrialOf(const GlyphRecord& glyph, bool hasWord, const char (&word)[kWordRoom], uint16_t tw, uint16_t th) {
    LigatureTrial t;
    t.tw = tw;
    t.th = th;
    t.box = base::Rect16{glyph.left, glyph.top, glyph.right, glyph.bottom};
    t.candidates = glyph.candidates;
    t.positionFlags = glyph.positionFlags;
    if (const GlyphRecord* n = glyph.next; n != nullptr) {
        t.nextBox = base::Rect16{n->left, n->top, n->right, n->bottom};
        t.nextSeparator = n->separator;
    }
    for (size_t k = 0; hasWord && k + 1 < t.word.size() && word[k] != 0; ++k) t.word[k] = word[k];
    return t;
}

bool SameTrial(const LigatureTrial& a, const LigatureTrial& b) {
    const CandidateList& x = a.candidates;
    const CandidateList& y = b.candidates;
    return a.tw == b.tw && a.th == b.th && a.box == b.box && a.nextBox == b.nextBox &&
           a.nextSeparator == b.nextSeparator && a.positionFlags == b.positionFlags && x.count == y.count &&
           std::equal(std::begin(x.classes), std::end(x.classes), std::begin(y.classes)) &&
           std::equal(std::begin(x.distances), std::end(x.distances), std::begin(y.distances)) && a.word == b.word;
}

bool CutGlyphsOfLine(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw, uint16_t th,
                     uint8_t italic, const ClassMask& mask, int16_t mode, LigatureTrials* trials) {
    if (line == nullptr || th == 0 || tw == 0) return false;
    const SplitTraits* split = ProfileOf(context.instance).split;
    const LigatureLine in{context,
                          list,
                          tw,
                          th,
                          mask,
                          mode,
                          std::max(2, int{tw} / kMarginDivisor),
                          std::max(1, int{th} / kReachDivisor),
                          std::min(split != nullptr ? split->wordLetters : kEnglishSplitWordLetters, kWordRoom - 4)};
    bool cutAny = false;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (!IsLigatureSuspect(context.instance, *g, tw, th)) continue;
        const int d = GlyphScore(context.instance, *g);
        // The glyph with an i's dot drawn apart over it is cut as one shape
        // (a copy; the dot's record goes only when a cut is taken).
        GlyphRecord* dot = LooseDotOver(in, *g);
        GlyphRecord whole = *g;
        DriverBlock<uint8_t> wholeBits;
        if (dot != nullptr) {
            base::Rect16 box{};
            wholeBits = UnionWithNextGlyph(&box, *g);
            if (wholeBits != nullptr) {
                whole.left = box.left;
                whole.top = box.top;
                whole.right = box.right;
                whole.bottom = box.bottom;
                whole.bitmap = wholeBits.get();
            } else {
                dot = nullptr;
            }
        }
        const GlyphRecord& shape = whole;
        const uint16_t code = CodeOf(context.instance, g->candidates.classes[0]);
        char asRead[kWordRoom] = {};
        const bool hasWord = WordAsRead(in, *g, dot, asRead);
        // A suspect an earlier pass tried as it stands now is left whole again.
        LigatureTrial trial;
        if (trials != nullptr) {
            trial = TrialOf(*g, hasWord, asRead, tw, th);
            const auto same = [&trial](const LigatureTrial& t) { return SameTrial(t, trial); };
            if (std::any_of(trials->begin(), trials->end(), same)) continue;
        }
        CutRules rules;
        rules.knownAsRead = hasWord && IsDictionaryWord(context.instance, in.mode, asRead) > 0;
        // An f read as well as a cut's pieces must read, in a word the list
        // knows, is one f: an italic f's tail and hook are not two letters
        // ("of" is not "off").
        if (rules.knownAsRead && code == 'f' && d <= kLigatureMeanLimit) continue;
        // A low glyph (two small letters read as one) is tried as a word
        // the list does not hold as it stands (a stem rule alone takes
        // "moming" through "mom" and "comer" through "come"). Where the list
        // holds the word as read ("modem"), the cut's word must win as a
        // known word against a known word: the pieces, lowered to 5/6 for
        // their word, must read better than 5/6 of the glyph's own score.
        // It, and a capital after a small letter that reads its class well,
        // is cut only into a word the list knows.
        const bool low = Height(*g) < int{th};
        if (low && rules.knownAsRead) {
            rules.rivalKnown = ListsKnownWord(in, asRead);
            rules.knownAsRead = false;
        }
        // A narrow symbol, like a low glyph, and an accented small letter are
        // cut only into a known word.
        rules.knownOnly =
            low || Width(*g) < int{tw} || (d <= kLigaturePoorScore && CapitalAfterSmall(context.instance, *g)) ||
            IsAccentedSmallLetter(context.instance, code);
        // The glyph may be two letters touching (th, ch read as & or # along
        // an italic slant; rn, fo, th read as one wider letter upright):
        // tried when the word as read is not one the list knows, or the
        // glyph fits its own letter poorly (then in "hen" it may be th).
        rules.touchingPair =
            split != nullptr && split->touchingPairCut && (!rules.knownAsRead || d > kLigaturePoorScore);
        // A small letter read on a glyph as tall as the typical height ("fined"
        // for "filled", "fen" for "fell") fits its letter poorly whatever its
        // score: tried as two touching letters too, on the equal terms of two
        // known words.
        if (split != nullptr && split->touchingPairCut && !rules.touchingPair &&
            ReadsOneOf(code, kTallPairMisreadLetters)) {
            rules.touchingPair = true;
            rules.rivalKnown = true;
        }
        // A glyph suspect only as a pair letter, sitting at the x-height and
        // read well, holds no ligature (whose f is tall): "new" is not "flew".
        rules.pairOnly = ReadsOneOf(code, kPairMisreadLetters) && d <= kLigaturePoorScore &&
                         (g->positionFlags & kPosXHeight) != 0;
        // On an italic line the letters also meet along the slant: the glyph
        // is tried sheared upright too (a copy; the glyph stays as it is
        // unless that cut is taken).
        Option upright;
        Option sheared;
        Option slanted;
        SlantMap slant;
        GlyphRecord copy = shape;
        copy.bitmap = nullptr;
        DriverBlock<uint8_t> copyBits;
        if (italic != 0) {
            const size_t bytes = static_cast<size_t>(Width(shape)) * static_cast<size_t>(Height(shape));
            copyBits = AllocDriverBlock<uint8_t>(bytes);
            if (copyBits != nullptr) {
                std::memcpy(copyBits.get(), shape.bitmap, bytes);
                copy.bitmap = copyBits.release();
                const bool deskewed = DeskewItalicGlyph(copy) == 1;
                copyBits.reset(copy.bitmap);
                copy.bitmap = deskewed ? copyBits.get() : nullptr;
                // Without its map (memory ran out) the slanted cut is not tried.
                if (deskewed) MakeSlantMap(shape, slant);
            }
        }
        PieceReadings uprightPieces, shearedPieces, slantedPieces;
        auto tryCuts = [&](const CutRules& with) {
            upright = BestLigatureCut(in, *g, shape, d, dot, with, uprightPieces);
            if (copy.bitmap != nullptr) {
                sheared = BestLigatureCut(in, *g, copy, d, dot, with, shearedPieces);
                // The same cuts taking the glyph's own slanted pixels.
                if (slant.glyph != nullptr) {
                    slanted = BestLigatureCut(in, *g, copy, d, dot, with, slantedPieces, &slant);
                }
            }
        };
        tryCuts(rules);
        // Only when no cut qualifies: a ligature touching a further letter,
        // or two touching letters, whose pieces read their letters by later
        // candidates (an i read as t in "ift"). Not for a glyph whose word as
        // read the list knows, nor in a word a symbol cuts short (a short
        // known word there may be a wrong one).
        if (upright.n == 0 && sheared.n == 0 && slanted.n == 0 && !rules.pairOnly && !rules.knownAsRead &&
            WordBoundedBySpaces(context.instance, *g)) {
            CutRules later = rules;
            later.laterCandidates = true;
            tryCuts(later);
        }
        // The qualifying cut with the least mean; upright before sheared
        // before slanted on equal means.
        const Option* chosen = upright.n != 0 ? &upright : nullptr;
        if (sheared.n != 0 && (chosen == nullptr || sheared.mean < chosen->mean)) chosen = &sheared;
        if (slanted.n != 0 && (chosen == nullptr || slanted.mean < chosen->mean)) chosen = &slanted;
        bool made = false;
        if (chosen == &slanted) {
            made = ApplyLigatureCut(in, *g, copy, slanted, &slant);
        } else if (chosen == &sheared) {
            made = ApplyLigatureCut(in, *g, copy, sheared);
        } else if (chosen == &upright) {
            made = ApplyLigatureCut(in, *g, shape, upright);
        }
        copy.bitmap = nullptr;
        // The pieces hold the dot's pixels now.
        if (made && dot != nullptr) RemoveGlyphRecord(in.list, dot);
        if (made) cutAny = true;
        else if (trials != nullptr) trials->push_back(trial);
    }
    return cutAny;
}

}  // namespace

bool CutLigatureGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw, uint16_t th,
                       uint8_t italic, const ClassMask& mask, int16_t mode, LigatureTrials* trials) {
    return CutGlyphsOfLine(context, line, list, tw, th, italic, mask, mode, trials);
}

}  // namespace lexiscope::alphabetic
