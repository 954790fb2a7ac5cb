// English suffix rules of the base-form service: plural, verb, comparison and
// adverb endings, un- and the possessive, each stem accepted only when the
// word list holds it with an attribute that fits the ending.
#include "engine/words/rule_word.h"

#include "engine/base/languages.h"

namespace lexiscope::words {
namespace {

// WordAttributeMask bits each ending asks of its stem.
constexpr uint16_t kPossessive = 1;  // 's, s'
constexpr uint16_t kCompared = 2;    // -er, -est, -ly, -able, un-
constexpr uint16_t kInflected = 5;   // -s, -ed, -ing
constexpr uint16_t kDerived = 7;     // -ness, -less

constexpr int kEnglishMinLength = 3;

// -ed and -er: doubled consonant, -ied / -ier, the ending, its last letter.
bool TryDoubledEnding(RuleWord& w, const char* iEnding, uint16_t mask) {
    const int n = w.length();
    if (n >= 5 && w.folded(n - 4) == w.folded(n - 3) && w.TryStem(n - 3, "", mask)) return true;
    if (n >= 4 && w.EndsWith(iEnding) && w.TryStem(n - 3, "y", mask)) return true;
    return w.TryStem(n - 2, "", mask) || w.TryStem(n - 1, "", mask);
}

}  // namespace

int16_t StripEnglishSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageEnglish) return -1;
    RuleWord w(language, word, stem, true);
    const int n = w.length();
    if (!w.valid() || n < kEnglishMinLength || n > kSuffixWordMaxLength) return -1;

    if (w.EndsWith("s")) {
        if (n >= 4 && w.EndsWith("ies") && w.TryStem(n - 3, "y", kInflected)) return 0;
        if (w.EndsWith("es") && w.TryStem(n - 2, "", kInflected)) return 0;
        if (w.TryStem(n - 1, "", kInflected)) return 0;
    }
    if (w.EndsWith("ed") && TryDoubledEnding(w, "ied", kInflected)) return 0;
    if (w.EndsWith("er") && TryDoubledEnding(w, "ier", kCompared)) return 0;
    if (w.EndsWith("ly") && w.TryStem(n - 2, "", kCompared)) return 0;
    if (n >= 5 && w.EndsWith("est")) {
        if (n >= 6 && w.folded(n - 5) == w.folded(n - 4) && w.TryStem(n - 4, "", kCompared)) return 0;
        if (w.EndsWith("iest") && w.TryStem(n - 4, "y", kCompared)) return 0;
        if (w.TryStem(n - 3, "", kCompared) || w.TryStem(n - 2, "", kCompared)) return 0;
    }
    if (n >= 5 && w.EndsWith("ing")) {
        if (n >= 6 && w.folded(n - 5) == w.folded(n - 4) && w.TryStem(n - 4, "", kInflected)) return 0;
        if (w.TryStem(n - 3, "e", kInflected) || w.TryStem(n - 3, "", kInflected)) return 0;
    }
    if (n >= 6 && w.EndsWith("able")) {
        if (w.TryStem(n - 4, "", kCompared)) return 0;
        // un...able: the stem without un is looked up, the stem with un is written.
        if (w.BeginsWith("un")) {
            char inner[kStemBufferSize];
            std::memcpy(inner, w.word() + 2, n - 6);
            inner[n - 6] = '\0';
            if (LookupWordForRules(base::kLanguageEnglish, inner, kCompared) == 0) {
                char withUn[kStemBufferSize];
                std::memcpy(withUn, w.word(), n - 4);
                withUn[n - 4] = '\0';
                w.Accept(withUn);
                return 0;
            }
        }
    }
    if (n >= 6 && (w.EndsWith("ness") || w.EndsWith("less")) && w.TryStem(n - 4, "", kDerived)) return 0;
    if (n >= 4 && w.BeginsWith("un") && w.TryPiece(w.word(), 2, n - 2, "", kCompared)) return 0;
    if (n >= 5 && (w.EndsWith("'s") || w.EndsWith("s'")) && w.TryStem(n - 2, "", kPossessive)) return 0;
    return -1;
}

}  // namespace lexiscope::words
