// Word module of the Vietnamese instance (see vietnamese_words.h).
#include "engine/alphabetic/instances/vietnamese_words.h"

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/alphabetic/word_lookup.h"

namespace lexiscope::alphabetic::vi {
namespace {

constexpr WordLookupForm16 kListForm{kMinWordLength, kMaxWordLength, ToLowerVietnamese, 0};

// Runs of Vietnamese letters, first and last code point of each.
struct CodeRun {
    uint16_t first;
    uint16_t last;
};
// Both cases are listed because codes are tested unfolded. Ends are inclusive, so a lone letter
// repeats its code, and gaps matter: 0x00E4 falls between 0x00E3 and 0x00E8 and breaks a word.
constexpr CodeRun kLetterRuns[] = {
    {0x00C0, 0x00C3}, {0x00C8, 0x00CA}, {0x00CC, 0x00CD}, {0x00D2, 0x00D5}, {0x00D9, 0x00DA},
    {0x00DD, 0x00DD}, {0x00E0, 0x00E3}, {0x00E8, 0x00EA}, {0x00EC, 0x00ED}, {0x00F2, 0x00F5},
    {0x00F9, 0x00FA}, {0x00FD, 0x00FD}, {0x0102, 0x0103}, {0x0110, 0x0111}, {0x0128, 0x0129},
    {0x0168, 0x0169}, {0x01A0, 0x01A1}, {0x01AF, 0x01B0}, {0x1EA0, 0x1EF9},
};

bool IsVietnameseLetter(uint16_t code) {
    for (const CodeRun& run : kLetterRuns)
        if (code >= run.first && code <= run.last) return true;
    return false;
}

}  // namespace

// Found is 0, so callers must compare with 0 and not test for truth.
int LookupWord16(const uint16_t* word) {
    // A hook sees the word before any length test or folding, and its answer is returned
    // unchanged.
    if (const ListLookup* hook = InstalledTestHooks().viWords; hook != nullptr) return (*hook)(word);
    return LookupWordInList16(StateOf(InstanceId::kVi).wordList, word, kListForm);
}

int IsWordBreakCode(uint16_t code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return 0;
    // The spelling patterns read '(' as a misread letter, so it must not end the word.
    if (code == '(' || code == '/' || code == '\\') return 0;
    return IsVietnameseLetter(code) ? 0 : 1;
}

// Only the pointer is kept: the function must outlive its use, until null is set.
void SetListLookupForTests(const ListLookup* lookup) { InstalledTestHooks().viWords = lookup; }

}  // namespace lexiscope::alphabetic::vi
