// Finnish, Hungarian and Slovak suffix rules of the base-form service: endings
// kept as string tables and peeled off in a fixed order (Finnish in three
// cascades, Hungarian verb endings, Slovak endings replaced by the infinitive).
// Finnish bytes are Windows-1252, Hungarian and Slovak Windows-1250.
#include <initializer_list>

#include "engine/words/rule_word.h"

#include "engine/base/languages.h"

namespace lexiscope::words {
namespace {

constexpr int kMinLength = 2;

using Table = const char* const*;  // endings in order, ended by an empty string

// The working word: the folded copy, shortened as endings are cut.
struct Working {
    char text[kRuleWordMaxLength + 1];
    int length;
    explicit Working(const RuleWord& w) : length(w.length()) { std::memcpy(text, w.folded(), length + 1); }
    bool EndsWith(const char* e) const {
        const int k = static_cast<int>(std::strlen(e));
        return k <= length && std::memcmp(text + length - k, e, k) == 0;
    }
    // The first entry of the table the word ends in, or null.
    const char* FirstEnding(Table table) const {
        for (Table e = table; **e != '\0'; ++e)
            if (EndsWith(*e)) return *e;
        return nullptr;
    }
    void Cut(const char* ending) {
        length -= static_cast<int>(std::strlen(ending));
        text[length] = '\0';
    }
};

// ---------------------------------------------------------------- Finnish

// ä 0xE4, ö 0xF6. The first matching entry wins, so a longer entry that ends
// with an earlier one (ssa after a) is never cut.
const char* const kF1[] = {"kin", "ko", "k\xF6", "han", "h\xE4n", "pa", "p\xE4", "kaan", "k\xE4\xE4n", ""};
const char* const kF2[] = {"ni", "si", "nsa", "mme", "nne", ""};
const char* const kF3[] = {"n", "den", "tten", "t", "a", "\xE4", "ta", "t\xE4", "tta", "tt\xE4", "ssa", "ss\xE4", "sta",
                           "st\xE4", "seen", "siin", "lla", "ll\xE4", "lta", "lt\xE4", "lle", "na", "n\xE4", "ksi",
                           "ine", ""};
const char* const kF4[] = {"i", "t", ""};
const char* const kF5[] = {"ta", "t\xE4", "tta", "tt\xE4", ""};
const char* const kF6[] = {"i", "isi", "ne", ""};
const char* const kF7[] = {"n", "t", "u", "mme", "tte", "vat", ""};
const char* const kF8[] = {"a", "\xE4", "ta", "t\xE4", "da", "d\xE4", "e", "de", "te", "ma", "m\xE4", "va", "v\xE4",
                           "nut", "nyt", ""};

// One cascade: each table cuts its first matching ending; when any did, the
// rest is looked up.
bool TryCascade(RuleWord& w, std::initializer_list<Table> tables) {
    Working work(w);
    int cuts = 0;
    for (Table table : tables) {
        if (const char* ending = work.FirstEnding(table)) {
            work.Cut(ending);
            ++cuts;
        }
    }
    return cuts > 0 && w.Try(work.text, 0xFFFF);
}

// ---------------------------------------------------------------- Hungarian

// é 0xE9, ü 0xFC.
const char* const kHu1[] = {"tem", "t\xE9l", "t", "t\xFCnk", "tetek", "tek", ""};
const char* const kHu2[] = {"ek", "sz", "\xFCnk", "tek", "nek", ""};

// ---------------------------------------------------------------- Slovak

// á 0xE1, í 0xED, ú 0xFA, š 0x9A, ť 0x9D. Table 1 holds "am" twice as the rule
// table was drawn up; the second can never be the first match.
const char* const kSk1[] = {"a", "ate", "am", "ame", "al", "ala", "alo", "iam", "iame", "\xE1", "\xE1m", "\xE1\x9A",
                            "am", "\xE1me", "\xE1te", "aj\xFA", ""};
const char* const kSk2[] = {"i", "im", "ime", "il", "ila", "ilo", "ia", "\xED", "\xEDm", "\xED\x9A", "\xEDme", "\xEDte", ""};
const char* const kSk3[] = {"ne", "nem", "ol", "la", "lo", "neme", "nete", "ne\x9A", "n\xFA", "ie", "iem", "ul", "ula",
                            "ulo", "ieme", "iete", "ie\x9A", ""};
const char* const kSk4[] = {"ie", "iem", "el", "ela", "elo", "ieme", "iete", "ie\x9A", "ej\xFA", ""};

bool ValidWord(const RuleWord& w) {
    return w.valid() && w.length() >= kMinLength && w.length() <= kSuffixWordMaxLength;
}

}  // namespace

int16_t StripFinnishSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageFinnish) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w)) return -1;
    if (TryCascade(w, {kF1, kF2, kF3, kF4})) return 0;
    if (TryCascade(w, {kF5, kF6, kF7, kF1})) return 0;
    if (TryCascade(w, {kF5, kF8, kF4, kF3, kF2, kF1})) return 0;
    return -1;
}

int16_t StripHungarianSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageHungarian) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w)) return -1;
    for (Table table : {kHu1, kHu2}) {
        Working work(w);
        if (const char* ending = work.FirstEnding(table)) {
            work.Cut(ending);
            if (w.Try(work.text, 0xFFFF)) return 0;
        }
    }
    return -1;
}

int16_t StripSlovakSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageSlovak) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w)) return -1;
    struct Infinitive {
        Table endings;
        const char* replacement;
    };
    const Infinitive tables[] = {{kSk1, "a\x9D"}, {kSk2, "i\x9D"}, {kSk3, "\xFA\x9D"}, {kSk4, "ie\x9D"}};
    for (const Infinitive& t : tables) {
        Working work(w);
        if (const char* ending = work.FirstEnding(t.endings)) {
            work.Cut(ending);
            if (w.TryPiece(work.text, 0, work.length, t.replacement, 0xFFFF)) return 0;
        }
    }
    return -1;
}

}  // namespace lexiscope::words
