// Shared frame of the suffix and compound rules and the look-ups they use.
#include "engine/words/rule_word.h"

#include "engine/alphabetic/word_dictionary.h"
#include "engine/base/letter_case.h"

namespace lexiscope::words {
namespace {

// The words layer's test seams: look-ups that answer in place of the mapped lists.
struct TestHooks {
    WordLookupFunction wordLookup = nullptr;
    WordLookupFunction rootLookup = nullptr;
};
TestHooks gHooks;

}  // namespace

// Both look-ups are set together, so passing null for one restores its dictionary look-up. The
// setting is process-wide and stays in force for later rule calls until it is set again.
void SetWordLookupsForTests(WordLookupFunction word, WordLookupFunction root) {
    gHooks.wordLookup = word;
    gHooks.rootLookup = root;
}

int LookupWordForRules(uint16_t language, const char* word, uint16_t mask) {
    return gHooks.wordLookup != nullptr ? gHooks.wordLookup(language, word, mask)
                                        : alphabetic::LookupWord(language, word, mask);
}

int LookupRootWordForRules(uint16_t language, const char* word, uint16_t mask) {
    return gHooks.rootLookup != nullptr ? gHooks.rootLookup(language, word, mask)
                                        : alphabetic::LookupRootWord(language, word, mask);
}

bool IsLowerVowel(uint8_t byte) {
    return byte == 'a' || byte == 'e' || byte == 'i' || byte == 'o' || byte == 'u';
}

// Only the pointers are kept, so word and stem must outlive the object.
RuleWord::RuleWord(int16_t language, const char* word, char* stem, bool asciiFold)
    : language_(language), word_(word), stem_(stem) {
    if (word == nullptr || stem == nullptr) return;
    // Reading stops after 40 bytes: a 39-byte word passes, a longer one counts as 40 and is
    // refused. An early return leaves n_ at 0 and the folded copy empty.
    const size_t n = strnlen(word, kRuleWordMaxLength + 1);
    if (n > static_cast<size_t>(kRuleWordMaxLength)) return;
    n_ = static_cast<int>(n);
    for (int i = 0; i < n_; ++i) {
        // Unsigned, so code-page bytes from 0x80 up do not turn negative in the range test. With
        // ASCII folding 'A' (65) becomes 65 + 32 = 97, 'a'.
        const auto b = static_cast<uint8_t>(word[i]);
        folded_[i] = static_cast<char>(asciiFold ? (b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b)
                                                 : base::ToLowerForLanguage(static_cast<uint16_t>(language), b));
    }
    folded_[n_] = '\0';
    valid_ = true;
}

bool RuleWord::EndsWith(const char* ending) const {
    const size_t k = std::strlen(ending);
    // The length test must come first: a three-byte ending on a two-byte word would otherwise be
    // compared from before the start of folded_.
    return k <= static_cast<size_t>(n_) && std::memcmp(folded_ + n_ - k, ending, k) == 0;
}

bool RuleWord::BeginsWith(const char* prefix) const {
    const size_t k = std::strlen(prefix);
    return k <= static_cast<size_t>(n_) && std::memcmp(folded_, prefix, k) == 0;
}

void RuleWord::Accept(const char* text) {
    const size_t k = strnlen(text, kStemBufferSize - 1);
    std::memcpy(stem_, text, k);
    stem_[k] = '\0';
}

bool RuleWord::Try(const char* candidate, uint16_t mask) {
    // A refusal leaves the stem buffer untouched, so a rule can go on to its next candidate.
    if (LookupWordForRules(static_cast<uint16_t>(language_), candidate, mask) != 0) return false;
    Accept(candidate);
    return true;
}

bool RuleWord::TryPiece(const char* source, int from, int count, const char* append, uint16_t mask) {
    char candidate[kStemBufferSize];
    const size_t extra = std::strlen(append);
    // The sign tests precede the last comparison because count is converted to an unsigned size
    // there. That comparison keeps one byte for the terminator: count + extra may reach 63 of the
    // 64.
    if (from < 0 || count < 0 || from + count > n_ || count + extra >= sizeof candidate) return false;
    std::memcpy(candidate, source + from, count);
    std::memcpy(candidate + count, append, extra);
    candidate[count + extra] = '\0';
    return Try(candidate, mask);
}

}  // namespace lexiscope::words
