// Dispatch of the suffix and compound rules by language number.
#include "engine/words/word_rules.h"

#include "engine/base/languages.h"

namespace lexiscope::words {

// Routes a word to the suffix or compound rule of its language and hands the rule's answer back
// unchanged. The two dispatchers are independent: German, Swedish and Finnish appear in both, and
// neither one falls back on the other, so a caller that wants both kinds of rule has to call both.
// The switches compare the unsigned language number, while the rules receive the same number as
// int16_t.
int16_t StripSuffixesBySubLanguage(uint16_t language, const char* word, char* stem) {
    const auto code = static_cast<int16_t>(language);
    switch (language) {
        case base::kLanguageEnglish: return StripEnglishSuffixes(code, word, stem);
        case base::kLanguageFrench: return StripFrenchSuffixes(code, word, stem);
        case base::kLanguageGerman: return StripGermanSuffixes(code, word, stem);
        case base::kLanguageDutch: return StripDutchSuffixes(code, word, stem);
        case base::kLanguageItalian: return StripItalianSuffixes(code, word, stem);
        case base::kLanguageSpanish: return StripSpanishSuffixes(code, word, stem);
        case base::kLanguageSwedish: return StripSwedishSuffixes(code, word, stem);
        case base::kLanguagePortuguese: return StripPortugueseSuffixes(code, word, stem);
        case base::kLanguageNorwegian: return StripNorwegianSuffixes(code, word, stem);
        case base::kLanguageDanish: return StripDanishSuffixes(code, word, stem);
        case base::kLanguageFinnish: return StripFinnishSuffixes(code, word, stem);
        case base::kLanguageHungarian: return StripHungarianSuffixes(code, word, stem);
        case base::kLanguageSlovak: return StripSlovakSuffixes(code, word, stem);
        default: return -1;
    }
}

// A language without a compound rule answers -1 and leaves out unwritten, the same answer a rule
// gives for a word it does not accept, so callers cannot tell the two apart.
int16_t SplitCompoundWord(uint16_t language, const char* word, char* out) {
    const auto code = static_cast<int16_t>(language);
    switch (language) {
        case base::kLanguageGerman: return SplitGermanCompound(code, word, out);
        case base::kLanguageSwedish: return SplitSwedishCompound(code, word, out);
        case base::kLanguageFinnish: return SplitFinnishCompound(code, word, out);
        default: return -1;
    }
}

}  // namespace lexiscope::words
