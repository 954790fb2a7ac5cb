// Word module of the Western European instance (see western_european_words.h):
// the list lookups, the acceptance order, and the suffix and compound rules of
// its ten languages. Each rule lower-cases a copy of the word (L), tests its
// endings and builds candidate base forms, either from the word as passed (W)
// or from L, and asks the list for each in a fixed order.
#include "engine/alphabetic/instances/western_european_words.h"

#include <cstring>
#include <initializer_list>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/alphabetic/word_lookup.h"

namespace lexiscope::alphabetic::weu {
namespace {

// Room of every candidate buffer: the longest word a rule takes, the longest
// ending it appends, the terminator.
constexpr int kBufferSize = 128;

// Both sides of the list's comparison: A-Z and 0xC0..0xDD.
uint8_t FoldListByte(uint8_t b) {
    // Stopping at 0xDD leaves 0xDE as it is, one byte less than ToLowerCp1252 raises. Example:
    // 0xC4 becomes 0xE4, so a capital and a small a with diaeresis compare equal.
    return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDD) ? static_cast<uint8_t>(b + 0x20) : b;
}
// ASCII is enough for the root list because its query goes through ToLowerCp1252 first; bytes from
// 0x80 up pass through unchanged and so compare exactly.
uint8_t FoldAsciiByte(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 0x20) : b; }

// The list stops at 30 letters while the rules take words of up to 40, so a long word can still be
// accepted once a rule shortens it to 30 or fewer.
constexpr WordLookupForm8 kListForm{kMinWordLength, kMaxWordLength, nullptr, FoldListByte, 0};
constexpr WordLookupForm8 kRootForm{kMinRootLength, kMaxRootLength, ToLowerCp1252, FoldAsciiByte, 0};

// Both -1 (not held) and -2 (no list, length out of range, empty bucket) count as a miss, so a
// rule just goes on to its next candidate.
bool Found(const char* candidate) { return LookupWord8(candidate) == 0; }

// One word under a rule: W as passed, L lower-cased, n letters.
struct Forms {
    // Lower-casing maps byte to byte, so an offset or length measured in l is equally valid in w.
    // The rules depend on this when they test an ending in l and cut the stem from w.
    char w[kBufferSize];
    char l[kBufferSize];
    int n = 0;

    // False when the word is longer than `longest` or shorter than `shortest`.
    bool Load(const char* word, int shortest, int longest) {
        // A null word fails the gate here, so the rule answers -1 without reading it. After false
        // the buffers are not filled, and callers have to return at once.
        if (word == nullptr) return false;
        n = BoundedLength8(word, longest);
        // Both bounds are checked before the copy. The callers pass at most 40 for longest, so the
        // letters and the terminator fit well inside kBufferSize.
        if (n < shortest || n > longest) return false;
        for (int i = 0; i < n; ++i) {
            w[i] = word[i];
            l[i] = static_cast<char>(ToLowerCp1252(static_cast<uint8_t>(word[i])));
        }
        // The terminator matters beyond tidiness: SplitCompound and the French elision rule hand
        // pointers into the middle of these buffers to the lookups, which read on to the end.
        w[n] = l[n] = '\0';
        return true;
    }
    // L ends with the tail (exact lower-case bytes).
    bool Ends(const char* tail) const {
        const int t = static_cast<int>(std::strlen(tail));
        // The length test must come first: with a tail longer than the word, l + n - t would point
        // before the buffer.
        return t <= n && std::memcmp(l + n - t, tail, static_cast<size_t>(t)) == 0;
    }
    bool Begins(const char* head) const {
        const int t = static_cast<int>(std::strlen(head));
        return t <= n && std::memcmp(l, head, static_cast<size_t>(t)) == 0;
    }
};

// src[from .. from + k) + tail, asked of the list.
bool TryPiece(const char* src, int from, int k, const char* tail) {
    // A k of 0 passes and makes the tail alone the candidate; a negative k would turn into a huge
    // size in memcpy.
    if (k < 0) return false;
    char buffer[kBufferSize];
    const int t = static_cast<int>(std::strlen(tail));
    // Equality is refused too, because the terminator needs one byte after the k + t letters.
    if (k + t >= kBufferSize) return false;
    std::memcpy(buffer, src + from, static_cast<size_t>(k));
    std::memcpy(buffer + k, tail, static_cast<size_t>(t));
    buffer[k + t] = '\0';
    return Found(buffer);
}
// With the default empty tail the bare stem is the candidate; k counts letters from the start of
// src.
bool TryStem(const char* src, int k, const char* tail = "") { return TryPiece(src, 0, k, tail); }

// One row of a stem table: from minLength letters on, an ending of the row
// that L ends with contributes the stem of n - cut letters.
struct StemRow {
    // In the rows used here minLength is greater than cut, so a stem keeps at least one letter. A
    // larger gap demands a longer stem: the Danish rows leave at least three.
    int minLength;
    int cut;
    std::initializer_list<const char*> endings;
};

// Stems of a group, in row order (at most one per row).
struct StemList {
    int lengths[16];
    int count = 0;
    void Add(int k) {
        // Extra stems would be dropped silently. The present tables stay far below 16: CollectRows
        // adds one per row, and CollectEndings can match one ending per length, with lengths of 1
        // to 6.
        if (count < 16) lengths[count++] = k;
    }
};

// For German "machte" (6 letters) the row with "e" gives 5 and the row with "te" gives 4, while
// the rows for 3 and 4 letters match nothing. The stems are then "macht" and "mach", the longer
// one first.
StemList CollectRows(const Forms& f, std::initializer_list<StemRow> rows) {
    StemList stems;
    for (const StemRow& row : rows) {
        if (f.n < row.minLength) continue;
        for (const char* e : row.endings) {
            if (f.Ends(e)) {
                stems.Add(f.n - row.cut);
                // The cut belongs to the row, not to the ending, so a second match in the same row
                // would only add the same length again.
                break;
            }
        }
    }
    return stems;
}

// Romance groups: every ending of k letters is tested from k + 1 letters on;
// the endings are listed by increasing length.
StemList CollectEndings(const Forms& f, std::initializer_list<const char*> endings) {
    StemList stems;
    for (const char* e : endings) {
        const int k = static_cast<int>(std::strlen(e));
        // Unlike CollectRows this keeps every ending that fits, and the one extra letter required
        // keeps the stem from being empty. French "finissons" matches "ons" and "issons" in the
        // third list, giving the lengths 6 and 3.
        if (f.n >= k + 1 && f.Ends(e)) stems.Add(f.n - k);
    }
    return stems;
}

// Each stem of the list with each tail in order; true at the first found.
bool TryStems(const char* src, const StemList& stems, std::initializer_list<const char*> tails) {
    for (int i = 0; i < stems.count; ++i) {
        // All tails are tried on one stem before the next, shorter stem gets its turn, so changing
        // the order of rows, endings or tails changes which lookups are made and in what order.
        for (const char* tail : tails) {
            if (TryStem(src, stems.lengths[i], tail)) return true;
        }
    }
    return false;
}

bool GateRule(int16_t subLanguage, int16_t own, Forms& f, const char* word) {
    // The sub-language is compared first, so a word meant for another language is not even read.
    // On success f is filled as a side effect, and the rules work from f afterwards.
    return subLanguage == own && f.Load(word, kMinWordLength, kMaxRuleWordLength);
}

// ---------------------------------------------------------------------------
// Dutch: the infinitive of a stem s
// ---------------------------------------------------------------------------

bool TryDutchInfinitive(const char* s, int len) {
    // Callers pass the lower-cased stem with its length, and the length decides where the stem
    // ends. One branch is chosen by the last letters and its single candidate settles the answer;
    // there is no fall-through to the other spellings.
    if (len < 1) return false;
    const auto f = static_cast<uint8_t>(s[len - 1]);
    // Zero stands for a missing letter; it equals no letter and is no vowel, so a stem of one
    // letter passes the comparisons below without a special case.
    const uint8_t before = len >= 2 ? static_cast<uint8_t>(s[len - 2]) : 0;
    if (IsLowerVowel(f)) {
        if (f == 'e' && before == 'i') return TryStem(s, len - 1, "\xEBn");  // knie -> kniën
        return TryStem(s, len, "en");
    }
    if (f == before) return TryStem(s, len - 1, "en");       // doubled consonant
    // The infinitive has v where the stem ends in f: "schrijft" arrives here as "schrijf" and asks
    // for "schrijven".
    if (f == 'f') return TryStem(s, len - 1, "ven");
    // The same change for s and z: "reist" gives the stem "reis" and asks for "reizen".
    if (f == 's') return TryStem(s, len - 1, "zen");
    if (len >= 3 && IsLowerVowel(before) && IsLowerVowel(static_cast<uint8_t>(s[len - 3]))) {
        char buffer[kBufferSize];
        // For "maak" (len 4) this copies "ma"; the final k goes to index 2 and "en" after it,
        // giving "maken". The 3 bytes copied last include the terminator.
        std::memcpy(buffer, s, static_cast<size_t>(len - 2));  // the doubled vowel written once
        buffer[len - 2] = static_cast<char>(f);
        std::memcpy(buffer + len - 1, "en", 3);
        return Found(buffer);
    }
    return TryStem(s, len, "en");
}

// ---------------------------------------------------------------------------
// Finnish tables: each strips at most one ending, its first that matches
// ---------------------------------------------------------------------------

using EndingTable = std::initializer_list<const char*>;
const EndingTable kFinnishClitics = {"kin", "ko", "k\xF6", "han", "h\xE4n", "pa", "p\xE4", "kaan", "k\xE4\xE4n"};
const EndingTable kFinnishPossessives = {"ni", "si", "nsa", "mme", "nne"};
const EndingTable kFinnishCaseEndings = {"n",   "den", "tten", "t",   "a",   "\xE4",   "ta",   "t\xE4", "tta",
                                         "tt\xE4", "ssa", "ss\xE4", "sta", "st\xE4", "seen", "siin", "lla", "ll\xE4",
                                         "lta", "lt\xE4", "lle", "na",  "n\xE4", "ksi",  "ine"};
const EndingTable kFinnishPluralMarks = {"i", "t"};
const EndingTable kFinnishTaEndings = {"ta", "t\xE4", "tta", "tt\xE4"};
const EndingTable kFinnishModeMarks = {"i", "isi", "ne"};
const EndingTable kFinnishPersonEndings = {"n", "t", "u", "mme", "tte", "vat"};
const EndingTable kFinnishVerbEndings = {"a",  "\xE4", "ta", "t\xE4", "da", "d\xE4", "e",   "de",
                                         "te", "ma",   "m\xE4", "va", "v\xE4", "nut", "nyt"};

// Strips the first entry of the table that word[0..n) ends with.
bool StripFirstEnding(const char* word, int& n, const EndingTable& table) {
    // Position in the table decides, not length: a word ending in "tta" loses just "ta" to
    // kFinnishTaEndings, because that entry stands earlier.
    for (const char* e : table) {
        const int k = static_cast<int>(std::strlen(e));
        if (k <= n && std::memcmp(word + n - k, e, static_cast<size_t>(k)) == 0) {
            // n is the caller's running length. The letters themselves stay in place, so the next
            // table tests the shortened word in the same buffer.
            n -= k;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Portuguese conjugation tables: 10 rows of 5 columns, row 0 the replacements
// ---------------------------------------------------------------------------

constexpr int kPortugueseEntries = 50;
// Entry row * 5 + column belongs to the replacement in row 0 of that column. An entry inserted or
// removed in the middle would shift the later ones to other columns and so to other replacements.
constexpr int kPortugueseColumns = 5;
// "aramava" and "iramia" are kept as the tables have always had them: they
// match no ending a real word has, so they only cost a comparison. Entry 16
// of the -ar table, long written with a misprinted w, is the imperfect
// ending "avamos" with an acute a, so "falavamos" (acute a) reaches "falar".
const char* const kPortugueseAr[kPortugueseEntries] = {
    "ar",   "ares",  "armos",         "ardes",         "arem",   "ei",     "aste",   "\xE1mos",     "astes",
    "aram", "ara",   "aras",          "\xE1ramos",     "\xE1reis", "aramava", "avas", "\xE1vamos",   "\xE1veis",
    "avam", "o",     "as",            "amos",          "ais",    "am",     "arei",   "ar\xE1s",     "aremos",
    "areis", "ar\xE3o", "aria",       "arias",         "ar\xED" "amos", "ar\xED" "eis", "ariam", "asse", "asses",
    "\xE1ssemos", "\xE1sseis", "assem", "e",           "es",     "emos",   "eis",    "em",          "ar",
    "ares", "armos", "ardes",         "arem",          ""};
// Just row 0 is given and the other 45 pointers are null. That suffices because this table is
// passed only as replacements, of which PortugueseTablePass reads the first five.
const char* const kPortugueseEr[kPortugueseEntries] = {"er", "eres", "ermos", "erdes", "erem"};
const char* const kPortugueseIr[kPortugueseEntries] = {
    "ir",   "ires",  "irmos",         "irdes",         "irem",   "i",      "iste",   "imos",        "istes",
    "iram", "ira",   "iras",          "\xEDramos",     "\xEDreis", "iramia", "ias",   "\xED" "amos", "\xED" "eis",
    "iam",  "o",     "es",            "imos",          "is",     "em",     "irei",   "ir\xE1s",     "iremos",
    "ireis", "ir\xE3o", "iria",       "irias",         "ir\xED" "amos", "ir\xED" "eis", "iriam", "isse", "isses",
    "\xEDssemos", "\xEDsseis", "issem", "a",           "as",     "amos",   "ais",    "am",          "ir",
    "ires", "irmos", "irdes",         "irem",          ""};

// One table pass: for each column, each row 1..9 whose entry L ends with, L
// without the entry + the column's replacement.
bool PortugueseTablePass(const Forms& f, const char* const* suffixes, const char* const* replacements) {
    // Columns are the outer loop, so the ten-row table is read downwards. For "falei" column 0
    // meets "ei" in row 1, leaves "fal" and appends "ar", which asks for "falar".
    for (int column = 0; column < kPortugueseColumns; ++column) {
        for (int row = 1; row < kPortugueseEntries / kPortugueseColumns; ++row) {
            const char* e = suffixes[row * kPortugueseColumns + column];
            if (e == nullptr) continue;
            if (!f.Ends(e)) continue;
            const int k = static_cast<int>(std::strlen(e));
            if (TryStem(f.l, f.n - k, replacements[column])) return true;
        }
    }
    return false;
}

// Compound frame: heads from n - 4 down to 4 letters, tails from 4 up to
// the splitter's limit; linking tries the rule's candidates for the head.
template <class Linking>
int SplitCompound(const char* word, int longest, int longestTail, Linking link) {
    Forms f;
    if (!f.Load(word, kMinCompoundLength, longest)) return -1;
    // h + t stays equal to n while the split moves left, so the shortest tail is tried first. Four
    // letters is the least the root list takes, and two such halves make the minimum of 8; at n =
    // 8 there is exactly one split.
    for (int h = f.n - 4, t = 4; h >= 4 && t <= longestTail; --h, ++t) {
        // f.l + h is the tail up to the terminator. Testing it first spares the head lookups at
        // every split whose tail is no root word.
        if (LookupRootWord(f.l + h) != 0) continue;
        if (TryStem(f.l, h)) return 0;
        // The unchanged head has priority; the linking rule runs only after it missed. Since h is
        // at least 4, a rule may read f.l[h - 2] and cut two letters, and still leave the two the
        // word list requires.
        if (link(f, h)) return 0;
    }
    return -1;
}

}  // namespace

uint8_t ToLowerCp1252(uint8_t byte) {
    // The range ends before 0xDF, the sharp s, which has no capital 0x20 below it; raising it
    // would yield 0xFF, a y with diaeresis.
    return (byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE) ? static_cast<uint8_t>(byte + 0x20) : byte;
}

int IsLowerVowel(uint8_t byte) {
    return byte == 'a' || byte == 'e' || byte == 'i' || byte == 'o' || byte == 'u' ? 1 : 0;
}

int LookupWord8(const char* word) {
    // The candidates of the suffix and compound rules come through here by way of Found, so a hook
    // sees them in the exact order in which they are tried.
    if (const ListLookup* hook = InstalledTestHooks().weuWords; hook != nullptr) return (*hook)(word);
    return LookupWordInList8(StateOf(InstanceId::kWeu).wordList, word, kListForm);
}

int LookupRootWord(const char* word) {
    if (const ListLookup* hook = InstalledTestHooks().weuRoots; hook != nullptr) return (*hook)(word);
    return LookupWordInList8(StateOf(InstanceId::kWeu).rootWordList, word, kRootForm);
}

void SetListLookupsForTests(const ListLookup* words, const ListLookup* roots) {
    // The pointers are stored, not the functions, so both objects must outlive their use. Each
    // call sets both hooks: passing null for one restores that list even if the other stays
    // replaced.
    InstalledTestHooks().weuWords = words;
    InstalledTestHooks().weuRoots = roots;
}

int IsWordAcceptedWeu(int16_t subLanguage, const char* word) {
    // The lookups and rules answer 0 for success, while this function answers 1, so the results
    // are turned round here. The steps after the first success are not run.
    if (LookupWord8(word) == 0) return 1;
    if (StripSuffixesBySubLanguage(subLanguage, word) == 0) return 1;
    return SplitCompoundWord(subLanguage, word) == 0 ? 1 : 0;
}

int StripSuffixesBySubLanguage(int16_t subLanguage, const char* word) {
    switch (subLanguage) {
        // The sub-language is handed on because each rule checks it again through its own gate, so
        // a rule called directly with another language also answers -1.
        case kFrench: return StripFrenchSuffixes(subLanguage, word);
        case kGerman: return StripGermanSuffixes(subLanguage, word);
        case kDutch: return StripDutchSuffixes(subLanguage, word);
        case kItalian: return StripItalianSuffixes(subLanguage, word);
        case kSpanish: return StripSpanishSuffixes(subLanguage, word);
        case kSwedish: return StripSwedishSuffixes(subLanguage, word);
        case kPortuguese: return StripPortugueseSuffixes(subLanguage, word);
        case kNorwegian: return StripNorwegianSuffixes(subLanguage, word);
        case kDanish: return StripDanishSuffixes(subLanguage, word);
        case kFinnish: return StripFinnishSuffixes(subLanguage, word);
        default: return -1;
    }
}

int SplitCompoundWord(int16_t subLanguage, const char* word) {
    switch (subLanguage) {
        case kGerman: return SplitGermanCompound(subLanguage, word);
        case kSwedish: return SplitSwedishCompound(subLanguage, word);
        case kFinnish: return SplitFinnishCompound(subLanguage, word);
        // Dutch, Danish, Norwegian and the Romance languages end here: a compound in them is
        // accepted only if the list or a suffix rule covers it.
        default: return -1;
    }
}

int StripGermanSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kGerman, f, word)) return -1;
    // Only the last letter goes, so the e stays: "Hunden" asks for "Hunde". Shorter stems are left
    // to the rows below.
    if (f.n >= 3 && (f.Ends("em") || f.Ends("en") || f.Ends("er") || f.Ends("es")) && TryStem(f.w, f.n - 1)) return 0;
    const StemList stems = CollectRows(f, {{2, 1, {"e", "t"}}, {3, 2, {"st", "te"}}, {4, 3, {"tet", "ten"}},
                                           {5, 4, {"test"}}});
    // The stem alone is not asked, only the stem with an infinitive ending. "machte" asks for
    // "machtn", "machten", "machn" and "machen", in this order, until one is held.
    return TryStems(f.w, stems, {"n", "en"}) ? 0 : -1;
}

int StripDutchSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kDutch, f, word)) return -1;
    // The minimum lengths here and below leave a stem of at least three letters after the cut.
    // "werkte" fails this test, loses "te" in the next one and reaches "werken".
    if (f.n >= 4 && f.Ends("t") && TryDutchInfinitive(f.l, f.n - 1)) return 0;
    if (f.n >= 5 && (f.Ends("de") || f.Ends("te")) && TryDutchInfinitive(f.l, f.n - 2)) return 0;
    if (f.n >= 6 && (f.Ends("den") || f.Ends("ten")) && TryDutchInfinitive(f.l, f.n - 3)) return 0;
    // The participle comes last because its word also passes the plain t rule above: "gemaakt"
    // first asks for "gemaken", and only then does the stem "maak" lead to "maken".
    if (f.n >= 6 && (f.Ends("d") || f.Ends("t")) && f.Begins("ge")) {
        char stem[kBufferSize];
        const int len = f.n - 3;  // without "ge" and the last letter
        std::memcpy(stem, f.l + 2, static_cast<size_t>(len));
        stem[len] = '\0';
        if (TryDutchInfinitive(stem, len)) return 0;
    }
    return -1;
}

int StripSwedishSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kSwedish, f, word)) return -1;
    // Plurals in "or" need their a put back, which a plain cut cannot do: "flickor" becomes
    // "flick" and asks for "flicka".
    if (f.n >= 3 && f.Ends("or") && TryStem(f.w, f.n - 2, "a")) return 0;
    // The single empty tail makes TryStems ask for the bare stem. "bilen" gives "bile" from the
    // row with "n", then "bil" from the row with "en".
    if (TryStems(f.w, CollectRows(f, {{2, 1, {"n", "r"}}, {3, 2, {"ar", "en", "er"}}}), {""})) return 0;
    if (TryStems(f.w, CollectRows(f, {{2, 1, {"r", "t"}}, {3, 2, {"ar", "de", "er", "it", "te"}}, {4, 3, {"dde"}}}),
                 {""}))
        return 0;
    return -1;
}

int StripDanishSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kDanish, f, word)) return -1;
    // An ending can feed several rows: "husene" gives "husen" through "e" and "hus" through "ene".
    // "erne" needs 7 letters so that three remain.
    const StemList stems =
        CollectRows(f, {{4, 1, {"e"}}, {5, 2, {"en", "er", "et"}}, {6, 3, {"ene"}}, {7, 4, {"erne"}}});
    return TryStems(f.w, stems, {""}) ? 0 : -1;
}

int StripNorwegianSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kNorwegian, f, word)) return -1;
    if (TryStems(f.w, CollectRows(f, {{3, 2, {"en", "er", "et"}}, {4, 3, {"ene"}}}), {""})) return 0;
    if (TryStems(f.w, CollectRows(f, {{2, 1, {"e"}}, {4, 3, {"est", "ere"}}, {5, 4, {"este"}}}), {""})) return 0;
    // Both d's go, so "bodd" asks for "bo", and the next line does the same for "bodde". The
    // length limits leave two letters, the shortest word the list takes.
    if (f.n >= 4 && f.Ends("dd") && TryStem(f.w, f.n - 2)) return 0;
    if (f.n >= 5 && f.Ends("dde") && TryStem(f.w, f.n - 3)) return 0;
    // Here the stem needs its final e back: "kastet" tries "kastee" after cutting "t", then
    // "kaste" after cutting "et".
    if (TryStems(f.w, CollectRows(f, {{2, 1, {"d", "t"}}, {3, 2, {"te", "et", "de"}}}), {"e"})) return 0;
    return -1;
}

int StripFinnishSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kFinnish, f, word)) return -1;
    const std::initializer_list<const EndingTable*> cascades[] = {
        {&kFinnishClitics, &kFinnishPossessives, &kFinnishCaseEndings, &kFinnishPluralMarks},
        {&kFinnishTaEndings, &kFinnishModeMarks, &kFinnishPersonEndings, &kFinnishClitics},
        {&kFinnishTaEndings, &kFinnishVerbEndings, &kFinnishPluralMarks, &kFinnishCaseEndings, &kFinnishPossessives,
         &kFinnishClitics},
    };
    for (const auto& cascade : cascades) {
        // Every cascade starts again from the full word, so what an earlier one removed does not
        // carry over.
        int n = f.n;
        bool stripped = false;
        // The call has to stand left of ||. With stripped on the left, the first success would
        // short-circuit the later tables and leave their endings on the word.
        for (const EndingTable* table : cascade) stripped = StripFirstEnding(f.l, n, *table) || stripped;
        // The list is asked once per cascade, after its last table, and not for the stages
        // between. In the first cascade "talonkin" loses "kin", then "n", and asks for "talo". If
        // nothing was stripped, the candidate would be the word itself, so the lookup is skipped.
        if (stripped && TryStem(f.l, n)) return 0;
    }
    return -1;
}

int StripFrenchSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kFrench, f, word)) return -1;
    const StemList first = CollectEndings(f, {"a", "e", "ai", "as", "es", "ez", "ais", "ait", "ent", "iez", "ons", "ont",
                                              "inos", "\xE2mes", "\xE2tes", "aient", "\xE8rent"});
    // The empty tail after "er" also covers plain inflection: "parlait" reaches "parler", while
    // "grandes" asks for "grander" and then "grand".
    if (TryStems(f.w, first, {"er", ""})) return 0;
    const StemList second = CollectEndings(f, {"a", "s", "ai", "as", "ez", "is", "it", "ais", "ait", "ent", "iez", "ons",
                                               "ont", "inos", "\xEEmes", "\xEEtes", "aient", "irent"});
    if (TryStems(f.w, second, {"re", ""})) return 0;
    const StemList third = CollectEndings(f, {"a", "ai", "as", "ez", "is", "it", "ais", "ait", "iez", "ons", "ont", "inos",
                                              "\xEEmes", "\xEEtes", "aient", "irent", "issez", "issent", "issons"});
    // "ons" and "ent" lead to another inflected form instead of the infinitive: "finissait" cut to
    // "finiss" can match a listed "finissons".
    if (TryStems(f.w, third, {"ir", "ons", "ent", ""})) return 0;
    // Elision: d', j', l', n' before the word.
    const auto first0 = static_cast<uint8_t>(f.l[0]);
    // Four letters guarantee at least two after the apostrophe, the least the list takes: "l'eau"
    // asks for "eau". The rest is looked up as it stands, with no further suffix rule.
    if (f.n >= 4 && (first0 == 'd' || first0 == 'j' || first0 == 'l' || first0 == 'n') && f.w[1] == '\'' &&
        Found(f.w + 2))
        return 0;
    return -1;
}

int StripSpanishSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kSpanish, f, word)) return -1;
    if (f.n >= 3 && f.Ends("s")) {
        if (TryStem(f.w, f.n - 1)) return 0;
        // The plural in "es" is tried after the plain "s": "flores" asks for "flore", then "flor".
        if (f.l[f.n - 2] == 'e' && TryStem(f.w, f.n - 2)) return 0;
    }
    if (TryStems(f.w, CollectEndings(f, {"a", "o", "an", "as", "\xE1is", "amos"}), {"ar"})) return 0;
    if (TryStems(f.w, CollectEndings(f, {"e", "o", "en", "es", "\xE9is", "emos"}), {"er"})) return 0;
    // Most endings repeat those of the -er group because the ending does not tell the two
    // conjugations apart: "vive" asks for "viver" first and "vivir" here.
    if (TryStems(f.w, CollectEndings(f, {"e", "o", "en", "es", "\xEDs", "imos"}), {"ir"})) return 0;
    return -1;
}

int StripItalianSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kItalian, f, word)) return -1;
    // "imao" is kept as the table has it beside "iamo": it matches no real
    // ending and costs one comparison.
    const StemList first = CollectEndings(
        f, {"a",      "i",      "o",      "ai",     "ano",    "aro",    "ate",    "ato",    "ava",    "avi",
            "era",    "er\xF2", "ino",    "ammo",   "ando",   "asse",   "assi",   "aste",   "asti",   "erai",
            "erei",   "iamo",   "iate",   "imao",   "arano",  "arono",  "avamo",  "avate",  "eremo",  "erete",
            "assero", "assimo", "eranno", "erebbe", "eremmo", "ereste", "eresti"});
    // Short endings come first, so "parlava" asks for "parlavare" after "a" and reaches "parlare"
    // with "ava". The groups for "ere" and "ire" work alike.
    if (TryStems(f.w, first, {"are"})) return 0;
    const StemList second = CollectEndings(
        f, {"a",      "e",      "i",      "o",      "ei",     "ano",    "era",    "er\xE0", "ete",    "eva",
            "evi",    "evo",    "ino",    "ono",    "uto",    "emmo",   "endo",   "erai",   "erei",   "essi",
            "este",   "esti",   "iamo",   "iate",   "eremo",  "erete",  "erono",  "evamo",  "evano",  "evate",
            "eranno", "erebbe", "eremmo", "ereste", "eresti", "essero", "essimo"});
    if (TryStems(f.w, second, {"ere"})) return 0;
    const StemList third = CollectEndings(
        f, {"a",      "e",      "i",      "o",      "ii",     "ano",    "ira",    "ir\xF2", "ite",    "ito",
            "iva",    "ivi",    "ivo",    "ono",    "endo",   "iamo",   "iate",   "immo",   "irai",   "irei",
            "isse",   "issi",   "iste",   "isti",   "iremo",  "irete",  "irono",  "ivamo",  "ivano",  "ivate",
            "iranno", "irebbe", "iremmo", "ireste", "iresti", "issero", "issimo"});
    if (TryStems(f.w, third, {"ire"})) return 0;
    return -1;
}

int StripPortugueseSuffixes(int16_t subLanguage, const char* word) {
    Forms f;
    if (!GateRule(subLanguage, kPortuguese, f, word)) return -1;
    if (TryStems(f.w, CollectRows(f, {{4, 3, {"ado"}}, {5, 4, {"ando"}}}), {"ar"})) return 0;
    if (TryStems(f.w, CollectRows(f, {{4, 3, {"ido"}}, {5, 4, {"endo"}}}), {"er"})) return 0;
    // "ido" is shared by two conjugations, so "partido" has already asked for "parter" when it
    // asks for "partir" here.
    if (TryStems(f.w, CollectRows(f, {{4, 3, {"ido"}}, {5, 4, {"indo"}}}), {"ir"})) return 0;
    if (PortugueseTablePass(f, kPortugueseAr, kPortugueseAr)) return 0;
    // The same endings are now joined to the -er row: "comes" asked for "comar" in the first pass
    // and asks for "comer" in this one.
    if (PortugueseTablePass(f, kPortugueseAr, kPortugueseEr)) return 0;
    if (PortugueseTablePass(f, kPortugueseIr, kPortugueseAr)) return 0;
    return -1;
}

int SplitGermanCompound(int16_t subLanguage, const char* word) {
    if (subLanguage != kGerman) return -1;
    return SplitCompound(word, kMaxRuleWordLength, 13, [&](const Forms& f, int h) {
        const char p = f.l[h - 2];
        const char q = f.l[h - 1];
        static constexpr const char* kPairs[] = {"an", "ab", "be", "ch", "en", "er", "es", "ig", "sc"};
        for (const char* pair : kPairs) {
            // A matching pair decides the result even on a miss; the single-letter rule below is
            // then not tried. "Frauenarzt" split before "arzt" cuts "en" and asks for "Frau".
            if (p == pair[0] && q == pair[1]) return TryStem(f.w, h - 2);
        }
        // strchr also finds the terminator of its string, hence the separate test for a zero byte.
        // In "Arbeitszimmer" the head "Arbeits" ends in s and asks for "Arbeit".
        if (std::strchr("abeilnrst", q) != nullptr && q != '\0') return TryStem(f.w, h - 1);
        return false;
    });
}

int SplitSwedishCompound(int16_t subLanguage, const char* word) {
    if (subLanguage != kSwedish) return -1;
    return SplitCompound(word, kMaxRuleWordLength, 14, [](const Forms& f, int h) {
        const char p = f.l[h - 2];
        const char q = f.l[h - 1];
        // The pairs have to precede the single letters, or the rule for a would take heads in "ra"
        // and "la". "systra" becomes "syst" plus "er", that is "syster".
        if (p == 'r' && q == 'a') return TryStem(f.l, h - 2, "er");
        if (p == 'l' && q == 'a') return TryStem(f.l, h - 2, "el");
        if (p == 'e' && q == 'l') return TryStem(f.l, h - 2, "la");
        if (q == 's' || q == 't') return TryStem(f.l, h - 1);
        if (q == 'e') return TryStem(f.l, h - 1, "a") || TryStem(f.l, h - 1, "s");
        if (q == 'a')
            return TryStem(f.l, h - 1, "s") || TryStem(f.l, h - 1, "e") || TryStem(f.l, h - 1, "u") ||
                   TryStem(f.l, h - 1, "o");
        // Reached by heads with any other last letter, to which a lost vowel is added: "skolbarn"
        // splits into "skol" and "barn", then asks for "skole" and "skola".
        return TryStem(f.l, h, "e") || TryStem(f.l, h, "a");
    });
}

int SplitFinnishCompound(int16_t subLanguage, const char* word) {
    if (subLanguage != kFinnish) return -1;
    // The only link is an s, dropped from the head; a head without it has no second candidate. The
    // limit of one letter less makes a word of 40 letters fail in Load.
    return SplitCompound(word, kMaxRuleWordLength - 1, 14,
                         [](const Forms& f, int h) { return f.l[h - 1] == 's' && TryStem(f.l, h - 1); });
}

}  // namespace lexiscope::alphabetic::weu
