// Word module of the Central European instance (see central_european_words.h).
#include "engine/alphabetic/instances/central_european_words.h"

#include <cstring>
#include <iterator>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/alphabetic/word_lookup.h"

namespace lexiscope::alphabetic::eeu {
namespace {

// Room of the candidate buffer: the longest word, the appended ending, the terminator.
constexpr int kBufferSize = 128;

uint8_t FoldAsciiByte(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 0x20) : b; }

constexpr WordLookupForm8 kListForm{kMinWordLength, kMaxWordLength, ToLowerCp1250, FoldAsciiByte, 0};

// Hungarian endings (6-byte records), in order.
constexpr const char* kHungarianFirst[] = {"tem", "t\xe9l", "t", "t\xfcnk", "tetek", "tek"};
constexpr const char* kHungarianSecond[] = {"ek", "sz", "\xfcnk", "tek", "nek"};
// Hungarian verbal prefixes written together with the verb ("kiírása",
// "meglévő", "előállított"): the capped list holds few prefixed forms. A word
// after one of them (at least kMinPrefixedRest letters) is looked up.
constexpr const char* kHungarianPrefixes[] = {"meg", "el", "ki", "be", "fel", "le", "\xe1t", "\xf6ssze", "vissza",
                                             "el\xf5", "r\xe1", "\xfajra", "sz\xe9t", "hozz\xe1"};

// Slovak endings (5-byte records) and the infinitive ending appended after the
// cut (0x9D is t with caron in cp1250).
struct SlovakTable {
    const char* appended;
    const char* const* endings;
    int count;
};
constexpr const char* kSlovakAt[] = {"a",   "ate",    "am",     "ame",    "al",     "ala",    "alo",    "iam",
                                     "iame", "\xe1", "\xe1m", "\xe1\x9a", "am", "\xe1me", "\xe1te", "aj\xfa"};
constexpr const char* kSlovakIt[] = {"i", "im", "ime", "il", "ila", "ilo", "ia", "\xed", "\xedm", "\xed\x9a",
                                     "\xedme", "\xedte"};
constexpr const char* kSlovakUt[] = {"ne",   "nem",  "ol",   "la",  "lo",   "neme", "nete", "ne\x9a", "n\xfa",
                                     "ie",   "iem",  "ul",   "ula", "ulo",  "ieme", "iete", "ie\x9a"};
constexpr const char* kSlovakIet[] = {"ie", "iem", "el", "ela", "elo", "ieme", "iete", "ie\x9a", "ej\xfa"};
constexpr SlovakTable kSlovakTables[] = {
    {"a\x9d", kSlovakAt, static_cast<int>(std::size(kSlovakAt))},
    {"i\x9d", kSlovakIt, static_cast<int>(std::size(kSlovakIt))},
    {"\xfa\x9d", kSlovakUt, static_cast<int>(std::size(kSlovakUt))},
    {"ie\x9d", kSlovakIet, static_cast<int>(std::size(kSlovakIet))},
};

bool Found(const char* candidate) { return LookupWord8(candidate) == 0; }

// The lower-cased word L of a rule; false outside the rule's length gate.
bool LowerWord(const char* word, char* l, int& n) {
    if (word == nullptr) return false;
    n = BoundedLength8(word, kMaxRuleWordLength);
    if (n < kMinRuleWordLength || n > kMaxRuleWordLength) return false;
    for (int i = 0; i < n; ++i) l[i] = static_cast<char>(ToLowerCp1250(static_cast<uint8_t>(word[i])));
    l[n] = '\0';
    return true;
}

// Length of the first ending of the table that L ends with; -1 when none.
int FirstEnding(const char* l, int n, const char* const* endings, int count) {
    for (int i = 0; i < count; ++i) {
        const int t = static_cast<int>(std::strlen(endings[i]));
        if (t <= n && std::memcmp(l + n - t, endings[i], static_cast<size_t>(t)) == 0) return t;
    }
    return -1;
}

// Writes L without its last `cut` letters, followed by `appended`, into the
// cleared candidate buffer and asks the list.
bool TryCandidate(char* candidate, const char* l, int n, int cut, const char* appended) {
    std::memset(candidate, 0, kBufferSize);
    std::memcpy(candidate, l, static_cast<size_t>(n - cut));
    std::strcat(candidate, appended);
    return Found(candidate);
}

}  // namespace

uint8_t ToLowerCp1250(uint8_t b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE)) return static_cast<uint8_t>(b + 0x20);
    switch (b) {
        case 0x8A: case 0x8B: case 0x8C: case 0x8E: case 0x8F: return static_cast<uint8_t>(b + 0x10);
        case 0xA3: return 0xB3;
        case 0xA5: return 0xB9;
        case 0xAA: return 0xBA;
        case 0xAF: return 0xBF;
        case 0xBC: return 0xBE;
        default: return b;
    }
}

int LookupWord8(const char* word) {
    if (const ListLookup* hook = InstalledTestHooks().eeuWords; hook != nullptr) return (*hook)(word);
    return LookupWordInList8(StateOf(InstanceId::kEeu).wordList, word, kListForm);
}

int StripHungarianSuffixes(int16_t subLanguage, const char* word) {
    if (subLanguage != kHungarian) return -1;
    char l[kBufferSize];
    int n = 0;
    if (!LowerWord(word, l, n)) return -1;
    char candidate[kBufferSize];
    const int first = FirstEnding(l, n, kHungarianFirst, static_cast<int>(std::size(kHungarianFirst)));
    if (first >= 0 && TryCandidate(candidate, l, n, first, "")) return 0;
    const int second = FirstEnding(l, n, kHungarianSecond, static_cast<int>(std::size(kHungarianSecond)));
    if (second >= 0 && TryCandidate(candidate, l, n, second, "")) return 0;
    return -1;
}

int StripSlovakSuffixes(int16_t subLanguage, const char* word) {
    if (subLanguage != kSlovak) return -1;
    char l[kBufferSize];
    int n = 0;
    if (!LowerWord(word, l, n)) return -1;
    char candidate[kBufferSize];
    for (const SlovakTable& table : kSlovakTables) {
        const int cut = FirstEnding(l, n, table.endings, table.count);
        if (cut >= 0 && TryCandidate(candidate, l, n, cut, table.appended)) return 0;
    }
    return -1;
}

int StripSuffixesEeu(const char* word) {
    const int16_t subLanguage = StateOf(InstanceId::kEeu).subLanguage;
    if (subLanguage == kHungarian) return StripHungarianSuffixes(subLanguage, word);
    if (subLanguage == kSlovak) return StripSlovakSuffixes(subLanguage, word);
    return -1;
}

namespace {

// Whether the Hungarian word is known after a verbal prefix: the rest as
// listed (not through the suffix rules, which would take misreadings such
// as "beállitek" for be + állit + ek).
bool KnownAfterHungarianPrefix(int16_t subLanguage, const char* word) {
    if (subLanguage != kHungarian) return false;
    char l[kBufferSize];
    int n = 0;
    if (!LowerWord(word, l, n)) return false;
    for (const char* prefix : kHungarianPrefixes) {
        const int p = static_cast<int>(std::strlen(prefix));
        if (n - p < kMinPrefixedRest || std::memcmp(l, prefix, static_cast<size_t>(p)) != 0) continue;
        if (LookupWord8(l + p) == 0) return true;
    }
    return false;
}

}  // namespace

int IsKnownWord(int16_t subLanguage, const char* word) {
    if (LookupWord8(word) == 0) return 1;
    if (StripHungarianSuffixes(subLanguage, word) == 0) return 1;
    if (KnownAfterHungarianPrefix(subLanguage, word)) return 1;
    return StripSlovakSuffixes(subLanguage, word) == 0 ? 1 : 0;
}

int AcceptsWord(int16_t mode, const char* word) { return IsKnownWord(mode, word); }

void SetListLookupForTests(const ListLookup* lookup) { InstalledTestHooks().eeuWords = lookup; }

}  // namespace lexiscope::alphabetic::eeu
