// Word-list files: the committed lists pass the engine's header check, hold
// their buckets in the readers' order and answer look-ups of common words;
// the builder folds, filters and derives masks, base forms and roots as
// documented; rebuilding from the Debian sources gives the committed bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/english_words.h"
#include "engine/alphabetic/instances/letters_digits_words.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "engine/base/letter_case.h"
#include "engine/words/base_forms.h"
#include "engine/words/word_rules.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::tools {
namespace {

const std::string kDataDir = LEXISCOPE_DEFAULT_DATA_DIR;
const char* const kDictDir = "/usr/share/dict";
const char* const kHunspellDir = "/usr/share/hunspell";

bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool SourcePresent(const ListSpec& spec) {
    const std::string folder = spec.sourceKind == SourceKind::kHunspellStems ? kHunspellDir : kDictDir;
    struct stat st{};
    if (spec.hunspell != nullptr && stat((std::string(kHunspellDir) + "/" + spec.hunspell).c_str(), &st) != 0)
        return false;
    return stat((folder + "/" + spec.source).c_str(), &st) == 0;
}

int32_t I32(const std::string& f, int64_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(f.data() + at);
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// A parsed list: word area, bucket starts by length, and masks when attributed.
struct ParsedList {
    int64_t wordArea = 0;
    int maxLength = 0;
    std::vector<int64_t> start;  // start[n], n = 1 .. maxLength + 1
    std::vector<uint16_t> masks;
    bool attributed = false;

    std::vector<std::string> Bucket(const std::string& f, int n) const {
        std::vector<std::string> words;
        for (int64_t at = start[n]; at + n <= start[n + 1]; at += n) words.push_back(f.substr(wordArea + at, n));
        return words;
    }
};

// Reads a file in its form, checking every offset and count on the way.
::testing::AssertionResult Parse(const ListSpec& spec, const std::string& f, ParsedList& list) {
    const auto* base = reinterpret_cast<const uint8_t*>(f.data());
    const int64_t size = static_cast<int64_t>(f.size());
    int firstEntry = 0;
    if (spec.form == ListForm::kPlain) {
        if (!alphabetic::WordListFitsItsSize(base, size, 1, kPlainHeaderEntries))
            return ::testing::AssertionFailure() << "header check refuses the list";
        list.wordArea = I32(f, 4);
        list.maxLength = kPlainMaxLength;
    } else if (spec.form == ListForm::kAttributed) {
        if (!alphabetic::WordListFitsItsSize(base, size, 1, kAttributedHeaderEntries) || I32(f, 4) != 124)
            return ::testing::AssertionFailure() << "header check refuses the list";
        list.wordArea = kAttributedWordArea;
        list.maxLength = kAttributedMaxLength;
        list.attributed = true;
    } else {
        list.wordArea = kShortHeaderWordArea;
        list.maxLength = kAttributedMaxLength;
        list.attributed = true;
        firstEntry = 1;  // the short header has no h[0]: p[n-1] is the start of length n
    }
    list.start.assign(list.maxLength + 2, 0);
    for (int n = 2; n <= list.maxLength + 1; ++n) list.start[n] = I32(f, 4 * (n - firstEntry));
    if (firstEntry == 1 && I32(f, 0) != 0) return ::testing::AssertionFailure() << "one-letter bucket not at 0";
    for (int n = 1; n <= list.maxLength; ++n) {
        if (list.start[n + 1] < list.start[n] || (list.start[n + 1] - list.start[n]) % n != 0)
            return ::testing::AssertionFailure() << "bucket " << n << " is not whole words";
    }
    const int64_t wordEnd = list.wordArea + list.start[list.maxLength + 1];
    if (!list.attributed) {
        if (wordEnd != size) return ::testing::AssertionFailure() << "bytes after the last bucket";
        return ::testing::AssertionSuccess();
    }
    int64_t words = 0;
    for (int n = 1; n <= list.maxLength; ++n) {
        if (wordEnd + 4 * n > size || I32(f, wordEnd + 4 * (n - 1)) != words)
            return ::testing::AssertionFailure() << "first-word index of length " << n << " is wrong";
        words += (list.start[n + 1] - list.start[n]) / n;
    }
    if (size != wordEnd + 120 + 2 * words) return ::testing::AssertionFailure() << "mask area is not one per word";
    for (int64_t i = 0; i < words; ++i) {
        const int64_t at = wordEnd + 120 + 2 * i;
        list.masks.push_back(static_cast<uint16_t>(base[at] | (base[at + 1] << 8)));
    }
    return ::testing::AssertionSuccess();
}

// The 8-bit lists present in the data folder: the committed English lists and
// any other list built there by the tool.
std::vector<const ListSpec*> PresentByteLists() {
    std::vector<const ListSpec*> out;
    for (const ListSpec& spec : ListSpecs()) {
        struct stat st{};
        if (spec.form != ListForm::kUtf16 && stat((kDataDir + spec.fileName).c_str(), &st) == 0) out.push_back(&spec);
    }
    return out;
}

// Units of a UTF-16 list's bucket n, one word per entry; fails on a bad layout.
::testing::AssertionResult ParseWide(const std::string& f, std::vector<std::vector<std::u16string>>& buckets) {
    const auto* base = reinterpret_cast<const uint8_t*>(f.data());
    if (!alphabetic::WordListFitsItsSize(base, static_cast<int64_t>(f.size()), 2, kWideHeaderEntries))
        return ::testing::AssertionFailure() << "header check refuses the list";
    const int64_t wordArea = I32(f, 4);
    buckets.assign(kWideMaxLength + 1, {});
    int64_t previous = 0;
    for (int n = 1; n <= kWideMaxLength; ++n) {
        const int64_t start = n == 1 ? 0 : I32(f, 4 * n);
        const int64_t end = I32(f, 4 * (n + 1));
        if (start != previous || (end - start) % n != 0) return ::testing::AssertionFailure() << "bucket " << n;
        for (int64_t at = start; at < end; at += n) {
            std::u16string word;
            for (int k = 0; k < n; ++k) {
                const int64_t b = wordArea + 2 * (at + k);
                word.push_back(static_cast<char16_t>(base[b] | (base[b + 1] << 8)));
            }
            buckets[n].push_back(word);
        }
        previous = end;
    }
    if (wordArea + 2 * previous != static_cast<int64_t>(f.size())) return ::testing::AssertionFailure() << "trailing bytes";
    return ::testing::AssertionSuccess();
}

TEST(WordListFiles, EnglishListsAreCommitted) {
    for (const char* name : {"dict_eng.dat", "dicteng.dat"}) {
        std::string f;
        EXPECT_TRUE(ReadAll(kDataDir + name, f)) << name;
    }
}

// Every committed file parses in its form, holds words in every bucket in
// strictly ascending folded order (one entry per folded spelling), agrees with
// the engine interface's case table, and gives every word a non-zero mask.
TEST(WordListFiles, CommittedListsParseAndAreSorted) {
    for (const ListSpec* spec : PresentByteLists()) {
        SCOPED_TRACE(spec->fileName);
        std::string f;
        ASSERT_TRUE(ReadAll(kDataDir + spec->fileName, f));
        ParsedList list;
        ASSERT_TRUE(Parse(*spec, f, list));
        int64_t total = 0;
        for (int n = 1; n <= list.maxLength; ++n) {
            const std::vector<std::string> words = list.Bucket(f, n);
            total += static_cast<int64_t>(words.size());
            for (size_t i = 0; i < words.size(); ++i) {
                for (char c : words[i]) {
                    const auto b = static_cast<uint8_t>(c);
                    ASSERT_FALSE(b >= 0x80 && base::ToLowerForLanguage(spec->language, b) != b)
                        << "national capital in " << words[i];
                }
                if (i > 0) {
                    ASSERT_LT(CompareFolded(words[i - 1], words[i]), 0) << words[i - 1] << " / " << words[i];
                }
            }
        }
        EXPECT_GT(total, 1000);
        for (uint16_t mask : list.masks) ASSERT_NE(mask, 0);
    }
}

class EngineDataFolder : public ::testing::Test {
protected:
    void SetUp() override { api::ResetEngineStateForTests(); }
    void TearDown() override {
        alphabetic::UnloadWordDictionary();
        api::ResetEngineStateForTests();
    }
};

TEST_F(EngineDataFolder, EnglishLookups) {
    ASSERT_TRUE(base::SetEngineDataDirectory(kDataDir.c_str()));
    ASSERT_EQ(alphabetic::LoadWordDictionary(5), 1);
    struct Case {
        const char* word;
        uint16_t mask;
        int expected;
    };
    const Case cases[] = {
        {"the", alphabetic::kAnyWordAttribute, 0},
        {"translate", alphabetic::kAnyWordAttribute, 0},
        {"House", alphabetic::kAnyWordAttribute, 0},
        {"TRANSLATE", alphabetic::kAnyWordAttribute, 0},
        {"house", kPossessiveBit, 0},      // house's is listed
        {"translate", kInflectionBit, 0},  // translated, translating
        {"quick", kComparisonBit, 0},      // quicker, quickly
        {"houze", alphabetic::kAnyWordAttribute, -1},
        {"qxzvbw", alphabetic::kAnyWordAttribute, -1},
        {"translatee", alphabetic::kAnyWordAttribute, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(alphabetic::LookupWord(5, c.word, c.mask), c.expected) << c.word;
}

// The English suffix rules on the committed list: a doubled consonant read
// once ("beter" for "better", where two t's touch in small screen text) is
// no word, while the words and their regular forms are.
TEST_F(EngineDataFolder, EnglishSuffixRulesKnowNoUndoubledMisreading) {
    ASSERT_TRUE(base::SetEngineDataDirectory(kDataDir.c_str()));
    ASSERT_EQ(alphabetic::EngineInit(alphabetic::InstanceId::kEng, 1), 1);
    struct Case {
        const char* word;
        int known;
    };
    const Case cases[] = {
        {"better", 1}, {"butter", 1}, {"letter", 1},  {"bigger", 1}, {"running", 1}, {"stopped", 1},
        {"dinner", 1}, {"walked", 1}, {"quicker", 1}, {"beter", 0},  {"buter", 0},   {"leter", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(alphabetic::IsKnownWord(1, c.word), c.known) << c.word;
    alphabetic::EngineRelease(alphabetic::InstanceId::kEng);
}

// The letters-and-digits instance reads the committed English list without
// suffix rules: base words that only look inflected ("summer": sum + -er) are
// listed, in any capitalisation, beside names that differ by one letter.
TEST_F(EngineDataFolder, LettersAndDigitsListHoldsBaseWords) {
    ASSERT_TRUE(base::SetEngineDataDirectory(kDataDir.c_str()));
    ASSERT_EQ(alphabetic::EngineInit(alphabetic::InstanceId::kAlnum, 0), 1);
    struct Case {
        const char* word;
        int expected;
    };
    const Case cases[] = {
        {"summer", 1}, {"SUMMER", 1}, {"Summer", 1}, {"Sumner", 1}, {"SUMNER", 1}, {"winter", 1},
        {"house", 1},  {"letter", 1}, {"dinner", 1}, {"better", 1}, {"hammer", 1}, {"butter", 1},
        {"qxzvbw", -1}, {"summerx", -1}, {"a", -2},
    };
    for (const Case& c : cases) EXPECT_EQ(alphabetic::alnum::LookupWord8(c.word, 0), c.expected) << c.word;
    alphabetic::EngineRelease(alphabetic::InstanceId::kAlnum);
}

// The Hungarian and Slovak lists hold the inflections of their stems
// (plurals, cases) that the engine's own endings do not strip: read as
// stems alone they knew no plural, and the spelling pass rewrote a well-read
// "adatok" into "adatek" and "konfiguráciu" into "konfigurácia". The Czech
// list holds common forms its capped rule-order expansion left out.
TEST_F(EngineDataFolder, CentralEuropeanListsHoldInflectionsOfTheirStems) {
    ASSERT_TRUE(base::SetEngineDataDirectory(kDataDir.c_str()));
    Converter toCentral("CP1250", "UTF-8");
    // Per language: words the list holds, then words it must not hold (UTF-8).
    struct Case {
        uint16_t language;
        std::vector<const char*> listed, unlisted;
    };
    const Case cases[] = {
        // Hungarian past forms too, which the verbal prefixes' forms (found
        // by the reader through what follows the prefix) no longer crowd out,
        // and the inflections of derived words, two suffixes deep.
        {base::kLanguageHungarian,
         {"adat", "adatok", "adatot", "be\u00e1ll\u00edt\u00e1sok", "h\u00e1zak", "sorok", "mutatott", "osztott",
          "\u00e1gyazott", "futtat\u00e1sa", "kapcsol\u00f3k", "list\u00e1j\u00e1t", "null\u00e1t\u00f3l"},
         {"adatek", "be\u00e1ll\u00edt\u00e1sek"}},
        {base::kLanguageSlovak,
         {"s\u00fabor", "s\u00fabory", "s\u00faboru", "chyby", "konfigur\u00e1ciu", "m\u00f4\u017ee"},
         {"s\u00faborq"}},
        // Czech keeps its common short forms, negated ones too.
        {base::kLanguageCzech,
         {"alternativ", "pou\u017eit", "z\u00e1pornou", "nebude", "neplatn\u00e9", "souboru"},
         {"souboruq"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(alphabetic::LoadWordDictionary(c.language), 1) << c.language;
        for (const char* word : c.listed)
            EXPECT_EQ(alphabetic::LookupWord(c.language, toCentral.Convert(word).c_str(), 0xFFFF), 0) << word;
        for (const char* word : c.unlisted)
            EXPECT_EQ(alphabetic::LookupWord(c.language, toCentral.Convert(word).c_str(), 0xFFFF), -1) << word;
    }
}

// dicteng.dat holds base forms: inflections its rules reduce to a listed
// stem are left out, and the stem carries the bit that admits them.
TEST(WordListFiles, EnglishBaseFormListHoldsStemsWithTheirBits) {
    std::string f;
    ASSERT_TRUE(ReadAll(kDataDir + "dicteng.dat", f));
    ParsedList list;
    ASSERT_TRUE(Parse(*FindListSpec("dicteng.dat"), f, list));
    auto maskOf = [&](const std::string& word) -> int {
        const int n = static_cast<int>(word.size());
        const std::vector<std::string> bucket = list.Bucket(f, n);
        const int64_t first = I32(f, list.wordArea + list.start[list.maxLength + 1] + 4 * (n - 1));
        for (size_t i = 0; i < bucket.size(); ++i)
            if (bucket[i] == word) return list.masks[first + i];
        return -1;
    };
    EXPECT_NE(maskOf("house") & kPossessiveBit, 0);  // houses
    EXPECT_NE(maskOf("translate") & kInflectionBit, 0);
    EXPECT_NE(maskOf("run") & kInflectionBit, 0);  // running
    EXPECT_NE(maskOf("fast") & kComparisonBit, 0);  // faster, fastest
    for (const char* derived : {"houses", "running", "translated", "fastest"}) EXPECT_EQ(maskOf(derived), -1) << derived;
    // Its rules have no doubled consonant before -er and -est: those forms stay.
    EXPECT_NE(maskOf("biggest"), -1);
}

// Folding and filtering of source words, by code page.
TEST(WordListBuilder, PrepareWordsFoldsAndFilters) {
    struct Case {
        const char* file;  // the list whose code page and language are used
        std::vector<std::string> source;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // English keeps names' capitals; a small-letter twin wins, else fewest capitals.
        {"dict_eng.dat", {"Paris", "paris", "PARIS", "Bill", "BILL", "élan", "Émile"}, {"Bill", "paris", "\xe9lan", "\xe9mile"}},
        // Over-long, non-convertible and differently-ordered words are dropped.
        {"dict_eng.dat", {"ab_c", "two words", "日本", std::string(30, 'x'), std::string(29, 'y')}, {std::string(29, 'y')}},
        // Other languages fold everything, national capitals included.
        {"dict_fr.dat", {"Maison", "ÉTÉ", "été"}, {"\xe9t\xe9", "maison"}},
        {"dict_po.dat", {"Łódź", "ŚLĄSK"}, {"\xb3\xf3" "d\x9f", "\x9cl\xb9sk"}},
        {"dict_tky.dat", {"İstanbul", "ŞEHİR"}, {"\xfe" "ehir", "istanbul"}},  // Turkish case: İ -> i, I -> ı
        {"dict_ru.dat", {"Москва"}, {"\xec\xee\xf1\xea\xe2\xe0"}},
        {"dict_gr.dat", {"Άλφα"}, {"\xdc\xeb\xf6\xe1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ListSpec* spec = FindListSpec(c.file);
        ASSERT_NE(spec, nullptr);
        const int maxLength = spec->form == ListForm::kPlain ? kPlainMaxLength : kAttributedMaxLength;
        std::vector<std::string> expected = c.expected;
        SortWords(expected);
        EXPECT_EQ(PrepareWords(*spec, c.source, "UTF-8", maxLength), expected);
    }
}

// Masks come from the suffix rules run backwards over the list.
TEST(WordListBuilder, EnglishMasksFollowTheListsOwnForms) {
    std::vector<std::string> words = {"happy", "happier", "house", "house's", "houses", "walk",  "walked",
                                      "run",   "running", "bet",   "better",  "zebra",  "unkind", "kind"};
    SortWords(words);
    const std::vector<uint16_t> masks = EnglishWordMasks(words);
    auto maskOf = [&](const char* w) {
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] == w) return masks[i];
        return uint16_t{0};
    };
    EXPECT_EQ(maskOf("happy"), kListedBit | kComparisonBit);
    EXPECT_EQ(maskOf("house"), kListedBit | kPossessiveBit | kInflectionBit);
    EXPECT_EQ(maskOf("walk"), kListedBit | kInflectionBit);
    // A doubled final consonant gives its stem nothing: the rule that finds
    // "bet" in "better" would find it in "beter" too.
    EXPECT_EQ(maskOf("run"), kListedBit);
    EXPECT_EQ(maskOf("bet"), kListedBit);
    EXPECT_EQ(maskOf("kind"), kListedBit | kComparisonBit);  // un-
    EXPECT_EQ(maskOf("zebra"), kListedBit);

    // Without any possessive in the list every word may take one.
    const std::vector<std::string> plain = {"cat", "dog"};
    for (uint16_t m : EnglishWordMasks(plain)) EXPECT_NE(m & kPossessiveBit, 0);
}

// The English list leaves out the words its suffix rules accept through a
// stem it keeps, deciding shorter words first, when another word of the list
// gave the stem the rule's bit as well (possessives go on their own).
TEST(WordListBuilder, EnglishListLeavesOutAcceptedInflections) {
    struct Case {
        const char* word;
        bool kept;
    };
    const Case cases[] = {
        {"house", true},     {"houses", false},   {"house's", false},  // house's gives house the -s bits
        {"play", true},      {"player", false},   {"playable", false}, {"players", true},  // player left out
        // Doubled forms give no bit: runs alone gives run its -s bit (kept),
        // and running is accepted through it.
        {"run", true},       {"runs", true},      {"running", false},  {"running's", true},
        {"sum", true},       {"sums", true},      {"summed", false},   {"summer", true},
        {"summers", true},   // the -s bits of summer come only from summers
        {"let", true},       {"letter", true},    {"letters", false},  {"lettered", false},
        {"big", true},       {"bigger", true},    {"biggest", true},
        {"bet", true},       {"better", true},
        // diner: dine + r; the -er bit diner's later stem gives din says nothing.
        {"din", true},       {"dine", true},      {"diner", true},     {"dinner", true},
        {"new", true},       {"news", true},      // the -s bit of new comes only from news
        {"Swede", true},     {"swedes", true},    // a name matches only "Swede"
        {"American", true},  {"Americans", false}, {"American's", false}, {"zebra", true},
    };
    std::vector<std::string> words, expected;
    for (const Case& c : cases) {
        words.push_back(c.word);
        if (c.kept) expected.push_back(c.word);
    }
    SortWords(words);
    SortWords(expected);
    std::vector<std::string> kept;
    std::vector<uint16_t> keptMasks;
    const std::vector<uint16_t> masks = EnglishWordMasks(words);
    EnglishListWithoutInflections(words, masks, kept, keptMasks);
    EXPECT_EQ(kept, expected);
    ASSERT_EQ(keptMasks.size(), kept.size());
    for (size_t i = 0, j = 0; i < words.size(); ++i) {
        if (j < kept.size() && kept[j] == words[i]) {
            EXPECT_EQ(keptMasks[j++], masks[i]) << words[i];
        }
    }
}

TEST(WordListBuilder, BaseFormsAndRoots) {
    std::vector<std::string> english = {"carry", "carries", "carried", "stop", "stopping", "fast", "faster",
                                        "fastest", "new", "news", "zebra"};
    SortWords(english);
    std::vector<std::string> base;
    std::vector<uint16_t> masks;
    EnglishBaseForms(english, base, masks);
    std::vector<std::string> expected = {"fast", "carry", "new", "stop", "zebra"};
    SortWords(expected);
    ASSERT_EQ(base, expected);
    const uint16_t expectedMasks[] = {kListedBit | kPossessiveBit, kListedBit | kComparisonBit,
                                      kListedBit | kInflectionBit, kListedBit | kPossessiveBit | kInflectionBit,
                                      kListedBit};  // new, fast, stop, carry, zebra (sorted by length)
    ASSERT_EQ(base[3], "carry");
    for (size_t i = 0; i < base.size(); ++i) EXPECT_EQ(masks[i], expectedMasks[i]) << base[i];

    std::vector<std::string> german = {"haus", "t\xfcr", "meister", "hausmeister", "haust\xfcr", "bahnhof", "hof"};
    SortWords(german);
    EXPECT_EQ(CompoundRoots(german), std::vector<std::string>{"meister"});
}

// A scratch folder holding a word-per-line list "words" and a hunspell
// dictionary xx.aff / xx.dic, removed with the object.
class UnionSources {
  public:
    UnionSources(const std::string& words, const std::string& aff, const std::string& dic) {
        char folder[] = "/tmp/word_lists_union_XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        std::ofstream(dir + "/words") << words;
        std::ofstream(dir + "/xx.aff") << aff;
        std::ofstream(dir + "/xx.dic") << dic;
    }
    ~UnionSources() {
        for (const char* name : {"words", "xx.aff", "xx.dic"}) std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }
    // The list `spec` built over the folder's sources (its source and
    // hunspell names set to them unless `dic` names another), its words
    // bucket by bucket; false when the build fails.
    bool Build(ListSpec spec, std::vector<std::string>& words, const char* dic = "xx.dic") const {
        spec.source = "words";
        spec.hunspell = dic;
        std::string bytes, error;
        if (!BuildListFile(spec, dir, dir, bytes, error)) return false;
        ParsedList list;
        EXPECT_TRUE(Parse(spec, bytes, list));
        words.clear();
        for (int n = 1; n <= list.maxLength; ++n)
            for (const std::string& w : list.Bucket(bytes, n)) words.push_back(w);
        return true;
    }
    std::string dir;
};

// A word-per-line list with a hunspell dictionary beside it holds the list's
// words and the dictionary's expanded forms, each once, folded and sorted;
// a missing dictionary fails the build.
TEST(WordListBuilder, WordListUnitedWithExpandedDictionary) {
    const UnionSources sources("Casa\nevaluar\nestar\n",
                               "SET UTF-8\nSFX A Y 2\nSFX A ar a ar\nSFX A ar \u00e1n ar\nSFX B Y 1\nSFX B 0 s .\n",
                               "3\nevaluar/A\nestar/A\ncasa/B\n");
    std::vector<std::string> words;
    ASSERT_TRUE(sources.Build(*FindListSpec("dict_sp.dat"), words));
    const std::vector<std::string> expected = {"casa", "esta", "casas", "estar", "est\xe1n", "evalua",
                                               "evaluar", "evalu\xe1n"};
    EXPECT_EQ(words, expected);
    EXPECT_FALSE(sources.Build(*FindListSpec("dict_sp.dat"), words, "yy.dic"));
}

// A list may take only the dictionary's longer forms: shorter ones come from
// its own words alone.
TEST(WordListBuilder, AddedFormsShorterThanTheLeastAreLeftOut) {
    const UnionSources sources("no\n", "SET UTF-8\nSFX B Y 1\nSFX B 0 s .\n", "2\nab/B\nno/B\n");
    ListSpec spec = *FindListSpec("dict_it.dat");
    for (const size_t least : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE(least);
        spec.minAddedLetters = least;
        std::vector<std::string> words;
        ASSERT_TRUE(sources.Build(spec, words));
        const std::vector<std::string> expected = least == 0 ? std::vector<std::string>{"ab", "no", "abs", "nos"}
                                                             : std::vector<std::string>{"no", "abs", "nos"};
        EXPECT_EQ(words, expected);
    }
}

// Lists built from their Debian sources into a scratch data folder are read
// by the engine interface: common words in any capitalisation are found (the
// key is folded by the language's case table), non-words are not. A language
// whose sources are not installed is skipped.
TEST_F(EngineDataFolder, BuiltListsAnswerLookups) {
    struct Case {
        uint16_t language;
        std::vector<const char*> files;
        std::vector<const char*> found;  // UTF-8, converted to the list's code page
        const char* missing;
    };
    const Case cases[] = {
        {6, {"dict_fr.dat"}, {"maison", "MAISON", "\u00c9T\u00c9"}, "maisonq"},
        // Inflected forms come from the expanded hunspell dictionaries.
        {10, {"dict_sp.dat"}, {"evaluar", "eval\u00faa", "est\u00e1n", "EST\u00c1N", "casas", "abortando"}, "evalua"},
        {7, {"dict_ger.dat", "rootword_ger.dat"}, {"haus", "Haus", "H\u00c4USER"}, "hauss"},
        // The Italian infinitives and masculine forms witalian lacks.
        {9, {"dict_it.dat"}, {"casa", "impostare", "alternativo", "Impostare"}, "impostareq"},
        // Russian, Greek and Turkish keep every expanded form: genitives,
        // plurals and case endings of common words are found.
        {17, {"dict_ru.dat"}, {"\u0434\u043e\u043c", "\u0414\u041e\u041c", "\u0434\u0430\u043d\u043d\u044b\u0435",
                               "\u043c\u0430\u0441\u0441\u0438\u0432\u0430", "\u043a\u0430\u0442\u0430\u043b\u043e\u0433\u0430"},
         "\u0434\u043e\u043c\u0449"},
        // Czech keeps its stems' short forms.
        {22, {"dict_cz.dat"}, {"d\u016fm", "D\u016fm", "\u0159eka", "\u0158EKA", "souboru", "typu", "zahrne", "pr\u016fm\u011brn\u00e9"},
         "d\u016fmq"},
        {25, {"dict_gr.dat"}, {"\u03c3\u03c0\u03af\u03c4\u03b9", "\u03a3\u03c0\u03af\u03c4\u03b9", "\u03c4\u03b5\u03c1\u03bc\u03b1\u03c4\u03b9\u03c3\u03bc\u03ad\u03bd\u03b7"},
         "\u03c3\u03c0\u03b9\u03c4\u03b9\u03c3"},
        // Turkish: the case forms of short stems past their 64th form too;
        // the capital of i is the dotted İ.
        {16, {"dict_tky.dat"}, {"ev", "K\u0130TAP", "\u015fehir", "\u015eehir", "d\u0131\u015f\u0131nda", "sat\u0131r\u0131n", "de\u011ferleri",
                                "taraf\u0131ndan", "hakk\u0131nda", "koduyla"},
         "kitapq"},
    };
    char folder[] = "/tmp/word_lists_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    int checked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[0]);
        bool present = true;
        for (const char* name : c.files) present = present && SourcePresent(*FindListSpec(name));
        if (!present) continue;
        for (const char* name : c.files) {
            std::string bytes, error;
            ASSERT_TRUE(BuildListFile(*FindListSpec(name), kDictDir, kHunspellDir, bytes, error)) << error;
            std::ofstream(dir + "/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_EQ(alphabetic::LoadWordDictionary(c.language), 1);
        Converter convert(IconvName(FindListSpec(c.files[0])->codePage), "UTF-8");
        for (const char* word : c.found)
            EXPECT_EQ(alphabetic::LookupWord(c.language, convert.Convert(word).c_str(), 0xFFFF), 0) << word;
        EXPECT_EQ(alphabetic::LookupWord(c.language, convert.Convert(c.missing).c_str(), 0xFFFF), -1) << c.missing;
        alphabetic::UnloadWordDictionary();
        for (const char* name : c.files) std::remove((dir + "/" + name).c_str());
        ++checked;
    }
    rmdir(folder);
    if (checked == 0) GTEST_SKIP() << "no word-list sources installed";
}

// UTF-16 lists built from their sources: whole buckets in unsigned unit order,
// one entry per word, common words present (skipped without the sources).
TEST(WordListBuilder, WideListsAreSortedAndHoldCommonWords) {
    struct Case {
        const char* file;
        std::u16string word;
    };
    const Case cases[] = {{"dict_th.dat", u"\u0e1a\u0e49\u0e32\u0e19"},  // house
                          {"dict_vn.dat", u"nh\u00e0"},                      // house
                          {"dict_ar.dat", u"\u0628\u064a\u062a"}};         // house
    int built = 0;
    for (const Case& c : cases) {
        const ListSpec* spec = FindListSpec(c.file);
        ASSERT_NE(spec, nullptr);
        if (!SourcePresent(*spec)) continue;
        SCOPED_TRACE(c.file);
        std::string bytes, error;
        ASSERT_TRUE(BuildListFile(*spec, kDictDir, kHunspellDir, bytes, error)) << error;
        std::vector<std::vector<std::u16string>> buckets;
        ASSERT_TRUE(ParseWide(bytes, buckets));
        for (const auto& bucket : buckets)
            for (size_t i = 1; i < bucket.size(); ++i) ASSERT_LT(bucket[i - 1], bucket[i]);
        const auto& bucket = buckets[c.word.size()];
        EXPECT_TRUE(std::binary_search(bucket.begin(), bucket.end(), c.word));
        ++built;
    }
    if (built == 0) GTEST_SKIP() << "no UTF-16 list sources installed";
}

TEST(WordListBuilder, WideWordsAreFoldedAndFiltered) {
    const ListSpec* vn = FindListSpec("dict_vn.dat");
    const ListSpec* ar = FindListSpec("dict_ar.dat");
    ASSERT_NE(vn, nullptr);
    ASSERT_NE(ar, nullptr);
    // Capitals of every Vietnamese range fold; duplicates go; digits and spaces drop.
    EXPECT_EQ(PrepareWideWords(*vn, {"\xc4\x90\xc6\xaf\xe1\xbb\x9cNG", "\xc4\x91\xc6\xb0\xe1\xbb\x9dng", "abc1", "xin ch\xc3\xa0o"}, "UTF-8"),
              std::vector<std::u16string>{u"\u0111\u01b0\u1edd" u"ng"});
    // Arabic keeps letters only: Arabic-Indic digits and Latin letters drop.
    EXPECT_EQ(PrepareWideWords(*ar, {"\xd8\xa8\xd9\x8a\xd8\xaa", "\xd9\xa1\xd9\xa2", "abc"}, "UTF-8"),
              std::vector<std::u16string>{u"\u0628\u064a\u062a"});
}

// The committed English list leaves inflected forms out. Every word of the
// whole source list is known to the English recogniser exactly as it was with
// the whole list, in every spelling the look-up matched (its own, and for a
// small-letter entry also small letters, capitals and capitalised), and the
// engine interface still finds it or one of its stems.
TEST_F(EngineDataFolder, EnglishListKeepsEveryWordsAcceptance) {
    const ListSpec& spec = *FindListSpec("dict_eng.dat");
    if (!SourcePresent(spec)) GTEST_SKIP() << "wamerican is not installed";
    std::vector<std::string> source;
    std::string encoding, error;
    ASSERT_TRUE(ReadSourceWords(std::string(kDictDir) + "/" + spec.source, spec, source, encoding, error)) << error;
    const std::vector<std::string> words = PrepareWords(spec, source, encoding, kAttributedMaxLength);
    const std::string whole = SerializeAttributed(words, EnglishWordMasks(words), false);
    std::string committed;
    ASSERT_TRUE(ReadAll(kDataDir + "dict_eng.dat", committed));
    ASSERT_LT(committed.size(), whole.size());

    std::vector<std::string> forms;
    for (const std::string& w : words) {
        std::string upper = w, capitalised = FoldedKey(w);
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
        if (capitalised[0] >= 'a' && capitalised[0] <= 'z') capitalised[0] = static_cast<char>(capitalised[0] - 0x20);
        for (const std::string& form : {w, FoldedKey(w), upper, capitalised}) forms.push_back(form);
    }
    char folder[] = "/tmp/word_lists_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = std::string(folder) + "/";
    std::ofstream(dir + "dict_eng.dat", std::ios::binary).write(whole.data(), static_cast<std::streamsize>(whole.size()));
    auto known = [&](const std::string& data) {
        std::vector<char> out;
        alphabetic::UnmapWordListFile(alphabetic::InstanceId::kEng);
        EXPECT_TRUE(base::SetEngineDataDirectory(data.c_str()));
        alphabetic::MapWordListFile(alphabetic::InstanceId::kEng, alphabetic::kEnglishWordMode);
        EXPECT_EQ(alphabetic::LookupWord8(alphabetic::kEnglishWordMode, "the", 0xFFFF), 0);
        for (const std::string& form : forms)
            out.push_back(static_cast<char>(alphabetic::IsKnownWord(alphabetic::kEnglishWordMode, form.c_str())));
        alphabetic::UnmapWordListFile(alphabetic::InstanceId::kEng);
        return out;
    };
    const std::vector<char> before = known(dir);
    const std::vector<char> after = known(kDataDir);
    std::remove((dir + "dict_eng.dat").c_str());
    rmdir(folder);
    ASSERT_EQ(before.size(), after.size());
    // The look-up matches a small-letter entry in every capitalisation and a
    // capitalised one (a name) only in its own spelling: those forms keep their
    // answer. Other spellings of names may lose a stem that was left out.
    size_t changed = 0, otherSpellings = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
        const std::string& word = words[i / 4];
        const bool matched = i % 4 == 0 || !(word[0] >= 'A' && word[0] <= 'Z');
        if (before[i] != after[i]) {
            if (!matched) {
                ++otherSpellings;
            } else if (++changed <= 20) {
                ADD_FAILURE() << forms[i] << " was " << int{before[i]};
            }
        }
        // Every word the look-up reaches is known in its own spelling.
        if (i % 4 == 0 && forms[i].size() >= 2 && forms[i].size() <= 24) {
            EXPECT_EQ(before[i], 1) << forms[i];
        }
    }
    EXPECT_EQ(changed, 0u);
    std::printf("%zu words, %zu other spellings of names answer differently\n", words.size(), otherSpellings);

    ASSERT_TRUE(base::SetEngineDataDirectory(kDataDir.c_str()));
    ASSERT_EQ(alphabetic::LoadWordDictionary(5), 1);
    size_t leftOut = 0, unreachable = 0;  // words left out, and those without a base form
    for (const std::string& w : words) {
        // The engine interface looks words of 2..25 letters up.
        if (w.size() < 2 || w.size() > 25) continue;
        if (alphabetic::LookupWord(5, w.c_str(), alphabetic::kAnyWordAttribute) == 0) continue;
        ++leftOut;
        char stem[64];
        if (words::StripEnglishSuffixes(5, w.c_str(), stem) != 0) {
            if (++unreachable <= 20) ADD_FAILURE() << w << " has no base form";
        }
    }
    EXPECT_EQ(unreachable, 0u);
    EXPECT_GT(leftOut, words.size() / 10);  // the list really is smaller
}

// The engine interface gives inflected words their listed base form, and a
// listed word itself.
TEST_F(EngineDataFolder, EnglishBaseFormsOnTheCommittedList) {
    ASSERT_TRUE(base::SetEngineDataDirectory(kDataDir.c_str()));
    ASSERT_EQ(alphabetic::LoadWordDictionary(5), 1);
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"houses", u"house"}, {u"cats", u"cat"},   {u"running", u"run"},   {u"translated", u"translate"},
        {u"Houses", u"House"}, {u"house", u"house"}, {u"translate", u"translate"},
    };
    for (const auto& [word, expected] : cases) {
        std::vector<uint16_t> units(word.begin(), word.end());
        units.push_back(0);
        uint16_t out[words::kPrototypeWordMinCapacity] = {};
        ASSERT_EQ(words::GetPrototypeWord(5, units.data(), out, words::kPrototypeWordMinCapacity, 0), 1)
            << std::string(word.begin(), word.end());
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), expected)
            << std::string(word.begin(), word.end());
    }
}

// Rebuilding a committed file from its installed source gives the same bytes.
TEST(WordListFiles, RebuildingGivesTheCommittedBytes) {
    int compared = 0;
    for (const char* name : {"dict_eng.dat", "dicteng.dat"}) {
        const ListSpec* spec = FindListSpec(name);
        if (!SourcePresent(*spec)) continue;
        SCOPED_TRACE(spec->fileName);
        std::string committed, rebuilt, error;
        ASSERT_TRUE(ReadAll(kDataDir + spec->fileName, committed));
        ASSERT_TRUE(BuildListFile(*spec, kDictDir, kHunspellDir, rebuilt, error)) << error;
        EXPECT_TRUE(committed == rebuilt);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no word-list sources installed";
}

}  // namespace
}  // namespace lexiscope::tools
