// Word passes (see word_check.h): words of a line missing from the word list
// get one doubtful glyph read as another of its candidates when that makes
// them known, and known words get one letter case (classes -> words).
#include "engine/alphabetic/word_check.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {
namespace {

// Classes whose characters the word passes treat specially, as characters.
struct WordCheckTables {
    const char* looseShapes;  // shapes that vary much between fonts: wider distance limits
    const char* caseAlikes;   // letters whose two cases differ only in size
    const char* joiners;      // symbols that may be a misread letter between or after words
};

constexpr WordCheckTables kEnglishTables = {
    "cgoprsuvwxzCGOPSUVWXZ09-_',.",
    "ckopsvwxzCKOPSVWXZ",
    "`~!$%^*=[{]};'\",?/\\|",
};

const WordCheckTables* TablesOf(InstanceId id) { return id == InstanceId::kEng ? &kEnglishTables : nullptr; }

// Character types of the CharTypeTable.
constexpr uint8_t kTypeSmall = 3;
constexpr uint8_t kTypeCapital = 5;
constexpr uint8_t kTypeSymbol = 16;
// Letters: a..z are classes 0..25, their capitals 26..51.
constexpr int kCaseDistance = 26;
constexpr int kLetterClassCount = 52;

// Word lengths the correction takes, its digit allowance, and the longest
// word that may take a joined symbol.
constexpr int kMinCorrectedLength = 2;
constexpr int kMaxCorrectedLength = 24;
constexpr int kMaxCorrectedDigits = 1;
constexpr int kMaxJoinedLength = 23;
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
// An alternative that does not fit the glyph's flags is refused when it is
// within a tenth of the best (10 x d(i) >= 9 x d(0)) or, for a case look-alike,
// when the best is at most this.
constexpr uint16_t kCaseAlikeBestLimit = 3300;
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

uint8_t Folded(uint8_t code) { return code >= 'A' && code <= 'Z' ? static_cast<uint8_t>(code + ('a' - 'A')) : code; }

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

bool IsWordCharacterClass(int cls) { return cls >= 0 && cls < kFirstSymbolClass; }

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

int TryGlyphAlternatives(InstanceId instance, GlyphRecord& glyph, const char* word, int position, uint8_t italic,
                         int16_t mode) {
    const WordCheckTables* tables = TablesOf(instance);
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
            const bool caseAlike = c.distances[0] <= kCaseAlikeBestLimit && InSet(tables->caseAlikes, code);
            if ((close || caseAlike) && !IsTolerantPair(best.code, code) && best.type != kTypeSymbol) continue;
        }
        if ((TypeOf(instance, cls) & kCharLetter) == 0 || c.distances[i] >= limit) continue;
        copy[position] = static_cast<char>(Folded(code));
        if (IsDictionaryWord(instance, mode, copy) == 1) {
            PromoteCandidate(glyph.candidates, i);
            return 1;
        }
    }
    return 0;
}

void CorrectWordsByDictionary(InstanceId instance, GlyphRecord* line, GlyphList&, AlphabeticLineContext&,
                              uint8_t italic, int16_t mode) {
    const WordCheckTables* tables = TablesOf(instance);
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
        if (length < kMinCorrectedLength || length > kMaxCorrectedLength || CountDigits(word) > kMaxCorrectedDigits ||
            IsDictionaryWord(instance, mode, word) == 1)
            continue;

        // The word's glyphs stand one per character from its first record on.
        bool corrected = false;
        GlyphRecord* g = first;
        for (int i = 0; i < length && g != nullptr && !corrected; ++i, g = g->next) {
            if (RatioOf(instance, *g) < TryThreshold(instance, *tables, *g, italic != 0))
                corrected = TryGlyphAlternatives(instance, *g, word, i, italic, mode) == 1;
        }
        if (corrected || length > kMaxJoinedLength) continue;

        // g is now the record right after the word: a symbol that may be a letter.
        if (g == nullptr || g->separator || g->candidates.count == 0) continue;
        const Reading joiner = ReadingOf(instance, *g);
        if (!InSet(tables->joiners, joiner.code) || (joiner.code != '/' && RatioOf(instance, *g) > kJoinerRatio))
            continue;
        GlyphRecord* after = g->next;
        if (after != nullptr && !after->separator && IsWordCharacterClass(after->candidates.classes[0])) {
            GlyphRecord* secondFirst = nullptr;
            GlyphRecord* secondNext = nullptr;
            char second[kWordTextCapacity] = {};
            ExtractNextWord(instance, after, &secondFirst, &secondNext, second, italic != 0);
            const int secondLength = static_cast<int>(std::strlen(second));
            if (length + secondLength <= kMaxJoinedLength && CountDigits(second) == 0) {
                char joined[kWordTextCapacity];
                std::snprintf(joined, sizeof joined, "%s%c%s", word, static_cast<char>(joiner.code), second);
                if (TryGlyphAlternatives(instance, *g, joined, length, italic, mode) == 1) from = secondNext;
            }
        } else {
            word[length] = static_cast<char>(joiner.code);
            word[length + 1] = '\0';
            TryGlyphAlternatives(instance, *g, word, length, italic, mode);  // either way the pass goes on after g
        }
    }
}

void UnifyWordCase(InstanceId instance, GlyphRecord* line, GlyphList&, uint8_t italic, int16_t mode) {
    if (TablesOf(instance) == nullptr || line == nullptr) return;
    GlyphRecord* from = line->firstChild;
    while (from != nullptr) {
        GlyphRecord* first = nullptr;
        GlyphRecord* next = nullptr;
        char word[kWordTextCapacity] = {};
        ExtractNextWord(instance, from, &first, &next, word, italic != 0);
        if (first == nullptr) return;
        from = next;
        const int length = static_cast<int>(std::strlen(word));
        if (length < kMinUnifiedLength || IsDictionaryWord(instance, mode, word) != 1) continue;
        // The word's glyphs: one per stored character from its first record on.
        int capitals = 0, smalls = 0;
        GlyphRecord* g = first->next;
        for (int i = 1; i < length && g != nullptr; ++i, g = g->next) {
            const uint8_t type = TypeOf(instance, g->candidates.classes[0]);
            capitals += type == kTypeCapital;
            smalls += type == kTypeSmall;
        }
        if (capitals == smalls) continue;
        g = first;
        for (int i = 0; i < length && g != nullptr; ++i, g = g->next) {
            const int cls = g->candidates.classes[0];
            const uint8_t type = TypeOf(instance, cls);
            if (capitals > smalls && type == kTypeSmall && cls + kCaseDistance < kLetterClassCount)
                ForceClass(*g, cls + kCaseDistance);
            else if (smalls > capitals && type == kTypeCapital && g != first && cls >= kCaseDistance &&
                     cls < kLetterClassCount)
                ForceClass(*g, cls - kCaseDistance);
        }
    }
}

void CorrectWordSpelling(InstanceId, GlyphRecord*, GlyphList&, int16_t) {}
void SplitWordAtCaseChange(InstanceId, GlyphRecord*, GlyphList&, uint8_t) {}
void SplitRunTogetherWords(InstanceId, GlyphRecord*, GlyphList&, int16_t, uint8_t) {}
bool FixBracketsAndDigits(InstanceId, GlyphRecord*, GlyphList&, int16_t) { return true; }

}  // namespace lexiscope::alphabetic
