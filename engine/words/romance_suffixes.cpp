// Romance suffix rules of the base-form service: cut French, Italian, Spanish
// and Portuguese verb endings and rebuild the infinitive, accepting the first
// candidate the language's word list holds. Endings are Windows-1252 bytes.
#include <iterator>

#include "engine/words/rule_word.h"

#include "engine/base/languages.h"

namespace lexiscope::words {
namespace {

constexpr int kMinLength = 2;

bool ValidWord(const RuleWord& w) {
    return w.valid() && w.length() >= kMinLength && w.length() <= kSuffixWordMaxLength;
}

// Endings of one length; the list is empty-string terminated.
struct EndingRow {
    int length;
    const char* const* endings;
};

// Stem lengths of a pass: for each ending length k (in increasing order) whose
// row holds an ending the folded word ends in, n - k once. A row of length k
// needs n >= k + 1 (length 1: any n).
StemLengths CollectStems(const RuleWord& w, const EndingRow* rows, int rowCount) {
    StemLengths list;
    const int n = w.length();
    for (int r = 0; r < rowCount; ++r) {
        const int k = rows[r].length;
        if (k > 1 && n < k + 1) continue;
        for (const char* const* e = rows[r].endings; **e != '\0'; ++e) {
            if (w.EndsWith(*e)) {
                list.Add(n - k);
                break;
            }
        }
    }
    return list;
}

// One conjugation pass: the ending rows cut from the word, the endings put
// back on each stem in turn ("" tries the bare stem; null-terminated) and the
// look-up mask.
struct ConjugationPass {
    const EndingRow* rows;
    int rowCount;
    const char* const* infinitives;
    uint16_t mask;
};

template <size_t N>
constexpr ConjugationPass Pass(const EndingRow (&rows)[N], const char* const* infinitives, uint16_t mask) {
    return ConjugationPass{rows, static_cast<int>(N), infinitives, mask};
}

// The passes in order, each stem with each of its endings in order; true at
// the first candidate the list holds (then written to the stem buffer).
template <size_t N>
bool TryConjugations(RuleWord& w, const ConjugationPass (&passes)[N]) {
    for (const ConjugationPass& pass : passes) {
        const StemLengths list = CollectStems(w, pass.rows, pass.rowCount);
        for (int i = 0; i < list.count; ++i) {
            for (const char* const* e = pass.infinitives; *e != nullptr; ++e) {
                if (w.TryStem(list.length[i], *e, pass.mask)) return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------- French

// â 0xE2, î 0xEE, è 0xE8. "inos" is the four letters i, n, o, s as one ending.
const char* const kFrEr1[] = {"a", "e", ""};
const char* const kFrEr2[] = {"ai", "as", "es", "ez", ""};
const char* const kFrEr3[] = {"ons", "ais", "ent", "iez", "ait", "ont", ""};
const char* const kFrEr4[] = {"inos", "\xE2tes", "\xE2mes", ""};
const char* const kFrEr5[] = {"\xE8rent", "aient", ""};
const EndingRow kFrenchEr[] = {{1, kFrEr1}, {2, kFrEr2}, {3, kFrEr3}, {4, kFrEr4}, {5, kFrEr5}};

const char* const kFrRe1[] = {"a", "s", ""};
const char* const kFrRe2[] = {"as", "ai", "is", "it", "ez", ""};
const char* const kFrRe3[] = {"ons", "ent", "ais", "iez", "ait", "ont", ""};
const char* const kFrRe4[] = {"inos", "\xEEtes", "\xEEmes", ""};
const char* const kFrRe5[] = {"aient", "irent", ""};
const EndingRow kFrenchRe[] = {{1, kFrRe1}, {2, kFrRe2}, {3, kFrRe3}, {4, kFrRe4}, {5, kFrRe5}};

const char* const kFrIr1[] = {"a", ""};
const char* const kFrIr2[] = {"as", "ai", "is", "it", "ez", ""};
const char* const kFrIr3[] = {"ons", "ais", "iez", "ait", "ont", ""};
const char* const kFrIr4[] = {"inos", "\xEEtes", "\xEEmes", ""};
const char* const kFrIr5[] = {"aient", "irent", "issez", ""};
const char* const kFrIr6[] = {"issons", "issent", ""};
const EndingRow kFrenchIr[] = {{1, kFrIr1}, {2, kFrIr2}, {3, kFrIr3}, {4, kFrIr4}, {5, kFrIr5}, {6, kFrIr6}};

// Each stem is tried with the infinitive ending, then (-ir) with "ons" and
// "ent", then bare.
const char* const kFrErForms[] = {"er", "", nullptr};
const char* const kFrReForms[] = {"re", "", nullptr};
const char* const kFrIrForms[] = {"ir", "ons", "ent", "", nullptr};
const ConjugationPass kFrenchPasses[] = {
    Pass(kFrenchEr, kFrErForms, 1), Pass(kFrenchRe, kFrReForms, 2), Pass(kFrenchIr, kFrIrForms, 4)};

// ---------------------------------------------------------------- Italian

// à 0xE0, ò 0xF2. Pass 1 keeps "imao" beside "iamo" and has no "avano", as the
// rule table was drawn up; "imao" ends no Italian word, so it never matches.
const char* const kItAre1[] = {"a", "i", "o", ""};
const char* const kItAre2[] = {"ai", ""};
const char* const kItAre3[] = {"ano", "aro", "ate", "ato", "ava", "avi", "era", "er\xF2", "ino", ""};
const char* const kItAre4[] = {"ammo", "ando", "asse", "assi", "aste", "asti", "erai", "erei", "iamo", "iate", "imao", ""};
const char* const kItAre5[] = {"arano", "arono", "avamo", "avate", "eremo", "erete", ""};
const char* const kItAre6[] = {"assero", "assimo", "eranno", "erebbe", "eremmo", "ereste", "eresti", ""};
const EndingRow kItalianAre[] = {{1, kItAre1}, {2, kItAre2}, {3, kItAre3}, {4, kItAre4}, {5, kItAre5}, {6, kItAre6}};

const char* const kItEre1[] = {"a", "e", "i", "o", ""};
const char* const kItEre2[] = {"ei", ""};
const char* const kItEre3[] = {"ano", "era", "er\xE0", "ete", "eva", "evi", "evo", "ino", "ono", "uto", ""};
const char* const kItEre4[] = {"emmo", "endo", "erai", "erei", "essi", "este", "esti", "iamo", "iate", ""};
const char* const kItEre5[] = {"eremo", "erete", "erono", "evamo", "evano", "evate", ""};
const char* const kItEre6[] = {"eranno", "erebbe", "eremmo", "ereste", "eresti", "essero", "essimo", ""};
const EndingRow kItalianEre[] = {{1, kItEre1}, {2, kItEre2}, {3, kItEre3}, {4, kItEre4}, {5, kItEre5}, {6, kItEre6}};

const char* const kItIre1[] = {"a", "e", "i", "o", ""};
const char* const kItIre2[] = {"ii", ""};
const char* const kItIre3[] = {"ano", "ira", "ir\xF2", "ite", "ito", "iva", "ivi", "ivo", "ono", ""};
const char* const kItIre4[] = {"endo", "iamo", "iate", "immo", "irai", "irei", "isse", "issi", "iste", "isti", ""};
const char* const kItIre5[] = {"iremo", "irete", "irono", "ivamo", "ivano", "ivate", ""};
const char* const kItIre6[] = {"iranno", "irebbe", "iremmo", "ireste", "iresti", "issero", "issimo", ""};
const EndingRow kItalianIre[] = {{1, kItIre1}, {2, kItIre2}, {3, kItIre3}, {4, kItIre4}, {5, kItIre5}, {6, kItIre6}};

const char* const kItAreForms[] = {"are", nullptr};
const char* const kItEreForms[] = {"ere", nullptr};
const char* const kItIreForms[] = {"ire", nullptr};
const ConjugationPass kItalianPasses[] = {
    Pass(kItalianAre, kItAreForms, 1), Pass(kItalianEre, kItEreForms, 2), Pass(kItalianIre, kItIreForms, 4)};

// ---------------------------------------------------------------- Spanish

// á 0xE1, é 0xE9, í 0xED.
const char* const kEsAr1[] = {"a", "o", ""};
const char* const kEsAr2[] = {"an", "as", ""};
const char* const kEsAr3[] = {"\xE1is", ""};
const char* const kEsAr4[] = {"amos", ""};
const EndingRow kSpanishAr[] = {{1, kEsAr1}, {2, kEsAr2}, {3, kEsAr3}, {4, kEsAr4}};

const char* const kEsEr1[] = {"e", "o", ""};
const char* const kEsEr2[] = {"en", "es", ""};
const char* const kEsEr3[] = {"\xE9is", ""};
const char* const kEsEr4[] = {"emos", ""};
const EndingRow kSpanishEr[] = {{1, kEsEr1}, {2, kEsEr2}, {3, kEsEr3}, {4, kEsEr4}};

const char* const kEsIr1[] = {"e", "o", ""};
const char* const kEsIr2[] = {"\xEDs", "en", "es", ""};
const char* const kEsIr4[] = {"imos", ""};
const EndingRow kSpanishIr[] = {{1, kEsIr1}, {2, kEsIr2}, {4, kEsIr4}};

const char* const kEsArForms[] = {"ar", nullptr};
const char* const kEsErForms[] = {"er", nullptr};
const char* const kEsIrForms[] = {"ir", nullptr};
const ConjugationPass kSpanishPasses[] = {
    Pass(kSpanishAr, kEsArForms, 2), Pass(kSpanishEr, kEsErForms, 4), Pass(kSpanishIr, kEsIrForms, 8)};

// ---------------------------------------------------------------- Portuguese

// One conjugation grid: five replacement forms (personal infinitive) and nine
// rows of five endings, one column per form; á 0xE1, â 0xE2, ã 0xE3, ê 0xEA,
// í 0xED. Two cells are given in their Portuguese spelling: the -ar imperfect
// "ávamos" (falávamos) and the -er conditional "eríamos" (comeríamos); written
// "áwamos" and "fríamos" they would match no verb form (or the wrong part of
// one, as in sofríamos).
struct ConjugationGrid {
    const char* forms[5];
    const char* cells[9][5];
};

const ConjugationGrid kPortugueseGrids[] = {
    {{"ar", "ares", "armos", "ardes", "arem"},
     {{"ei", "aste", "\xE1mos", "astes", "aram"},
      {"ara", "aras", "\xE1ramos", "\xE1reis", "aram"},
      {"ava", "avas", "\xE1vamos", "\xE1veis", "avam"},
      {"o", "as", "amos", "ais", "am"},
      {"arei", "ar\xE1s", "aremos", "areis", "ar\xE3o"},
      {"aria", "arias", "ar\xED" "amos", "ar\xED" "eis", "ariam"},
      {"asse", "asses", "\xE1ssemos", "\xE1sseis", "assem"},
      {"e", "es", "emos", "eis", "em"},
      {"ar", "ares", "armos", "ardes", "arem"}}},
    {{"er", "eres", "ermos", "erdes", "erem"},
     {{"i", "este", "emos", "estes", "eram"},
      {"era", "eras", "\xEAramos", "\xEAreis", "eram"},
      {"ia", "ias", "\xED" "amos", "\xED" "eis", "iam"},
      {"o", "es", "emos", "eis", "em"},
      {"erei", "er\xE1s", "eremos", "ereis", "er\xE3o"},
      {"eria", "erias", "er\xED" "amos", "er\xED" "eis", "eriam"},
      {"esse", "esses", "\xEAssemos", "\xEAsseis", "essem"},
      {"a", "as", "amos", "ais", "am"},
      {"er", "eres", "ermos", "erdes", "erem"}}},
    {{"ir", "ires", "irmos", "irdes", "irem"},
     {{"i", "iste", "imos", "istes", "iram"},
      {"ira", "iras", "\xEDramos", "\xEDreis", "iram"},
      {"ia", "ias", "\xED" "amos", "\xED" "eis", "iam"},
      {"o", "es", "imos", "is", "em"},
      {"irei", "ir\xE1s", "iremos", "ireis", "ir\xE3o"},
      {"iria", "irias", "ir\xED" "amos", "ir\xED" "eis", "iriam"},
      {"isse", "isses", "\xEDssemos", "\xEDsseis", "issem"},
      {"a", "as", "amos", "ais", "am"},
      {"ir", "ires", "irmos", "irdes", "irem"}}},
};

}  // namespace

int16_t StripFrenchSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageFrench) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w)) return -1;
    if (TryConjugations(w, kFrenchPasses)) return 0;
    // Elision: d' and l' before the word.
    if (w.length() >= 4 && (w.BeginsWith("d'") || w.BeginsWith("l'")) &&
        w.TryPiece(w.word(), 2, w.length() - 2, "", 8))
        return 0;
    return -1;
}

int16_t StripItalianSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageItalian) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w)) return -1;
    return TryConjugations(w, kItalianPasses) ? 0 : -1;
}

int16_t StripSpanishSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguageSpanish) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w)) return -1;
    const int n = w.length();
    if (n >= 3 && w.EndsWith("s")) {
        if (w.TryStem(n - 1, "", 1)) return 0;
        if (w.EndsWith("es") && w.TryStem(n - 2, "", 1)) return 0;
    }
    return TryConjugations(w, kSpanishPasses) ? 0 : -1;
}

int16_t StripPortugueseSuffixes(int16_t language, const char* word, char* stem) {
    if (language != base::kLanguagePortuguese) return -1;
    RuleWord w(language, word, stem, false);
    if (!ValidWord(w)) return -1;
    const int n = w.length();
    // Participles and gerunds.
    struct Participle {
        const char* three;
        const char* four;
        const char* infinitive;
        uint16_t mask;
    };
    const Participle participles[] = {{"ado", "ando", "ar", 1}, {"ido", "endo", "er", 2}, {"ido", "indo", "ir", 4}};
    for (const Participle& p : participles) {
        StemLengths list;
        if (n >= 4 && w.EndsWith(p.three)) list.Add(n - 3);
        if (n >= 5 && w.EndsWith(p.four)) list.Add(n - 4);
        for (int i = 0; i < list.count; ++i)
            if (w.TryStem(list.length[i], p.infinitive, p.mask)) return 0;
    }
    // Conjugated forms: column by column, row by row, from the folded copy.
    for (const ConjugationGrid& grid : kPortugueseGrids) {
        for (int column = 0; column < 5; ++column) {
            for (int row = 0; row < 9; ++row) {
                const char* ending = grid.cells[row][column];
                if (!w.EndsWith(ending)) continue;
                const int keep = n - static_cast<int>(std::strlen(ending));
                if (w.TryFolded(keep, grid.forms[column], 8)) return 0;
            }
        }
    }
    return -1;
}

}  // namespace lexiscope::words
