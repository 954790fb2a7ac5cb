// Word dictionary of the engine interface: maps the current language's word
// list (and root-word list), validates its header against the mapped size,
// and answers look-ups by bucket and bisection.
#include "engine/alphabetic/word_dictionary.h"

#include <cstring>

#include "engine/alphabetic/word_list_files.h"
#include "engine/base/languages.h"
#include "engine/base/letter_case.h"

namespace lexiscope::alphabetic {
namespace {

// Lists of languages with base::HasWideWordList hold UTF-16 words (offsets
// count 16-bit units); CJK and English (base::IsEnglishOrCjk) read the
// attributed addressing.

struct MappedList {
    const uint8_t* base = nullptr;
    int32_t size = 0;
    int32_t entries = 0;  // header entries h[0 .. entries-1] that were validated
};

// The dictionary of the current call: its owner is this file; the mappings
// themselves are held through the word-list files.
struct WordDictionaryState {
    MappedList words;
    MappedList roots;
    int language = 0;
};
WordDictionaryState gState;

int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void Unmap(MappedList& list) {
    MappedWordList held{list.base, list.size};
    ReleaseWordListFile(held);
    list = MappedList{};
}

// Checks the header: h[1] is the word area (inside the file, after at least
// h[0..2]); every h[n] (n >= 2) is non-decreasing and its bucket ends inside
// the file. Fills list.entries.
bool ValidateHeader(MappedList& list, int unitBytes) {
    if (list.size < 12) return false;
    const int64_t wordArea = ReadI32(list.base + 4);
    if (wordArea < 12 || wordArea > list.size || wordArea % 4 != 0) return false;
    const int64_t entries = wordArea / 4;
    int64_t previous = 0;
    for (int64_t n = 2; n < entries; ++n) {
        const int64_t offset = ReadI32(list.base + 4 * n);
        if (offset < previous) return false;
        if (wordArea + offset * unitBytes > list.size) return false;
        previous = offset;
    }
    list.entries = static_cast<int32_t>(entries);
    return true;
}

// Maps the list through the word-list files (an instance may hold the same
// file already) and checks its header.
bool MapList(const char* fileName, int unitBytes, MappedList& list) {
    const MappedWordList held = AcquireWordListFile(fileName);
    if (held.base == nullptr) return false;
    list.base = held.base;
    list.size = held.size;
    if (!ValidateHeader(list, unitBytes)) {
        Unmap(list);
        return false;
    }
    return true;
}

constexpr WordDictionaryFiles kNoFiles{nullptr, nullptr};

}  // namespace

WordDictionaryFiles WordDictionaryFileFor(int language) {
    switch (language) {
        case base::kLanguageTraditionalChinese:
        case base::kLanguageSimplifiedChinese:
        case base::kLanguageJapanese:
        case base::kLanguageKorean:
        case base::kLanguageEnglish: return {"dict_eng.dat", nullptr};
        case base::kLanguageFrench: return {"dict_fr.dat", nullptr};
        case base::kLanguageGerman: return {"dict_ger.dat", "rootword_ger.dat"};
        case base::kLanguageDutch: return {"dict_dut.dat", nullptr};
        case base::kLanguageItalian: return {"dict_it.dat", nullptr};
        case base::kLanguageSpanish: return {"dict_sp.dat", nullptr};
        case base::kLanguageSwedish: return {"dict_swe.dat", "rootword_swe.dat"};
        case base::kLanguagePortuguese: return {"dict_pt.dat", nullptr};
        case base::kLanguageNorwegian: return {"dict_no.dat", nullptr};
        case base::kLanguageDanish: return {"dict_dk.dat", nullptr};
        // No open Finnish word list exists to build "dict_fi.dat" from: Finnish
        // reads without one (its recogniser still maps the file if one is given).
        case base::kLanguageFinnish: return {nullptr, nullptr};
        case base::kLanguageTurkish: return {"dict_tky.dat", nullptr};
        case base::kLanguageRussian: return {"dict_ru.dat", nullptr};
        case base::kLanguagePolish: return {"dict_po.dat", nullptr};
        case base::kLanguageHungarian: return {"dict_hu.dat", nullptr};
        case base::kLanguageRomanian: return {"dict_ro.dat", nullptr};
        case base::kLanguageCzech: return {"dict_cz.dat", nullptr};
        case base::kLanguageSlovak: return {"dict_sk.dat", nullptr};
        case base::kLanguageGreek: return {"dict_gr.dat", nullptr};
        case base::kLanguageIndonesian: return {"dict_id.dat", nullptr};
        case base::kLanguageArabic: return {"dict_ar.dat", nullptr};
        case base::kLanguageVietnamese: return {"dict_vn.dat", nullptr};
        case base::kLanguageMalay: return {"dict_my.dat", nullptr};
        case base::kLanguageThai: return {"dict_th.dat", nullptr};
        default: return kNoFiles;  // Slovenian, Croatian, letters and digits, the unnamed numbers: nothing to map
    }
}

int LoadWordDictionary(uint16_t language) {
    if (gState.words.base != nullptr && language != gState.language) UnloadWordDictionary();
    const WordDictionaryFiles files = WordDictionaryFileFor(language);
    const int unitBytes = base::HasWideWordList(language) ? 2 : 1;
    if (gState.words.base == nullptr) {
        if (files.wordList == nullptr) return 1;
        if (!MapList(files.wordList, unitBytes, gState.words)) return 0;
        gState.language = language;
    }
    if (gState.roots.base != nullptr || files.rootList == nullptr) return 1;
    if (!MapList(files.rootList, 1, gState.roots)) {
        UnloadWordDictionary();
        return 0;
    }
    return 1;
}

int UnloadWordDictionary() {
    Unmap(gState.words);
    Unmap(gState.roots);
    gState.language = 0;
    return 1;
}

bool WordDictionaryLoaded() { return gState.words.base != nullptr; }

namespace {

// Bisection search of a zero-terminated word of n (minLength..25) bytes in a
// mapped list, lower-cased with the language's case table on both sides.
// anyMaskAccepts: in the attributed reading a mask of 0xFFFF accepts a found
// word whatever its own mask (the root-word reader's rule). Returns 0 found,
// -1 not found, -2 no list or empty bucket.
int SearchList(const MappedList& list, uint16_t language, const char* word, int n, uint16_t mask,
               bool anyMaskAccepts) {
    if (list.base == nullptr || base::HasWideWordList(language)) return -2;
    if (n + 1 >= list.entries) return -2;  // no bucket of this length in the header
    char key[kMaxLookupWordLength + 1];
    for (int i = 0; i < n; ++i)
        key[i] = static_cast<char>(base::ToLowerForLanguage(language, static_cast<uint8_t>(word[i])));

    const bool attributed = base::IsEnglishOrCjk(language);
    const int64_t wordArea = attributed ? kAttributedWordArea : ReadI32(list.base + 4);
    const int64_t first = ReadI32(list.base + 4 * n);
    const int64_t end = ReadI32(list.base + 4 * (n + 1));
    const int64_t count = (end - first) / n;
    if (count <= 0) return -2;
    if (wordArea + first + count * n > list.size) return -2;

    int64_t lo = 0, hi = count - 1, found = -1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const uint8_t* entry = list.base + wordArea + first + mid * n;
        int cmp = 0;
        for (int i = 0; i < n && cmp == 0; ++i) {
            const int a = static_cast<uint8_t>(key[i]);
            const int b = base::ToLowerForLanguage(language, entry[i]);
            cmp = a - b;
        }
        if (cmp == 0) {
            found = mid;
            break;
        }
        if (cmp < 0) hi = mid - 1; else lo = mid + 1;
    }
    if (found < 0) return -1;
    if (!attributed) return 0;
    if (anyMaskAccepts && mask == kAnyWordAttribute) return 0;

    // Attribute area: 30 first-word indexes after the words, then one mask per word.
    if (list.entries < kAttributedHeaderEntries) return -1;
    const int64_t attributes = kAttributedWordArea + static_cast<int64_t>(ReadI32(list.base + 4 * 30));
    if (attributes < 0 || attributes + 120 > list.size) return -1;
    const int64_t firstIndex = ReadI32(list.base + attributes + 4 * (n - 1));
    const int64_t maskAt = attributes + 120 + 2 * (firstIndex + found);
    if (firstIndex < 0 || maskAt + 2 > list.size) return -1;
    const uint16_t wordMask = static_cast<uint16_t>(list.base[maskAt] | (list.base[maskAt + 1] << 8));
    return (wordMask & mask) != 0 ? 0 : -1;
}

}  // namespace

int LookupWord(uint16_t language, const char* word, uint16_t mask) {
    if (word == nullptr) return -1;
    const size_t length = std::strlen(word);
    if (length < 2 || length > static_cast<size_t>(kMaxLookupWordLength)) return -1;
    return SearchList(gState.words, language, word, static_cast<int>(length), mask, false);
}

int LookupRootWord(uint16_t language, const char* word, uint16_t mask) {
    if (word == nullptr) return -2;
    const size_t length = std::strlen(word);
    if (length < static_cast<size_t>(kMinRootWordLength) || length > static_cast<size_t>(kMaxLookupWordLength))
        return -2;
    return SearchList(gState.roots, language, word, static_cast<int>(length), mask, true);
}

InterfaceWordList CurrentWordList() {
    const MappedList& list = gState.words;
    if (list.base == nullptr) return InterfaceWordList{};
    return InterfaceWordList{list.base, list.size, list.entries, gState.language};
}

}  // namespace lexiscope::alphabetic
