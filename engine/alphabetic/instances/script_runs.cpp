// Script runs of the Greek and Cyrillic instances (see script_runs.h).
#include "engine/alphabetic/instances/script_runs.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_recut.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_lookup.h"

namespace lexiscope::alphabetic {
namespace {

// Class ranges shared by both instances.
constexpr int kLastLatinClass = 51;
// Class numbers rise in blocks: Latin letters to 51, digits 52 to 61, symbols 62 to 93, and the
// script's own letters above. The passes below sort a glyph by these bounds alone, so the order of
// the blocks matters.
constexpr int kLastDigitClass = 61;
constexpr int kLastSymbolClass = 93;

// Character flags of the run pass (tested bit by bit).
enum RunFlag : uint8_t {
    kDigit = 0x01,
    // Two bits that no other flag uses. The passes compare the whole byte with this value to find
    // a run end, while the other flags are tested as single bits and get combined: 0x14 is kLatin
    // with kLookalike, 0x48 is kScript with kConfidentScript.
    kRunEnd = 0x82,
    kLatin = 0x04,
    kScript = 0x08,
    kLookalike = 0x10,
    kConfidentLatin = 0x20,
    kConfidentScript = 0x40,
};

// Run decisions.
enum Decision : uint8_t {
    // Also the starting value for the run before the first one in the Cyrillic pass.
    kUndecided = 0,
    kLatinRun = 1,
    kScriptRun = 2,
    kDigitsOrListed = 3,  // Greek: all digits; Cyrillic: the script reading is listed
    kWeakRun = 4,         // Greek: script letters, none confident; Cyrillic: digit-like only
};

// A best distance below this makes a letter without a twin confident.
constexpr int kConfidentDistance = 2100;
// An e-mail's full stop stands fewer than this many places after the at sign.
constexpr int kEmailDotReach = 16;
// Stands for a separator, a record without candidates and a class whose code is 0.
constexpr uint8_t kSpaceCode = 32;
constexpr uint8_t kLeftGuillemet = 0xAB;
constexpr uint8_t kRightGuillemet = 0xBB;

bool IsSmallAscii(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool IsCapitalAscii(uint8_t c) { return c >= 'A' && c <= 'Z'; }

using ByteMap = std::array<uint8_t, 256>;

// A byte map from (from, to) pairs; every other byte maps to itself.
ByteMap MakeMap(std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
    ByteMap map{};
    // Starting from the identity means that a byte without a pair has itself as partner. Callers
    // compare input and output to see whether a partner exists.
    for (int i = 0; i < 256; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    for (const auto& [from, to] : pairs) map[from] = to;
    return map;
}

const ByteMap& GreekToLatin() {
    // Several Greek codes share one Latin letter, so going there and back can change a letter:
    // 0xA2 becomes A, and A returns as 0xC1. The table is built on the first call and then reused.
    static const ByteMap map = MakeMap({
        {0xA2, 'A'}, {0xC1, 'A'}, {0xC4, 'A'}, {0xC2, 'B'}, {0xB8, 'E'}, {0xC5, 'E'}, {0xE5, 'E'}, {0xB9, 'H'},
        {0xC7, 'H'}, {0xBA, 'I'}, {0xC9, 'I'}, {0xDA, 'I'}, {0xCA, 'K'}, {0xCC, 'M'}, {0xCD, 'N'}, {0xBC, 'O'},
        {0xCF, 'O'}, {0xD1, 'P'}, {0xD4, 'T'}, {0xF4, 'T'}, {0xD7, 'X'}, {0xBE, 'Y'}, {0xD5, 'Y'}, {0xE3, 'Y'},
        {0xC6, 'Z'}, {0xCB, '^'}, {0xE1, 'a'}, {0xC8, 'e'}, {0xE8, 'e'}, {0xDF, 'i'}, {0xFA, 'i'}, {0xEA, 'k'},
        {0xE9, 'l'}, {0xD0, 'n'}, {0xE7, 'n'}, {0xF0, 'n'}, {0xEF, 'o'}, {0xF5, 'o'}, {0xF1, 'p'}, {0xC3, 'r'},
        {0xEC, 'u'}, {0xED, 'v'}, {0xF9, 'w'}, {0xF7, 'x'},
    });
    return map;
}

const ByteMap& LatinToGreek() {
    // Not the inverse of GreekToLatin: both 0 and O lead to 0xCF, and both l and t to 0xE9.
    // Because 0 has an entry, a run of plain digits must not be given this reading.
    static const ByteMap map = MakeMap({
        {'A', 0xC1}, {'B', 0xC2}, {'r', 0xC3}, {'E', 0xC5}, {'Z', 0xC6}, {'z', 0xC6}, {'H', 0xC7}, {'I', 0xC9},
        {'K', 0xCA}, {'^', 0xCB}, {'M', 0xCC}, {'N', 0xCD}, {'0', 0xCF}, {'O', 0xCF}, {'P', 0xD1}, {'T', 0xD4},
        {'Y', 0xD5}, {'X', 0xD7}, {'i', 0xDF}, {'a', 0xE1}, {'n', 0xE7}, {'e', 0xE8}, {'l', 0xE9}, {'t', 0xE9},
        {'k', 0xEA}, {'V', 0xED}, {'v', 0xED}, {'o', 0xEF}, {'p', 0xF1}, {'U', 0xF5}, {'u', 0xF5}, {'x', 0xF7},
        {'w', 0xF9},
    });
    return map;
}

const ByteMap& CyrillicToLatin() {
    // Three codes lead to digits: 0xC7 and 0xE7 to 3, and 0xE1 to 6. The Latin reading of a
    // Cyrillic run can therefore hold digits that were never read as such.
    static const ByteMap map = MakeMap({
        {0xC7, '3'}, {0xE7, '3'}, {0xE1, '6'}, {0xC0, 'A'}, {0xC2, 'B'}, {0xE2, 'B'}, {0xD1, 'C'}, {0xC4, 'D'},
        {0xC5, 'E'}, {0xCD, 'H'}, {0xED, 'H'}, {0xCA, 'K'}, {0xCC, 'M'}, {0xEC, 'M'}, {0xCE, 'O'}, {0xD0, 'P'},
        {0xD2, 'T'}, {0xF2, 'T'}, {0xD5, 'X'}, {0xE0, 'a'}, {0xDC, 'b'}, {0xFC, 'b'}, {0xF1, 'c'}, {0xE5, 'e'},
        {0xEA, 'k'}, {0xCF, 'n'}, {0xEF, 'n'}, {0xEE, 'o'}, {0xF0, 'p'}, {0xE3, 'r'}, {0xC8, 'u'}, {0xE8, 'u'},
        {0xF5, 'x'}, {0xD3, 'y'}, {0xF3, 'y'},
    });
    return map;
}

const ByteMap& LatinToCyrillic() {
    // The digits 0, 3 and 6 become letters here, so the run pass has to restore them where they
    // belong to a number. Case may shift on a round trip: 0xFC gives b, and b gives 0xDC.
    static const ByteMap map = MakeMap({
        {'0', 0xCE}, {'O', 0xCE}, {'3', 0xC7}, {'6', 0xE1}, {'A', 0xC0}, {'B', 0xC2}, {'C', 0xD1}, {'D', 0xC4},
        {'E', 0xC5}, {'H', 0xCD}, {'K', 0xCA}, {'M', 0xCC}, {'P', 0xD0}, {'T', 0xD2}, {'m', 0xD2}, {'X', 0xD5},
        {'a', 0xE0}, {'b', 0xDC}, {'c', 0xF1}, {'e', 0xE5}, {'k', 0xEA}, {'n', 0xEF}, {'o', 0xEE}, {'p', 0xF0},
        {'r', 0xE3}, {'u', 0xC8}, {'x', 0xF5}, {'y', 0xF3},
    });
    return map;
}

// Writes the n mapped bytes of in into out (with the Greek context rules when asked).
void MapBytes(const ByteMap& map, const uint8_t* in, int n, uint8_t* out, bool greekContext) {
    // Holds the index of that r until the next byte is seen. Example: 0xC1 0xC3 0xC1 maps to A, r,
    // A. The r at 1 follows a capital and is marked, then the capital at 2 turns it into T, giving
    // ATA.
    int marked = -1;  // an r written right after a capital
    for (int i = 0; i < n; ++i) {
        uint8_t c = map[in[i]];
        if (greekContext && i > 0) {
            // The previous byte is taken from the output, so a letter already changed by these
            // rules decides about the next one.
            const uint8_t prev = out[i - 1];
            if (c == 'I' && IsSmallAscii(prev)) c = 'l';
            if (c == 'T' && IsSmallAscii(prev)) c = 'r';
            if (marked == i - 1 && IsCapitalAscii(c)) out[i - 1] = 'T';
            marked = (c == 'r' && IsCapitalAscii(prev)) ? i : -1;
        }
        out[i] = c;
    }
}

// Each byte maps to exactly one byte, so out needs the length of word plus one. A null argument
// leaves out untouched, and the answer is 0 in either case.
int MapWord(const ByteMap& map, const char* word, char* out, bool greekContext) {
    if (word == nullptr || out == nullptr) return 0;
    const int n = static_cast<int>(std::strlen(word));
    MapBytes(map, reinterpret_cast<const uint8_t*>(word), n, reinterpret_cast<uint8_t*>(out), greekContext);
    out[n] = '\0';
    return 0;
}

// Works through the code page: class to code, code to partner, partner back to class. The class
// comes back unchanged when its code is 0 or wider than a byte, when the code has no partner, or
// when the partner has no class in this instance.
uint16_t MapClass(InstanceId id, const ByteMap& map, uint16_t classIndex) {
    const uint16_t code = ClassCode(id, classIndex);
    if (code == 0 || code > 0xFF) return classIndex;
    const uint8_t partner = map[code];
    if (partner == code) return classIndex;
    const int cls = ClassOfCode(id, partner);
    return cls == kNoClass || cls < 0 ? classIndex : static_cast<uint16_t>(cls);
}

// Both edges belong to the glyph, hence the added one: top 10 and bottom 29 give 20 rows. The
// absolute value makes the result independent of which edge is larger.
int Height(const GlyphRecord& g) { return std::abs(g.top - g.bottom) + 1; }

// The best class, or -1 for a record without candidates.
int BestClass(const GlyphRecord& g) { return g.candidates.count > 0 ? g.candidates.classes[0] : -1; }

// Moves the class to the head of the list: promoted when listed from the
// second place on, else written at the head with the former best distance
// (the others move down, the tenth is dropped).
void PromoteOrInsertClass(CandidateList& list, uint16_t cls) {
    for (int k = 1; k < list.count && k < kMaxCandidates; ++k) {
        if (list.classes[k] == cls) {
            PromoteCandidate(list, k);
            return;
        }
    }
    // The new head takes over the former best distance, so later distance tests judge the glyph as
    // before. An empty list has none and gets the unclassified distance.
    const uint16_t best = list.count > 0 ? list.distances[0] : kUnclassifiedDistance;
    // Runs from the last place down, so each entry is copied before its place is overwritten.
    for (int k = kMaxCandidates - 1; k > 0; --k) {
        list.classes[k] = list.classes[k - 1];
        list.distances[k] = list.distances[k - 1];
    }
    list.classes[0] = cls;
    list.distances[0] = best;
    if (list.count < kMaxCandidates) ++list.count;
}

// E-mail marks of a line: the last at sign, the last word space, the first
// full stop after an at sign with no word space between them.
struct EmailMarks {
    int at = -1;
    int space = -1;
    int dot = -1;

    // Called for run ends only, in line order. A dot before the at sign is passed over because at
    // is still -1, and a word space after the at sign blocks later dots until another at sign
    // comes.
    void Update(int i, uint8_t code, bool wordSpace) {
        if (wordSpace) {
            space = i;
        } else if (code == '@') {
            at = i;
        } else if (code == '.' && dot < 0 && at >= 0 && space <= at) {
            dot = i;
        }
    }
    // Above zero, not merely found: an at sign as the first record has nothing before it and makes
    // no address.
    bool Present() const { return at > 0 && dot > 0; }
    // The run [s, e] is a part of the address.
    bool Covers(int s, int e) const {
        return Present() && dot - at < kEmailDotReach && (e + 1 == at || e + 1 == dot || s - 1 == dot);
    }
};

// The line's records in order, with a working area per record.
struct LineRecords {
    // The pointers are borrowed from the line and stay valid only while those records are in it.
    // Every array in the area uses the same index as this vector.
    std::vector<GlyphRecord*> records;
    std::unique_ptr<uint8_t[]> area;  // input codes, flags, result codes, two readings
    uint8_t* input = nullptr;
    uint8_t* flags = nullptr;
    uint8_t* result = nullptr;
    uint8_t* latin = nullptr;
    uint8_t* script = nullptr;

    // False means that memory ran out, and the passes then stop without changing any reading. A
    // null line loads as zero records and succeeds.
    bool Load(GlyphRecord* line) {
        try {
            for (GlyphRecord* g = line != nullptr ? line->firstChild : nullptr; g != nullptr; g = g->next)
                records.push_back(g);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const size_t n = records.size();
        // One block holds the five arrays, each with one zeroed byte past its last record.
        area.reset(new (std::nothrow) uint8_t[5 * (n + 1)]);
        if (!area) return false;
        std::memset(area.get(), 0, 5 * (n + 1));
        input = area.get();
        flags = input + n + 1;
        result = flags + n + 1;
        latin = result + n + 1;
        script = latin + n + 1;
        flags[n] = 0x80;
        return true;
    }
    int Count() const { return static_cast<int>(records.size()); }
};

// A run reading as a zero-terminated word for the lookups.
int LookupRun(int (*lookup)(const char*), const uint8_t* reading, int s, int e) {
    char word[64];
    const int n = e - s + 1;
    if (n <= 0 || n >= static_cast<int>(sizeof word)) return -2;
    // The readings run on through the whole line without a terminator at the run's end, so the run
    // is copied out before the lookup.
    std::memcpy(word, reading + s, static_cast<size_t>(n));
    word[n] = '\0';
    return lookup(word);
}

uint8_t FoldAsciiByte(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 0x20) : b; }

}  // namespace

// ---------------------------------------------------------------- Greek

namespace gr {

// Both ranges lie 0x20 below their small letters, for example 0xC1 to 0xE1. Capitals outside them,
// such as 0xA2, are returned as they are.
uint8_t FoldGreekByte(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 0xC1 && b <= 0xDB) ? static_cast<uint8_t>(b + 0x20) : b;
}

namespace {

constexpr WordLookupForm8 kListForm{2, 30, FoldGreekByte, FoldGreekByte, 1};
constexpr WordLookupForm8 kSpellingForm{2, 30, nullptr, FoldGreekByte, 1};

// Greek codes the pass names.
constexpr uint8_t kSmallOmega = 0xF9;

// Greek run over [s, e]: the counts of step c, added to the line totals.
struct LineTotals {
    // Summed only over runs that neither the address test nor the word list decided. A confident
    // letter carries two flag bits and so enters both its confident count and its letter count.
    int confidentLatin = 0;   // TL
    int confidentScript = 0;  // TS
    int latinLetters = 0;     // ML
    int scriptLetters = 0;    // MS
};

// Splits a glyph read as w in two halves, each classified anew and given the
// Greek partner of its best reading. False when no record can be had.
bool SplitOmega(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t typicalHeight,
                uint16_t typicalWidth) {
    // The halves are cut from the glyph's own pixels, so without a bitmap there is nothing to
    // split.
    if (glyph.bitmap == nullptr) return false;
    const Rect16 box = glyph.Box();
    // The left half ends at the middle column: a box from 10 to 20 gives 10 to 15. The new record
    // goes in before the glyph, which itself remains as the right half, so the reading order
    // holds.
    const Rect16 half{box.left, box.top, static_cast<int16_t>((box.left + box.right) / 2), box.bottom};
    GlyphRecord* left = InsertGlyphRecord(list, glyph.parent, glyph.prev, &glyph, half, glyph.auxValue);
    if (left == nullptr) return false;
    // The new record takes the columns up to and including the middle one;
    // both halves are classified and placed as any re-cut pair is.
    if (!RecutGlyphPair(context, typicalHeight, typicalWidth, ClassMask{}, list, left, glyph.bitmap, box,
                        (box.right - box.left + 1) / 2)) {
        // The record was already linked into the line, so it has to be taken out again or the line
        // would keep an extra glyph.
        RemoveGlyphRecord(list, left);
        return false;
    }
    // Each half was just classified on its own and may have come out Latin: a half read as u is
    // given the class of 0xF5. A half without candidates is left alone.
    for (GlyphRecord* record : {left, &glyph}) {
        const int cls = BestClass(*record);
        if (cls < 0) continue;
        const uint16_t code = ClassCode(InstanceId::kGr, cls);
        const uint8_t partner = code <= 0xFF ? LatinToGreek()[code] : static_cast<uint8_t>(code);
        const int partnerClass = partner != code ? ClassOfCode(InstanceId::kGr, partner) : cls;
        PromoteOrInsertClass(record->candidates,
                             static_cast<uint16_t>(partnerClass == kNoClass ? cls : partnerClass));
    }
    return true;
}

}  // namespace

int LookupWord8(const char* word) { return LookupWordInList8(StateOf(InstanceId::kGr).wordList, word, kListForm); }
int LookupSpellingWord(const char* word) {
    return LookupWordInList8(StateOf(InstanceId::kGr).wordList, word, kSpellingForm);
}

// Turns the lookup's several negative answers into a plain 0.
int AcceptsWord(int16_t, const char* word) { return LookupWord8(word) == 1 ? 1 : 0; }

int MapGreekToLatin(const char* word, char* out) { return MapWord(GreekToLatin(), word, out, true); }
int MapLatinToGreek(const char* word, char* out) { return MapWord(LatinToGreek(), word, out, false); }
uint8_t MapGreekToLatinCode(uint8_t code) { return GreekToLatin()[code]; }
uint8_t MapLatinToGreekCode(uint8_t code) { return LatinToGreek()[code]; }
uint16_t MapGreekToLatinClass(uint16_t c) { return MapClass(InstanceId::kGr, GreekToLatin(), c); }
uint16_t MapLatinToGreekClass(uint16_t c) { return MapClass(InstanceId::kGr, LatinToGreek(), c); }

// 1 means that the glyph says nothing about the script of its run. Some codes are twins in any
// shape, while for others a small distance, the height or a position flag can make the reading
// count as evidence.
int IsScriptLookalike(int8_t signedCode, uint16_t flags, int d, int h, int typicalHeight) {
    // Codes from 0x80 up arrive negative, and without this cast they would match none of the case
    // labels.
    const auto code = static_cast<uint8_t>(signedCode);
    const bool sure = d <= 1399;
    // At least 1.2 times the typical height, in whole numbers: with a typical height of 20, 24
    // rows are tall and 23 are not.
    const bool tall = 10 * h >= 12 * typicalHeight;
    switch (code) {
        // Twins in both alphabets whatever the shape.
        case 0xC1: case 0xC2: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCC: case 0xCD:
        case 0xCF: case 0xD1: case 0xD4: case 0xD5: case 0xD7: case 0xDF: case 0xE1: case 0xE5: case 0xE9:
        case 0xEC: case 0xED: case 0xEF: case 0xF0: case 0xF1: case 0xF5: case 0xF7:
        case '0': case '1':
        case 'A': case 'B': case 'E': case 'H': case 'I': case 'K': case 'M': case 'N': case 'O': case 'P':
        case 'T': case 'U': case 'X': case 'Y': case 'Z':
        case 'a': case 'i': case 'k': case 'l': case 'n': case 'o': case 'p': case 'u': case 'v':
            return 1;
        case 0xC3: case 0xCB: case 0xD0: case 'V':  // Γ Λ Π: told apart when tall and sure
            return sure && (flags & 0x04) != 0 && tall ? 0 : 1;
        case 0xC8: case 0xE8:  // Θ θ
            // Counts as evidence only when the distance is small and the glyph is tall, for
            // example a distance of 1200 at 24 rows against a typical 20.
            return !sure || !tall ? 1 : 0;
        case 0xE3:  // γ
            return sure && (flags & 0x08) == 0 ? 1 : 0;
        case 0xE7:  // η
            return !sure || (flags & 0x08) == 0 || !tall ? 1 : 0;
        case 0xEA: case 0xF4: case 'e': case 'r':  // κ τ
            return (flags & 0x02) == 0 || !sure ? 1 : 0;
        default:
            return 0;
    }
}

// Cuts the line into runs between spaces and symbols, decides each run from the word list and its
// letters, lets the whole line vote, and then writes the chosen reading into the candidate lists.
// Positions and glyph order stay the same, except where a w is split in two.
void ResolveMixedScriptRuns(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t typicalHeight,
                            uint16_t typicalWidth, uint8_t /*italic*/, const LabelMap* /*labelMap*/) {
    LineRecords r;
    if (!r.Load(line)) return;
    const int n = r.Count();
    struct Run {
        int s, e;
        uint8_t decision;
    };
    std::vector<Run> runs;
    EmailMarks email;
    // Step 2: types, runs and e-mail marks.
    int open = -1;
    for (int i = 0; i < n; ++i) {
        const GlyphRecord& g = *r.records[static_cast<size_t>(i)];
        const int cls = BestClass(g);
        // A separator or a record without candidates keeps these defaults and so ends a run as a
        // space.
        uint8_t code = kSpaceCode;
        uint8_t flag = kRunEnd;
        if (g.separator == 0 && cls >= 0) {
            code = static_cast<uint8_t>(ClassCode(InstanceId::kGr, cls));
            const int d = g.candidates.distances[0];
            const auto lookalike = [&] {
                return IsScriptLookalike(static_cast<int8_t>(code), g.positionFlags, d, Height(g), typicalHeight) == 1;
            };
            if (cls <= kLastLatinClass) {
                // The look-alike test comes first, so a twin letter is never confident, however
                // small its distance. A letter that is no twin and has a distance of 2100 or more
                // is plain Latin: it counts as a letter but not as a confident one.
                flag = lookalike() ? 0x14 : d < kConfidentDistance ? 0x24 : 0x04;
            } else if (cls <= kLastDigitClass) {
                flag = kDigit;
            } else if (cls <= kLastSymbolClass || code == kLeftGuillemet || code == kRightGuillemet) {
                // The guillemets are tested by code because their classes may lie above the shared
                // symbols, where they would pass for Greek letters.
                flag = kRunEnd;
            } else {
                flag = lookalike() ? 0x18 : d < kConfidentDistance ? 0x48 : 0x08;
            }
        }
        // A zero inside a run would end the copied word early in the lookups.
        if (code == 0) code = kSpaceCode;
        r.input[i] = code;
        r.flags[i] = flag;
        if (flag == kRunEnd) {
            if (open >= 0) runs.push_back({open, i - 1, kUndecided});
            open = -1;
            // Only separators and unclassified records count as word spaces. Other symbols, such
            // as a hyphen, do not break an address.
            email.Update(i, code, g.separator != 0 || cls < 0);
        } else if (open < 0) {
            open = i;
        }
    }
    // A run that reaches the end of the line has no run end after it and is closed here.
    if (open >= 0) runs.push_back({open, n - 1, kUndecided});
    if (runs.empty()) return;
    // Step 3: both readings of the whole line.
    MapBytes(GreekToLatin(), r.input, n, r.latin, true);
    MapBytes(LatinToGreek(), r.input, n, r.script, false);
    // Records outside the runs keep their input code, so the last step sees no change there.
    std::memcpy(r.result, r.input, static_cast<size_t>(n));
    // Step 4: each run.
    bool scriptWord = false;
    LineTotals t;
    for (Run& run : runs) {
        // Comes before the lookups and the counts, so the parts of an address are Latin at once
        // and add nothing to the line totals.
        if (email.Covers(run.s, run.e)) {
            run.decision = kLatinRun;
            continue;
        }
        const bool latinFound = LookupRun(LookupWord8, r.latin, run.s, run.e) == 1;
        const bool scriptFound = LookupRun(LookupWord8, r.script, run.s, run.e) == 1;
        // The list decides only when exactly one reading is a word. When both or neither are
        // listed, the letters below decide.
        if (latinFound && !scriptFound) {
            run.decision = kLatinRun;
            continue;
        }
        if (!latinFound && scriptFound) {
            run.decision = kScriptRun;
            // A single word listed only in Greek is enough to keep the line vote from turning the
            // whole line Latin.
            scriptWord = true;
            continue;
        }
        int cl = 0, cs = 0, gs = 0, dg = 0;
        for (int k = run.s; k <= run.e; ++k) {
            const uint8_t f = r.flags[k];
            if (f & kConfidentLatin) {
                ++cl;
                ++t.confidentLatin;
            } else if (f & kConfidentScript) {
                ++cs;
                ++t.confidentScript;
            }
            if (f & kLatin) {
                ++t.latinLetters;
            } else if (f & kScript) {
                ++gs;
                ++t.scriptLetters;
            } else if (f & kDigit) {
                ++dg;
            }
        }
        // The strongest evidence comes first: one confident Greek letter outweighs any number of
        // confident Latin ones in the run. A run with only Latin look-alikes passes every test and
        // stays undecided.
        run.decision = cs > 0                ? kScriptRun
                       : cl > 0              ? kLatinRun
                       : email.Present()     ? kLatinRun
                       : gs > 0              ? kWeakRun
                       : dg == run.e - run.s + 1 ? kDigitsOrListed
                                             : kUndecided;
    }
    // Step 5: the line vote.
    const int runCount = static_cast<int>(runs.size());
    int latinRuns = 0, scriptRuns = 0;
    for (const Run& run : runs) {
        latinRuns += run.decision == kLatinRun ? 1 : 0;
        scriptRuns += run.decision == kScriptRun ? 1 : 0;
    }
    const int tl = t.confidentLatin, ts = t.confidentScript;
    // Confident letters weigh double, being part of both counts. With 5 Latin letters, 3 of them
    // confident, and 3 Greek, 1 confident, the test is 8 >= 8 and holds.
    const bool lettersLatin = tl + t.latinLetters >= 2 * (ts + t.scriptLetters);
    // Can overturn the decision above: a lone run with 3 confident Latin letters and 1 confident
    // Greek one was marked Greek, but 3 >= 3 makes it Latin.
    const bool oneLatinRun = runCount == 1 && tl > 0 && tl >= 3 * ts;
    bool allLatin = false;
    if (!scriptWord) {
        // Without a Greek run, a third of the runs being Latin is enough: 3 of 7 pass since 9 >=
        // 7, while 2 of 7 fail.
        if (scriptRuns == 0 && 3 * latinRuns >= runCount) {
            allLatin = true;
        } else if (scriptRuns >= 3) {
            allLatin = oneLatinRun;
        } else {
            // Reached with one or two Greek runs, or with none but too few Latin ones. The
            // confident letters need a ratio of four to one, or three to one on a short line of at
            // most five runs where Greek runs do not prevail.
            allLatin = (tl >= 4 * ts && lettersLatin) ||
                       (runCount <= 5 && scriptRuns <= 1 && latinRuns >= scriptRuns && tl >= 3 * ts && lettersLatin) ||
                       oneLatinRun;
        }
    }
    if (allLatin) {
        for (Run& run : runs) run.decision = kLatinRun;
    } else {
        // Only a run with a Latin run on both sides follows them, so the first and last runs are
        // left out. Two doubtful runs side by side both stay, as each lacks one Latin neighbour.
        for (int k = 1; k + 1 < runCount; ++k) {
            Run& run = runs[static_cast<size_t>(k)];
            if ((run.decision == kUndecided || run.decision == kWeakRun) &&
                runs[static_cast<size_t>(k - 1)].decision == kLatinRun &&
                runs[static_cast<size_t>(k + 1)].decision == kLatinRun)
                run.decision = kLatinRun;
        }
    }
    // Step 6: the chosen readings.
    for (const Run& run : runs) {
        // Digit runs take the Latin reading because the Greek one would turn 0 into 0xCF. Runs
        // still undecided or weak end up Greek.
        const bool latin = run.decision == kLatinRun || run.decision == kDigitsOrListed;
        const uint8_t* reading = latin ? r.latin : r.script;
        std::memcpy(r.result + run.s, reading + run.s, static_cast<size_t>(run.e - run.s + 1));
    }
    // Step 7: write the changes into the candidate lists.
    for (int i = 0; i < n; ++i) {
        if (r.result[i] == r.input[i]) continue;
        GlyphRecord& g = *r.records[static_cast<size_t>(i)];
        // A w that should read Greek is taken as two glyphs and split instead of renamed. If the
        // split fails, the glyph keeps its w. The vector of records does not gain the new half, so
        // the loop's indexes stay right.
        if (r.input[i] == 'w' && r.result[i] == kSmallOmega) {
            SplitOmega(context, list, g, typicalHeight, typicalWidth);
            continue;
        }
        const int cls = ClassOfCode(InstanceId::kGr, r.result[i]);
        // A code without a class in this instance leaves the candidates as they were.
        if (cls != kNoClass && cls >= 0) PromoteOrInsertClass(g.candidates, static_cast<uint16_t>(cls));
    }
}

}  // namespace gr

// ---------------------------------------------------------------- Cyrillic

namespace ru {
namespace {

constexpr WordLookupForm8 kListForm{2, 25, ToLowerCp1251, FoldAsciiByte, 1};
constexpr WordLookupForm8 kSpellingForm{2, 21, ToLowerCp1251, FoldAsciiByte, 1};

constexpr uint8_t kCapitalEl = 0xCB, kSmallEl = 0xEB;
constexpr uint8_t kCapitalYeru = 0xDB, kSmallYeru = 0xFB;
constexpr uint8_t kCapitalTe = 0xD2, kSmallTe = 0xF2;

// The hard and soft signs in both cases, and the Latin b that the soft sign is often read as.
bool IsSign(uint8_t c) { return c == 0xDA || c == 0xDC || c == 0xFA || c == 0xFC || c == 'b'; }

// Letters that do not prove a run Cyrillic. The set is wider than the map: 0xC3 and 0xE4 are in it
// although CyrillicToLatin leaves them unchanged.
bool InCyrillicLookalikes(uint8_t c) {
    switch (c) {
        case 0xC0: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC7: case 0xC8: case 0xCA: case 0xCC:
        case 0xCD: case 0xCE: case 0xCF: case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD5: case 0xDC:
        case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0xE7: case 0xE8: case 0xEA:
        case 0xEC: case 0xED: case 0xEE: case 0xEF: case 0xF0: case 0xF1: case 0xF2: case 0xF3: case 0xF5:
        case 0xFC:
            return true;
        default:
            return false;
    }
}

bool InLatinLookalikes(uint8_t c) {
    // The zero test is needed because strchr also finds the terminator of its string. The letters
    // are the ones LatinToCyrillic has entries for, so a change to one belongs in both.
    return c != 0 && std::strchr("ABCDEHKMOPTXabcekmnopruxy", c) != nullptr;
}

uint8_t CodeOfRecord(const GlyphRecord* g) {
    if (g == nullptr) return 0;
    if (g->separator != 0 || g->candidates.count == 0) return kSpaceCode;
    return static_cast<uint8_t>(ClassCode(InstanceId::kRu, g->candidates.classes[0]));
}

// Gives n a class: a place is added while fewer than ten are held, the class
// is written into the last place with a distance one below the best, and
// promoted to the head.
void GiveClass(GlyphRecord& n, uint8_t code) {
    const int cls = ClassOfCode(InstanceId::kRu, code);
    if (cls == kNoClass || cls < 0) return;
    CandidateList& list = n.candidates;
    const uint16_t best = list.count > 0 ? list.distances[0] : kUnclassifiedDistance;
    // With ten candidates held, no place is added and the tenth is overwritten.
    if (list.count < kMaxCandidates) ++list.count;
    const int last = list.count - 1;
    list.classes[last] = static_cast<uint16_t>(cls);
    // One below the best keeps the list's distances in order after the promotion: a best of 800
    // gives 799. Zero stays zero instead of wrapping round to 65535.
    list.distances[last] = best > 0 ? static_cast<uint16_t>(best - 1) : 0;
    PromoteCandidate(list, last);
}

// n takes g's ink (the union of their boxes and bitmaps, so that box and
// bitmap agree) and g leaves the line; without a union (a bitmap missing, no
// memory) n takes g's left edge and keeps no bitmap.
void Absorb(GlyphList& list, GlyphRecord& g, GlyphRecord& n) {
    base::Rect16 box = n.Box();
    DriverBlock<uint8_t> joined = UnionGlyphBitmaps(&box, g.Box(), n.Box(), g.bitmap, n.bitmap);
    if (joined) {
        // The record owns its bitmap, so the old block is freed before the joined one moves in.
        // release() hands that block over, as it would otherwise be freed at the end of this
        // scope.
        std::free(n.bitmap);
        n.bitmap = joined.release();
        n.SetBox(box);
        // The ink count belongs to the bitmap and has to be taken again over the joined area.
        n.inkCount = split_detail::CountInk(n.bitmap, int64_t{split_detail::Width(n)} * split_detail::Height(n));
    } else {
        n.left = g.left;
        DropGlyphBitmap(n);
    }
    // Comes last, since the box and bitmap of g are read above. Callers must not use g afterwards.
    RemoveGlyphRecord(list, &g);
}

// Step 1: J+l, J+1, J+I touching -> Л; a sign + I -> Ы; << and >> -> guillemets.
void JoinPairs(GlyphRecord* line, GlyphList& list) {
    GlyphRecord* g = line->firstChild;
    while (g != nullptr) {
        GlyphRecord* n = g->next;
        if (n == nullptr) break;
        const uint8_t a = CodeOfRecord(g), b = CodeOfRecord(n);
        const bool separators = g->separator != 0 || n->separator != 0;
        // Classes given to n, the last one ends at the head.
        uint8_t classes[2] = {0, 0};
        int count = 0;
        if (!separators && a == 'J' && (b == '1' || b == 'l' || (b == 'I' && n->left <= g->right))) {
            classes[0] = kSmallEl;
            classes[1] = kCapitalEl;
            count = 2;
        } else if (!separators && IsSign(a) && b == 'I') {
            // The capital is given last and so leads. The small letter stays among the candidates
            // for later steps to choose.
            classes[0] = kSmallYeru;
            classes[1] = kCapitalYeru;
            count = 2;
        } else if (!separators && a == '<' && b == '<') {
            classes[0] = kLeftGuillemet;
            count = 1;
        } else if (!separators && a == '>' && b == '>') {
            classes[0] = kRightGuillemet;
            count = 1;
        }
        if (count == 0) {
            g = n;
            continue;
        }
        for (int i = 0; i < count; ++i) GiveClass(*n, classes[i]);
        Absorb(list, *g, *n);
        // Continues after the joined record, which cannot become the left part of another pair:
        // three < signs give one guillemet and one < sign.
        g = n->next;
    }
}

bool IsSmallForYeru(uint8_t c) { return c >= 0xE0 || IsSmallAscii(c); }

}  // namespace

uint8_t ToLowerCp1251(uint8_t b) {
    // Most capitals lie 0x20 below their small letters, but 0xA8 lies only 0x10 below 0xB8 and
    // needs its own case.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF)) return static_cast<uint8_t>(b + 0x20);
    return b == 0xA8 ? 0xB8 : b;
}

int LookupWord8(const char* word) { return LookupWordInList8(StateOf(InstanceId::kRu).wordList, word, kListForm); }
int LookupSpellingWord(const char* word) {
    return LookupWordInList8(StateOf(InstanceId::kRu).wordList, word, kSpellingForm);
}

int AcceptsWord(int16_t, const char* word) { return LookupWord8(word) == 1 ? 1 : 0; }

int MapCyrillicToLatin(const char* word, char* out) { return MapWord(CyrillicToLatin(), word, out, false); }
int MapLatinToCyrillic(const char* word, char* out) { return MapWord(LatinToCyrillic(), word, out, false); }
uint8_t MapCyrillicToLatinCode(uint8_t code) { return CyrillicToLatin()[code]; }
uint8_t MapLatinToCyrillicCode(uint8_t code) { return LatinToCyrillic()[code]; }
uint16_t MapCyrillicToLatinClass(uint16_t c) { return MapClass(InstanceId::kRu, CyrillicToLatin(), c); }
uint16_t MapLatinToCyrillicClass(uint16_t c) { return MapClass(InstanceId::kRu, LatinToCyrillic(), c); }

// The three digits are the ones LatinToCyrillic turns into letters.
int IsScriptLookalikeCode(uint8_t code) {
    return InCyrillicLookalikes(code) || InLatinLookalikes(code) || code == '0' || code == '3' || code == '6' ? 1 : 0;
}

// Joins broken pairs, cuts the line into runs, decides each run in order and writes the chosen
// codes into the candidate lists. Unlike the Greek pass there is no vote of the whole line: a run
// without evidence of its own follows the run before it.
void ResolveMixedScriptRuns(const base::BITMAPPTR& lineImage, GlyphRecord* line, GlyphList& list, uint8_t /*italic*/) {
    if (line == nullptr) return;
    // Must come before Load, since joining removes records and the loaded pointers to them would
    // dangle.
    JoinPairs(line, list);
    LineRecords r;
    if (!r.Load(line)) return;
    const int n = r.Count();
    // Without an image there is no last column, and -1 matches no glyph inside the line.
    const int lastColumn = lineImage.header != nullptr ? lineImage.header->width - 1 : -1;
    EmailMarks email;
    // The runs lie between neighbouring entries, with -1 and n as ends outside the line. Five
    // records with a space at 2 give -1, 2, 5 and so the runs [0,1] and [3,4].
    std::vector<int> ends{-1};
    // Step 3: types, run ends and e-mail marks.
    for (int i = 0; i < n; ++i) {
        const GlyphRecord& g = *r.records[static_cast<size_t>(i)];
        const int cls = BestClass(g);
        uint8_t code = kSpaceCode;
        uint8_t flag = kRunEnd;
        if (g.separator == 0 && cls >= 0) {
            code = static_cast<uint8_t>(ClassCode(InstanceId::kRu, cls));
            if (cls <= kLastLatinClass) {
                // The stroke of ы after a sign: l, or a dotted i after a
                // Cyrillic sign (a speck or the blur above the stroke).
                const uint8_t before = i > 0 ? r.input[i - 1] : 0;
                // An l counts as a stroke after any sign, including the Latin b. An i counts only
                // after a Cyrillic sign, so "bi" in a Latin word keeps its i as confident Latin.
                const bool stroke = (code == 'l' && IsSign(before)) || (code == 'i' && before >= 0x80 && IsSign(before));
                const bool twin = InLatinLookalikes(code) || stroke;
                // The last glyph, when it touches the right border of the image, is not taken as
                // confident Latin whatever its letter.
                const bool atBorder = i == n - 1 && g.right == lastColumn;
                flag = twin || atBorder ? 0x14 : 0x24;
            } else if (cls <= kLastDigitClass) {
                flag = kDigit;
            } else if (cls <= kLastSymbolClass) {
                flag = kRunEnd;
            } else {
                // No distance is asked here: a Cyrillic letter outside the look-alike set is
                // confident even with a poor match.
                flag = InCyrillicLookalikes(code) ? 0x18 : 0x48;
            }
        }
        if (code == 0) code = kSpaceCode;
        r.input[i] = code;
        r.flags[i] = flag;
        if (flag == kRunEnd) {
            ends.push_back(i);
            email.Update(i, code, g.separator != 0 || cls < 0);
        }
    }
    ends.push_back(n);
    std::memcpy(r.result, r.input, static_cast<size_t>(n));
    // Step 5: each non-empty run.
    uint8_t previous = kUndecided;
    for (size_t k = 0; k + 1 < ends.size(); ++k) {
        const int s = ends[k] + 1, e = ends[k + 1] - 1;
        // Two run ends in a row, such as a comma and a space, enclose nothing.
        if (s > e) continue;
        const int len = e - s + 1;
        MapBytes(CyrillicToLatin(), r.input + s, len, r.latin + s, false);
        MapBytes(LatinToCyrillic(), r.input + s, len, r.script + s, false);
        uint8_t decision = kUndecided;
        // The Latin list is asked first and wins when both readings are words. A word listed only
        // in Cyrillic gets its own decision, which below turns even its digits into letters.
        if (LookupRun(LookupWord8, r.latin, s, e) == 1) {
            decision = kLatinRun;
        } else if (email.Covers(s, e)) {
            decision = kLatinRun;
        } else if (LookupRun(LookupWord8, r.script, s, e) == 1) {
            decision = kDigitsOrListed;
        } else {
            int cl = 0, cs = 0, gs = 0, dl = 0;
            for (int i = s; i <= e; ++i) {
                const uint8_t f = r.flags[i];
                if (f & kConfidentLatin) {
                    ++cl;
                } else if (f & kConfidentScript) {
                    ++cs;
                }
                if ((f & kScript) && !(f & kLatin)) ++gs;
                // Judged on the Latin reading, so a Cyrillic letter whose partner is a digit or an
                // o counts as digit-like too: 0xC7 reads as 3 and 0xEE as o.
                const uint8_t c = r.latin[i];
                const int cc = ClassOfCode(InstanceId::kRu, c);
                if ((cc != kNoClass && cc > kLastLatinClass && cc <= kLastSymbolClass) || c == 'O' || c == 'o' ||
                    c == 'l' || c == 'I')
                    ++dl;
            }
            // One confident Cyrillic letter is enough for the script. Next come confident Latin,
            // an address on the line, a run of digit-like characters only, and any Cyrillic
            // letter. A run of nothing but Latin look-alikes follows the run before it and is
            // Cyrillic at the start of the line.
            decision = cs > 0               ? kScriptRun
                       : cl > 0             ? kLatinRun
                       : email.Present()    ? kLatinRun
                       : dl == len          ? kWeakRun
                       : gs > 0             ? kScriptRun
                       : previous == kLatinRun ? kLatinRun
                                            : kScriptRun;
        }
        // The reading: Latin for 1; the script reading for 2, 3 and 4, with
        // digits kept beside non-Cyrillic characters in 2 and 4 (a number
        // such as 2016 stays a number, a lone о stays a letter).
        const bool latin = decision == kLatinRun;
        for (int i = s; i <= e; ++i) {
            uint8_t c = latin ? r.latin[i] : r.script[i];
            const uint8_t in = r.input[i];
            // In 2016 the 0 and the 6 have no Cyrillic neighbour and stay digits, while a 0 right
            // after 0xEC becomes 0xCE. The neighbours are read from the input, so letters
            // converted a moment ago do not count.
            if ((decision == kScriptRun || decision == kWeakRun) && (in == '0' || in == '3' || in == '6')) {
                const bool cyrillicBefore = i > s && r.input[i - 1] >= 0x80;
                const bool cyrillicAfter = i < e && r.input[i + 1] >= 0x80;
                if (!cyrillicBefore && !cyrillicAfter) c = in;
            }
            r.result[i] = c;
        }
        // Empty runs are skipped above, so this is the decision of the last run that held
        // characters.
        previous = decision;
    }
    // Step 6: write the changes into the candidate lists.
    for (int i = 0; i < n; ++i) {
        GlyphRecord& g = *r.records[static_cast<size_t>(i)];
        CandidateList& list = g.candidates;
        if (list.count == 0 || r.result[i] == r.input[i]) continue;
        const uint8_t second = list.count > 1 ? static_cast<uint8_t>(ClassCode(InstanceId::kRu, list.classes[1])) : 0;
        // The code differs from the input only because the run became Latin. The map would give T,
        // but when the glyph's second reading is M or m, that reading is taken.
        if ((r.input[i] == kCapitalTe && second == 'M') || (r.input[i] == kSmallTe && second == 'm')) {
            PromoteCandidate(list, 1);
            continue;
        }
        const int cls = ClassOfCode(InstanceId::kRu, r.result[i]);
        if (cls == kNoClass || cls < 0) continue;
        int at = -1;
        for (int k = 1; k < list.count; ++k)
            if (list.classes[k] == cls) at = k;
        if (at < 0) {
            // The list does not grow here. An unlisted class replaces the last candidate, which is
            // the only one when the list holds a single entry.
            at = list.count - 1;
            list.classes[at] = static_cast<uint16_t>(cls);
            list.distances[at] = 1;
        }
        PromoteCandidate(list, at);
    }
    // Step 7: a sign followed by 1 or l beside Cyrillic letters is yeru; so
    // is a sign followed by i, the stroke of ы read as a dotted i on small
    // or blurred text ("обьiчньiй").
    for (int i = 0; i < n - 1;) {
        // Taken from the chosen codes, not the input, so a sign or neighbour converted in the step
        // above counts in its new script.
        const uint8_t before = i > 0 ? r.result[i - 1] : 0;
        const uint8_t after = i + 2 < n ? r.result[i + 2] : 0;
        const uint8_t stroke = r.result[i + 1];
        const bool pair = IsSign(r.result[i]) && (stroke == '1' || stroke == 'l' || stroke == 'i');
        // At least one neighbour has to be Cyrillic, so b followed by l inside a Latin word stays
        // two letters.
        if (!pair || (before < 0x80 && after < 0x80)) {
            ++i;
            continue;
        }
        const bool small = (i > 0 && IsSmallForYeru(before)) || (i + 2 < n && IsSmallForYeru(after));
        GlyphRecord& joined = *r.records[static_cast<size_t>(i + 1)];
        // The class given last leads the list, so the likelier case comes second here. One small
        // neighbour is enough for the small letter.
        GiveClass(joined, small ? kCapitalYeru : kSmallYeru);
        GiveClass(joined, small ? kSmallYeru : kCapitalYeru);
        Absorb(list, *r.records[static_cast<size_t>(i)], joined);
        // Record i has left the line and must not be touched again, so the loop steps over both
        // halves.
        i += 2;
    }
}

}  // namespace ru
}  // namespace lexiscope::alphabetic
