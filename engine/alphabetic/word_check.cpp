// Word passes (see word_check.h): words of a line missing from the word list
// get one doubtful glyph read as another of its candidates when that makes
// them known, and known words get one letter case (classes -> words).
#include "engine/alphabetic/word_check.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {
namespace {

// The English instance's confusion patterns, each group in its fixed order.
constexpr ConfusionPattern kSubstitutions[] = {
    {"h", "b"}, {"c", "e"}, {"l", "f"}, {"t", "f"}, {"E", "f"}, {"y", "g"}, {"l", "i"}, {"i", "l"},
    {"j", "l"}, {"I", "l"}, {"J", "l"}, {"0", "o"}, {"n", "o"}, {"u", "o"}, {"v", "o"}, {"r", "t"},
    {"v", "u"}, {"v", "y"}, {"5", "s"}, {"l", "I"}, {"j", "i"}, {"J", "i"},
};
constexpr ConfusionPattern kTwoForOne[] = {
    {"ci", "d"}, {"cl", "d"}, {"ii", "n"}, {"lt", "n"}, {"lz", "n"}, {"in", "m"},
    {"ln", "m"}, {"nz", "m"}, {"rn", "m"}, {"\\/", "v"}, {"vv", "w"}, {"IV", "W"},
};
constexpr ConfusionPattern kThreeForOne[] = {{"iii", "m"}};
constexpr ConfusionPattern kOneForTwo[] = {
    {"d", "ci"}, {"d", "cl"}, {"a", "ct"}, {"H", "ff"}, {"A", "fi"}, {"h", "fi"}, {"A", "fl"},
    {"h", "fr"}, {"A", "ft"}, {"h", "ft"}, {"m", "in"}, {"U", "li"}, {"U", "ll"}, {"u", "ll"},
    {"m", "re"}, {"m", "ni"}, {"n", "ri"}, {"m", "rn"}, {"m", "ro"}, {"n", "rr"}, {"U", "ti"},
    {"d", "ti"}, {"d", "tl"}, {"b", "tr"}, {"h", "tr"},
};
constexpr ConfusionPattern kTwoForTwo[] = {
    {"hl", "fu"}, {"ht", "fu"}, {"hJ", "fu"}, {"II", "ll"}, {"(m", "on"}, {"cm", "on"},
    {"rm", "on"}, {"lx", "ri"}, {"nn", "rm"}, {"dz", "th"}, {"hn", "tm"},
};
constexpr ConfusionPattern kThreeForTwo[] = {{"nun", "mm"}, {"nvn", "mm"}, {"lun", "nm"}, {"lwz", "nm"}, {"luz", "rm"}};
constexpr ConfusionPattern kTwoForThree[] = {{"hz", "fin"}};
constexpr ConfusionPattern kThreeForThree[] = {{"dvz", "inn"}};

// Multi-glyph groups in the order the search scans them.
constexpr ConfusionGroup kEnglishMultiGlyphGroups[] = {
    ConfusionGroupOf(21, kOneForTwo),   ConfusionGroupOf(12, kTwoForOne),   ConfusionGroupOf(13, kThreeForOne), ConfusionGroupOf(22, kTwoForTwo),
    ConfusionGroupOf(23, kThreeForTwo), ConfusionGroupOf(32, kTwoForThree), ConfusionGroupOf(33, kThreeForThree),
};
constexpr ConfusionGroup kEnglishSubstitutions = ConfusionGroupOf(11, kSubstitutions);

}  // namespace

constexpr OneLetterWords kEnglishOneLetterWords[] = {{-1, "ai"}};

constexpr WordCheckTables kEnglishWordCheckTables = {
    .looseShapes = "cgoprsuvwxzCGOPSUVWXZ09-_',.",
    .caseAlikes = "ckopsvwxzCKOPSVWXZ",
    .joiners = "`~!$%^*=[{]};'\",?/\\|",
    .maxCorrectedLength = 24,
    .maxJoinedLength = 23,
    .caseAlikeBestLimit = 3300,
    .symbolBestPasses = true,
    .caseSkipWord = nullptr,
    .casePairs = nullptr,
    .casePairCount = 0,
    .sizeCaseCapitals = nullptr,
    .sizeCaseAtWordStart = false,
    .turkishSizeCase = false,
    .entryLookup = nullptr,
    .barLetters = "ilIj",
    .oneLetterWords = kEnglishOneLetterWords,
    .oneLetterWordCount = static_cast<int>(std::size(kEnglishOneLetterWords)),
};

constexpr SpellingTables kEnglishSpelling = {
    .multiGlyphGroups = kEnglishMultiGlyphGroups,
    .multiGlyphGroupCount = static_cast<int>(std::size(kEnglishMultiGlyphGroups)),
    .substitutions = &kEnglishSubstitutions,
    .rules = {
        .maxLength = 30,
        .suggestMaxLength = 29,
        .maxSubstitutions = 2,
        .fixedCorrection = nullptr,
        .continuesWord = nullptr,
        .lastWordMinLetters = 2,
        .firstWordDropLetters = 0,
        .capitalIBeforeApostrophe = nullptr,
    },
};

namespace {

// Character types of the CharTypeTable.
constexpr uint8_t kTypeSmall = 3;
constexpr uint8_t kTypeCapital = 5;
constexpr uint8_t kTypeSymbol = 16;
// Letters: a..z are classes 0..25, their capitals 26..51.
constexpr int kCaseDistance = 26;
constexpr int kLetterClassCount = 52;

// Shortest word the correction takes and its digit allowance (the longest,
// and the longest that may take a joined symbol, are the instance's).
constexpr int kMinCorrectedLength = 2;
constexpr int kMaxCorrectedDigits = 1;
// Shortest word whose case is unified.
constexpr int kMinUnifiedLength = 4;

// Distance limit of an alternative: d x (length x e + 128) / 128.
constexpr int64_t kLimitScale = 128;
constexpr int64_t kLooseLimitStep = 9;
constexpr int64_t kFirmLimitStep = 7;
constexpr uint16_t kSlashLimit = 2300;
// 'e' for 'c' gets the limit raised by a tenth.
constexpr int64_t kCtoEScale = 11;
constexpr int64_t kCtoEBase = 10;
// Flags-source values from which a glyph's position flags are trusted.
constexpr uint8_t kFlagsEstablished = 2;
// DistinctAlternativeRatio thresholds (percent) below which a glyph is tried.
constexpr uint16_t kItalicSlashThreshold = 180;
constexpr uint16_t kLooseThreshold = 160;
constexpr uint16_t kFirmThreshold = 120;
// A joiner that is not '/' needs a ratio of at most this.
constexpr uint16_t kJoinerRatio = 119;

// One glyph's view for the rules: its best class, that class's character and type.
struct Reading {
    int cls = 0;
    uint8_t code = 0;
    uint8_t type = 0;
};

uint8_t TypeOf(InstanceId id, int cls) {
    const std::vector<uint8_t>& types = StateOf(id).charTypes;
    return cls >= 0 && static_cast<size_t>(cls) < types.size() ? types[static_cast<size_t>(cls)] : 0;
}

uint8_t CodeOf(InstanceId id, int cls) { return static_cast<uint8_t>(ClassCode(id, cls) & 0xFF); }

Reading ReadingOf(InstanceId id, const GlyphRecord& g) {
    const int cls = g.candidates.classes[0];
    return Reading{cls, CodeOf(id, cls), TypeOf(id, cls)};
}

bool InSet(const char* set, uint8_t code) { return code != 0 && std::strchr(set, code) != nullptr; }

bool IsNarrowClass(InstanceId id, int cls) { return (ClassPositionWord(id, cls) & kPosNarrow) != 0; }

bool ReadsOneOf(uint8_t code, const char* chars) { return InSet(chars, code); }


// The pairs best/alternative that may replace each other against the flags.
bool IsTolerantPair(uint8_t best, uint8_t alternative) {
    static constexpr const char* kPairs[] = {"tr", "tc", "rt", "rc", "cr", "ct"};
    for (const char* p : kPairs) {
        if (best == static_cast<uint8_t>(p[0]) && alternative == static_cast<uint8_t>(p[1])) return true;
    }
    return false;
}

uint16_t RatioOf(InstanceId id, const GlyphRecord& g) {
    return DistinctAlternativeRatio(id, g.candidates, StateOf(id).confusion);
}

// Threshold below which a glyph of an unknown word is tried.
uint16_t TryThreshold(InstanceId id, const WordCheckTables& t, const GlyphRecord& g, bool italic) {
    const Reading r = ReadingOf(id, g);
    if (italic && r.code == '/') return kItalicSlashThreshold;
    if (InSet(t.looseShapes, r.code) || IsNarrowClass(id, r.cls) || (g.positionFlags & kPosNarrow) != 0 ||
        ReadsOneOf(r.code, "568"))
        return kLooseThreshold;
    return kFirmThreshold;
}

// The other case of a code-page letter by the instance's pairs; 0 when it has none.
uint8_t PartnerCode(const WordCheckTables& t, uint8_t code) {
    for (int i = 0; i < t.casePairCount; ++i) {
        const CasePairRange& r = t.casePairs[i];
        if (code >= r.capital && code - r.capital < r.count) return static_cast<uint8_t>(r.small + (code - r.capital));
        if (code >= r.small && code - r.small < r.count) return static_cast<uint8_t>(r.capital + (code - r.small));
    }
    return 0;
}

// The other case of a letter class: a..z with A..Z, and the code page's
// letters by the instance's pairs; -1 when the class has none.
int CasePartner(InstanceId id, const WordCheckTables& t, int cls) {
    if (t.ownCasePairs != nullptr && cls >= 0) {
        const uint8_t code = CodeOf(id, cls);
        for (const char* p = t.ownCasePairs; code != 0 && p[0] != '\0' && p[1] != '\0'; p += 2) {
            const uint8_t capital = static_cast<uint8_t>(p[0]), small = static_cast<uint8_t>(p[1]);
            if (code != capital && code != small) continue;
            const int partner = ClassOfCode(id, code == capital ? small : capital);
            return partner == kNoClass ? -1 : partner;
        }
    }
    if (cls >= 0 && cls < kCaseDistance) return cls + kCaseDistance;
    if (cls >= kCaseDistance && cls < kLetterClassCount) return cls - kCaseDistance;
    if (cls < kSharedClassCount) return -1;
    const uint8_t other = PartnerCode(t, CodeOf(id, cls));
    if (other == 0) return -1;
    const int partner = ClassOfCode(id, other);
    return partner >= kSharedClassCount && partner < TraitsOf(id).classCount ? partner : -1;
}

// Sets glyph's best class to cls: promotes it when it is a candidate, else
// the last candidate becomes cls at distance 1 and is promoted.
void ForceClass(GlyphRecord& g, int cls) {
    CandidateList& c = g.candidates;
    const int count = c.count < kMaxCandidates ? c.count : kMaxCandidates;
    if (count == 0) return;
    for (int i = 1; i < count; ++i) {
        if (c.classes[i] == cls) {
            PromoteCandidate(c, i);
            return;
        }
    }
    c.classes[count - 1] = static_cast<uint16_t>(cls);
    c.distances[count - 1] = 1;
    PromoteCandidate(c, count - 1);
}

}  // namespace

bool MayBeOneLetterWord(InstanceId instance, int16_t mode, uint8_t letter) {
    const WordCheckTables* t = ProfileOf(instance).wordCheck;
    if (t == nullptr || t->oneLetterWords == nullptr) return true;
    for (int i = 0; i < t->oneLetterWordCount; ++i) {
        const OneLetterWords& w = t->oneLetterWords[i];
        if (w.mode == mode || w.mode == -1) return InSet(w.letters, letter);
    }
    return true;
}

int TryGlyphAlternatives(InstanceId instance, GlyphRecord& glyph, const char* word, int position, uint8_t italic,
                         int16_t mode) {
    const WordCheckTables* tables = ProfileOf(instance).wordCheck;
    if (tables == nullptr || word == nullptr) return 0;
    char copy[kWordTextCapacity];
    const size_t length = strnlen(word, sizeof copy);
    if (length >= sizeof copy || position < 0 || static_cast<size_t>(position) >= length) return 0;
    std::memcpy(copy, word, length + 1);

    const CandidateList& c = glyph.candidates;
    const int count = c.count < kMaxCandidates ? c.count : kMaxCandidates;
    const Reading best = ReadingOf(instance, glyph);
    int64_t limit = kSlashLimit;
    if (copy[position] != '/') {
        int64_t d = c.distances[0];
        if (count >= 2 && (c.classes[0] - c.classes[1] == kCaseDistance || c.classes[1] - c.classes[0] == kCaseDistance))
            d = c.distances[1] < d ? c.distances[1] : d;
        const bool loose = InSet(tables->looseShapes, best.code) || (glyph.positionFlags & kPosNarrow) != 0 ||
                           ReadsOneOf(best.code, "568") || (italic != 0 && best.code == '/');
        const int64_t e = loose ? kLooseLimitStep : kFirmLimitStep;
        limit = d * (static_cast<int64_t>(length) * e + kLimitScale) / kLimitScale;
    }
    if (count < 2) return 0;

    const bool flagsKnown = glyph.flagsSource >= kFlagsEstablished;
    for (int i = 1; i < count; ++i) {
        const int cls = c.classes[i];
        const uint8_t code = CodeOf(instance, cls);
        if (best.code == 'c' && code == 'e') limit = limit * kCtoEScale / kCtoEBase;
        if (flagsKnown && !ClassFitsGlyphFlags(instance, cls, glyph.positionFlags)) {
            const bool close = 10 * int64_t{c.distances[i]} >= 9 * int64_t{c.distances[0]};
            // Refused when within a tenth of the best, or a case look-alike of
            // a best at most the instance's bound; a symbol read as best lets
            // it pass where the instance says so.
            const bool caseAlike = c.distances[0] <= tables->caseAlikeBestLimit && InSet(tables->caseAlikes, code);
            const bool symbolPasses = tables->symbolBestPasses && best.type == kTypeSymbol;
            if ((close || caseAlike) && !IsTolerantPair(best.code, code) && !symbolPasses) continue;
        }
        if ((TypeOf(instance, cls) & kCharLetter) == 0 || c.distances[i] >= limit) continue;
        copy[position] = static_cast<char>(FoldWordCode(instance, code));
        if (IsDictionaryWord(instance, mode, copy) == 1) {
            PromoteCandidate(glyph.candidates, i);
            return 1;
        }
    }
    return 0;
}

void CorrectWordsByDictionary(InstanceId instance, GlyphRecord* line, GlyphList&, AlphabeticLineContext&,
                              uint8_t italic, int16_t mode) {
    const WordCheckTables* tables = ProfileOf(instance).wordCheck;
    if (tables == nullptr || line == nullptr) return;
    GlyphRecord* from = line->firstChild;
    while (from != nullptr) {
        GlyphRecord* first = nullptr;
        GlyphRecord* next = nullptr;
        char word[kWordTextCapacity] = {};
        ExtractNextWord(instance, from, &first, &next, word, italic != 0);
        if (first == nullptr) return;
        from = next;
        const int length = static_cast<int>(std::strlen(word));
        if (length < kMinCorrectedLength || length > tables->maxCorrectedLength || CountDigits(word) > kMaxCorrectedDigits)
            continue;
        if (tables->entryLookup != nullptr ? tables->entryLookup(word) != -1 : IsDictionaryWord(instance, mode, word) == 1)
            continue;

        // The word's glyphs stand one per character from its first record on.
        bool corrected = false;
        GlyphRecord* g = first;
        for (int i = 0; i < length && g != nullptr && !corrected; ++i, g = g->next) {
            if (RatioOf(instance, *g) < TryThreshold(instance, *tables, *g, italic != 0))
                corrected = TryGlyphAlternatives(instance, *g, word, i, italic, mode) == 1;
        }
        if (corrected || length > tables->maxJoinedLength) continue;

        // g is now the record right after the word: a symbol that may be a letter.
        if (g == nullptr || g->separator || g->candidates.count == 0) continue;
        const Reading joiner = ReadingOf(instance, *g);
        if (!InSet(tables->joiners, joiner.code) || (joiner.code != '/' && RatioOf(instance, *g) > kJoinerRatio))
            continue;
        GlyphRecord* after = g->next;
        if (after != nullptr && !after->separator && IsWordClass(instance, after->candidates.classes[0])) {
            GlyphRecord* secondFirst = nullptr;
            GlyphRecord* secondNext = nullptr;
            char second[kWordTextCapacity] = {};
            ExtractNextWord(instance, after, &secondFirst, &secondNext, second, italic != 0);
            const int secondLength = static_cast<int>(std::strlen(second));
            if (length + secondLength <= tables->maxJoinedLength && CountDigits(second) == 0) {
                // word, the joining character and the second word; the length
                // test above keeps the three inside the buffer.
                char joined[kWordTextCapacity];
                std::memcpy(joined, word, static_cast<size_t>(length));
                joined[length] = static_cast<char>(joiner.code);
                std::memcpy(joined + length + 1, second, static_cast<size_t>(secondLength) + 1);
                if (TryGlyphAlternatives(instance, *g, joined, length, italic, mode) == 1) from = secondNext;
            }
        } else {
            word[length] = static_cast<char>(joiner.code);
            word[length + 1] = '\0';
            TryGlyphAlternatives(instance, *g, word, length, italic, mode);  // either way the pass goes on after g
        }
    }
}

namespace {
void UnifySizeCase(InstanceId instance, const WordCheckTables& t, GlyphRecord* line);
void UnifyTurkishSizeCase(InstanceId instance, GlyphRecord* line);
void LowerShortCapitalsAtWordStart(InstanceId instance, const WordCheckTables& t, GlyphRecord* line, uint8_t italic);
void LowerShortCapitalsInsideWords(InstanceId instance, const WordCheckTables& t, GlyphRecord* line, uint8_t italic);
}  // namespace

namespace {

// Share of a glyph's height (percent, from its foot) where the stem's left
// edge is measured, and where a t's bar would stand out left of it.
constexpr int kStemRowsFrom = 20;
constexpr int kStemRowsTo = 45;
constexpr int kBarRowsTo = 85;
// Glyphs tried as another letter in one word at most.
constexpr int kMaxVariantGlyphs = 3;

int32_t HeightOf(const GlyphRecord& g) { return std::abs(g.top - g.bottom) + 1; }
// Letters that reach the ascender line; a glyph read t must stand 9/10 as
// high as the line's tallest of them to be an l.
constexpr char kAscenderLetters[] = "bdhkl";
constexpr int32_t kTailedLHeightScale = 9;
constexpr int32_t kTailedLHeightBase = 10;

// True when no row of the glyph's upper part reaches left of its stem by more
// than an eighth of its width (at least a column): a t has its bar there, an
// l with a tail at its foot has nothing. Rows are stored foot first, 0 ink.
bool HasNoBarLeftOfStem(const GlyphRecord& g) {
    if (g.bitmap == nullptr) return false;
    const int w = std::abs(g.right - g.left) + 1;
    const int h = std::abs(g.top - g.bottom) + 1;
    const auto leftmost = [&](int row) {
        const uint8_t* p = g.bitmap + static_cast<int64_t>(row) * w;
        for (int x = 0; x < w; ++x)
            if (p[x] == 0) return x;
        return w;
    };
    std::vector<int> edges;
    for (int r = h * kStemRowsFrom / 100; r < h * kStemRowsTo / 100; ++r) {
        const int x = leftmost(r);
        if (x < w) edges.push_back(x);
    }
    if (edges.empty()) return false;
    std::nth_element(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(edges.size() / 2), edges.end());
    const int stem = edges[edges.size() / 2];
    const int reach = std::max(1, w / 8);
    for (int r = h * kStemRowsTo / 100; r <= h * kBarRowsTo / 100 && r < h; ++r) {
        if (leftmost(r) < stem - reach) return false;
    }
    return true;
}

// The first set of the count glyphs (at the word's positions) that, read as
// the letter, make the word one the list knows, is read so (the class).
// True when a set was.
bool ReadAsLetterIfKnown(InstanceId instance, int16_t mode, const char* word, int length, GlyphRecord* const* glyphs,
                         const int* positions, int count, char letter, int cls) {
    for (int mask = 1; mask < (1 << count); ++mask) {
        char copy[kWordTextCapacity];
        std::memcpy(copy, word, static_cast<size_t>(length) + 1);
        for (int k = 0; k < count; ++k)
            if ((mask >> k) & 1) copy[positions[k]] = letter;
        if (IsKnownAcrossScripts(instance, mode, copy) != 1) continue;
        for (int k = 0; k < count; ++k)
            if ((mask >> k) & 1) ForceClass(*glyphs[k], cls);
        return true;
    }
    return false;
}

// What a word's glyph is to one letter variant.
enum class VariantPick : uint8_t {
    kSkip,     // not a glyph of the variant
    kTake,     // tried as the letter
    kAbandon,  // the word is left alone
};

// The word's glyphs pick(glyph, code) takes (at most kMaxVariantGlyphs, from
// its first record on) tried as the letter by ReadAsLetterIfKnown. True when
// some were read so.
template <typename Pick>
bool ReadWordVariant(InstanceId instance, int16_t mode, GlyphRecord* first, const char* word, int length, char letter,
                     int cls, Pick&& pick) {
    GlyphRecord* glyphs[kMaxVariantGlyphs] = {};
    int positions[kMaxVariantGlyphs] = {};
    int count = 0;
    GlyphRecord* g = first;
    for (int i = 0; i < length && g != nullptr && count < kMaxVariantGlyphs; ++i, g = g->next) {
        if (g->separator || g->candidates.count == 0) continue;
        const VariantPick picked = pick(*g, CodeOf(instance, g->candidates.classes[0]));
        if (picked == VariantPick::kAbandon) return false;
        if (picked == VariantPick::kSkip) continue;
        glyphs[count] = g;
        positions[count++] = i;
    }
    return ReadAsLetterIfKnown(instance, mode, word, length, glyphs, positions, count, letter, cls);
}

// True when the glyph's right side is a straight stem: nearly every row
// reaches its last columns (a single-storey a; an o reaches them only about
// its middle). Rows are stored foot first, 0 ink.
bool HasStemAtRight(const GlyphRecord& g) {
    if (g.bitmap == nullptr) return false;
    const int w = std::abs(g.right - g.left) + 1;
    const int h = std::abs(g.top - g.bottom) + 1;
    if (w < 4 || h < 4) return false;
    const int edge = w - 1 - std::max(1, w / 6);
    int reaching = 0;
    for (int r = 0; r < h; ++r) {
        const uint8_t* p = g.bitmap + static_cast<int64_t>(r) * w;
        for (int x = w - 1; x >= edge; --x) {
            if (p[x] == 0) {
                ++reaching;
                break;
            }
        }
    }
    return 4 * reaching >= 3 * h;
}

}  // namespace

void ReadDrawnLetterVariants(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode) {
    if (line == nullptr || italic != 0) return;
    const int lClass = ClassOfCode(instance, 'l');
    const int aClass = ClassOfCode(instance, 'a');
    // The line's ascenders: an l stands as high, a t lower.
    int32_t ascender = 0;
    for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator || g->candidates.count == 0) continue;
        const uint8_t code = CodeOf(instance, g->candidates.classes[0]);
        if (code != 0 && std::strchr(kAscenderLetters, code) != nullptr) ascender = std::max(ascender, HeightOf(*g));
    }
    // The line's own t: a glyph read t with a bar left of its stem, lower
    // than its ascenders. Where the line shows one, a t-read glyph as tall as
    // the ascenders and without that bar is no t of this face.
    bool shortBarredT = false;
    for (const GlyphRecord* g = line->firstChild; g != nullptr && ascender > 0 && !shortBarredT; g = g->next) {
        if (g->separator || g->candidates.count == 0 || CodeOf(instance, g->candidates.classes[0]) != 't') continue;
        shortBarredT = HeightOf(*g) * kTailedLHeightBase < ascender * kTailedLHeightScale && !HasNoBarLeftOfStem(*g);
    }
    // A glyph as wide and as high (to a column and a row) as one the line
    // reads l is that face's l: a capital L's foot makes it wider.
    const auto sameAsLineL = [&](const GlyphRecord& x) {
        for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            if (g == &x || g->separator || g->candidates.count == 0) continue;
            if (CodeOf(instance, g->candidates.classes[0]) != 'l') continue;
            const int widthDiff = (g->right - g->left) - (x.right - x.left);
            if (std::abs(widthDiff) <= 1 && std::abs(HeightOf(*g) - HeightOf(x)) <= 1) return true;
        }
        return false;
    };
    ForEachLineWord(instance, line, false, [&](GlyphRecord* first, const char* word, int length) {
        if (length < 2) return;
        const bool known = IsDictionaryWord(instance, mode, word) == 1;
        // The tailed l: read t in a word the list does not know (or in one it
        // knows, where the line's own t is lower and barred: "te" for "le"),
        // or L or I (the tail read as a capital's foot, the stem as I) after a
        // small letter of any word, where the case pass leaves short words
        // alone, or L at a word's start where it has the size of the line's
        // l ("Les" for "les").
        const bool readL =
            lClass != kNoClass && ascender > 0 &&
            ReadWordVariant(instance, mode, first, word, length, 'l', lClass, [&](const GlyphRecord& g, uint8_t code) {
                const bool capitalAfterSmall = (code == 'L' || code == 'I') && &g != first && g.prev != nullptr &&
                                               !g.prev->separator && g.prev->candidates.count > 0 &&
                                               TypeOf(instance, g.prev->candidates.classes[0]) == kTypeSmall;
                const bool startL = code == 'L' && &g == first && sameAsLineL(g);
                const bool tallT = code == 't' && (!known || shortBarredT);
                if (!capitalAfterSmall && !startL && !tallT) return VariantPick::kSkip;
                if (HeightOf(g) * kTailedLHeightBase < ascender * kTailedLHeightScale || !HasNoBarLeftOfStem(g))
                    return VariantPick::kSkip;
                return VariantPick::kTake;
            });
        // The single-storey a, in a word still unknown; an upright stroke the
        // later passes have yet to settle means the word is not read surely.
        if (known || readL || aClass == kNoClass) return;
        ReadWordVariant(instance, mode, first, word, length, 'a', aClass, [](const GlyphRecord& g, uint8_t code) {
            if (code == 'I' || code == '1' || code == '|') return VariantPick::kAbandon;
            if ((code != 'o' && code != 'O' && code != 'Q') || !HasStemAtRight(g)) return VariantPick::kSkip;
            return VariantPick::kTake;
        });
    });
}

namespace {

// An unknown word takes the table's second letter for the one first letter
// that then makes it a known word; when two would, it is left as read. With
// `skipHolding`, a word that already holds a second letter of the table is
// left too.
void ReplaceOneLetterForKnownWord(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode,
                                  const MarkedLetter* letters, int count, bool skipHolding) {
    if (line == nullptr) return;
    ForEachLineWord(instance, line, italic != 0, [&](GlyphRecord* first, const char* word, int length) {
        if (length < 2) return;
        if (skipHolding) {
            for (int i = 0; i < length; ++i)
                for (int k = 0; k < count; ++k)
                    if (static_cast<uint8_t>(word[i]) == FoldWordCode(instance, letters[k].marked)) return;
        }
        if (IsDictionaryWord(instance, mode, word) == 1) return;
        GlyphRecord* found = nullptr;
        int foundClass = -1, solutions = 0;
        GlyphRecord* g = first;
        for (int i = 0; i < length && g != nullptr && solutions < 2; ++i, g = g->next) {
            if (g->separator || g->candidates.count == 0) continue;
            const uint8_t code = CodeOf(instance, g->candidates.classes[0]);
            for (int k = 0; k < count && solutions < 2; ++k) {
                if (letters[k].plain != code) continue;
                char copy[kWordTextCapacity];
                std::memcpy(copy, word, static_cast<size_t>(length) + 1);
                copy[i] = static_cast<char>(FoldWordCode(instance, letters[k].marked));
                if (IsKnownAcrossScripts(instance, mode, copy) != 1) continue;
                found = g;
                foundClass = ClassOfCode(instance, letters[k].marked);
                ++solutions;
            }
        }
        if (solutions == 1 && foundClass != kNoClass) ForceClass(*found, foundClass);
    });
}

// The letters a small i is read as when small or blurred text joins its dot
// to the stem (t) or loses it (l).
constexpr MarkedLetter kLookalikesOfI[] = {{'t', 'i'}, {'l', 'i'}};

}  // namespace

void RestoreDroppedMarks(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode,
                         const MarkedLetter* letters, int count) {
    ReplaceOneLetterForKnownWord(instance, line, italic, mode, letters, count, true);
}

void ReadCapitalIAsSmallLetter(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode) {
    const WordCheckTables* tables = ProfileOf(instance).wordCheck;
    if (line == nullptr || tables == nullptr || tables->capitalISmalls == nullptr) return;
    ForEachLineWord(instance, line, italic != 0, [&](GlyphRecord* first, const char* word, int length) {
        if (length < 2 || IsDictionaryWord(instance, mode, word) == 1) return;
        GlyphRecord* capital = nullptr;
        int at = -1;
        GlyphRecord* g = first;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            if (g->separator || g->candidates.count == 0) return;
            const int cls = g->candidates.classes[0];
            if (CodeOf(instance, cls) == 'I') {
                if (capital != nullptr) return;
                capital = g;
                at = i;
            } else if (TypeOf(instance, cls) == kTypeCapital) {
                return;
            }
        }
        if (capital == nullptr) return;
        int found = kNoClass, solutions = 0;
        for (const char* s = tables->capitalISmalls; *s != '\0'; ++s) {
            char copy[kWordTextCapacity];
            std::memcpy(copy, word, static_cast<size_t>(length) + 1);
            copy[at] = static_cast<char>(FoldWordCode(instance, static_cast<uint8_t>(*s)));
            if (IsKnownAcrossScripts(instance, mode, copy) != 1) continue;
            found = ClassOfCode(instance, static_cast<uint8_t>(*s));
            ++solutions;
        }
        if (solutions == 1 && found != kNoClass) ForceClass(*capital, found);
    });
}

void RestoreLookalikeI(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode) {
    ReplaceOneLetterForKnownWord(instance, line, italic, mode, kLookalikesOfI,
                                 static_cast<int>(std::size(kLookalikesOfI)), false);
}

namespace {

// n choose k, saturating above the trial bound.
int64_t Combinations(int n, int k) {
    int64_t c = 1;
    for (int i = 0; i < k; ++i) {
        c = c * (n - i) / (i + 1);
        if (c > kMaxAlternativeTrials) return kMaxAlternativeTrials + 1;
    }
    return c;
}

}  // namespace

void PromoteCloseAlternativeForKnownWord(InstanceId instance, GlyphRecord* line, int16_t mode, bool codes) {
    if (line == nullptr) return;
    auto codeAt = [&](const GlyphRecord& g, int k) -> uint8_t {
        const uint16_t v = g.candidates.classes[k];
        return codes ? static_cast<uint8_t>(v & 0xFF) : CodeOf(instance, v);
    };
    auto isLetter = [&](const GlyphRecord& g, int k) {
        const int cls = codes ? ClassOfCode(instance, g.candidates.classes[k]) : g.candidates.classes[k];
        return cls != kNoClass && (TypeOf(instance, cls) & kCharLetter) != 0;
    };
    auto letterRecord = [&](const GlyphRecord* g) {
        return g != nullptr && !g->separator && g->candidates.count > 0 && isLetter(*g, 0);
    };
    auto digitRecord = [&](const GlyphRecord* g) {
        return g != nullptr && !g->separator && g->candidates.count > 0 && IsAsciiDigit(codeAt(*g, 0));
    };
    // A piece of a letter read as a symbol between two letters (an i's stem
    // and dot read as a colon), with a close letter among its candidates,
    // stands in the word; symbols written inside words (- ' " / &) do not.
    auto innerSymbol = [&](const GlyphRecord* g) {
        if (g == nullptr || g->separator || g->candidates.count == 0 || isLetter(*g, 0) || digitRecord(g) ||
            InSet(kSymbolsInsideWords, codeAt(*g, 0)) || !letterRecord(g->prev) ||
            !letterRecord(g->next))
            return false;
        const CandidateList& c = g->candidates;
        const int count = c.count < kMaxCandidates ? c.count : kMaxCandidates;
        for (int k = 1; k < count; ++k)
            if (10 * int64_t{c.distances[k]} <= kAlternativeTenths * int64_t{c.distances[0]} && isLetter(*g, k))
                return true;
        return false;
    };
    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        if (!letterRecord(g)) {
            g = g->next;
            continue;
        }
        // The word: a run of letters, folded as the list stores it.
        GlyphRecord* const before = g->prev;
        GlyphRecord* const first = g;
        char word[kWordTextCapacity];
        int length = 0;
        bool fits = true;
        for (; letterRecord(g) || innerSymbol(g); g = g->next) {
            if (length + 1 < kWordTextCapacity)
                word[length++] = static_cast<char>(FoldWordCode(instance, codeAt(*g, 0)));
            else
                fits = false;
        }
        word[length] = '\0';
        if (!fits || length < kMinAlternativeLetters || digitRecord(before) || digitRecord(g) ||
            IsDictionaryWord(instance, mode, word) == 1)
            continue;
        // The word's other readings: a close letter candidate of one glyph,
        // within the narrow tie first, then (nothing found) within the wide.
        struct Option {
            GlyphRecord* glyph;
            int position;
            int index;
            char letter;
            int cost;  // the rise over the glyph's best distance, in thousandths of it
        };
        Option options[kMaxAlternativeOptions];
        int optionCount = 0;
        int chosen[kMaxAlternativeChanges] = {};
        int solution[kMaxAlternativeChanges] = {};
        int solutions = 0, size = 0;
        int bestCost = INT32_MAX, secondCost = INT32_MAX;
        for (const int tenths : {kAlternativeTenths, kWideAlternativeTenths}) {
            optionCount = 0;
            bool overflow = false;
            GlyphRecord* r = first;
            for (int i = 0; i < length && r != nullptr; ++i, r = r->next) {
                const CandidateList& c = r->candidates;
                const int count = c.count < kMaxCandidates ? c.count : kMaxCandidates;
                const int firstOfGlyph = optionCount;
                for (int k = 1; k < count; ++k) {
                    if (10 * int64_t{c.distances[k]} > tenths * int64_t{c.distances[0]} || !isLetter(*r, k))
                        continue;
                    const char letter = static_cast<char>(FoldWordCode(instance, codeAt(*r, k)));
                    // The other case of the letter read, or a second class of a
                    // letter already found here, is no other reading.
                    bool seen = letter == word[i];
                    for (int o = firstOfGlyph; o < optionCount && !seen; ++o) seen = options[o].letter == letter;
                    if (seen) continue;
                    if (optionCount == kMaxAlternativeOptions) {
                        overflow = true;
                        break;
                    }
                    options[optionCount++] = Option{r, i, k, letter,
                                                    static_cast<int>(1000 * (int64_t{c.distances[k]} - c.distances[0]) /
                                                                     std::max<int64_t>(1, c.distances[0]))};
                }
            }
            // Too many readings to weigh: the word is left as read.
            if (overflow) break;
            // Sets of one, then two, ... changes on distinct glyphs; at the first
            // size that makes a known word, the set that raises the distances
            // least is taken, when no other set of that size raises them as
            // little.
            solutions = 0;
            bestCost = INT32_MAX;
            secondCost = INT32_MAX;
            for (size = 1; size <= kMaxAlternativeChanges && solutions == 0; ++size) {
                if (Combinations(optionCount, size) > kMaxAlternativeTrials) break;
                // chosen[] walks the increasing index sets of this size.
                for (int k = 0; k < size; ++k) chosen[k] = k;
                while (size <= optionCount) {
                    bool distinct = true;
                    for (int k = 1; k < size && distinct; ++k)
                        for (int j = 0; j < k && distinct; ++j)
                            distinct = options[chosen[k]].position != options[chosen[j]].position;
                    if (distinct) {
                        // A set that reads a glyph as the look-alike of its
                        // own letter in the other script changes no reading:
                        // the word counts only as the list holds it then.
                        bool lookalike = false;
                        for (int k = 0; k < size; ++k) {
                            const Option& o = options[chosen[k]];
                            const char own = static_cast<char>(FoldWordCode(instance, codeAt(*o.glyph, 0)));
                            lookalike = lookalike || WordLetterAcrossScripts(instance, o.letter) ==
                                                         WordLetterAcrossScripts(instance, own);
                            word[o.position] = o.letter;
                        }
                        if ((lookalike ? IsDictionaryWord(instance, mode, word)
                                       : IsKnownAcrossScripts(instance, mode, word)) == 1) {
                            int cost = 0;
                            for (int k = 0; k < size; ++k) cost += options[chosen[k]].cost;
                            if (solutions == 0 || cost < bestCost) {
                                secondCost = solutions == 0 ? INT32_MAX : bestCost;
                                bestCost = cost;
                                for (int k = 0; k < size; ++k) solution[k] = chosen[k];
                            } else if (cost < secondCost) {
                                secondCost = cost;
                            }
                            ++solutions;
                        }
                        for (int k = 0; k < size; ++k) {
                            const Option& o = options[chosen[k]];
                            word[o.position] = static_cast<char>(FoldWordCode(instance, codeAt(*o.glyph, 0)));
                        }
                    }
                    int k = size - 1;
                    while (k >= 0 && chosen[k] == optionCount - size + k) --k;
                    if (k < 0) break;
                    ++chosen[k];
                    for (int j = k + 1; j < size; ++j) chosen[j] = chosen[j - 1] + 1;
                }
            }
            if (solutions > 0) break;
        }
        if (solutions == 0 || secondCost <= bestCost) continue;
        --size;
        for (int k = 0; k < size; ++k) {
            const Option& o = options[solution[k]];
            // A small letter read takes the small form of its look-alike (the
            // case passes have run where the candidates are codes).
            CandidateList& c = o.glyph->candidates;
            const uint8_t read = codeAt(*o.glyph, 0);
            const bool small = FoldWordCode(instance, read) == read;
            if (codes) {
                if (small) c.classes[o.index] = static_cast<uint8_t>(o.letter);
                PromoteCandidate(c, o.index);
                continue;
            }
            const int smallClass = ClassOfCode(instance, static_cast<uint8_t>(o.letter));
            if (small && smallClass != kNoClass && smallClass != c.classes[o.index])
                ForceClass(*o.glyph, smallClass);
            else
                PromoteCandidate(c, o.index);
        }
    }
}

namespace {

// First candidates of a joined pair read as its letter, the most a joined
// pair's reading may score, and how much worse than the worse piece (in
// tenths of its distance), the widest union, in typical widths, and the
// widest gap between the pieces, in typical heights (h / 4).
constexpr int kJoinedPairReadings = 3;
constexpr int kJoinedPairLimit = 2800;
constexpr int kJoinedPairWorseTenths = 11;
constexpr int kJoinedPairWidths = 2;
constexpr int kJoinedPairGapDivisor = 4;

}  // namespace

std::vector<PieceJoin> WeighPieceJoins(AlphabeticLineContext& context, GlyphRecord* start, int length, uint16_t w,
                                       uint16_t h, uint8_t italic, const ClassMask& mask) {
    const InstanceId id = context.instance;
    std::vector<PieceJoin> joins;
    GlyphRecord* a = start;
    for (int i = 0; i + 1 < length && a != nullptr && a->next != nullptr; ++i, a = a->next) {
        GlyphRecord* b = a->next;
        if (a->separator || b->separator || a->bitmap == nullptr || b->bitmap == nullptr) continue;
        // Pieces that touch or nearly, together no wider than two letters.
        if (int{b->left} - int{a->right} - 1 > std::max(1, int{h} / kJoinedPairGapDivisor) ||
            int{std::max(a->right, b->right)} - int{std::min(a->left, b->left)} + 1 > kJoinedPairWidths * int{w})
            continue;
        auto trial = std::make_shared<TrialGlyph>();
        if (!MakeMergeTrial(context, a->Box(), a->bitmap, b->Box(), b->bitmap, a->prev, b->next, w, h, italic, mask,
                            *trial))
            continue;
        const CandidateList& c = trial->candidates;
        // The union reads about as well as the worse of its pieces or
        // better: two letters read well stay two ("tt" is no n).
        const int worse = std::max(a->candidates.count > 0 ? int{a->candidates.distances[0]} : 0,
                                   b->candidates.count > 0 ? int{b->candidates.distances[0]} : 0);
        for (int k = 0; k < std::min<int>(c.count, kJoinedPairReadings); ++k) {
            if (c.distances[k] > kJoinedPairLimit || (TypeOf(id, c.classes[k]) & kCharLetter) == 0) continue;
            if (10 * int{c.distances[k]} > kJoinedPairWorseTenths * worse) continue;
            joins.push_back(PieceJoin{a, i, k, static_cast<char>(FoldWordCode(id, CodeOf(id, c.classes[k]))),
                                      c.distances[k], trial});
        }
    }
    return joins;
}

void JoinPiecesForKnownWords(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t w,
                             uint16_t h, uint8_t italic, const ClassMask& mask, int16_t mode) {
    if (line == nullptr || w == 0 || h == 0) return;
    const InstanceId id = context.instance;
    ForEachLineWord(id, line, italic != 0, [&](GlyphRecord* start, const char* word, int length) {
        if (length < 3 || IsDictionaryWord(id, mode, word) == 1) return;
        const std::vector<PieceJoin> joins = WeighPieceJoins(context, start, length, w, h, italic, mask);
        const PieceJoin* best = nullptr;
        GlyphRecord* other = nullptr;  // a letter read by its close candidate with the join
        int otherIndex = 0;
        int taken = -1;                // the place of the last pair a reading was taken of
        for (const PieceJoin& join : joins) {
            // A pair's readings come best first: after one is taken, the rest are worse.
            if (join.place == taken || (best != nullptr && join.distance >= best->distance)) continue;
            char joined[kWordTextCapacity];
            int n = 0;
            for (int j = 0; j < length && n + 1 < kWordTextCapacity; ++j) {
                if (j == join.place + 1) continue;
                joined[n++] = j == join.place ? join.letter : word[j];
            }
            joined[n] = '\0';
            GlyphRecord* otherHere = nullptr;
            int otherIndexHere = 0;
            if (IsKnownAcrossScripts(id, mode, joined) != 1 &&
                !OtherLetterMakesKnown(id, mode, start, length, join.place, join.place + 1, -1, joined, &otherHere,
                                       &otherIndexHere))
                continue;
            best = &join;
            other = otherHere;
            otherIndex = otherIndexHere;
            taken = join.place;
        }
        if (best == nullptr) return;
        PromoteCandidate(best->trial->candidates, best->candidate);
        ApplyTwoPieceMerge(list, best->first, *best->trial);
        if (other != nullptr) PromoteCandidate(other->candidates, otherIndex);
    });
}

void SwapLetterPairForKnownWord(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode, uint8_t first,
                                uint8_t second) {
    if (line == nullptr) return;
    const int firstClass = ClassOfCode(instance, first), secondClass = ClassOfCode(instance, second);
    if (firstClass == kNoClass || secondClass == kNoClass) return;
    const uint8_t firstFolded = FoldWordCode(instance, first), secondFolded = FoldWordCode(instance, second);
    ForEachLineWord(instance, line, italic != 0, [&](GlyphRecord* start, const char* word, int length) {
        if (length < 2 || IsDictionaryWord(instance, mode, word) == 1) return;
        // The word's letters of the pair: their positions and glyphs.
        int positions[kMaxSwappedLetters];
        GlyphRecord* glyphs[kMaxSwappedLetters];
        int count = 0;
        GlyphRecord* g = start;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            if (g->separator || g->candidates.count == 0) continue;
            const uint8_t code = CodeOf(instance, g->candidates.classes[0]);
            if (code != first && code != second) continue;
            if (count == kMaxSwappedLetters) return;
            positions[count] = i;
            glyphs[count++] = g;
        }
        int found = 0, solutions = 0;
        for (int set = 1; set < (1 << count) && solutions < 2; ++set) {
            char copy[kWordTextCapacity];
            std::memcpy(copy, word, static_cast<size_t>(length) + 1);
            for (int k = 0; k < count; ++k) {
                if ((set & (1 << k)) == 0) continue;
                const uint8_t code = CodeOf(instance, glyphs[k]->candidates.classes[0]);
                copy[positions[k]] = static_cast<char>(code == first ? secondFolded : firstFolded);
            }
            if (IsKnownAcrossScripts(instance, mode, copy) != 1) continue;
            found = set;
            ++solutions;
        }
        if (solutions != 1) return;
        for (int k = 0; k < count; ++k) {
            if ((found & (1 << k)) == 0) continue;
            const uint8_t code = CodeOf(instance, glyphs[k]->candidates.classes[0]);
            ForceClass(*glyphs[k], code == first ? secondClass : firstClass);
        }
    });
}

void ReadInnerMarkedLettersPlain(InstanceId instance, GlyphRecord* line, uint8_t italic, int16_t mode,
                                 const MarkedLetter* letters, int count) {
    if (line == nullptr) return;
    ForEachLineWord(instance, line, italic != 0, [&](GlyphRecord* first, const char* word, int length) {
        if (length < 2 || IsDictionaryWord(instance, mode, word) == 1) return;
        GlyphRecord* g = first;
        for (int i = 0; i + 1 < length && g != nullptr; ++i, g = g->next) {
            if (g->separator || g->candidates.count == 0) continue;
            const uint8_t code = CodeOf(instance, g->candidates.classes[0]);
            for (int k = 0; k < count; ++k) {
                if (letters[k].marked != code) continue;
                const int plain = ClassOfCode(instance, letters[k].plain);
                if (plain != kNoClass) ForceClass(*g, plain);
                break;
            }
        }
    });
}

void UnifyWordCase(InstanceId instance, GlyphRecord* line, GlyphList&, uint8_t italic, int16_t mode) {
    const WordCheckTables* tables = ProfileOf(instance).wordCheck;
    if (tables == nullptr || line == nullptr) return;
    ForEachLineWord(instance, line, italic != 0, [&](GlyphRecord* first, const char* word, int length) {
        if (length < kMinUnifiedLength || IsDictionaryWord(instance, mode, word) != 1) return;
        if (tables->caseSkipWord != nullptr && std::strcmp(word, tables->caseSkipWord) == 0) return;
        // The word's glyphs: one per stored character from its first record on.
        int capitals = 0, smalls = 0;
        GlyphRecord* g = first->next;
        for (int i = 1; i < length && g != nullptr; ++i, g = g->next) {
            const uint8_t type = TypeOf(instance, g->candidates.classes[0]);
            capitals += type == kTypeCapital;
            smalls += type == kTypeSmall;
        }
        if (capitals == smalls) return;
        g = first;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            const int cls = g->candidates.classes[0];
            const uint8_t type = TypeOf(instance, cls);
            if (capitals > smalls && type == kTypeSmall) {
                const int partner = CasePartner(instance, *tables, cls);
                if (partner >= 0) ForceClass(*g, partner);
            } else if (smalls > capitals && type == kTypeCapital && g != first) {
                const int partner = CasePartner(instance, *tables, cls);
                if (partner >= 0) ForceClass(*g, partner);
            }
        }
    });
    LowerShortCapitalsInsideWords(instance, *tables, line, italic);
    LowerShortCapitalsAtWordStart(instance, *tables, line, italic);
    if (tables->turkishSizeCase)
        UnifyTurkishSizeCase(instance, line);
    else if (tables->sizeCaseCapitals != nullptr)
        UnifySizeCase(instance, *tables, line);
}

namespace {

// A partner distance within 13/10 of the best lets the second case pass act.
constexpr int64_t kSizeCaseScale = 13;
constexpr int64_t kSizeCaseBase = 10;
// At a word's start: the capital at most 11/10 as high as a small letter that
// reaches the top line after it, or 15/10 as high as one of x-height.
constexpr int32_t kTopLetterHeightScale = 11;
constexpr int32_t kXHeightLetterHeightScale = 15;
constexpr int32_t kHeightBase = 10;

bool IsGlyph(const GlyphRecord* g) { return g != nullptr && !g->separator; }


// The word-start rule: the small letter after the capital is about as high.
bool SmallAtWordStart(const GlyphRecord& g, const GlyphRecord& next) {
    const int32_t height = HeightOf(g) * kHeightBase;
    return ((next.positionFlags & kPosTop) != 0 && height <= HeightOf(next) * kTopLetterHeightScale) ||
           ((next.positionFlags & kPosXHeight) != 0 && height <= HeightOf(next) * kXHeightLetterHeightScale);
}

// Small letters that reach the x-height and no higher, nor below the baseline.
constexpr char kXHeightLetters[] = "acemnorsuvwxz";
// Code-page letters from here on carry a mark.
constexpr uint8_t kFirstAccentedCode = 0x80;

// A glyph read as a small letter of x-height (kXHeightLetters).
bool IsXHeightLetter(InstanceId instance, const GlyphRecord& g) {
    if (g.separator || g.candidates.count == 0) return false;
    const int c = g.candidates.classes[0];
    const uint8_t code = CodeOf(instance, c);
    return TypeOf(instance, c) == kTypeSmall && code != 0 && std::strchr(kXHeightLetters, code) != nullptr;
}

// The heights of the line's tallest letter and of its tallest letter without a mark.
struct TallestHeights {
    int32_t any = 0;
    int32_t unmarked = 0;
};
TallestHeights TallestLetters(InstanceId instance, const GlyphRecord* line) {
    TallestHeights t;
    for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator || g->candidates.count == 0 || (TypeOf(instance, g->candidates.classes[0]) & kCharLetter) == 0)
            continue;
        t.any = std::max(t.any, HeightOf(*g));
        if (CodeOf(instance, g->candidates.classes[0]) < kFirstAccentedCode) t.unmarked = std::max(t.unmarked, HeightOf(*g));
    }
    return t;
}

// The tables' capital with a small form of its own (the Turkish İ: its case
// pair in the code page's table is the dotless ı, its small form the dotted i).
bool HasOwnSmallForm(const WordCheckTables& t, uint8_t code) {
    return t.ownSmallCapital != 0 && t.ownSmallForm != 0 && code == t.ownSmallCapital;
}

// The class a capital takes when the case passes make it small: its own
// small form where the tables name one, else its case partner; -1 when it
// has none.
int SmallFormOf(InstanceId instance, const WordCheckTables& t, int cls) {
    if (HasOwnSmallForm(t, CodeOf(instance, cls))) {
        const int small = ClassOfCode(instance, t.ownSmallForm);
        return small == kNoClass ? -1 : small;
    }
    return CasePartner(instance, t, cls);
}

// Row of the glyph's body top in line rows: the top of its tallest run of
// inked rows, so that a mark standing apart above (Ö, Š, Ő) is left out.
int32_t BodyTopOf(const GlyphRecord& g) {
    if (g.bitmap == nullptr) return g.top;
    const int w = std::abs(g.right - g.left) + 1;
    const int h = std::abs(g.top - g.bottom) + 1;
    std::vector<uint16_t> ink(static_cast<size_t>(h), 0);
    RowInkCounts(g.bitmap, w, h, ink.data());
    int bestEnd = h - 1, bestLength = 0, length = 0;
    for (int r = 0; r < h; ++r) {
        length = ink[static_cast<size_t>(r)] > 0 ? length + 1 : 0;
        if (length > bestLength) bestLength = length, bestEnd = r;
    }
    return std::min(g.top, g.bottom) + bestEnd;
}

// Whether an x-height letter taken to measure a capital stands on the
// capital's line: its foot no higher than half way up the capital's body (a
// raised quote read c does not; a j or Ç reaching below the baseline does).
bool StandsOnFootOf(const GlyphRecord& reference, const GlyphRecord& capital) {
    const int32_t foot = std::min(capital.top, capital.bottom);
    return 2 * (std::min(reference.top, reference.bottom) - foot) <= BodyTopOf(capital) - foot;
}

// The line's x-height letter nearest to g, for a word that holds none.
const GlyphRecord* NearestLineXHeightLetter(InstanceId instance, const GlyphRecord* line, const GlyphRecord& g) {
    const GlyphRecord* reference = nullptr;
    int nearest = INT32_MAX;
    for (const GlyphRecord* r = line->firstChild; r != nullptr; r = r->next) {
        if (!IsXHeightLetter(instance, *r)) continue;
        const int d = std::abs(int{r->left} - int{g.left});
        if (d < nearest) nearest = d, reference = r;
    }
    return reference;
}

// A word's first letter read as a capital though it stands no higher than
// the word's x-height letters ("Und", "Sono": u and s on a blurred pen still
// read as their capitals; "Ignorati": an i whose dot small text loses) takes
// its small partner, whatever the distances and whether the list knows the
// word or not (it often does only once the spelling pass has read it); a
// capital stands a fifth or more above them. Only on a line whose tallest
// letter stands 12/10 of those letters' height or more (its heights tell the
// cases apart). Words of two letters or more with no capital after the
// first; the Turkish İ becomes the dotted i (SmallFormOf). The letter is
// measured from the foot of the word's x-height letter nearest to it (the
// first after it: on a turned pen still the far end of a long word stands
// rows higher or lower) to the top of its body (BodyTopOf), not by its box:
// a j or p reaches below the baseline, a mark standing apart rises above the
// letter and a cedilla hangs under it ("Je", "Összehasonlítása", "Çağrısı").
// A word without an x-height letter ("így", "už", "ilk") is measured against
// the line's x-height letter nearest to it.
void LowerShortCapitalsAtWordStart(InstanceId instance, const WordCheckTables& t, GlyphRecord* line, uint8_t italic) {
    const int32_t tallest = TallestLetters(instance, line).any;
    ForEachLineWord(instance, line, italic != 0, [&](GlyphRecord* first, const char*, int length) {
        if (length < 2) return;
        const int cls = first->candidates.classes[0];
        const int partner = SmallFormOf(instance, t, cls);
        if (TypeOf(instance, cls) != kTypeCapital || partner < 0) return;
        const GlyphRecord* reference = nullptr;
        bool capitalAfter = false;
        const GlyphRecord* g = first->next;
        for (int i = 1; i < length && g != nullptr; ++i, g = g->next) {
            capitalAfter = capitalAfter || TypeOf(instance, g->candidates.classes[0]) == kTypeCapital;
            if (reference == nullptr && IsXHeightLetter(instance, *g)) reference = g;
        }
        if (capitalAfter) return;
        if (reference == nullptr) reference = NearestLineXHeightLetter(instance, line, *first);
        if (reference == nullptr || !StandsOnFootOf(*reference, *first)) return;
        const int32_t height = BodyTopOf(*first) - std::min(reference->top, reference->bottom) + 1;
        if (StandsAsSmallLetter(height, HeightOf(*reference), tallest)) ForceClass(*first, partner);
    });
}

// U and its accented forms in the Latin code pages (Ù Ú Û Ü; Ů Ú Ű Ü): a
// small u differs from them by its stem, which a blurred still loses.
constexpr char kUCapitals[] = "U\xD9\xDA\xDB\xDC";
// A capital inside a word (after its first letter, small or not: a touching
// "co" cut in two reads "OO") whose two cases differ only in size (the
// instance's case look-alikes: c o s v w x z and their accented forms, the
// u's, and the Turkish İ, which becomes i) takes its small form when its
// body rises no higher above the nearest x-height letter's foot than 11/10
// of that letter, on a line whose heights tell the cases apart ("boŞ",
// "senSU", "SOno", "eşİttir"). Right after a small
// letter, a letter with a mark whose mark touches its body passes when it
// stands no higher than 11/10 of the line's tallest unmarked letter, which a
// capital's mark rises above ("kettŐzött"); an all-capital word's marked
// letters often stand that low. The x-height letter must stand on the
// capital's line (StandsOnFootOf). Its candidates are not asked: a blurred
// still often ranks the capital first. A word without an x-height letter
// ("ZU", "piÙ") is measured, letter by letter, against the line's x-height
// letter nearest to each, and only as a whole.
void LowerShortCapitalsInsideWords(InstanceId instance, const WordCheckTables& t, GlyphRecord* line, uint8_t italic) {
    if (t.caseAlikes == nullptr) return;
    const TallestHeights heights = TallestLetters(instance, line);
    const int32_t tallest = heights.any, tallestPlain = heights.unmarked;
    // The small partner of a capital whose cases differ only in size, or -1.
    const auto sizeAlikePartner = [&](const GlyphRecord& g) {
        const int cls = g.candidates.classes[0];
        const uint8_t code = CodeOf(instance, cls);
        if (TypeOf(instance, cls) != kTypeCapital || code == 0 ||
            (!HasOwnSmallForm(t, code) && std::strchr(t.caseAlikes, code) == nullptr &&
             std::strchr(kUCapitals, code) == nullptr))
            return -1;
        return SmallFormOf(instance, t, cls);
    };
    // Whether g stands no higher above the reference letter's foot than a
    // small letter; right after a small letter, a marked letter no higher
    // than the line's tallest unmarked letters.
    const auto standsSmall = [&](const GlyphRecord& g, const GlyphRecord& reference, bool afterSmall) {
        if (!StandsOnFootOf(reference, g)) return false;
        const int32_t xHeight = HeightOf(reference);
        return StandsAsSmallLetter(BodyTopOf(g) - std::min(reference.top, reference.bottom) + 1, xHeight, tallest) ||
               (afterSmall && CodeOf(instance, g.candidates.classes[0]) >= kFirstAccentedCode &&
                10 * tallestPlain >= kTallLetterTenths * xHeight &&
                10 * HeightOf(g) <= kShortCapitalTenths * tallestPlain);
    };
    const auto isSmall = [&](const GlyphRecord& g) { return TypeOf(instance, g.candidates.classes[0]) == kTypeSmall; };
    ForEachLineWord(instance, line, italic != 0, [&](GlyphRecord* first, const char*, int length) {
        if (length < 2) return;
        GlyphRecord* glyphs[kWordTextCapacity] = {};
        int count = 0;
        bool xHeightLetter = false;
        for (GlyphRecord* g = first; g != nullptr && count < length; g = g->next) {
            if (g->separator || g->candidates.count == 0) break;
            xHeightLetter = xHeightLetter || IsXHeightLetter(instance, *g);
            glyphs[count++] = g;
        }
        if (!xHeightLetter) {
            // A word without an x-height letter whose capitals after the
            // first all stand as low as the line's nearest one ("ZU" for
            // "zu", "SU" for "Su", "piÙ") takes their small partners, and the
            // first letter's when it stands as low; a later capital that does
            // not ("POUR" for an italic "pour", "SOS") leaves the whole word
            // as read rather than part of it.
            int partners[kWordTextCapacity];
            for (int i = 0; i < count; ++i) {
                partners[i] = -1;
                if (isSmall(*glyphs[i])) continue;
                const int partner = sizeAlikePartner(*glyphs[i]);
                const GlyphRecord* reference = NearestLineXHeightLetter(instance, line, *glyphs[i]);
                const bool small = partner >= 0 && reference != nullptr &&
                                   standsSmall(*glyphs[i], *reference, i > 0 && isSmall(*glyphs[i - 1]));
                if (!small && i > 0) return;
                if (small) partners[i] = partner;
            }
            for (int i = 0; i < count; ++i)
                if (partners[i] >= 0) ForceClass(*glyphs[i], partners[i]);
            return;
        }
        for (int i = 1; i < count; ++i) {
            GlyphRecord& g = *glyphs[i];
            const int partner = sizeAlikePartner(g);
            if (partner < 0) continue;
            const GlyphRecord* reference = nullptr;
            for (int d = 1; d < count && reference == nullptr; ++d) {
                if (i - d >= 0 && IsXHeightLetter(instance, *glyphs[i - d])) reference = glyphs[i - d];
                else if (i + d < count && IsXHeightLetter(instance, *glyphs[i + d])) reference = glyphs[i + d];
            }
            if (reference != nullptr && standsSmall(g, *reference, isSmall(*glyphs[i - 1]))) ForceClass(g, partner);
        }
    });
}

// The second case pass: a capital whose two forms differ mainly in size takes
// its small partner, when that is a close candidate, from small neighbours.
void UnifySizeCase(InstanceId instance, const WordCheckTables& t, GlyphRecord* line) {
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator || g->candidates.count == 0) continue;
        const int cls = g->candidates.classes[0];
        const uint8_t code = CodeOf(instance, cls);
        if (code == 0 || std::strchr(t.sizeCaseCapitals, static_cast<char>(code)) == nullptr) continue;
        const int partner = CasePartner(instance, t, cls);
        if (partner < 0) continue;
        const CandidateList& c = g->candidates;
        const int count = c.count < kMaxCandidates ? c.count : kMaxCandidates;
        int k = -1;
        for (int i = 1; i < count && k < 0; ++i)
            if (c.classes[i] == partner) k = i;
        if (k < 0 || int64_t{c.distances[k]} * kSizeCaseBase > int64_t{c.distances[0]} * kSizeCaseScale) continue;
        const GlyphRecord* prev = g->prev;
        const GlyphRecord* next = g->next;
        const auto typeOf = [&](const GlyphRecord* r) { return TypeOf(instance, r->candidates.classes[0]); };
        bool promote = false;
        if (!IsGlyph(prev)) {
            // At a word's start only the height against the next letter tells.
            promote = t.sizeCaseAtWordStart && IsGlyph(next) && typeOf(next) == kTypeSmall && SmallAtWordStart(*g, *next);
        } else if (IsGlyph(next)) {
            const GlyphRecord* after = next->next;
            promote = (typeOf(prev) == kTypeSmall && typeOf(next) == kTypeSmall) ||
                      (typeOf(prev) == kTypeCapital && typeOf(next) == kTypeSmall && after != nullptr &&
                       (after->separator || typeOf(after) == kTypeSmall));
        } else {
            promote = typeOf(prev) == kTypeSmall;
        }
        if (promote) PromoteCandidate(g->candidates, k);
    }
}

// The Turkish second case pass. Capitals Ç Ö Ü Ş (partner 0x20 above) and
// İ (partner the ASCII i) turn small, and the small letters ç ö ü ş (partner
// 0x20 below) and i (partner İ) turn capital, when the partner is one of the
// next two candidates and close enough, and the neighbours say so. Ğ, ğ and
// the dotless ı take no part.
constexpr int kTurkishPartnerMaxIndex = 2;
constexpr int64_t kTurkishToSmallScale = 14;
constexpr int64_t kTurkishToCapitalScale = 13;
constexpr int64_t kTurkishPartnerBase = 10;
constexpr uint16_t kTurkishFarPartner = 1599;

// Partner code of a letter the pass treats (0: none); toSmall tells the direction.
uint8_t TurkishSizePartner(uint8_t code, bool* toSmall) {
    switch (code) {
        case 0xC7: case 0xD6: case 0xDC: case 0xDE:
            *toSmall = true;
            return static_cast<uint8_t>(code + 0x20);
        case 0xDD:
            *toSmall = true;
            return 'i';
        case 0xE7: case 0xF6: case 0xFC: case 0xFE:
            *toSmall = false;
            return static_cast<uint8_t>(code - 0x20);
        case 'i':
            *toSmall = false;
            return 0xDD;
        default:
            return 0;
    }
}

void UnifyTurkishSizeCase(InstanceId instance, GlyphRecord* line) {
    const auto typeOf = [&](const GlyphRecord* r) { return TypeOf(instance, r->candidates.classes[0]); };
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator || g->candidates.count == 0) continue;
        bool toSmall = false;
        const uint8_t partnerCode = TurkishSizePartner(CodeOf(instance, g->candidates.classes[0]), &toSmall);
        if (partnerCode == 0) continue;
        const int partner = ClassOfCode(instance, partnerCode);
        if (partner < 0) continue;
        const CandidateList& c = g->candidates;
        const int count = std::min<int>(c.count, std::min(kMaxCandidates, kTurkishPartnerMaxIndex + 1));
        int k = -1;
        for (int i = 1; i < count && k < 0; ++i)
            if (c.classes[i] == partner) k = i;
        if (k < 0) continue;
        const int64_t scale = toSmall ? kTurkishToSmallScale : kTurkishToCapitalScale;
        if (int64_t{c.distances[k]} * kTurkishPartnerBase >= int64_t{c.distances[0]} * scale &&
            c.distances[k] > kTurkishFarPartner)
            continue;
        const GlyphRecord* prev = g->prev;
        const GlyphRecord* next = g->next;
        bool promote = false;
        if (toSmall) {
            if (!IsGlyph(prev)) continue;
            if (IsGlyph(next)) {
                const GlyphRecord* after = next->next;
                const uint8_t p = typeOf(prev);
                promote = (p == kTypeSmall && typeOf(next) == kTypeSmall) ||
                          ((p == kTypeCapital || p == kTypeSymbol) && typeOf(next) == kTypeSmall && after != nullptr &&
                           (after->separator || typeOf(after) == kTypeSmall || typeOf(after) == kTypeSymbol));
            } else {
                promote = typeOf(prev) == kTypeSmall;
            }
        } else {
            if (prev == nullptr || !IsGlyph(next)) continue;
            if (prev->separator) {
                const GlyphRecord* after = next->next;
                promote = typeOf(next) == kTypeCapital && IsGlyph(after) && typeOf(after) == kTypeCapital;
            } else {
                promote = typeOf(prev) == kTypeCapital && typeOf(next) == kTypeCapital;
            }
        }
        if (promote) PromoteCandidate(g->candidates, k);
    }
}

}  // namespace

// ---------------------------------------------------------------- spelling
//
// One frame for every instance: templates over the letter unit (char for
// code-page bytes, char16_t for UTF-16 units), instantiated once per width.

namespace {

// Options of one position: multi-glyph patterns and substitutions that match
// the recognised letters there.
constexpr int kMaxOptionsPerPosition = 19;
// Substitutable positions the search combines, and substitutions at most.
constexpr int kMaxSubstitutedPositions = 16;
constexpr int kMaxSubstitutions = 3;
constexpr int kLettersPerSubstitution = 4;
constexpr int32_t kSubstitutionCost = 3;
// Code a separator stands for between words.
constexpr uint16_t kSpaceCode = 0x20;
// Distance of a glyph inserted by a split edit (fixed-distance form).
constexpr uint16_t kInsertedGlyphDistance = 1800;
// Room a pattern adds to a word (it writes at most two letters more than it
// consumes) and a suffix adds to a re-inflected stem.
constexpr int kPatternRoom = 4;
constexpr int kSuffixRoom = 4;
// Mask of every attribute: the word test of a word as read.
constexpr uint16_t kEveryAttribute = 0xFFFF;

template <typename Unit>
struct SpellingOption {
    int16_t type;
    const BasicConfusionPattern<Unit>* pattern;
};

int ConsumedOf(int type) { return type % 10; }

// Length of a zero-terminated word, counting at most limit letters.
template <typename Unit>
int BoundedLength(const Unit* word, int limit) {
    int n = 0;
    while (n < limit && word[n] != Unit{}) ++n;
    return n;
}

// The code a letter unit stands for: a code-page byte, or a UTF-16 unit.
template <typename Unit>
uint16_t CodeOfUnit(Unit letter) {
    if constexpr (sizeof(Unit) == 1) {
        return static_cast<uint8_t>(letter);
    } else {
        return static_cast<uint16_t>(letter);
    }
}

template <typename Unit>
struct PositionOptions {
    SpellingOption<Unit> multi[kMaxSpelledLength][kMaxOptionsPerPosition];
    int multiCount[kMaxSpelledLength];
    SpellingOption<Unit> subs[kMaxSpelledLength][kMaxOptionsPerPosition];
    int subsCount[kMaxSpelledLength];
};

template <typename Unit>
bool MatchesAt(const Unit* word, int n, int p, const Unit* seen) {
    const int k = static_cast<int>(std::char_traits<Unit>::length(seen));
    if (p + k > n) return false;
    return std::char_traits<Unit>::compare(word + p, seen, static_cast<size_t>(k)) == 0;
}

template <typename Unit>
void CollectOptions(const BasicSpellingTables<Unit>& t, const Unit* word, int n, PositionOptions<Unit>& o) {
    for (int p = 0; p < n; ++p) {
        o.multiCount[p] = 0;
        for (int gi = 0; gi < t.multiGlyphGroupCount; ++gi) {
            const BasicConfusionGroup<Unit>& g = t.multiGlyphGroups[gi];
            for (int i = 0; i < g.count && o.multiCount[p] < kMaxOptionsPerPosition; ++i) {
                if (MatchesAt(word, n, p, g.patterns[i].seen)) o.multi[p][o.multiCount[p]++] = {g.type, &g.patterns[i]};
            }
        }
        o.subsCount[p] = 0;
        if (t.substitutions == nullptr) continue;
        const BasicConfusionGroup<Unit>& g = *t.substitutions;
        for (int i = 0; i < g.count && o.subsCount[p] < kMaxOptionsPerPosition; ++i) {
            if (word[p] == g.patterns[i].seen[0]) o.subs[p][o.subsCount[p]++] = {g.type, &g.patterns[i]};
        }
    }
}

// out = word[0..p) + the option's listed letters + word[p + consumed ..].
template <typename Unit>
void ApplyPattern(const Unit* word, int n, int p, const SpellingOption<Unit>& option, Unit* out) {
    const int consumed = ConsumedOf(option.type);
    const int written = static_cast<int>(std::char_traits<Unit>::length(option.pattern->listed));
    std::copy(word, word + p, out);
    std::copy(option.pattern->listed, option.pattern->listed + written, out + p);
    std::copy(word + p + consumed, word + n, out + p + written);
    out[n - consumed + written] = Unit{};
}

// The search's word test: the instance's own with the mask, else (8-bit
// words) its word test.
template <typename Unit>
bool Accepts(InstanceId instance, const BasicSpellingRules<Unit>& r, int16_t mode, const Unit* word, uint16_t mask) {
    if (r.accepts != nullptr) return r.accepts(mode, word, mask) == 1;
    if constexpr (sizeof(Unit) == 1) {
        return IsDictionaryWord(instance, mode, word) == 1;
    } else {
        return false;
    }
}

template <typename Unit>
void AddCandidate(BasicSpellingCandidate<Unit>* list, int* count, const Unit* text, int32_t cost,
                  const SpellingEdit* edits, int editCount) {
    if (list == nullptr || count == nullptr || text == nullptr) return;
    int place = *count < kMaxSpellingCandidates ? *count : kMaxSpellingCandidates;
    while (place > 0 && list[place - 1].cost > cost) {
        if (place < kMaxSpellingCandidates) list[place] = list[place - 1];
        --place;
    }
    if (place >= kMaxSpellingCandidates) return;
    BasicSpellingCandidate<Unit>& c = list[place];
    std::memset(&c, 0, sizeof c);
    // Cut to the buffer; the memset keeps the terminator.
    const int length = BoundedLength(text, kSpellingTextSize - 1);
    std::copy(text, text + length, c.text);
    c.cost = cost;
    const int n = edits == nullptr ? 0 : (editCount < kMaxSpellingEdits ? editCount : kMaxSpellingEdits);
    // Insertion by position; an edit with the position of an earlier one goes before it.
    for (int i = 0; i < n; ++i) {
        int j = i;
        while (j > 0 && c.edits[j - 1].position >= edits[i].position) {
            c.edits[j] = c.edits[j - 1];
            --j;
        }
        c.edits[j] = edits[i];
    }
    c.editCount = static_cast<uint16_t>(n);
    if (*count < kMaxSpellingCandidates) ++*count;
}

// Adds an accepted word with the terms' base cost, re-inflected with the
// suffix of a positive packed code.
template <typename Unit>
void AddAccepted(const BasicSpellingRules<Unit>& r, const SpellingSearchTerms& terms,
                 BasicSpellingCandidate<Unit>* list, int* count, const Unit* word, int32_t cost,
                 const SpellingEdit* edits, int editCount) {
    if (terms.packed > 0 && r.appendSuffix != nullptr) {
        Unit inflected[kMaxSpelledLength + kPatternRoom + kSuffixRoom + 1] = {};
        const int length = BoundedLength(word, kMaxSpelledLength + kPatternRoom);
        std::copy(word, word + length, inflected);
        r.appendSuffix(inflected, terms.packed & 0xFFFF);
        AddCandidate(list, count, inflected, terms.baseCost + cost, edits, editCount);
        return;
    }
    AddCandidate(list, count, word, terms.baseCost + cost, edits, editCount);
}

// The instance's tables of a width.
template <typename Unit>
const BasicSpellingTables<Unit>* TablesOf(InstanceId instance) {
    if constexpr (sizeof(Unit) == 1) {
        return SpellingOf(instance);
    } else {
        return SpellingOf16(instance);
    }
}

template <typename Unit>
int Search(InstanceId instance, int16_t mode, const Unit* word, BasicSpellingCandidate<Unit>* list, int* count,
           const SpellingSearchTerms& terms) {
    const BasicSpellingTables<Unit>* t = TablesOf<Unit>(instance);
    if (t == nullptr || word == nullptr || list == nullptr || count == nullptr) return 0;
    const BasicSpellingRules<Unit>& r = t->rules;
    const int n = BoundedLength(word, kMaxSpelledLength + 1);
    if (n < 2 || n > r.maxLength || n > kMaxSpelledLength) return 0;
    const auto mask = static_cast<uint16_t>(static_cast<uint32_t>(terms.packed) >> 16);
    auto accepted = [&](const Unit* w) { return Accepts(instance, r, mode, w, mask); };
    PositionOptions<Unit> options;
    CollectOptions(*t, word, n, options);
    Unit formed[kMaxSpelledLength + kPatternRoom];
    // The starting operations, then the search's own (at most five are kept).
    SpellingEdit edits[kMaxSpellingEdits + kMaxSubstitutions + 1];
    const int startCount =
        terms.start == nullptr ? 0 : std::clamp(terms.startCount, 0, kMaxSpellingEdits);
    std::copy(terms.start, terms.start + startCount, edits);

    // One multi-glyph pattern alone.
    for (int p = 0; p < n; ++p) {
        for (int k = 0; k < options.multiCount[p]; ++k) {
            const SpellingOption<Unit>& option = options.multi[p][k];
            ApplyPattern(word, n, p, option, formed);
            if (accepted(formed)) {
                edits[startCount] = SpellingEdit{static_cast<int16_t>(p), option.type};
                AddAccepted(r, terms, list, count, formed, 0, edits, startCount + 1);
                return 1;
            }
        }
    }

    // One to three substitutions, each alone and with one multi-glyph pattern.
    int positions[kMaxSubstitutedPositions];
    int positionCount = 0;
    for (int p = 0; p < n && positionCount < kMaxSubstitutedPositions; ++p) {
        if (options.subsCount[p] > 0) positions[positionCount++] = p;
    }
    const int limit = std::min(kMaxSubstitutions, r.maxSubstitutions);
    const int most = n >= kLettersPerSubstitution ? std::min(limit, n / kLettersPerSubstitution) : 1;
    Unit substituted[kMaxSpelledLength + 1];
    for (int substitutions = 1; substitutions <= most; ++substitutions) {
        const int32_t cost = kSubstitutionCost * substitutions;
        for (uint32_t m = 1; m < (1u << positionCount); ++m) {
            if (std::popcount(m) != substitutions) continue;
            int chosen[kMaxSubstitutions];
            int chosenCount = 0;
            for (int j = 0; j < positionCount; ++j) {
                if ((m & (1u << j)) != 0) chosen[chosenCount++] = positions[j];
            }
            // Every combination of the chosen positions' options, the rightmost fastest.
            int pick[kMaxSubstitutions] = {};
            for (;;) {
                std::copy(word, word + n + 1, substituted);
                for (int j = 0; j < chosenCount; ++j) {
                    substituted[chosen[j]] = options.subs[chosen[j]][pick[j]].pattern->listed[0];
                    edits[startCount + j] = SpellingEdit{static_cast<int16_t>(chosen[j]), 11};
                }
                if (accepted(substituted)) {
                    AddAccepted(r, terms, list, count, substituted, cost, edits, startCount + chosenCount);
                } else {
                    for (int p = 0; p < n; ++p) {
                        for (int k = 0; k < options.multiCount[p]; ++k) {
                            const SpellingOption<Unit>& option = options.multi[p][k];
                            const int consumed = ConsumedOf(option.type);
                            if (2 * (consumed + substitutions) > n + 1) continue;
                            bool overlaps = false;
                            for (int j = 0; j < chosenCount; ++j)
                                overlaps = overlaps || (p <= chosen[j] && chosen[j] <= p + consumed - 1);
                            if (overlaps) continue;
                            ApplyPattern(substituted, n, p, option, formed);
                            if (accepted(formed)) {
                                edits[startCount + chosenCount] = SpellingEdit{static_cast<int16_t>(p), option.type};
                                AddAccepted(r, terms, list, count, formed, cost, edits, startCount + chosenCount + 1);
                            }
                        }
                    }
                }
                int j = chosenCount - 1;
                while (j >= 0 && ++pick[j] >= options.subsCount[chosen[j]]) pick[j--] = 0;
                if (j < 0) break;
            }
        }
    }
    return 0;
}

template <typename Unit>
int Suggest(InstanceId instance, int16_t mode, const Unit* word, BasicSpellingCandidate<Unit>* list, int* count) {
    if (count == nullptr) return -1;
    *count = 0;
    const BasicSpellingTables<Unit>* t = TablesOf<Unit>(instance);
    if (t == nullptr || word == nullptr || list == nullptr) return -1;
    const BasicSpellingRules<Unit>& r = t->rules;
    if (r.suggest != nullptr) return r.suggest(mode, word, list, count);
    if (StateOf(instance).wordList.base == nullptr) return -1;
    if (BoundedLength(word, kMaxSpelledLength + 1) > r.suggestMaxLength) return r.tooLongAnswer;
    const auto fixed = [&] { return r.fixedCorrection != nullptr && r.fixedCorrection(mode, word, list, count) == 1; };
    if (!r.fixedAfterSearch && fixed()) return 1;
    if (Accepts(instance, r, mode, word, kEveryAttribute)) {
        AddCandidate(list, count, word, 0, nullptr, 0);
        return 0;
    }
    Search(instance, mode, word, list, count, SpellingSearchTerms{});
    if (*count == 1 && list[0].cost == 0) return 1;
    if (r.fixedAfterSearch && fixed()) return 1;
    return *count > 0 ? 2 : r.noCandidateAnswer;
}

}  // namespace

const SpellingTables* SpellingOf(InstanceId instance) { return ProfileOf(instance).spelling; }
const SpellingTables16* SpellingOf16(InstanceId instance) { return ProfileOf(instance).spelling16; }

int IsWordBreak(uint16_t prev, uint16_t code, uint16_t next) {
    if (IsAsciiLetter(code) || IsAsciiDigit(code) || code == '(' || code == '/' || code == '\\') return 0;
    if (code == '\'' && IsAsciiLetter(prev) && IsAsciiLetter(next)) return 0;
    return 1;
}

void AddSpellingCandidate(SpellingCandidate* list, int* count, const char* text, int32_t cost,
                          const SpellingEdit* edits, int editCount) {
    AddCandidate(list, count, text, cost, edits, editCount);
}

void AddSpellingCandidate(SpellingCandidate16* list, int* count, const char16_t* text, int32_t cost,
                          const SpellingEdit* edits, int editCount) {
    AddCandidate(list, count, text, cost, edits, editCount);
}

int SearchSpellingCandidates(InstanceId instance, int16_t mode, const char* word, SpellingCandidate* list,
                             int* count, const SpellingSearchTerms& terms) {
    return Search(instance, mode, word, list, count, terms);
}

int SearchSpellingCandidates(InstanceId instance, int16_t mode, const char16_t* word, SpellingCandidate16* list,
                             int* count, const SpellingSearchTerms& terms) {
    return Search(instance, mode, word, list, count, terms);
}

int SuggestWordCorrections(InstanceId instance, int16_t mode, const char* word, SpellingCandidate* list,
                           int* count) {
    return Suggest(instance, mode, word, list, count);
}

int SuggestWordCorrections(InstanceId instance, int16_t mode, const char16_t* word, SpellingCandidate16* list,
                           int* count) {
    return Suggest(instance, mode, word, list, count);
}

namespace {

// Writes a letter into a glyph as its best reading: the letter's class where
// the instance reads classes (a letter without a class leaves the reading),
// else the code.
template <typename Unit>
void SetLetter(InstanceId instance, const BasicSpellingRules<Unit>& r, GlyphRecord& g, Unit letter) {
    const uint16_t code = CodeOfUnit(letter);
    if (!r.readsClasses) {
        g.candidates.classes[0] = code;
        return;
    }
    const int cls = ClassOfCode(instance, code);
    if (cls != kNoClass) g.candidates.classes[0] = static_cast<uint16_t>(cls);
}

// A glyph inserted after `after` by a split edit of `split`: the box, the letter
// and what the instance's rules give it besides.
template <typename Unit>
GlyphRecord* InsertPiece(InstanceId instance, const BasicSpellingRules<Unit>& r, GlyphList& list, GlyphRecord* line,
                         GlyphRecord* after, const GlyphRecord& split, const base::Rect16& box, Unit letter) {
    GlyphRecord* piece = InsertGlyphRecord(list, line, after, after->next, box, split.auxValue);
    if (piece == nullptr) return nullptr;
    piece->separator = 0;
    SetLetter(instance, r, *piece, letter);
    switch (r.inserted) {
        case InsertedGlyph::kFixedDistance:
            piece->candidates.count = 1;
            piece->candidates.distances[0] = kInsertedGlyphDistance;
            break;
        case InsertedGlyph::kSplitGlyphDistance:
            piece->candidates.count = 1;
            piece->candidates.distances[0] = split.candidates.distances[0];
            break;
        case InsertedGlyph::kPoolDefaults:
            break;
    }
    return piece;
}

// Writes candidate 0's edits into the word's glyphs (first: its first glyph,
// glyphs: how many it has).
template <typename Unit>
void ApplySpellingEdits(InstanceId instance, const BasicSpellingRules<Unit>& r, GlyphList& list, GlyphRecord* line,
                        GlyphRecord* first, int glyphs, const BasicSpellingCandidate<Unit>& candidate) {
    const Unit* w = candidate.text;
    const int textLength = BoundedLength(w, kSpellingTextSize);
    const auto set = [&](GlyphRecord* g, Unit letter) { SetLetter(instance, r, *g, letter); };
    GlyphRecord* cur = first;
    int e = 0, f = 0;
    for (int k = 0; k < candidate.editCount; ++k) {
        const int pos = candidate.edits[k].position;
        const int type = candidate.edits[k].type;
        for (; e < pos && cur != nullptr && e < glyphs; ++e, ++f) cur = cur->next;
        if (cur == nullptr || e >= glyphs || e != pos) return;
        const int x = f;
        const int written = type / 10;
        const int consumed = ConsumedOf(type);
        if (x + written > textLength) return;
        GlyphRecord* g1 = cur;
        GlyphRecord* g2 = g1->next;
        GlyphRecord* g3 = g2 != nullptr ? g2->next : nullptr;
        if ((consumed >= 2 && (g2 == nullptr || g2->separator)) || (consumed >= 3 && (g3 == nullptr || g3->separator)))
            return;
        // The record after the consumed glyphs, as it stands before the edit.
        GlyphRecord* follower = consumed == 1 ? g2 : consumed == 2 ? g3 : g3->next;
        switch (type) {
            case 11:
                set(g1, w[x]);
                break;
            case 12:
            case 13: {
                GlyphRecord* last = type == 12 ? g2 : g3;
                set(g1, w[x]);
                g1->right = last->right;
                for (GlyphRecord* g = g2;; g = g->next) {
                    g1->top = std::max(g1->top, g->top);
                    g1->bottom = std::min(g1->bottom, g->bottom);
                    if (g == last) break;
                }
                DropGlyphBitmap(*g1);
                if (type == 13) RemoveGlyphRecord(list, g3);
                RemoveGlyphRecord(list, g2);
                break;
            }
            case 21: {
                const int16_t oldRight = g1->right;
                const auto m = static_cast<int16_t>((g1->left + g1->right) / 2);
                set(g1, w[x]);
                g1->right = m;
                DropGlyphBitmap(*g1);
                if (InsertPiece(instance, r, list, line, g1, *g1, base::Rect16{m, g1->top, oldRight, g1->bottom},
                                w[x + 1]) == nullptr &&
                    r.stopsAtFailedInsert)
                    return;
                break;
            }
            case 31: {
                const int width = g1->right - g1->left + 1;
                const int16_t oldRight = g1->right;
                const auto a = static_cast<int16_t>(g1->left + width / 3);
                const auto b = static_cast<int16_t>(g1->left + 2 * width / 3);
                set(g1, w[x]);
                g1->right = a;
                DropGlyphBitmap(*g1);
                GlyphRecord* middle =
                    InsertPiece(instance, r, list, line, g1, *g1, base::Rect16{a, g1->top, b, g1->bottom}, w[x + 1]);
                if (middle == nullptr ||
                    InsertPiece(instance, r, list, line, middle, *g1, base::Rect16{b, g1->top, oldRight, g1->bottom},
                                w[x + 2]) == nullptr) {
                    if (r.stopsAtFailedInsert) return;
                }
                break;
            }
            case 22:
                set(g1, w[x]);
                set(g2, w[x + 1]);
                break;
            case 23: {
                const auto m = static_cast<int16_t>((g1->left + g3->right) / 2);
                set(g1, w[x]);
                g1->right = m;
                g1->top = std::max(g1->top, g2->top);
                g1->bottom = std::min(g1->bottom, g2->bottom);
                set(g2, w[x + 1]);
                g2->left = m;
                g2->top = std::max(g2->top, g3->top);
                g2->bottom = std::min(g2->bottom, g3->bottom);
                DropGlyphBitmap(*g1);
                DropGlyphBitmap(*g2);
                RemoveGlyphRecord(list, g3);
                break;
            }
            case 32: {
                const int width = g2->right + 1 - g1->left;
                const int16_t oldRight = g2->right;
                set(g1, w[x]);
                g1->right = static_cast<int16_t>(g1->left + width / 3);
                set(g2, w[x + 1]);
                g2->left = g1->right;
                g2->right = static_cast<int16_t>(g1->left + 2 * width / 3);
                DropGlyphBitmap(*g1);
                DropGlyphBitmap(*g2);
                if (InsertPiece(instance, r, list, line, g2, *g2, base::Rect16{g2->right, g2->top, oldRight, g2->bottom},
                                w[x + 2]) == nullptr &&
                    r.stopsAtFailedInsert)
                    return;
                break;
            }
            case 33:
                set(g1, w[x]);
                set(g2, w[x + 1]);
                set(g3, w[x + 2]);
                break;
            default:
                continue;  // unknown type: nothing, e and f stay
        }
        // The cursor moves to the record that followed the consumed glyphs
        // (merged ones are gone, inserted pieces stand before it).
        cur = follower;
        e = pos + consumed;
        f = x + written;
    }
}

// The first candidate of the correction the instance's rules choose for a
// word, or null when the word stays as read.
template <typename Unit>
const BasicSpellingCandidate<Unit>* ChooseCorrection(InstanceId instance, const BasicSpellingRules<Unit>& r,
                                                     int16_t mode, const Unit* word,
                                                     BasicSpellingCandidate<Unit>* first,
                                                     BasicSpellingCandidate<Unit>* second) {
    int count = 0;
    if (r.scriptForms == ScriptForms::kAsRead || r.toScript == nullptr || r.toLatin == nullptr) {
        const int found = Suggest(instance, mode, word, first, &count);
        return found > 0 && count > 0 ? first : nullptr;
    }
    Unit script[kSpellingWordCapacity + 1];
    Unit latin[kSpellingWordCapacity + 1];
    r.toScript(word, script);
    if (r.scriptForms == ScriptForms::kScriptThenLatin) {
        if (Suggest(instance, mode, script, first, &count) > 0 && count > 0) return first;
        r.toLatin(word, latin);
        return Suggest(instance, mode, latin, second, &count) > 0 && count > 0 ? second : nullptr;
    }
    r.toLatin(word, latin);
    int secondCount = 0;
    const int a = Suggest(instance, mode, script, first, &count);
    const int b = Suggest(instance, mode, latin, second, &secondCount);
    if (a == 0 || b == 0) return nullptr;  // known in one of its forms
    if (a > 0 && count > 0) return first;
    return b > 0 && secondCount > 0 ? second : nullptr;
}

template <typename Unit>
void CorrectWords(InstanceId instance, const BasicSpellingTables<Unit>& tables, GlyphRecord* line, GlyphList& list,
                  int16_t mode) {
    const BasicSpellingRules<Unit>& rules = tables.rules;
    const int capacity = std::clamp(rules.collectLetters, 0, kSpellingWordCapacity);
    Unit word[kSpellingWordCapacity + 1];
    int length = 0;   // characters stored
    int glyphs = 0;   // glyphs of the word
    GlyphRecord* first = nullptr;
    bool brokeBefore = false;  // a break has ended a word of this line already
    BasicSpellingCandidate<Unit> candidates[kMaxSpellingCandidates];
    BasicSpellingCandidate<Unit> otherForm[kMaxSpellingCandidates];
    auto correct = [&](int fewest) {
        if (length >= fewest) {
            word[length] = Unit{};
            if (const BasicSpellingCandidate<Unit>* best =
                    ChooseCorrection(instance, rules, mode, word, candidates, otherForm))
                ApplySpellingEdits(instance, rules, list, line, first, glyphs, *best);
        }
        length = 0;
        glyphs = 0;
        first = nullptr;
    };
    auto codeOf = [&](const GlyphRecord* g) -> uint16_t {
        if (g->separator) return kSpaceCode;
        const uint16_t reading = g->candidates.classes[0];
        if (!rules.readsClasses) return reading;
        const uint16_t code = ClassCode(instance, reading);
        return sizeof(Unit) == 1 ? static_cast<uint16_t>(code & 0xFF) : code;
    };
    auto continues = [&](uint16_t prev, uint16_t ch, uint16_t next) {
        return rules.continuesWord != nullptr ? rules.continuesWord(mode, prev, ch, next) == 1
                                              : IsWordBreak(prev, ch, next) == 0;
    };
    const bool iBeforeApostrophe = rules.capitalIBeforeApostrophe != nullptr && rules.capitalIBeforeApostrophe(mode);
    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        GlyphRecord* following = g->next;
        const uint16_t ch = codeOf(g);
        const uint16_t prev = g->prev == nullptr ? 0 : (g->separator ? kSpaceCode : codeOf(g->prev));
        const uint16_t next = following == nullptr ? 0 : (g->separator ? kSpaceCode : codeOf(following));
        // French and Italian: I before an apostrophe is the l of l' (the word
        // collected keeps the I).
        if (iBeforeApostrophe && !g->separator && ch == 'I' && next == '\'') g->candidates.classes[0] = 'l';
        if (continues(prev, ch, next)) {
            if (length == 0 && glyphs == 0) first = g;
            if (length < capacity) word[length++] = static_cast<Unit>(ch);
            ++glyphs;
            if (following == nullptr) correct(rules.lastWordMinLetters);
        } else if (rules.hyphenAtLineEndKeepsWord && ch == '-' && following == nullptr) {
            return;  // a word broken by a hyphen at the line's end stays as read
        } else {
            // A short word before the line's first break is left as read.
            if (!brokeBefore && rules.firstWordDropLetters > 0 && length <= rules.firstWordDropLetters) {
                length = glyphs = 0;
                first = nullptr;
            }
            correct(2);
            brokeBefore = true;
        }
        g = following;
    }
}

}  // namespace

void CorrectWordSpelling(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode) {
    if (line == nullptr) return;
    if (const SpellingTables16* wide = SpellingOf16(instance); wide != nullptr) {
        CorrectWords(instance, *wide, line, list, mode);
        return;
    }
    if (const SpellingTables* tables = SpellingOf(instance); tables != nullptr)
        CorrectWords(instance, *tables, line, list, mode);
}

}  // namespace lexiscope::alphabetic
