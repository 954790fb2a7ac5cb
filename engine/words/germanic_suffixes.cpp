// German, Dutch and Scandinavian suffix rules of the base-form service: cut
// inflection endings (Dutch: rebuild the infinitive) and accept the first
// candidate the language's word list holds.
#include "engine/words/rule_word.h"

#include "engine/base/languages.h"

namespace lexiscope::words {
namespace {

// Each language function turns away any other language with -1, builds its own RuleWord over the
// word and the caller's stem buffer, checks the length, then tests endings and offers candidates;
// 0 means one was accepted. The first hit ends the search, so the order of tests and of Add calls
// is the precedence between competing base forms. German and the Scandinavian rules cut to a stem
// length and append fixed text, while Dutch respells the stem's end in TryDutchInfinitive. No
// state is kept between calls.
constexpr int kMinLength = 2;
constexpr int kDutchMinLength = 4;
// With at least four letters here, and the higher minimums on the longer endings, every Danish cut
// leaves three letters or more.
constexpr int kDanishMinLength = 4;
constexpr int kShortestDutchStem = 3;
constexpr char kSmallEDiaeresis = '\xEB';  // ë in Windows-1252

// The plain lists of these languages carry no attributes: the masks below are
// passed along with each candidate but decide nothing.
bool TryEach(RuleWord& w, const StemLengths& list, const char* append, uint16_t mask) {
    for (int i = 0; i < list.count; ++i)
        if (w.TryStem(list.length[i], append, mask)) return true;
    return false;
}

bool ValidWord(const RuleWord& w, int minLength) {
    return w.valid() && w.length() >= minLength && w.length() <= kSuffixWordMaxLength;
}

// Dutch infinitive of the stem folded[from .. from + m): the rebuild rules in
// their order (ie + e gives ië + n; a doubled consonant is halved; f becomes v
// and s becomes z before -en; a long vowel loses one letter before -en).
bool TryDutchInfinitive(RuleWord& w, int from, int m, uint16_t mask) {
    // The rules below read the last three bytes of the stem, so a shorter one would be read before
    // its start.
    if (m < kShortestDutchStem) return false;
    const char* s = w.folded() + from;
    // Unsigned, so that accented Windows-1252 bytes above 0x7F do not become negative where char
    // is signed.
    const auto x = static_cast<uint8_t>(s[m - 1]);
    const auto before = static_cast<uint8_t>(s[m - 2]);
    char candidate[kStemBufferSize];
    int k = 0;
    // Appends without a bounds check. The longest result of the branches below is m + 2 bytes plus
    // the final 0, which candidate must hold.
    auto put = [&](const char* text, int count) {
        std::memcpy(candidate + k, text, count);
        k += count;
    };
    if (IsLowerVowel(x)) {
        // "skiet" arrives as "skie": "ski" is kept, then ë and n give "skiën".
        if (x == 'e' && before == 'i') {
            put(s, m - 1);
            put(&kSmallEDiaeresis, 1);
            put("n", 1);
        } else {
            put(s, m);
            put("en", 2);
        }
    } else if (before == x) {
        // Tested before the f and s rules, so a final "ff" or "ss" loses one letter and is not
        // turned into v or z.
        put(s, m - 1);
        put("en", 2);
    } else if (x == 'f') {
        put(s, m - 1);
        put("ven", 3);
    } else if (x == 's') {
        put(s, m - 1);
        put("zen", 3);
    } else if (IsLowerVowel(before) && IsLowerVowel(static_cast<uint8_t>(s[m - 3]))) {
        // "maak" (from "maakt") keeps "ma", then k and "en" give "maken".
        put(s, m - 2);
        candidate[k++] = static_cast<char>(x);
        put("en", 2);
    } else {
        put(s, m);
        put("en", 2);
    }
    candidate[k] = '\0';
    return w.Try(candidate, mask);
}

}  // namespace

int16_t StripGermanSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageGerman) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w, kMinLength)) return -1;
    const int n = w.length();
    // Only the last letter goes, leaving the e: "kleines" offers "kleine".
    if (n >= 3 && (w.EndsWith("em") || w.EndsWith("en") || w.EndsWith("er") || w.EndsWith("es")) &&
        w.TryStem(n - 1, "", 4))
        return 0;
    StemLengths list;
    if (w.EndsWith("e") || w.EndsWith("t")) list.Add(n - 1);
    if (n >= 3 && (w.EndsWith("st") || w.EndsWith("te"))) list.Add(n - 2);
    if (n >= 4 && (w.EndsWith("tet") || w.EndsWith("ten"))) list.Add(n - 3);
    if (n >= 5 && w.EndsWith("test")) list.Add(n - 4);
    // Shortest cut first, and "n" before "en" so that "wandert" gives "wandern". "sagte" offers
    // "sagtn", "sagten", "sagn" and "sagen" in that order.
    for (int i = 0; i < list.count; ++i) {
        if (w.TryStem(list.length[i], "n", 2) || w.TryStem(list.length[i], "en", 1)) return 0;
    }
    return -1;
}

int16_t StripDutchSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageDutch) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w, kDutchMinLength)) return -1;
    const int n = w.length();
    if (w.EndsWith("t") && TryDutchInfinitive(w, 0, n - 1, 1)) return 0;
    // This and the next length check keep the stem at three letters or more for the two- and
    // three-letter cuts that follow.
    if (n < 5) return -1;
    if ((w.EndsWith("de") || w.EndsWith("te")) && TryDutchInfinitive(w, 0, n - 2, 2)) return 0;
    if (n < 6) return -1;
    if ((w.EndsWith("den") || w.EndsWith("ten")) && TryDutchInfinitive(w, 0, n - 3, 2)) return 0;
    // Skips "ge" and drops the last letter, hence n - 3: "gewerkt" (7) passes the four letters
    // "werk" and gives "werken".
    if (w.BeginsWith("ge") && (w.EndsWith("d") || w.EndsWith("t")) && TryDutchInfinitive(w, 2, n - 3, 4)) return 0;
    return -1;
}

int16_t StripSwedishSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageSwedish) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w, kMinLength)) return -1;
    const int n = w.length();
    // Plural -or goes back to -a, "flickor" to "flicka", before the plain -r cut below could offer
    // "flicko".
    if (n >= 3 && w.EndsWith("or") && w.TryStem(n - 2, "a", 4)) return 0;
    StemLengths a;
    if (w.EndsWith("n") || w.EndsWith("r")) a.Add(n - 1);
    if (n >= 3 && (w.EndsWith("en") || w.EndsWith("er") || w.EndsWith("ar"))) a.Add(n - 2);
    if (TryEach(w, a, "", 2)) return 0;
    StemLengths b;
    if (w.EndsWith("r") || w.EndsWith("t")) b.Add(n - 1);
    if (n >= 3 && (w.EndsWith("ar") || w.EndsWith("de") || w.EndsWith("er") || w.EndsWith("it") || w.EndsWith("te")))
        b.Add(n - 2);
    // "trodde" offers "trod" through -de first, then "tro" here.
    if (n >= 4 && w.EndsWith("dde")) b.Add(n - 3);
    if (TryEach(w, b, "", 2)) return 0;
    return -1;
}

int16_t StripDanishSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageDanish) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w, kDanishMinLength)) return -1;
    const int n = w.length();
    StemLengths list;
    if (w.EndsWith("e")) list.Add(n - 1);
    if (n >= 5 && (w.EndsWith("en") || w.EndsWith("er") || w.EndsWith("et"))) list.Add(n - 2);
    if (n >= 6 && w.EndsWith("ene")) list.Add(n - 3);
    // "bilerne" (7) offers "bilern" through -e, then "bil" here.
    if (n >= 7 && w.EndsWith("erne")) list.Add(n - 4);
    return TryEach(w, list, "", 1) ? 0 : -1;
}

int16_t StripNorwegianSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageNorwegian) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w, kMinLength)) return -1;
    const int n = w.length();
    if (n >= 3) {
        StemLengths nouns;
        if (w.EndsWith("en") || w.EndsWith("er") || w.EndsWith("et")) nouns.Add(n - 2);
        if (n >= 4 && w.EndsWith("ene")) nouns.Add(n - 3);
        // Runs ahead of the verb pass, which shares -et: "kastet" offers the noun "kast" before
        // "kaste".
        if (TryEach(w, nouns, "", 1)) return 0;
    }
    StemLengths adjectives;
    if (w.EndsWith("e")) adjectives.Add(n - 1);
    if (n >= 4 && (w.EndsWith("est") || w.EndsWith("ere"))) adjectives.Add(n - 3);
    if (n >= 5 && w.EndsWith("este")) adjectives.Add(n - 4);
    if (TryEach(w, adjectives, "", 2)) return 0;
    // These past forms belong to verbs without a final e, so the stem is tried bare: "bodd" gives
    // "bo".
    if (n >= 4 && w.EndsWith("dd") && w.TryStem(n - 2, "", 4)) return 0;
    if (n >= 5 && w.EndsWith("dde") && w.TryStem(n - 3, "", 4)) return 0;
    StemLengths verbs;
    if (w.EndsWith("d") || w.EndsWith("t")) verbs.Add(n - 1);
    if (n >= 3 && (w.EndsWith("de") || w.EndsWith("te") || w.EndsWith("et"))) verbs.Add(n - 2);
    // The cut takes the infinitive's e along, so it is put back: "lekte" is cut to "lek" and
    // offered as "leke".
    if (TryEach(w, verbs, "e", 4)) return 0;
    return -1;
}

}  // namespace lexiscope::words
