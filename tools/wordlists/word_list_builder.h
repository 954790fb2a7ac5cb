// Word-list builder: turns Debian word lists (one word per line, or the stems
// of a hunspell dictionary) into the engine's word-list files: words converted
// to the language's code page, folded to the form the readers compare, grouped
// by length, sorted, and written with their bucket header (and, for English,
// a per-word attribute mask). Shared by tools/build_word_lists.cpp and its test.
//
//   ListSpecs, FindListSpec           the files we build and where their words come from
//   ReadSourceWords                   words of a source file, as UTF-8 or raw bytes
//   PrepareWords                      code-page conversion, folding, filtering, sorting
//   EnglishWordMasks, AlnumWordMasks  attribute masks derived from the list itself
//   EnglishBaseForms, CompoundRoots   the derived lists (dicteng.dat, rootword_*.dat)
//   SerializePlain, SerializeAttributed   file images (SerializeAttributedPairs: from (word, mask) pairs)
//   BuildListFile                     all of the above for one file
//
// Notes
//  1. Storage form. Every national capital is folded to its small letter in the
//     code page; words of every list but English are folded to small letters
//     entirely. Words are letters of the code page, with apostrophes and
//     hyphens allowed between letters; words with digits, dots and the like
//     are left out. English keeps the ASCII capitals of names, because the English
//     recogniser matches an entry that begins with a capital only in that
//     capitalisation. A word whose bytes the reader's own case table would still
//     change, or that holds a space, a control byte or one of [ \ ] ^ _ ` (which
//     the readers' two foldings order differently), is dropped; so is a word
//     that does not convert to the code page or is longer than the list allows.
//  2. Order. Within a bucket words are sorted by their bytes with A-Z folded to
//     a-z, compared unsigned; ties (English only) by their raw bytes. Because the
//     stored words hold no national capitals, this is also the order of every
//     reader that folds national capitals on both sides. Words equal under
//     that folding are kept once: the one without a capital first letter when
//     there is one (it matches any capitalisation), else the one with the fewest
//     capitals; a capitalised twin would otherwise stop the English search
//     with "not found" when the bisection happens to land on it.
//  3. English masks (dict_eng.dat). Every word gets bit 3 (value 8, "listed"),
//     so that a plain look-up (mask 0xFFFF) finds it. The English suffix rules
//     are then run backwards over the list: for every word and every stem the
//     rules would try for it, when that stem is itself a list entry the stem gets
//     the bit its rule asks for: bit 0 (1) from the possessive rule ('s, s'),
//     bit 1 (2) from -er, -est, -ly, -able, un-, -ness and -less, bit 2 (4) from
//     -s, -ed and -ing. So a stem accepts an inflection only when the list holds
//     at least one word formed that way from it. A word with a doubled final
//     consonant ("better", "bigger", "running") gives its stem no bit: the rule
//     that finds "bet" in "better" also finds it in "beter", so such a bit
//     would make the misreading a word; the doubled word stays listed whole
//     unless another form gives the stem the bit. A list without any "'s" word
//     gives bit 0 to every word (possessives are then plausible everywhere).
//     The list then leaves out the words that the rules accept through a stem
//     it keeps ("houses", "running"), so that a listed word is a base form;
//     the stem's bit must come from another word too, so "summer", "letter"
//     and "dinner" stay; see EnglishListWithoutInflections.
//  4. dicteng.dat. The letters-and-digits instance's list holds base forms: the
//     English words of ASCII letters only, less those that its inflection rules
//     reduce to a shorter word of the list (a word is dropped when one of its
//     stems is kept; words are decided shortest first). Its masks are derived
//     the same way from its own rules: bit 0 from -s/-es/-ies, bit 1 from
//     -er/-est, bit 2 from -d/-ed/-ied and -ing; bit 3 on every word.
//  5. Root-word lists (German, Swedish, Finnish). A root is a word of the
//     language's list, 4 to 14 letters long, that ends at least one other word
//     of the list whose remaining head has at least 4 letters: the tails the
//     compound rules look for.
//  6. Hunspell dictionaries are read as their stems (the text before the flags),
//     without affix expansion, where the engine strips the language's suffixes
//     itself (Indonesian, the UTF-16 lists).
//  8. The other hunspell lists (Russian, Greek, Turkish, Czech, Slovak,
//     Romanian, Slovenian, Croatian, Hungarian) are expanded through their
//     affix rules and capped (hunspell_expander.h: stems first, then one more
//     form of every stem per round; the last round shortest first). Hungarian
//     and Czech take each stem's forms of one affix shortest first (their
//     rules put long derivations before the plural, or make more forms than
//     the cap leaves room for). Turkish stores its capitals as the instance
//     folds them (I as ı, İ as i; the others 0x20 up in the code page).
//  9. Word-per-line lists with a hunspell dictionary beside them (Spanish,
//     Italian) hold the union of the list's words and the dictionary's
//     expanded forms (Italian: of three letters or more), capped as in note
//     8: the Debian word lists hold mostly base forms, and a reader that
//     knows only "evaluar" rewrites a well-read "evalúa".
//  7. UTF-16 lists (Arabic, Thai, Vietnamese) hold the words of the script's
//     letters only (Arabic letters and vowel marks, Thai letters and marks,
//     Vietnamese Latin letters folded to small letters), sorted by unsigned
//     16-bit units; with no ASCII capitals stored, that is also the order of
//     the readers that fold ASCII case.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/base/letter_case.h"
#include "tools/wordlists/hunspell_expander.h"

namespace lexiscope::tools {

// Layout of a built file.
enum class ListForm : uint8_t {
    kPlain,                  // int32 header h[0..K-1], words
    kAttributed,             // 31-entry header, words, first-word indexes, masks
    kAttributedShortHeader,  // 30-entry header without h[0], same attribute area
    kUtf16,                  // int32 header counting 16-bit units, UTF-16LE words
};

// What the file holds, taken from its source list.
enum class ListContent : uint8_t {
    kAllWords,          // every usable word of the source
    kEnglishBaseForms,  // dicteng.dat: base forms with the letters-and-digits masks
    kCompoundRoots,     // rootword_*.dat: tails of compounds
};

// How the source file is written.
enum class SourceKind : uint8_t {
    kWordPerLine,     // /usr/share/dict style
    kHunspellStems,   // hunspell .dic: count line, then stem[/flags]
};

// The code pages of the engine's alphabetic languages.
// kUtf16 serves the Arabic, Thai and Vietnamese lists.
enum class CodePage : uint8_t { k1250, k1251, k1252, k1253, k1254, kUtf16 };

// One file we build.
struct ListSpec {
    const char* fileName;     // in the engine data folder
    ListForm form;
    ListContent content;
    CodePage codePage;
    uint16_t language;        // language number whose case table the readers use
    SourceKind sourceKind;
    const char* source;       // path relative to the dictionary or hunspell folder
    const char* encoding;     // source encoding; null: the hunspell .aff SET line
    const char* packageName;  // Debian package that installs the source
    // Hunspell sources: 0 reads the stems only; otherwise the affix rules are
    // expanded and at most this many words kept (hunspell_expander.h). With
    // `hunspell` set, the cap of that dictionary's expanded forms.
    size_t expandCap = 0;
    // Word-per-line sources: a hunspell dictionary (relative to the hunspell
    // folder) whose expanded forms are added to the list's words (note 9).
    const char* hunspell = nullptr;
    const char* hunspellPackage = nullptr;
    // Expanded hunspell sources: the order of each stem's forms (note 8).
    FormOrder formOrder = FormOrder::kRuleOrder;
    // Word-per-line sources with `hunspell`: the fewest letters of an added
    // form (shorter words come from the list alone); 0: any.
    size_t minAddedLetters = 0;
    // Expanded hunspell sources: the most forms one stem gives (note 4 of
    // hunspell_expander.h).
    size_t formsPerStem = kFormsPerStem;
};

// Longest word of each form: an attributed list ends with the 29-letter bucket;
// plain lists serve readers that look words up to 30 letters.
constexpr int kAttributedMaxLength = 29;
constexpr int kPlainMaxLength = 30;
constexpr int kPlainHeaderEntries = kPlainMaxLength + 2;
// UTF-16 lists: their readers look words up to 22 units (Arabic) and 20
// (Thai, Vietnamese); the header covers 25 like the engine interface's lists.
constexpr int kWideMaxLength = 25;
constexpr int kWideHeaderEntries = kWideMaxLength + 2;
constexpr int kAttributedHeaderEntries = 31;
constexpr int kAttributedWordArea = kAttributedHeaderEntries * 4;  // 124
constexpr int kShortHeaderEntries = 30;
constexpr int kShortHeaderWordArea = kShortHeaderEntries * 4;      // 120
constexpr int kFirstIndexEntries = 30;
// Attribute bits.
constexpr uint16_t kPossessiveBit = 1;
constexpr uint16_t kComparisonBit = 2;
constexpr uint16_t kInflectionBit = 4;
constexpr uint16_t kListedBit = 8;
// Suffix rules run on words of 3..30 letters; stems are looked up with 2..24
// letters (dict_eng.dat) and 2..25 letters (dicteng.dat).
constexpr size_t kEnglishRuleMinLength = 3;
constexpr size_t kEnglishRuleMaxLength = 30;
constexpr size_t kEnglishStemMaxLength = 24;
constexpr size_t kAlnumStemMaxLength = 25;
// Compound tails the root lists hold, and the shortest head before them.
constexpr size_t kRootMinLength = 4;
constexpr size_t kRootMaxLength = 14;
constexpr size_t kCompoundHeadMinLength = 4;
// Sources larger than this are refused (the largest Debian list is ~60 MB).
constexpr int64_t kMaxSourceBytes = int64_t{512} << 20;

// Words kept from an expanded hunspell dictionary (note 8), about 10 bytes a
// word. Russian, Turkish and Greek keep every form the expander makes
// (Russian 1,436,545, Turkish 1,258,265, Greek 826,861 words; 9 to 16 MB):
// their dictionaries hold 146,000, 371,000 and 827,000 entries, so a cap near
// the entry count left out most inflected forms ("данные", "массива",
// "dışında", "satırın", "değerleri"), and the dictionary passes then worked
// against correctly read words.
// Slovenian, Romanian and Croatian: a cap of 250,000 left Slovenian (247,000
// stems) with stems alone and Romanian and Croatian with few inflected forms;
// 2,000,000 keeps every Slovenian, Romanian and Croatian form. Slovak takes
// the same cap (the engine's own Slovak endings are verb endings: read as
// stems alone, the list knew no plural or case of a noun, "súbory",
// "súboru", "chyby", and the spelling pass rewrote "konfiguráciu" into
// "konfigurácia").
constexpr size_t kManyStemsCap = 2000000;
// Czech (261,000 stems): 2,000,000 forms in rule order kept every stem with
// its first forms ("souboru", "typu", "zahrne") but left out common ones
// ("alternativ", "použit", "zápornou"); its forms are taken shortest first
// (note 8), and 3,000,000 of them keep the negated forms as well ("nebude",
// "neplatné"), which 2,000,000 shortest first did not.
constexpr size_t kCzechCap = 3000000;
constexpr size_t kRussianCap = 2000000;
constexpr size_t kTurkishCap = 2000000;
// Turkish (371,000 stems) never reaches its cap: 64 forms of a stem in rule
// order left out common case forms of short stems ("tarafından",
// "hakkında", "koduyla", "önünde"); 256 of them make 1.35 million words.
constexpr size_t kTurkishFormsPerStem = 256;
constexpr size_t kGreekCap = 2000000;
// Hungarian: its rules make some 800 forms of one suffix for every one of
// 94,000 stems, derivations first, so the forms are taken shortest first
// (note 8). Read as stems alone, the list knew no plural ("adatok",
// "beállítások"), and the spelling pass rewrote well-read plurals into
// forms the engine's own endings accept ("beállításek"). 2,000,000 kept
// about twenty of the shortest forms of every stem (its plural, accusative
// and the commonest cases) but not the past forms ("engedélyezett",
// "változott"), which the endings then rewrote ("engedélyezelt" through
// "engedélyezel"); 4,000,000 keeps them. A form whose verbal prefix is
// followed by four letters or more comes after the stem's other forms: the
// reader finds "bemutat" and "megosztott" by "mutat" and "osztott", and such
// forms made over a third of a verb's shortest forms (24 of mutat's first
// 64), which kept past forms ("mutatott", "osztott", "ágyazott") out of the
// list. The inflections of derived words ("futtatása", "kapcsolók",
// "listáját") are two suffixes deep: a fifth of the Hungarian targets of the
// language training set were unknown to the word test, against one to three
// in a hundred in the other languages. The list takes the continuation
// suffixes of a stem's shortest suffixed forms (note 3 of the expander) and
// up to 128 forms of a stem, 8,000,000 in all (92 MB): 72 of the training
// set's 387 Hungarian targets are unknown, 90 before.
constexpr size_t kHungarianCap = 8000000;
constexpr size_t kHungarianFormsPerStem = 128;
static_assert(kLettersFoundAfterPrefix == static_cast<size_t>(alphabetic::eeu::kMinPrefixedRest),
              "the Hungarian list places last the prefixed forms the reader finds by their rest");
// Inflected forms added to the Spanish word list: above the 705,000 forms
// of Debian's es_ES (7 MB list); a cap of 250,000 left out verb forms
// such as "abortando" and "especifique".
constexpr size_t kSpanishCap = 750000;
// Inflected forms added to the Italian word list: Debian's witalian holds
// few infinitives ("impostare") and leaves out forms like "alternativo".
// Forms of one or two letters come from witalian alone: the expansion adds
// short words ("ii") that misread letters then spell ("II" for "Il").
constexpr size_t kItalianCap = 100000;
constexpr size_t kItalianMinAddedLetters = 3;

inline const std::vector<ListSpec>& ListSpecs() {
    using F = ListForm;
    using C = ListContent;
    using P = CodePage;
    using S = SourceKind;
    static const std::vector<ListSpec> specs = {
        {"dict_eng.dat", F::kAttributed, C::kAllWords, P::k1252, 5, S::kWordPerLine, "american-english", "UTF-8", "wamerican"},
        {"dicteng.dat", F::kAttributedShortHeader, C::kEnglishBaseForms, P::k1252, 5, S::kWordPerLine, "american-english", "UTF-8", "wamerican"},
        {"dict_fr.dat", F::kPlain, C::kAllWords, P::k1252, 6, S::kWordPerLine, "french", "UTF-8", "wfrench"},
        {"dict_ger.dat", F::kPlain, C::kAllWords, P::k1252, 7, S::kWordPerLine, "ngerman", "UTF-8", "wngerman"},
        {"rootword_ger.dat", F::kPlain, C::kCompoundRoots, P::k1252, 7, S::kWordPerLine, "ngerman", "UTF-8", "wngerman"},
        {"dict_dut.dat", F::kPlain, C::kAllWords, P::k1252, 8, S::kWordPerLine, "dutch", "UTF-8", "wdutch"},
        {"dict_it.dat", F::kPlain, C::kAllWords, P::k1252, 9, S::kWordPerLine, "italian", "UTF-8", "witalian",
         kItalianCap, "it_IT.dic", "hunspell-it", FormOrder::kRuleOrder, kItalianMinAddedLetters},
        {"dict_sp.dat", F::kPlain, C::kAllWords, P::k1252, 10, S::kWordPerLine, "spanish", "UTF-8", "wspanish",
         kSpanishCap, "es_ES.dic", "hunspell-es"},
        {"dict_swe.dat", F::kPlain, C::kAllWords, P::k1252, 11, S::kWordPerLine, "swedish", "ISO-8859-1", "wswedish"},
        {"rootword_swe.dat", F::kPlain, C::kCompoundRoots, P::k1252, 11, S::kWordPerLine, "swedish", "ISO-8859-1", "wswedish"},
        {"dict_pt.dat", F::kPlain, C::kAllWords, P::k1252, 12, S::kWordPerLine, "portuguese", "UTF-8", "wportuguese"},
        {"dict_no.dat", F::kPlain, C::kAllWords, P::k1252, 13, S::kWordPerLine, "bokmaal", "ISO-8859-1", "wnorwegian"},
        {"dict_dk.dat", F::kPlain, C::kAllWords, P::k1252, 14, S::kWordPerLine, "danish", "UTF-8", "wdanish"},
        {"dict_tky.dat", F::kPlain, C::kAllWords, P::k1254, 16, S::kHunspellStems, "tr_TR.dic", nullptr, "hunspell-tr",
         kTurkishCap, nullptr, nullptr, FormOrder::kRuleOrder, 0, kTurkishFormsPerStem},
        {"dict_ru.dat", F::kPlain, C::kAllWords, P::k1251, 17, S::kHunspellStems, "ru_RU.dic", nullptr, "hunspell-ru", kRussianCap},
        {"dict_po.dat", F::kPlain, C::kAllWords, P::k1250, 18, S::kWordPerLine, "polish", "UTF-8", "wpolish"},
        {"dict_hu.dat", F::kPlain, C::kAllWords, P::k1250, 19, S::kHunspellStems, "hu_HU.dic", nullptr, "hunspell-hu",
         kHungarianCap, nullptr, nullptr, FormOrder::kShortestSuffixedFirst, 0, kHungarianFormsPerStem},
        {"dict_ro.dat", F::kPlain, C::kAllWords, P::k1250, 21, S::kHunspellStems, "ro_RO.dic", nullptr, "hunspell-ro", kManyStemsCap},
        {"dict_cz.dat", F::kPlain, C::kAllWords, P::k1250, 22, S::kHunspellStems, "cs_CZ.dic", nullptr, "hunspell-cs",
         kCzechCap, nullptr, nullptr, FormOrder::kShortestDirectFirst},
        {"dict_sk.dat", F::kPlain, C::kAllWords, P::k1250, 23, S::kHunspellStems, "sk_SK.dic", nullptr, "hunspell-sk",
         kManyStemsCap},
        {"dict_slvn.dat", F::kPlain, C::kAllWords, P::k1250, 20, S::kHunspellStems, "sl_SI.dic", nullptr, "hunspell-sl", kManyStemsCap},
        {"dict_cr.dat", F::kPlain, C::kAllWords, P::k1250, 24, S::kHunspellStems, "hr_HR.dic", nullptr, "hunspell-hr", kManyStemsCap},
        {"dict_gr.dat", F::kPlain, C::kAllWords, P::k1253, 25, S::kHunspellStems, "el_GR.dic", nullptr, "hunspell-el", kGreekCap},
        {"dict_id.dat", F::kAttributed, C::kAllWords, P::k1252, 27, S::kHunspellStems, "id_ID.dic", nullptr, "hunspell-id"},
        {"dict_ar.dat", F::kUtf16, C::kAllWords, P::kUtf16, 28, S::kHunspellStems, "ar.dic", nullptr, "hunspell-ar"},
        {"dict_vn.dat", F::kUtf16, C::kAllWords, P::kUtf16, 30, S::kHunspellStems, "vi_VN.dic", nullptr, "hunspell-vi"},
        {"dict_th.dat", F::kUtf16, C::kAllWords, P::kUtf16, 32, S::kHunspellStems, "th_TH.dic", nullptr, "hunspell-th"},
    };
    return specs;
}

// The list description for a file name, or null.
inline const ListSpec* FindListSpec(const std::string& fileName) {
    for (const ListSpec& spec : ListSpecs())
        if (fileName == spec.fileName) return &spec;
    return nullptr;
}

inline const char* IconvName(CodePage page) {
    switch (page) {
        case CodePage::k1250: return "CP1250";
        case CodePage::k1251: return "CP1251";
        case CodePage::k1252: return "CP1252";
        case CodePage::k1253: return "CP1253";
        case CodePage::k1254: return "CP1254";
        case CodePage::kUtf16: return "UTF-16LE";
    }
    return "CP1252";
}

inline bool IsAsciiUpper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
inline uint8_t FoldAscii(uint8_t b) { return IsAsciiUpper(b) ? static_cast<uint8_t>(b + 0x20) : b; }

// Small-letter form of one code-page byte; ASCII capitals only when foldAscii.
inline uint8_t LowerInCodePage(CodePage page, uint8_t b, bool foldAscii) {
    if (IsAsciiUpper(b)) return foldAscii ? static_cast<uint8_t>(b + 0x20) : b;
    if (b < 0x80) return b;
    switch (page) {
        case CodePage::k1252:
        case CodePage::k1254:
            if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<uint8_t>(b + 0x20);
            if (b == 0x8A || b == 0x8C || b == 0x8E) return static_cast<uint8_t>(b + 0x10);
            if (b == 0x9F) return 0xFF;
            return b;
        case CodePage::k1250:
            if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<uint8_t>(b + 0x20);
            if (b == 0x8A || (b >= 0x8C && b <= 0x8F)) return static_cast<uint8_t>(b + 0x10);
            switch (b) {
                case 0xA3: return 0xB3;
                case 0xA5: return 0xB9;
                case 0xAA: return 0xBA;
                case 0xAF: return 0xBF;
                case 0xBC: return 0xBE;
                default: return b;
            }
        case CodePage::k1251:
            if (b >= 0xC0 && b <= 0xDF) return static_cast<uint8_t>(b + 0x20);
            if (b == 0x8A || (b >= 0x8C && b <= 0x8F) || b == 0x80) return static_cast<uint8_t>(b + 0x10);
            switch (b) {
                case 0xA8: return 0xB8;
                case 0x81: return 0x83;
                case 0xA1: return 0xA2;
                case 0xA3: return 0xBC;
                case 0xA5: return 0xB4;
                case 0xAA: return 0xBA;
                case 0xAF: return 0xBF;
                case 0xB2: return 0xB3;
                case 0xBD: return 0xBE;
                default: return b;
            }
        case CodePage::k1253:
            if (b >= 0xC1 && b <= 0xDB && b != 0xD2) return static_cast<uint8_t>(b + 0x20);
            if (b == 0xA2) return 0xDC;
            if (b >= 0xB8 && b <= 0xBA) return static_cast<uint8_t>(b + 0x25);
            if (b == 0xBC) return 0xFC;
            if (b == 0xBE || b == 0xBF) return static_cast<uint8_t>(b + 0x3F);
            return b;
        case CodePage::kUtf16:
            return b;
    }
    return b;
}

// Small-letter form of a Windows-1254 byte in Turkish: the dotless I lowers
// to the dotless ı (0xFD) and the dotted İ (0xDD) to the dotted i, the way
// the Turkish instance folds its words; the others as LowerInCodePage does.
inline uint8_t LowerTurkish(uint8_t b) {
    if (b == 'I') return 0xFD;
    if (b == 0xDD) return 'i';
    return LowerInCodePage(CodePage::k1254, b, true);
}

// Whether a byte of the code page is a letter: ASCII letters, the national
// capitals, their small forms, and the small letters without a capital.
inline bool ComputeIsLetter(CodePage page, uint8_t b) {
    if ((b >= 'a' && b <= 'z') || IsAsciiUpper(b)) return true;
    if (b < 0x80) return false;
    if (LowerInCodePage(page, b, true) != b) return true;
    for (int x = 0x80; x <= 0xFF; ++x)
        if (x != b && LowerInCodePage(page, static_cast<uint8_t>(x), true) == b) return true;
    switch (page) {
        case CodePage::k1252:
        case CodePage::k1254: return b == 0xDF || b == 0xFD;  // sharp s, dotless i
        case CodePage::k1250: return b == 0xDF;
        case CodePage::k1253: return b == 0xC0 || b == 0xE0 || b == 0xF2;  // iota/upsilon with dialytika and tonos, final sigma
        case CodePage::k1251:
        case CodePage::kUtf16: return false;
    }
    return false;
}

inline bool IsLetterInCodePage(CodePage page, uint8_t b) {
    struct Table {
        bool letter[5][256];
        Table() {
            for (int p = 0; p < 5; ++p)
                for (int x = 0; x < 256; ++x)
                    letter[p][x] = ComputeIsLetter(static_cast<CodePage>(p), static_cast<uint8_t>(x));
        }
    };
    static const Table table;
    return table.letter[static_cast<int>(page)][b];
}

// Whether a converted word is made of letters, with apostrophes and hyphens
// only between letters (no digits, dots or spaces).
inline bool IsLetterWord(CodePage page, const std::string& word) {
    for (size_t i = 0; i < word.size(); ++i) {
        const auto b = static_cast<uint8_t>(word[i]);
        if (IsLetterInCodePage(page, b)) continue;
        const bool inner = i > 0 && i + 1 < word.size();
        if (!(inner && (b == '\'' || b == '-'))) return false;
    }
    return true;
}

// Unsigned byte order with A-Z folded: the readers' comparison.
inline int CompareFolded(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = FoldAscii(static_cast<uint8_t>(a[i]));
        const int y = FoldAscii(static_cast<uint8_t>(b[i]));
        if (x != y) return x - y;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

inline std::string FoldedKey(const std::string& word) {
    std::string key = word;
    for (char& c : key) c = static_cast<char>(FoldAscii(static_cast<uint8_t>(c)));
    return key;
}

// Words of a source file (bytes in the source encoding, without line ends).
// Hunspell stems drop the count line and everything from the first '/', tab
// or space. encodingOut receives the source's encoding (for hunspell the
// .aff SET line, ISO8859-1 when absent; the .aff is read whole, so an affix
// file with a line that does not read is refused too). False, with `error`
// set, when a file cannot be read.
inline bool ReadSourceWords(const std::string& path, const ListSpec& spec, std::vector<std::string>& words,
                            std::string& encodingOut, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const int64_t size = in ? static_cast<int64_t>(in.tellg()) : -1;
    if (size < 0 || size > kMaxSourceBytes) {
        error = "cannot read " + path;
        return false;
    }
    in.seekg(0);
    encodingOut = spec.encoding != nullptr ? spec.encoding : "ISO-8859-1";
    if (spec.sourceKind == SourceKind::kHunspellStems && spec.encoding == nullptr) {
        AffixRules rules;
        const std::string affPath = path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + ".aff";
        if (!ReadAffixRules(affPath, rules, error)) return false;
        encodingOut = rules.encoding;
    }
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (spec.sourceKind == SourceKind::kHunspellStems) {
            if (first) {
                first = false;
                continue;  // entry count
            }
            const size_t cut = line.find_first_of("/\t ");
            if (cut != std::string::npos) line.resize(cut);
        }
        if (!line.empty()) words.push_back(line);
    }
    return true;
}

inline int CapitalCount(const std::string& w) {
    return static_cast<int>(std::count_if(w.begin(), w.end(), [](char c) { return IsAsciiUpper(static_cast<uint8_t>(c)); }));
}

// Whether `a` is the better one of two words equal under folding (note 2).
inline bool PreferredTwin(const std::string& a, const std::string& b) {
    const bool aSmall = !IsAsciiUpper(static_cast<uint8_t>(a[0]));
    const bool bSmall = !IsAsciiUpper(static_cast<uint8_t>(b[0]));
    if (aSmall != bSmall) return aSmall;
    const int ca = CapitalCount(a), cb = CapitalCount(b);
    if (ca != cb) return ca < cb;
    return a < b;
}

// Sorts words by length, then folded bytes, then raw bytes.
inline void SortWords(std::vector<std::string>& words) {
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return a.size() < b.size();
        const int c = CompareFolded(a, b);
        if (c != 0) return c < 0;
        return a < b;
    });
}

// Converts source words to the list's code page, folds and filters them, keeps
// one of each folded group and sorts them (notes 1 and 2). Returns the words.
// Romanian s and t with comma below (U+0218..U+021B, UTF-8) as the cedilla
// letters Windows-1250 has (U+015E, U+015F, U+0162, U+0163).
inline std::string CommaToCedilla(const std::string& utf8) {
    std::string out = utf8;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (static_cast<uint8_t>(out[i]) != 0xC8) continue;
        const auto b = static_cast<uint8_t>(out[i + 1]);
        if (b < 0x98 || b > 0x9B) continue;
        static constexpr uint8_t kCedilla[4][2] = {{0xC5, 0x9E}, {0xC5, 0x9F}, {0xC5, 0xA2}, {0xC5, 0xA3}};
        out[i] = static_cast<char>(kCedilla[b - 0x98][0]);
        out[i + 1] = static_cast<char>(kCedilla[b - 0x98][1]);
        ++i;
    }
    return out;
}

// One source word as the list stores it (code page, folded, filtered; note 1),
// or empty when it is not usable.
inline std::string PrepareOne(const ListSpec& spec, Converter& convert, const std::string& raw, int maxLength) {
    const bool keepAsciiCapitals = spec.language == 5;
    std::string word = convert.Convert(spec.codePage == CodePage::k1250 ? CommaToCedilla(raw) : raw);
    if (word.empty() || static_cast<int>(word.size()) > maxLength || !IsLetterWord(spec.codePage, word)) return {};
    for (char& c : word) {
        uint8_t b = spec.codePage == CodePage::k1254 ? LowerTurkish(static_cast<uint8_t>(c))
                                                     : LowerInCodePage(spec.codePage, static_cast<uint8_t>(c), !keepAsciiCapitals);
        c = static_cast<char>(b);
        const bool orderedDifferently = b >= 0x5B && b <= 0x60;
        const bool unfoldedByReader = b >= 0x80 && base::ToLowerForLanguage(spec.language, b) != b;
        if (b <= 0x20 || b == 0x7F || orderedDifferently || unfoldedByReader) return {};
    }
    return word;
}

inline std::vector<std::string> PrepareWords(const ListSpec& spec, const std::vector<std::string>& source,
                                             const std::string& encoding, int maxLength) {
    Converter convert(IconvName(spec.codePage), encoding.c_str());
    // Folded key -> chosen spelling; the words are sorted afterwards, so the
    // map's own order does not matter.
    std::unordered_map<std::string, std::string> byKey;
    byKey.reserve(source.size());
    for (const std::string& raw : source) {
        std::string word = PrepareOne(spec, convert, raw, maxLength);
        if (word.empty()) continue;
        const std::string key = FoldedKey(word);
        auto it = byKey.find(key);
        if (it == byKey.end()) byKey.emplace(key, word);
        else if (PreferredTwin(word, it->second)) it->second = word;
    }
    std::vector<std::string> words;
    words.reserve(byKey.size());
    for (auto& entry : byKey) words.push_back(std::move(entry.second));
    SortWords(words);
    return words;
}

// The capped forms of an expanded hunspell source (note 8), as UTF-8. False,
// with `error` set, when the .aff or the .dic cannot be read or has a line
// that does not read.
inline bool ReadExpandedWords(const std::string& path, const ListSpec& spec, int maxLength,
                              std::vector<std::string>& words, std::string& error) {
    AffixRules rules;
    const std::string affPath = path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + ".aff";
    if (!ReadAffixRules(affPath, rules, error)) return false;
    std::vector<HunspellStem> stems;
    if (!ReadHunspellStems(path, rules, stems, error)) return false;
    Converter convert(IconvName(spec.codePage), "UTF-8");
    words = ExpandDictionary(
        rules, stems, spec.expandCap,
        [&](const std::string& utf8) {
            const std::string word = PrepareOne(spec, convert, utf8, maxLength);
            return word.empty() ? std::string() : FoldedKey(word);
        },
        spec.formOrder, spec.formsPerStem);
    return true;
}

// Finds list words the way the English readers do: an entry that begins with
// a capital matches only its own spelling, any other entry any capitalisation.
class EnglishIndex {
public:
    EnglishIndex(const std::vector<std::string>& words, size_t maxStem) : maxStem_(maxStem) {
        for (size_t i = 0; i < words.size(); ++i) {
            if (IsAsciiUpper(static_cast<uint8_t>(words[i][0]))) exact_.emplace(words[i], i);
            else folded_.emplace(FoldedKey(words[i]), i);
        }
    }
    // Index of the entry a stem finds, or -1 (also for stems of 1 or too many letters).
    int64_t Find(const std::string& stem) const {
        if (stem.size() < 2 || stem.size() > maxStem_) return -1;
        auto f = folded_.find(FoldedKey(stem));
        if (f != folded_.end()) return static_cast<int64_t>(f->second);
        auto e = exact_.find(stem);
        return e != exact_.end() ? static_cast<int64_t>(e->second) : -1;
    }

private:
    size_t maxStem_;
    std::unordered_map<std::string, size_t> exact_;
    std::unordered_map<std::string, size_t> folded_;
};

inline bool EndsWith(const std::string& w, const char* tail) {
    const size_t t = std::strlen(tail);
    return w.size() >= t && w.compare(w.size() - t, t, tail) == 0;
}

// One stem that a suffix rule tries for a word, with the mask the rule asks for;
// doubled: the stem of a doubled final consonant ("bigger" -> "big").
struct StemTrial {
    std::string stem;
    uint16_t mask;
    bool doubled = false;
};

// Every stem the English recogniser's suffix rules try for `word`, in order.
inline std::vector<StemTrial> EnglishSuffixStems(const std::string& word) {
    std::vector<StemTrial> out;
    const size_t n = word.size();
    if (n < kEnglishRuleMinLength || n > kEnglishRuleMaxLength) return out;
    const std::string w = FoldedKey(word);
    auto stem = [&](size_t k) { return word.substr(0, k); };
    if (EndsWith(w, "s")) {
        out.push_back({stem(n - 1), 5});
        if (EndsWith(w, "es")) {
            out.push_back({stem(n - 2), 5});
            if (n >= 4 && EndsWith(w, "ies")) out.push_back({stem(n - 3) + "y", 5});
        }
    }
    const struct { const char* tail; uint16_t mask; } pairs[] = {{"ed", 5}, {"er", 2}};
    for (const auto& p : pairs) {
        if (!EndsWith(w, p.tail)) continue;
        out.push_back({stem(n - 1), p.mask});
        out.push_back({stem(n - 2), p.mask});
        if (n >= 4 && w[n - 3] == 'i') out.push_back({stem(n - 3) + "y", p.mask});
        if (n >= 5 && w[n - 4] == w[n - 3]) out.push_back({stem(n - 3), p.mask, true});
    }
    if (EndsWith(w, "ly")) out.push_back({stem(n - 2), 2});
    bool possessive = true;
    if (n > 4) {
        if (EndsWith(w, "est")) {
            out.push_back({stem(n - 2), 2});
            out.push_back({stem(n - 3), 2});
            if (EndsWith(w, "iest")) out.push_back({stem(n - 4) + "y", 2});
            if (n >= 6 && w[n - 5] == w[n - 4]) out.push_back({stem(n - 4), 2, true});
        }
        if (EndsWith(w, "ing")) {
            out.push_back({stem(n - 3), 5});
            out.push_back({stem(n - 3) + "e", 5});
            if (n >= 6 && w[n - 5] == w[n - 4]) out.push_back({stem(n - 4), 5, true});
        }
        if (n >= 6) {
            if (EndsWith(w, "able")) {
                out.push_back({stem(n - 4), 2});
                if (w.rfind("un", 0) == 0) out.push_back({stem(n - 4).substr(2), 2});
            }
            if (EndsWith(w, "ness")) out.push_back({stem(n - 4), 7});
            if (EndsWith(w, "less")) out.push_back({stem(n - 4), 7});
        }
    } else {
        possessive = false;
    }
    if (n >= 4 && w.rfind("un", 0) == 0) out.push_back({word.substr(2), 2});
    if (possessive && n >= 5 && (EndsWith(w, "'s") || EndsWith(w, "s'"))) out.push_back({stem(n - 2), 1});
    return out;
}

// Every stem the letters-and-digits instance's inflection rules try for `word`.
inline std::vector<StemTrial> AlnumInflectionStems(const std::string& word) {
    std::vector<StemTrial> out;
    const size_t n = word.size();
    const std::string w = FoldedKey(word);
    auto cut = [&](size_t k) { return word.substr(0, n - k); };
    if (EndsWith(w, "s")) {
        out.push_back({cut(1), 5});
        if (n >= 2 && EndsWith(w, "es")) {
            out.push_back({cut(2), 5});
            if (n >= 3 && EndsWith(w, "ies")) out.push_back({cut(3) + "y", 5});
        }
    } else if (EndsWith(w, "d")) {
        out.push_back({cut(1), 4});
        if (n >= 2 && EndsWith(w, "ed")) {
            out.push_back({cut(2), 4});
            if (n >= 3 && EndsWith(w, "ied")) out.push_back({cut(3) + "y", 4});
        }
    } else if (n >= 2 && EndsWith(w, "er")) {
        out.push_back({cut(1), 2});
        out.push_back({cut(2), 2});
        if (n >= 3 && EndsWith(w, "ier")) out.push_back({cut(3) + "y", 2});
    } else if (n >= 3 && EndsWith(w, "est")) {
        out.push_back({cut(2), 2});
        out.push_back({cut(3), 2});
        if (n >= 4 && EndsWith(w, "iest")) out.push_back({cut(4) + "y", 2});
    } else if (n >= 3 && EndsWith(w, "ing")) {
        out.push_back({cut(3), 4});
        out.push_back({cut(3) + "e", 4});
        if (n >= 5 && w[n - 4] == w[n - 5]) out.push_back({cut(4), 4});
    }
    return out;
}

// The bit a rule's mask sets on a stem that the list holds.
inline uint16_t EnglishBitFor(uint16_t ruleMask) {
    switch (ruleMask) {
        case 1: return kPossessiveBit;
        case 5: return kInflectionBit;
        default: return kComparisonBit;  // 2 (-er, -est, -ly, -able, un-), 7 (-ness, -less)
    }
}
inline uint16_t AlnumBitFor(uint16_t ruleMask) {
    switch (ruleMask) {
        case 5: return kPossessiveBit;  // -s forms (bit 0 of mask 5)
        case 4: return kInflectionBit;
        default: return kComparisonBit;
    }
}

// dict_eng.dat masks (note 3), one per word in list order.
inline std::vector<uint16_t> EnglishWordMasks(const std::vector<std::string>& words) {
    std::vector<uint16_t> masks(words.size(), kListedBit);
    const bool anyPossessive =
        std::any_of(words.begin(), words.end(), [](const std::string& w) { return EndsWith(w, "'s"); });
    if (!anyPossessive)
        for (uint16_t& m : masks) m |= kPossessiveBit;
    const EnglishIndex index(words, kEnglishStemMaxLength);
    for (const std::string& word : words) {
        for (const StemTrial& trial : EnglishSuffixStems(word)) {
            if (trial.doubled) continue;
            const int64_t at = index.Find(trial.stem);
            if (at >= 0) masks[static_cast<size_t>(at)] |= EnglishBitFor(trial.mask);
        }
    }
    return masks;
}

// Which list words gave each stem each rule bit (EnglishWordMasks run again):
// the first giver and whether there was another one. A word counts as giver
// only for the first listed stem its rules find for a bit ("diner" gives the
// -er bit to "dine", not to "din").
class StemBitGivers {
public:
    StemBitGivers(const std::vector<std::string>& words, const EnglishIndex& index) {
        for (size_t i = 0; i < words.size(); ++i) {
            uint16_t given = 0;
            for (const StemTrial& trial : EnglishSuffixStems(words[i])) {
                if (trial.doubled) continue;
                const int64_t at = index.Find(trial.stem);
                const uint16_t bit = EnglishBitFor(trial.mask);
                if (at < 0 || (given & bit) != 0) continue;
                given |= bit;
                auto [it, added] = givers_.emplace(Key(at, bit), Givers{i, false});
                if (!added && it->second.first != i) it->second.several = true;
            }
        }
    }
    // Whether a word other than `word` gave the stem the bit. Of the bits no
    // word gave as its first stem, only the possessive one counts (every word
    // has it when the list has no "'s" word); a bit that came from a later
    // stem ("diner" also gives "din" the -er bit) or none says nothing.
    bool ByAnother(int64_t stem, uint16_t bit, size_t word) const {
        auto it = givers_.find(Key(stem, bit));
        if (it == givers_.end()) return bit == kPossessiveBit;
        return it->second.several || it->second.first != word;
    }

private:
    struct Givers {
        size_t first;
        bool several;
    };
    static uint64_t Key(int64_t stem, uint16_t bit) { return (static_cast<uint64_t>(stem) << 4) | bit; }
    std::unordered_map<uint64_t, Givers> givers_;
};

// Whether the English recogniser accepts words[i], checked as `word`, through
// one of its stems in a way that shows the word is an inflection: for each
// rule bit, the first listed stem the rules find (as StemBitGivers counts
// them) is kept, its mask shares a bit with the rule's mask, and that bit came
// from another word of the list too (not needed for the possessive endings).
// A bit that only this word gave says nothing of the stem ("summer" alone
// gives "sum" the -er bit; "bigger" has "biggest" beside it). Entries that
// begin with a capital match only their own spelling, the others any
// capitalisation.
inline bool AcceptedThroughStem(const std::string& word, size_t i, const EnglishIndex& index,
                                const std::vector<uint16_t>& masks, const std::vector<bool>& kept,
                                const StemBitGivers& givers) {
    uint16_t seen = 0;
    for (const StemTrial& trial : EnglishSuffixStems(word)) {
        const int64_t at = index.Find(trial.stem);
        const uint16_t ruleBit = EnglishBitFor(trial.mask);
        if (at < 0 || (seen & ruleBit) != 0) continue;
        seen |= ruleBit;
        if (!kept[static_cast<size_t>(at)]) continue;
        const uint16_t shared = masks[static_cast<size_t>(at)] & trial.mask;
        if (trial.mask == kPossessiveBit && shared != 0) return true;  // 's and s' never end a base form
        for (uint16_t bit = 1; bit <= kInflectionBit; bit = static_cast<uint16_t>(bit << 1))
            if ((shared & bit) != 0 && givers.ByAnother(at, bit, i)) return true;
    }
    return false;
}

// dict_eng.dat (note 3): leaves out the words the suffix rules accept through
// a kept stem anyway, so that a listed word is a base form. Words are decided
// shortest first (every stem is shorter than its word), so a word is left out
// only when a stem that stays in the list accepts it: every word of the whole
// list stays known. A small-letter entry matches any capitalisation, so it is
// checked in small letters (whose stems can only be small-letter entries); a
// capitalised entry matches only its own spelling and is checked in it. The
// masks stay those of the whole list.
inline void EnglishListWithoutInflections(const std::vector<std::string>& words, const std::vector<uint16_t>& masks,
                                          std::vector<std::string>& keptWords, std::vector<uint16_t>& keptMasks) {
    const EnglishIndex index(words, kEnglishStemMaxLength);
    const StemBitGivers givers(words, index);
    std::vector<bool> kept(words.size(), true);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool capitalised = IsAsciiUpper(static_cast<uint8_t>(w[0]));
        kept[i] = !AcceptedThroughStem(capitalised ? w : FoldedKey(w), i, index, masks, kept, givers);
    }
    keptWords.clear();
    keptMasks.clear();
    for (size_t i = 0; i < words.size(); ++i) {
        if (!kept[i]) continue;
        keptWords.push_back(words[i]);
        keptMasks.push_back(masks[i]);
    }
}

inline bool IsAsciiLetterWord(const std::string& w) {
    return std::all_of(w.begin(), w.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// dicteng.dat (note 4): base forms and their masks, from the prepared English words.
inline void EnglishBaseForms(const std::vector<std::string>& english, std::vector<std::string>& words,
                             std::vector<uint16_t>& masks) {
    std::vector<std::string> letters;
    for (const std::string& w : english)
        if (w.size() >= 2 && IsAsciiLetterWord(w)) letters.push_back(w);
    // Masks from the rules run backwards over every letter word.
    std::vector<uint16_t> allMasks(letters.size(), kListedBit);
    const EnglishIndex all(letters, kAlnumStemMaxLength);
    for (const std::string& word : letters) {
        for (const StemTrial& trial : AlnumInflectionStems(word)) {
            const int64_t at = all.Find(trial.stem);
            if (at >= 0) allMasks[static_cast<size_t>(at)] |= AlnumBitFor(trial.mask);
        }
    }
    // Shortest first (the list is sorted by length): drop words with a kept stem.
    std::unordered_set<size_t> kept;
    for (size_t i = 0; i < letters.size(); ++i) {
        bool derived = false;
        for (const StemTrial& trial : AlnumInflectionStems(letters[i])) {
            const int64_t at = all.Find(trial.stem);
            if (at >= 0 && kept.count(static_cast<size_t>(at)) != 0) {
                derived = true;
                break;
            }
        }
        if (!derived) kept.insert(i);
    }
    words.clear();
    masks.clear();
    for (size_t i = 0; i < letters.size(); ++i) {
        if (kept.count(i) == 0) continue;
        words.push_back(letters[i]);
        masks.push_back(allMasks[i]);
    }
}

// Root-word list (note 5) from the prepared (folded) words of the language.
inline std::vector<std::string> CompoundRoots(const std::vector<std::string>& words) {
    std::unordered_set<std::string> all(words.begin(), words.end());
    std::unordered_set<std::string> roots;
    for (const std::string& w : words) {
        const size_t n = w.size();
        for (size_t t = kRootMinLength; t <= kRootMaxLength && t + kCompoundHeadMinLength <= n; ++t) {
            std::string tail = w.substr(n - t);
            if (all.count(tail) != 0) roots.insert(std::move(tail));
        }
    }
    std::vector<std::string> out(roots.begin(), roots.end());
    SortWords(out);
    return out;
}

inline void PutI32(std::string& out, size_t at, int64_t value) {
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Word area and per-length bucket starts: starts[n] = relative offset of the
// first word of length n, for n = 1 .. maxLength + 1; firsts[n] = its index.
struct WordArea {
    std::string bytes;
    std::vector<int64_t> starts;
    std::vector<int64_t> firsts;
};

inline WordArea BuildWordArea(const std::vector<std::string>& words, int maxLength) {
    WordArea area;
    area.starts.assign(static_cast<size_t>(maxLength) + 2, 0);
    area.firsts.assign(static_cast<size_t>(maxLength) + 2, 0);
    size_t i = 0;
    for (int n = 1; n <= maxLength + 1; ++n) {
        area.starts[n] = static_cast<int64_t>(area.bytes.size());
        area.firsts[n] = static_cast<int64_t>(i);
        while (i < words.size() && static_cast<int>(words[i].size()) == n) area.bytes += words[i++];
    }
    return area;
}

// Plain form: h[0] the word count, h[1] the word-area offset, h[n] the bucket
// of length n (n = 2 .. 31; h[31] is the end of the 30-letter bucket).
inline std::string SerializePlain(const std::vector<std::string>& words) {
    const WordArea area = BuildWordArea(words, kPlainMaxLength);
    std::string out(kPlainHeaderEntries * 4, '\0');
    PutI32(out, 0, static_cast<int64_t>(words.size()));
    PutI32(out, 4, kPlainHeaderEntries * 4);
    for (int n = 2; n < kPlainHeaderEntries; ++n) PutI32(out, 4 * n, area.starts[n]);
    return out + area.bytes;
}

// Attributed forms: header (31 entries with h[0] = word count, or the
// 30-entry header without it), words, 30 first-word indexes, one mask per word.
inline std::string SerializeAttributed(const std::vector<std::string>& words, const std::vector<uint16_t>& masks,
                                       bool shortHeader) {
    const WordArea area = BuildWordArea(words, kAttributedMaxLength);
    std::string out;
    if (shortHeader) {
        out.assign(kShortHeaderWordArea, '\0');
        for (int n = 1; n <= kShortHeaderEntries; ++n) PutI32(out, 4 * (n - 1), area.starts[n]);
    } else {
        out.assign(kAttributedWordArea, '\0');
        PutI32(out, 0, static_cast<int64_t>(words.size()));
        PutI32(out, 4, kAttributedWordArea);
        for (int n = 2; n < kAttributedHeaderEntries; ++n) PutI32(out, 4 * n, area.starts[n]);
    }
    out += area.bytes;
    const size_t attributes = out.size();
    out.resize(attributes + kFirstIndexEntries * 4 + masks.size() * 2, '\0');
    for (int n = 1; n <= kFirstIndexEntries; ++n) PutI32(out, attributes + 4 * (n - 1), area.firsts[n]);
    for (size_t i = 0; i < masks.size(); ++i) {
        out[attributes + kFirstIndexEntries * 4 + 2 * i] = static_cast<char>(masks[i] & 0xFF);
        out[attributes + kFirstIndexEntries * 4 + 2 * i + 1] = static_cast<char>(masks[i] >> 8);
    }
    return out;
}

// The attributed form of (word, mask) pairs given in any order: the words
// sorted as the readers expect, each with its own mask.
inline std::string SerializeAttributedPairs(const std::vector<std::pair<std::string, uint16_t>>& entries,
                                            bool shortHeader) {
    std::vector<std::string> words;
    for (const auto& e : entries) words.push_back(e.first);
    SortWords(words);
    std::vector<uint16_t> masks;
    for (const std::string& w : words)
        for (const auto& e : entries)
            if (e.first == w) masks.push_back(e.second);
    return SerializeAttributed(words, masks, shortHeader);
}

// Small-letter form of a Vietnamese (Latin) UTF-16 unit: ASCII, Latin-1,
// Latin Extended-A pairs, O and U with horn, and the Latin Extended
// Additional block of Vietnamese letters (even capital, odd small).
inline uint16_t LowerVietnamese(uint16_t u) {
    if (u < 0x80) return IsAsciiUpper(static_cast<uint8_t>(u)) ? static_cast<uint16_t>(u + 0x20) : u;
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<uint16_t>(u + 0x20);
    if (u >= 0x100 && u <= 0x137 && u % 2 == 0) return static_cast<uint16_t>(u + 1);
    if (u >= 0x14A && u <= 0x177 && u % 2 == 0) return static_cast<uint16_t>(u + 1);
    if (u == 0x1A0 || u == 0x1AF) return static_cast<uint16_t>(u + 1);
    if (u >= 0x1EA0 && u <= 0x1EF9 && u % 2 == 0) return static_cast<uint16_t>(u + 1);
    return u;
}

// Whether a UTF-16 unit is a letter (or mark) of the list's script.
inline bool IsWideLetter(uint16_t language, uint16_t u) {
    switch (language) {
        case 28: return u >= 0x0621 && u <= 0x0652;  // Arabic letters and vowel marks
        case 32: return u >= 0x0E01 && u <= 0x0E4E;  // Thai letters, vowels and tone marks
        default:                                      // Vietnamese: Latin letters
            return (u >= 'a' && u <= 'z') || (u >= 0xDF && u <= 0xFF && u != 0xF7) || (u >= 0x101 && u <= 0x1B0) ||
                   (u >= 0x1EA1 && u <= 0x1EF9);
    }
}

// UTF-16 words: converted, folded (Vietnamese), filtered to the script's
// letters and sorted by unsigned unit order, one of each.
inline std::vector<std::u16string> PrepareWideWords(const ListSpec& spec, const std::vector<std::string>& source,
                                                    const std::string& encoding) {
    Converter convert("UTF-16LE", encoding.c_str());
    std::vector<std::u16string> words;
    for (const std::string& raw : source) {
        const std::string bytes = convert.Convert(raw);
        if (bytes.empty() || bytes.size() % 2 != 0 || bytes.size() / 2 > static_cast<size_t>(kWideMaxLength)) continue;
        std::u16string word(bytes.size() / 2, u'\0');
        bool usable = true;
        for (size_t i = 0; i < word.size(); ++i) {
            uint16_t u = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                               (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
            if (spec.language == 30) u = LowerVietnamese(u);
            if (!IsWideLetter(spec.language, u)) usable = false;
            word[i] = static_cast<char16_t>(u);
        }
        if (usable) words.push_back(std::move(word));
    }
    std::sort(words.begin(), words.end(), [](const std::u16string& a, const std::u16string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// UTF-16 form: h[0] the word count, h[1] the word-area offset in bytes, h[n]
// the bucket of length n in units (n = 2 .. 26), then the words as UTF-16LE.
inline std::string SerializeWide(const std::vector<std::u16string>& words) {
    std::string out(kWideHeaderEntries * 4, '\0');
    PutI32(out, 0, static_cast<int64_t>(words.size()));
    PutI32(out, 4, kWideHeaderEntries * 4);
    int64_t units = 0;
    size_t i = 0;
    for (int n = 1; n <= kWideMaxLength + 1; ++n) {
        if (n >= 2) PutI32(out, 4 * n, units);
        for (; i < words.size() && static_cast<int>(words[i].size()) == n; ++i) {
            for (char16_t u : words[i]) {
                out.push_back(static_cast<char>(u & 0xFF));
                out.push_back(static_cast<char>(u >> 8));
            }
            units += n;
        }
    }
    return out;
}

// Characters of a UTF-8 word (its bytes that start a character).
inline size_t Utf8Length(const std::string& utf8) {
    size_t n = 0;
    for (const char c : utf8) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Builds one file's bytes from its source, found under dictDir (word-per-line
// lists) or hunspellDir (hunspell stems). False, with `error` set, when the
// source cannot be read or its encoding converted.
inline bool BuildListFile(const ListSpec& spec, const std::string& dictDir, const std::string& hunspellDir,
                          std::string& bytes, std::string& error) {
    const std::string folder = spec.sourceKind == SourceKind::kHunspellStems ? hunspellDir : dictDir;
    const std::string path = folder + "/" + spec.source;
    std::vector<std::string> source;
    std::string encoding;
    if (spec.expandCap > 0 && spec.sourceKind == SourceKind::kHunspellStems) {
        const int longest = spec.form == ListForm::kPlain ? kPlainMaxLength : kAttributedMaxLength;
        if (!ReadExpandedWords(path, spec, longest, source, error)) {
            error += std::string(" (package ") + spec.packageName + ")";
            return false;
        }
        bytes = SerializePlain(PrepareWords(spec, source, "UTF-8", longest));
        return true;
    }
    if (!ReadSourceWords(path, spec, source, encoding, error)) {
        error += std::string(" (package ") + spec.packageName + ")";
        return false;
    }
    if (!Converter(IconvName(spec.codePage), encoding.c_str()).ok()) {
        error = "no conversion from " + encoding + " to " + IconvName(spec.codePage);
        return false;
    }
    if (spec.hunspell != nullptr && spec.sourceKind == SourceKind::kWordPerLine) {
        // The expanded forms come as UTF-8: bring the list's words to UTF-8 too.
        if (encoding != "UTF-8") {
            Converter toUtf8("UTF-8", encoding.c_str());
            if (!toUtf8.ok()) {
                error = "no conversion from " + encoding + " to UTF-8";
                return false;
            }
            for (std::string& word : source) word = toUtf8.Convert(word);
            encoding = "UTF-8";
        }
        const std::string extraPath = hunspellDir + "/" + spec.hunspell;
        const int longest = spec.form == ListForm::kPlain ? kPlainMaxLength : kAttributedMaxLength;
        std::vector<std::string> forms;
        if (!ReadExpandedWords(extraPath, spec, longest, forms, error)) {
            error += std::string(" (package ") + spec.hunspellPackage + ")";
            return false;
        }
        for (std::string& form : forms) {
            if (spec.minAddedLetters == 0 || Utf8Length(form) >= spec.minAddedLetters) source.push_back(std::move(form));
        }
    }
    if (spec.form == ListForm::kUtf16) {
        bytes = SerializeWide(PrepareWideWords(spec, source, encoding));
        return true;
    }
    const int maxLength = spec.form == ListForm::kPlain ? kPlainMaxLength : kAttributedMaxLength;
    std::vector<std::string> words = PrepareWords(spec, source, encoding, maxLength);
    switch (spec.content) {
        case ListContent::kAllWords:
            if (spec.form == ListForm::kPlain) {
                bytes = SerializePlain(words);
            } else {
                if (spec.language == 5) {
                    std::vector<std::string> kept;
                    std::vector<uint16_t> keptMasks;
                    EnglishListWithoutInflections(words, EnglishWordMasks(words), kept, keptMasks);
                    bytes = SerializeAttributed(kept, keptMasks, spec.form == ListForm::kAttributedShortHeader);
                } else {
                    bytes = SerializeAttributed(words, std::vector<uint16_t>(words.size(), kListedBit),
                                                spec.form == ListForm::kAttributedShortHeader);
                }
            }
            return true;
        case ListContent::kEnglishBaseForms: {
            std::vector<std::string> base;
            std::vector<uint16_t> masks;
            EnglishBaseForms(words, base, masks);
            bytes = SerializeAttributed(base, masks, true);
            return true;
        }
        case ListContent::kCompoundRoots:
            bytes = SerializePlain(CompoundRoots(words));
            return true;
    }
    return false;
}

}  // namespace lexiscope::tools
