// Central European word module: the candidates the Hungarian and Slovak
// suffix rules ask the list for, in order (through a recording lookup), and
// the list reader's cp1250 folding on a written list.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/base/engine_state.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic::eeu {
namespace {

// Records every word the rules ask for; answers 0 for the listed ones.
class Recorder {
public:
    std::vector<std::string> asked;
    std::set<std::string> words;

    Recorder() {
        hook_ = [this](const char* w) {
            asked.emplace_back(w);
            return words.count(w) ? 0 : -1;
        };
        SetListLookupForTests(&hook_);
    }
    ~Recorder() { SetListLookupForTests(nullptr); }

private:
    ListLookup hook_;
};

struct SequenceCase {
    const char* name;
    int (*rule)(int16_t, const char*);
    int16_t sub;
    const char* word;  // cp1250
    std::vector<std::string> expected;
};

class SuffixSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SuffixSequence, AsksTheListInOrder) {
    const SequenceCase& c = GetParam();
    Recorder r;
    EXPECT_EQ(c.rule(c.sub, c.word), -1);
    EXPECT_EQ(r.asked, c.expected);
}

// cp1250: é 0xE9, ü 0xFC, á 0xE1, í 0xED, ú 0xFA, š 0x9A, ť 0x9D.
INSTANTIATE_TEST_SUITE_P(
    HungarianAndSlovak, SuffixSequence,
    ::testing::Values(
        SequenceCase{"kertek", StripHungarianSuffixes, kHungarian, "kertek", {"ker", "kert"}},
        SequenceCase{"kertetek", StripHungarianSuffixes, kHungarian, "k\xe9rtetek", {"k\xe9r", "k\xe9rtet"}},
        SequenceCase{"mentem", StripHungarianSuffixes, kHungarian, "mentem", {"men"}},
        SequenceCase{"latunk", StripHungarianSuffixes, kHungarian, "l\xe1tunk", {}},
        SequenceCase{"kutyanek", StripHungarianSuffixes, kHungarian, "kuty\xe1nek", {"kuty\xe1n"}},
        SequenceCase{"robila", StripSlovakSuffixes, kSlovak, "robila",
                     {"robila\x9d", "robi\x9d", "robi\xfa\x9d"}},
        SequenceCase{"robime", StripSlovakSuffixes, kSlovak, "rob\xedme", {"robi\x9d"}},
        SequenceCase{"nesie", StripSlovakSuffixes, kSlovak, "nesie", {"nes\xfa\x9d", "nesie\x9d"}},
        SequenceCase{"nesu", StripSlovakSuffixes, kSlovak, "nes\xfa", {}},
        SequenceCase{"capitalRobila", StripSlovakSuffixes, kSlovak, "Robila",
                     {"robila\x9d", "robi\x9d", "robi\xfa\x9d"}},
        SequenceCase{"voliam", StripSlovakSuffixes, kSlovak, "voliam", {"voli\x61\x9d"}},
        SequenceCase{"oneLetter", StripHungarianSuffixes, kHungarian, "k", {}},
        SequenceCase{"otherLanguage", StripHungarianSuffixes, kSlovak, "kertek", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EeuSuffixes, FirstHitAnswersZero) {
    Recorder r;
    r.words = {"kert"};
    EXPECT_EQ(StripHungarianSuffixes(kHungarian, "kertek"), 0);
    r.words = {"robi\x9d"};
    EXPECT_EQ(StripSlovakSuffixes(kSlovak, "ROBILA"), 0);
    EXPECT_EQ(IsKnownWord(kSlovak, "robila"), 1);
    EXPECT_EQ(IsKnownWord(kPolish, "robila"), 0);
}

// Hungarian verbal prefixes: a word is known when what follows its prefix
// (at least four letters) is listed; a rest known only through an ending is
// not taken (a misread "beállitek" would pass as be + állit + ek), and other
// languages are not looked at this way.
TEST(EeuSuffixes, HungarianPrefixedWordsAreKnownByTheirRest) {
    Recorder r;
    r.words = {"\xedr\xe1sa", "l\xe9v\xf5", "kert", "ker", "\xe1ll\xedtott"};  // írása, lévő, kert, ker, állított
    const struct {
        int16_t sub;
        const char* word;
        int known;
    } cases[] = {
        {kHungarian, "ki\xedr\xe1sa", 1},        // kiírása
        {kHungarian, "Megl\xe9v\xf5", 1},        // Meglévő
        {kHungarian, "el\xf5\xe1ll\xedtott", 1},  // előállított
        {kHungarian, "megkertek", 0},            // the rest known only through its ending
        {kHungarian, "bekert", 1},
        {kHungarian, "bekerk", 0},               // the rest unknown
        {kHungarian, "beker", 0},                // a rest of three letters
        {kSlovak, "ki\xedr\xe1sa", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IsKnownWord(c.sub, c.word), c.known) << c.word;
}

TEST(EeuSuffixes, WordsOfThirtySevenLettersAskNothing) {
    Recorder r;
    const std::string longWord = std::string(34, 'a') + "tek";
    EXPECT_EQ(StripHungarianSuffixes(kHungarian, longWord.c_str()), -1);
    EXPECT_TRUE(r.asked.empty());
    const std::string fits = std::string(33, 'a') + "tek";
    EXPECT_EQ(StripHungarianSuffixes(kHungarian, fits.c_str()), -1);
    EXPECT_EQ(r.asked.size(), 2u);
}

TEST(EeuSuffixes, DispatchFollowsTheMappedSubLanguage) {
    Recorder r;
    r.words = {"kert"};
    InstanceState& state = StateOf(InstanceId::kEeu);
    const int16_t saved = state.subLanguage;
    state.subLanguage = kHungarian;
    EXPECT_EQ(StripSuffixesEeu("kertek"), 0);
    state.subLanguage = kCzech;
    EXPECT_EQ(StripSuffixesEeu("kertek"), -1);
    state.subLanguage = saved;
}

TEST(EeuLookup, LowerCasesTheQueryWithTheCp1250Map) {
    std::vector<std::string> words = {"\xba" "tefan", "\x9a" "aty", "\x9d" "ava", "\x8d" "ava"};  // ştefan, šaty, ťava, Ťava
    tools::SortWords(words);
    const std::string bytes = tools::SerializePlain(words);
    InstanceState& state = StateOf(InstanceId::kEeu);
    const MappedWordList saved = state.wordList;
    state.wordList = MappedWordList{reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())};
    EXPECT_EQ(LookupWord8("\xaa" "TEFAN"), 0);  // Ş finds ş
    EXPECT_EQ(LookupWord8("\x8a" "aty"), 0);    // Š finds š
    EXPECT_EQ(LookupWord8("\x8d" "ava"), 0);    // Ť stays Ť: only the entry with 0x8D
    EXPECT_EQ(LookupWord8("kava"), -1);
    EXPECT_EQ(LookupWord8("kot"), -2);  // empty bucket
    EXPECT_EQ(LookupWord8("k"), -2);
    EXPECT_EQ(LookupWord8(std::string(31, 'a').c_str()), -2);
    state.wordList = saved;
    EXPECT_EQ(LookupWord8("\xaa" "TEFAN"), -2);
}

// The data folder's Czech and Slovenian lists hold inflected forms, not only
// the dictionaries' stems (cp1250: ů 0xF9, ě 0xEC, é 0xE9, š 0x9A).
TEST(EeuLookup, DataFolderListsKnowInflectedForms) {
    struct Case {
        int16_t sub;
        const char* word;
    };
    const Case cases[] = {
        {kCzech, "soubor"},         {kCzech, "souboru"},        {kCzech, "typu"},
        {kCzech, "zahrne"},         {kCzech, "pr\xf9m\xecrn\xe9"}, {kSlovenian, "hi\x9a" "a"},
        {kSlovenian, "hi\x9a" "e"}, {kSlovenian, "hi\x9a" "o"},
        // Romanian "programele", "fişierului"; Croatian "kućama", "datotekama".
        {kRomanian, "programele"},  {kRomanian, "fi\xbaierului"}, {kCroatian, "ku\xe6" "ama"},
        {kCroatian, "datotekama"},
    };
    ASSERT_TRUE(base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR));
    for (const Case& c : cases) {
        ASSERT_EQ(EngineInit(InstanceId::kEeu, c.sub), 1) << c.word;
        EXPECT_EQ(LookupWord8(c.word), 0) << c.word;
        EngineRelease(InstanceId::kEeu);
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic::eeu
