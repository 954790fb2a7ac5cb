// Shared frame of the suffix and compound rules: the word, its folded copy and
// the candidate look-ups that end a rule with the accepted stem written.
// Internal to engine/words.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/words/word_rules.h"

namespace lexiscope::words {

// The look-ups every rule goes through (LookupWord / LookupRootWord, or a
// test's replacements).
int LookupWordForRules(uint16_t language, const char* word, uint16_t mask);
int LookupRootWordForRules(uint16_t language, const char* word, uint16_t mask);

// Longest word any rule reads (the Finnish compound rule's 39 bytes).
constexpr int kRuleWordMaxLength = 39;

// One rule call: the word as passed, its folded copy and the caller's stem
// buffer. A candidate that a look-up accepts is copied to the stem buffer.
class RuleWord {
public:
    // asciiFold: fold A-Z only (English); otherwise the language's case table.
    RuleWord(int16_t language, const char* word, char* stem, bool asciiFold);

    // False when the word was null or longer than kRuleWordMaxLength bytes.
    bool valid() const { return valid_; }
    int length() const { return n_; }
    const char* folded() const { return folded_; }
    uint8_t folded(int i) const { return static_cast<uint8_t>(folded_[i]); }

    // The folded copy ends in (begins with) the zero-terminated bytes.
    bool EndsWith(const char* ending) const;
    bool BeginsWith(const char* prefix) const;

    // Looks the candidate up (word list, or root list); on 0 copies it to the
    // stem buffer and answers true.
    bool Try(const char* candidate, uint16_t mask);
    // word[from .. from + count) followed by `append`, from the word as passed
    // (TryStem) or from the folded copy (TryFolded).
    bool TryStem(int count, const char* append, uint16_t mask) { return TryPiece(word_, 0, count, append, mask); }
    bool TryFolded(int count, const char* append, uint16_t mask) { return TryPiece(folded_, 0, count, append, mask); }
    bool TryPiece(const char* source, int from, int count, const char* append, uint16_t mask);

    // Copies `text` to the stem buffer (it fits: kStemBufferSize).
    void Accept(const char* text);
    const char* word() const { return word_; }
    int16_t language() const { return language_; }

private:
    int16_t language_;
    const char* word_;
    char* stem_;
    int n_ = 0;
    bool valid_ = false;
    char folded_[kRuleWordMaxLength + 1] = {};
};

// A candidate list of up to four stem lengths, tried in the order added.
struct StemLengths {
    int length[8] = {};
    int count = 0;
    void Add(int m) {
        if (count < 8) length[count++] = m;
    }
};

}  // namespace lexiscope::words
