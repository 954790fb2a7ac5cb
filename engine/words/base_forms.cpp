// Base word forms: StarDict first, then the language's word list, then its
// suffix and compound rules, on the word converted to the code page.
#include "engine/words/base_forms.h"

#include "engine/base/code_tables.h"
#include "engine/base/languages.h"
#include "engine/base/mode_mask.h"
#include "engine/base/strings.h"
#include "engine/stardict/sorted_index.h"
#include "engine/words/rule_word.h"
#include "engine/words/word_rules.h"

namespace lexiscope::words {
namespace {

constexpr int32_t kWritten = 1;
constexpr int32_t kNoBaseForm = 0;
constexpr int32_t kNoWordList = -1;
constexpr uint16_t kAnyWord = 0xFFFF;
constexpr uint16_t kLargestByte = 0xFF;

// Copies the 0-terminated word to out when it fits with its 0 unit.
int32_t CopyWord(const uint16_t* word, uint16_t* out, int32_t outCapacity) {
    const int length = base::Utf16Length(word);
    if (length + 1 > outCapacity) return kNoBaseForm;
    for (int i = 0; i <= length; ++i) out[i] = word[i];
    return kWritten;
}

// The code-page path: the word as bytes of the language's code page, looked up
// and reduced by the rules; the stem is written back as UTF-16.
int32_t CodePageBaseForm(int language, const uint16_t* word, uint16_t* out, int32_t outCapacity) {
    char bytes[kCodePageWordMaxLength + 1];
    int n = 0;
    for (; word[n] != 0; ++n) {
        if (n == kCodePageWordMaxLength) return kNoBaseForm;  // too long for any list or rule
        const uint16_t code = base::UnicodeToCodePage(word[n], language);
        // A unit the code page cannot hold would read as another letter.
        if (code > kLargestByte) return kNoBaseForm;
        bytes[n] = static_cast<char>(code);
    }
    bytes[n] = '\0';

    char stem[kStemBufferSize];
    const int found = LookupWordForRules(static_cast<uint16_t>(language), bytes, kAnyWord);
    if (found == -2) return kNoWordList;
    const char* result = bytes;
    if (found != 0) {
        if (StripSuffixesBySubLanguage(static_cast<uint16_t>(language), bytes, stem) != 0 &&
            SplitCompoundWord(static_cast<uint16_t>(language), bytes, stem) != 0)
            return kNoBaseForm;
        result = stem;
    }
    const int length = static_cast<int>(strnlen(result, kCodePageWordMaxLength));
    if (length + 1 > outCapacity) return kNoBaseForm;
    for (int i = 0; i < length; ++i)
        out[i] = base::CodePageToUnicode(static_cast<uint8_t>(result[i]), language, base::kScriptAsIs);
    out[length] = 0;
    return kWritten;
}

}  // namespace

int32_t GetPrototypeWord(uint32_t modeMask, const uint16_t* word, uint16_t* out, int32_t outCapacity, int16_t strict) {
    if (word == nullptr || out == nullptr || outCapacity < 1) return kNoBaseForm;
    out[0] = 0;
    if (stardict::CurrentStarDictMapping().index != nullptr) {
        stardict::StarDictEntry entry{};
        if (stardict::LookupStarDict(word, &entry) == stardict::kLookupFound) return CopyWord(word, out, outCapacity);
        if (strict != 0) return kNoBaseForm;
    }
    const int language = base::ModeLanguage(modeMask);
    // Chinese, Japanese and Korean (phrase dictionary and their rules) and the
    // UTF-16 lists of Arabic, Vietnamese and Thai are not read yet.
    if (base::IsCjkLanguage(language) || base::HasWideWordList(language)) return kNoBaseForm;
    return CodePageBaseForm(language, word, out, outCapacity);
}

}  // namespace lexiscope::words
