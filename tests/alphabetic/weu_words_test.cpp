// Western European word module: the candidate base forms each suffix and
// compound rule asks the list for, in order (through a recording lookup), the
// acceptance order, and the list readers on a written list.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/word_lookup.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic::weu {
namespace {

// Records every word the rules ask for; answers 0 for the listed ones.
class Recorder {
public:
    // Both vectors keep growing for the life of the Recorder, repeats included, so a test that
    // checks a second call has to clear them first.
    std::vector<std::string> asked;
    std::vector<std::string> rootsAsked;
    // Membership is looked up when a rule asks, so a test may fill these sets after construction.
    // A member answers 0, the found code, and anything else -1.
    std::set<std::string> words;
    std::set<std::string> roots;

    // The lambdas capture this and the addresses of the two members are handed out, so a Recorder
    // has to stay where it was built for as long as the hooks are installed.
    Recorder() {
        wordHook_ = [this](const char* w) {
            asked.emplace_back(w);
            return words.count(w) ? 0 : -1;
        };
        rootHook_ = [this](const char* w) {
            rootsAsked.emplace_back(w);
            return roots.count(w) ? 0 : -1;
        };
        SetListLookupsForTests(&wordHook_, &rootHook_);
    }
    // The destructor body runs before the members are destroyed, so the hook pointers are replaced
    // while their targets still exist.
    ~Recorder() { SetListLookupsForTests(nullptr, nullptr); }

private:
    ListLookup wordHook_;
    ListLookup rootHook_;
};

using Strip = int (*)(int16_t, const char*);

// One rule call and the full list of words it must ask for. An empty list means the rule has to
// turn the word away without a lookup.
struct SequenceCase {
    const char* name;
    Strip rule;
    int16_t sub;
    const char* word;
    std::vector<std::string> expected;
};

class CandidateSequence : public ::testing::TestWithParam<SequenceCase> {};

// The Recorder's sets stay empty, so no lookup succeeds and the rule cannot stop early: it returns
// -1 after its last candidate. The vector comparison therefore checks order, repeats and the end
// of the sequence.
TEST_P(CandidateSequence, AsksTheListInOrder) {
    const SequenceCase& c = GetParam();
    Recorder r;
    EXPECT_EQ(c.rule(c.sub, c.word), -1);
    EXPECT_EQ(r.asked, c.expected);
}

// Repeated entries are deliberate: a rule that reaches one base through two endings asks twice, as
// "flicko" shows. For "sagtest" the endings t, st and test come off in turn, and each stem is
// tried with n, then en: "sagtesn", "sagtesen", down to "sagn", "sagen". Dutch stems are respelled
// first: "maakt" gives "maken", "leeft" gives "leeven". The elided French article goes last, and
// "l'a" never asks for the lone "a". The name generator feeds the test names, so each name must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rules, CandidateSequence,
    ::testing::Values(
        SequenceCase{"GermanSagtest", StripGermanSuffixes, kGerman, "sagtest",
                     {"sagtesn", "sagtesen", "sagten", "sagteen", "sagn", "sagen"}},
        SequenceCase{"GermanGeht", StripGermanSuffixes, kGerman, "geht", {"gehn", "gehen"}},
        SequenceCase{"GermanKindes", StripGermanSuffixes, kGerman, "Kindes", {"Kinde"}},
        SequenceCase{"DutchWerkte", StripDutchSuffixes, kDutch, "werkte", {"werken"}},
        SequenceCase{"DutchMaakt", StripDutchSuffixes, kDutch, "maakt", {"maken"}},
        SequenceCase{"DutchLeeft", StripDutchSuffixes, kDutch, "leeft", {"leeven"}},
        SequenceCase{"DutchGemaakt", StripDutchSuffixes, kDutch, "gemaakt", {"gemaken", "maken"}},
        SequenceCase{"DutchGepraat", StripDutchSuffixes, kDutch, "gepraat", {"gepraaen", "praaen"}},
        SequenceCase{"DutchKniet", StripDutchSuffixes, kDutch, "kniet", {"kni\xEBn"}},
        SequenceCase{"DutchGeknied", StripDutchSuffixes, kDutch, "geknied", {"kni\xEBn"}},
        SequenceCase{"SwedishFlickor", StripSwedishSuffixes, kSwedish, "flickor", {"flicka", "flicko", "flicko"}},
        SequenceCase{"SwedishBilar", StripSwedishSuffixes, kSwedish, "bilar", {"bila", "bil", "bila", "bil"}},
        SequenceCase{"DanishHuse", StripDanishSuffixes, kDanish, "huse", {"hus"}},
        SequenceCase{"DanishHus", StripDanishSuffixes, kDanish, "hus", {}},
        SequenceCase{"DanishHusene", StripDanishSuffixes, kDanish, "husene", {"husen", "hus"}},
        SequenceCase{"NorwegianBygde", StripNorwegianSuffixes, kNorwegian, "bygde", {"bygd", "byge"}},
        SequenceCase{"NorwegianKastet", StripNorwegianSuffixes, kNorwegian, "kastet", {"kast", "kastee", "kaste"}},
        SequenceCase{"FinnishTaloissa", StripFinnishSuffixes, kFinnish, "taloissa", {"taloiss", "taloiss"}},
        SequenceCase{"FinnishTalokin", StripFinnishSuffixes, kFinnish, "talokin", {"talo", "taloki", "taloki"}},
        SequenceCase{"FrenchParlez", StripFrenchSuffixes, kFrench, "parlez",
                     {"parler", "parl", "parlre", "parl", "parlir", "parlons", "parlent", "parl"}},
        SequenceCase{"FrenchChanteraient", StripFrenchSuffixes, kFrench, "chanteraient",
                     {"chanteraier", "chanterai", "chanterer", "chanter", "chanteraire", "chanterai", "chanterre",
                      "chanter", "chanterir", "chanterons", "chanterent", "chanter"}},
        SequenceCase{"FrenchElision", StripFrenchSuffixes, kFrench, "l'homme", {"l'hommer", "l'homm", "homme"}},
        SequenceCase{"FrenchElisionCapitals", StripFrenchSuffixes, kFrench, "L'AMI", {"AMI"}},
        SequenceCase{"FrenchShortElision", StripFrenchSuffixes, kFrench, "l'a",
                     {"l'er", "l'", "l're", "l'", "l'ir", "l'ons", "l'ent", "l'"}},
        SequenceCase{"SpanishCantamos", StripSpanishSuffixes, kSpanish, "cantamos", {"cantamo", "cantar"}},
        SequenceCase{"SpanishComemos", StripSpanishSuffixes, kSpanish, "comemos", {"comemo", "comer"}},
        SequenceCase{"ItalianParleremmo", StripItalianSuffixes, kItalian, "parleremmo",
                     {"parleremmare", "parlare", "parleremmere", "parlerere", "parlere", "parleremmire"}},
        SequenceCase{"PortugueseFalando", StripPortugueseSuffixes, kPortuguese, "falando",
                     {"falar", "falandarem", "falandoarem", "falanderem", "falandoerem", "falandarem",
                      "falandoarem"}},
        SequenceCase{"PortugueseFalei", StripPortugueseSuffixes, kPortuguese, "Falei",
                     {"falar", "faleiarem", "faler", "faleierem", "falear", "faleiarem"}},
        SequenceCase{"WrongSubLanguage", StripGermanSuffixes, kFrench, "sagtest", {}},
        SequenceCase{"DispatchOne", StripSuffixesBySubLanguage, 1, "parlez", {}},
        SequenceCase{"DispatchTwelve", StripSuffixesBySubLanguage, kAllAccents, "parlez", {}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// Tails are looked up among the roots and grow leftwards from four letters: "kola" misses, "skola"
// hits. The head left over, "flick", is then asked for in the word list as it stands, with e, and
// with a, where "flicka" ends the search with 0.
TEST(WeuCompounds, SwedishTailsThenHeads) {
    Recorder r;
    r.roots = {"skola"};
    r.words = {"flicka"};
    EXPECT_EQ(SplitSwedishCompound(kSwedish, "flickskola"), 0);
    EXPECT_EQ(r.rootsAsked, (std::vector<std::string>{"kola", "skola"}));
    EXPECT_EQ(r.asked, (std::vector<std::string>{"flick", "flicke", "flicka"}));
}

TEST(WeuCompounds, GermanHeadEndingErDropsOnlyThePair) {
    Recorder r;
    r.roots = {"haus"};
    EXPECT_EQ(SplitGermanCompound(kGerman, "Kinderhaus"), -1);
    // Tail "haus" found: head "kinder", then only "Kind" (the pair "er" dropped).
    ASSERT_GE(r.asked.size(), 2u);
    // The whole head is asked for in small letters, while the shortened one keeps its capital.
    EXPECT_EQ(r.asked[0], "kinder");
    EXPECT_EQ(r.asked[1], "Kind");
    // The exact count rules out a further try such as "Kinde", with only the r dropped.
    EXPECT_EQ(r.asked.size(), 2u);
}

TEST(WeuCompounds, ShortWordsAndOtherLanguagesNeverSplit) {
    Recorder r;
    // "haus" is listed so that "Torhaus" would have a valid tail. The empty vectors below then
    // show that length and language are checked before any lookup.
    r.roots = {"haus"};
    EXPECT_EQ(SplitGermanCompound(kGerman, "Torhaus"), -1);  // 7 letters
    EXPECT_EQ(SplitCompoundWord(kFrench, "maisonnette"), -1);
    EXPECT_TRUE(r.rootsAsked.empty());
    EXPECT_TRUE(r.asked.empty());
}

// Acceptance returns 1 for a good word, whereas the lookups return 0 for a found one. The recorded
// order shows each stage running only after the one before it has failed.
TEST(WeuAcceptance, ListThenSuffixesThenCompounds) {
    Recorder r;
    r.words = {"machen", "haus"};
    r.roots = {"boot"};
    EXPECT_EQ(IsWordAcceptedWeu(kGerman, "machen"), 1);
    EXPECT_EQ(r.asked, (std::vector<std::string>{"machen"}));
    r.asked.clear();
    EXPECT_EQ(IsWordAcceptedWeu(kGerman, "machte"), 1);
    // First e is replaced by n and en, then te is, and the hit on "machen" stops the sequence.
    EXPECT_EQ(r.asked, (std::vector<std::string>{"machte", "machtn", "machten", "machn", "machen"}));
    // At eight letters this is long enough to split: "boot" is a listed root and the head matches
    // "haus". French has no compound stage, so the same word fails there.
    EXPECT_EQ(IsWordAcceptedWeu(kGerman, "Hausboot"), 1);
    EXPECT_EQ(IsWordAcceptedWeu(kFrench, "Hausboot"), 0);
    EXPECT_EQ(IsWordAcceptedWeu(kGerman, "xyzzyq"), 0);
}

TEST(WeuAcceptance, FortyOneLettersOnlyAskTheListForTheWord) {
    Recorder r;
    const std::string word(41, 'a');
    EXPECT_EQ(IsWordAcceptedWeu(kGerman, word.c_str()), 0);
    // One entry means the list was consulted once and the suffix stage added no candidates.
    EXPECT_EQ(r.asked, (std::vector<std::string>{word}));
    EXPECT_TRUE(r.rootsAsked.empty());
}

// The readers on real list bytes.
class WeuListTest : public ::testing::Test {
protected:
    // Backing store for the list, which only points into it. Bytes changed in place are seen by
    // the next lookup.
    std::string bytes;
    MappedWordList list;
    // Takes the words by value because sorting reorders them. The base pointer and size are set
    // again on each call, since assigning bytes may move its buffer.
    void Build(std::vector<std::string> words) {
        tools::SortWords(words);
        bytes = tools::SerializePlain(words);
        list.base = reinterpret_cast<const uint8_t*>(bytes.data());
        list.size = static_cast<int32_t>(bytes.size());
    }
};

TEST_F(WeuListTest, FoldsCapitalsAndAccentedCapitals) {
    // The literals are split after the hex escapes because the c and b that follow would otherwise
    // be read as further hex digits.
    Build({"br\xFC" "cke", "haus", "\xFC" "ber", "zu"});
    // The fold adds 0x20 to both capital ranges, so 0xDC becomes 0xFC and the query matches the
    // stored small-letter word. The 2 and 30 bound the word length: one letter and 31 letters both
    // answer -2 below.
    const WordLookupForm8 form{2, 30, nullptr, [](uint8_t b) -> uint8_t {
                                   return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDD) ? b + 0x20 : b;
                               }, 0};
    EXPECT_EQ(LookupWordInList8(list, "Br\xDC" "CKE", form), 0);
    EXPECT_EQ(LookupWordInList8(list, "\xDC" "ber", form), 0);
    EXPECT_EQ(LookupWordInList8(list, "hau", form), -2);  // empty bucket
    // Words are grouped by length. "haus" fills the four-letter bucket, so it is searched and the
    // miss is -1, not the -2 of a bucket with nothing to search.
    EXPECT_EQ(LookupWordInList8(list, "hose", form), -1);
    EXPECT_EQ(LookupWordInList8(list, "z", form), -2);    // one letter
    EXPECT_EQ(LookupWordInList8(list, std::string(31, 'a').c_str(), form), -2);
}

// A four-letter word needs header entries 4 and 5, the start and end of its bucket. Each case
// damages the header differently, and the reader must answer -2 without following the bad offsets.
TEST_F(WeuListTest, HeaderThatDoesNotCoverTheBucketAnswersMinusTwo) {
    Build({"haus", "zu"});
    // A word area right after three header entries: h[4] and h[5] are not header.
    bytes[4] = 12;
    // Clears the upper bytes so that entry 1 reads as 12 in little-endian order, which is three
    // entries of four bytes.
    bytes[5] = bytes[6] = bytes[7] = 0;
    const WordLookupForm8 form{2, 30, nullptr, nullptr, 0};
    EXPECT_EQ(LookupWordInList8(list, "haus", form), -2);
    // A bucket end past the file.
    Build({"haus", "zu"});
    // Building again has undone the first damage. Byte 20 starts entry 5, and the two 0x7F bytes
    // raise that bucket end to at least 32639, far beyond this tiny list.
    bytes[4 * 5] = static_cast<char>(0x7F);
    bytes[4 * 5 + 1] = static_cast<char>(0x7F);
    EXPECT_EQ(LookupWordInList8(list, "haus", form), -2);
}

}  // namespace
}  // namespace lexiscope::alphabetic::weu
