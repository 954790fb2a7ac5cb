// Suffix and compound rules of the base-form service: the candidates each rule
// tries, in order and with their masks, through a recording look-up; which
// candidate ends a rule; language and length limits; and the dispatchers.
#include "engine/words/word_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/api/engine_reset.h"
#include "engine/base/letter_case.h"

namespace lexiscope::words {
namespace {

// The recording look-ups: every candidate as "word[mask]" (roots as "root:word"),
// found when the folded candidate is in the listed set.
std::vector<std::string> gTried;
// Entries must be in small letters: the look-ups fold the candidate but not the set, so an entry
// "Cat" would never match the candidate "CAT", while "cat" does.
std::set<std::string> gListed;
std::set<std::string> gRoots;

// Works byte by byte in the language's code page, so the length never changes. The cast to uint8_t
// keeps a byte such as 0xE1 from turning negative where char is signed.
std::string Folded(uint16_t language, const char* word) {
    std::string s(word);
    for (char& c : s) c = static_cast<char>(base::ToLowerForLanguage(language, static_cast<uint8_t>(c)));
    return s;
}

// Logs the candidate before folding, so the tables also pin the capitals a rule keeps: "CATS" is
// recorded as "CAT[5]" although "cat" is what matches. The mask is logged but plays no part in the
// answer, so a listed word is found under any mask. 0 means found, -1 not found.
int RecordWord(uint16_t language, const char* word, uint16_t mask) {
    gTried.push_back(std::string(word) + "[" + std::to_string(mask) + "]");
    return gListed.count(Folded(language, word)) != 0 ? 0 : -1;
}

// Shares gTried with RecordWord, which is how the compound cases check the interleaving of root
// and word look-ups. The mask is ignored and left out of the log, so a change in the mask passed
// for roots would go unnoticed here.
int RecordRoot(uint16_t language, const char* word, uint16_t) {
    gTried.push_back("root:" + std::string(word));
    return gRoots.count(Folded(language, word)) != 0 ? 0 : -1;
}

// The look-ups are plain functions without a context argument, so their state has to live in the
// globals above, and the fixture puts that state in order around each test.
class WordRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        // Comes after the reset, so nothing the reset does can displace the recording look-ups.
        SetWordLookupsForTests(RecordWord, RecordRoot);
        // The globals outlive the fixture object. RunCase replaces them for each case, but
        // DispatchByLanguage calls the dispatchers without RunCase and relies on this clean start.
        gTried.clear();
        gListed.clear();
        gRoots.clear();
    }
    void TearDown() override { api::ResetEngineStateForTests(); }
};

using Rule = int16_t (*)(int16_t, const char*, char*);

// One call of a rule and all that is expected of it. The tables fill it by position, so a new
// field in the middle shifts every row. The name, word and stem are bare pointers: a text built at
// run time must outlive the table.
struct Case {
    const char* name;
    Rule rule;
    // Given apart from the rule so that a row can ask a rule for a foreign language:
    // StripEnglishSuffixes with 7 must return -1 without a single look-up.
    int16_t language;
    const char* word;
    std::set<std::string> listed;         // folded words the list holds
    std::set<std::string> roots;          // folded roots the root list holds
    std::vector<std::string> tried;       // every look-up, in order
    int16_t result;
    const char* stem;                     // written on success
};

void RunCase(const Case& c) {
    // All rows share the same checks, so this trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    gTried.clear();
    // Assigning whole sets drops the words of the row before, so rows do not depend on their
    // order.
    gListed = c.listed;
    gRoots = c.roots;
    // The preset text exposes a rule that returns 0 without writing its stem.
    char stem[kStemBufferSize] = "untouched";
    EXPECT_EQ(c.rule(c.language, c.word, stem), c.result);
    // Compares count, order, masks and spelling, repeats included: "flickor" must look up
    // "flicko[2]" twice. A rule that skips a repeated candidate fails here even if its result is
    // the same.
    EXPECT_EQ(gTried, c.tried);
    // After -1 the buffer is not checked, so the empty stem in those rows is just a filler.
    if (c.result == 0) {
        EXPECT_STREQ(stem, c.stem);
    }
}

TEST_F(WordRulesTest, EnglishCandidateOrder) {
    // A row with nothing listed runs a rule through all its candidates; its partner with a listed
    // word shows where the search ends. "stopped" tries stop, stopp and stoppe, but with "stop"
    // listed it ends after the first. For "unreadable" the match is "read", yet the stem written
    // is "unread".
    const Case cases[] = {
        {"stopped: doubled letter first", StripEnglishSuffixes, 5, "stopped", {}, {},
         {"stop[5]", "stopp[5]", "stoppe[5]"}, -1, ""},
        {"stopped listed", StripEnglishSuffixes, 5, "stopped", {"stop"}, {}, {"stop[5]"}, 0, "stop"},
        {"flies: fly first", StripEnglishSuffixes, 5, "flies", {}, {}, {"fly[5]", "fli[5]", "flie[5]"}, -1, ""},
        {"it's: too short for the possessive", StripEnglishSuffixes, 5, "it's", {}, {}, {"it'[5]"}, -1, ""},
        {"unreadable: the stem with un is written", StripEnglishSuffixes, 5, "unreadable", {"read"}, {},
         {"unread[2]", "read[2]"}, 0, "unread"},
        {"CATS keeps capitals", StripEnglishSuffixes, 5, "CATS", {"cat"}, {}, {"CAT[5]"}, 0, "CAT"},
        {"happier", StripEnglishSuffixes, 5, "happier", {"happy"}, {}, {"happy[2]"}, 0, "happy"},
        {"biggest", StripEnglishSuffixes, 5, "biggest", {}, {}, {"big[2]", "bigg[2]", "bigge[2]"}, -1, ""},
        {"making: stem + e", StripEnglishSuffixes, 5, "making", {"make"}, {}, {"make[5]"}, 0, "make"},
        {"kindness: -s before -ness", StripEnglishSuffixes, 5, "kindness", {"kind"}, {}, {"kindnes[5]", "kind[7]"}, 0,
         "kind"},
        {"undo: un-", StripEnglishSuffixes, 5, "undo", {}, {}, {"do[2]"}, -1, ""},
        {"John's: possessive last", StripEnglishSuffixes, 5, "John's", {"john"}, {}, {"John'[5]", "John[1]"}, 0,
         "John"},
        {"two letters", StripEnglishSuffixes, 5, "is", {"i"}, {}, {}, -1, ""},
        {"not English", StripEnglishSuffixes, 7, "cats", {"cat"}, {}, {}, -1, ""},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST_F(WordRulesTest, GermanicCandidateOrder) {
    // German tries each shortened stem with -n under mask 2, then with -en under mask 1: "sagtest"
    // gives sagtes-, sagte- and sag-, hence six look-ups. "Hauses" ends after "Hause" even though
    // "haus" is listed. In Dutch the mask follows the form: werkt 1, werkte 2, gewerkt 4. The
    // 30-byte word ends in -te like "machte", so its empty list comes from the length limit and
    // not from a missing ending.
    const Case cases[] = {
        {"machte", StripGermanSuffixes, 7, "machte", {}, {}, {"machtn[2]", "machten[1]", "machn[2]", "machen[1]"}, -1,
         ""},
        {"machte listed", StripGermanSuffixes, 7, "machte", {"machen"}, {},
         {"machtn[2]", "machten[1]", "machn[2]", "machen[1]"}, 0, "machen"},
        {"Hauses: -es first", StripGermanSuffixes, 7, "Hauses", {"haus"}, {}, {"Hause[4]"}, -1, ""},
        {"sagtest", StripGermanSuffixes, 7, "sagtest", {"sagen"}, {},
         {"sagtesn[2]", "sagtesen[1]", "sagten[2]", "sagteen[1]", "sagn[2]", "sagen[1]"}, 0, "sagen"},
        {"gehen: the word without n", StripGermanSuffixes, 7, "Gehen", {"gehe"}, {}, {"Gehe[4]"}, 0, "Gehe"},
        {"maakt -> maken", StripDutchSuffixes, 8, "maakt", {"maken"}, {}, {"maken[1]"}, 0, "maken"},
        {"werkt", StripDutchSuffixes, 8, "werkt", {}, {}, {"werken[1]"}, -1, ""},
        {"werkte", StripDutchSuffixes, 8, "werkte", {}, {}, {"werken[2]"}, -1, ""},
        {"leeft -> leeven (f before the long vowel)", StripDutchSuffixes, 8, "leeft", {}, {}, {"leeven[1]"}, -1, ""},
        {"leefde", StripDutchSuffixes, 8, "leefde", {}, {}, {"leeven[2]"}, -1, ""},
        {"reist", StripDutchSuffixes, 8, "reist", {}, {}, {"reizen[1]"}, -1, ""},
        {"skiet", StripDutchSuffixes, 8, "skiet", {}, {}, {"ski\xEBn[1]"}, -1, ""},
        {"skiede", StripDutchSuffixes, 8, "skiede", {}, {}, {"ski\xEBn[2]"}, -1, ""},
        {"geskied", StripDutchSuffixes, 8, "geskied", {}, {}, {"ski\xEBn[4]"}, -1, ""},
        {"gewerkt", StripDutchSuffixes, 8, "gewerkt", {"werken"}, {}, {"gewerken[1]", "werken[4]"}, 0, "werken"},
        {"Dutch builds from the folded word", StripDutchSuffixes, 8, "MAAKT", {"maken"}, {}, {"maken[1]"}, 0, "maken"},
        {"Dutch three letters", StripDutchSuffixes, 8, "wet", {}, {}, {}, -1, ""},
        {"flickor", StripSwedishSuffixes, 11, "flickor", {}, {}, {"flicka[4]", "flicko[2]", "flicko[2]"}, -1, ""},
        {"bilerne", StripDanishSuffixes, 14, "bilerne", {"bil"}, {}, {"bilern[1]", "bil[1]"}, 0, "bil"},
        {"bodde", StripNorwegianSuffixes, 13, "bodde", {}, {}, {"bodd[2]", "bo[4]", "bode[4]"}, -1, ""},
        {"30 bytes", StripGermanSuffixes, 7, "abcdefghijklmnopqrstuvwxyzabte", {}, {}, {}, -1, ""},
        {"Swedish rule asked for German", StripSwedishSuffixes, 7, "flickor", {}, {}, {}, -1, ""},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST_F(WordRulesTest, RomanceCandidateOrder) {
    // French goes through its masks in turn and repeats the bare stem under each: "parlez" looks
    // up "parl" with 1, 2 and 4. In Portuguese the candidates with mask 8 are in small letters,
    // while "FALar[1]" keeps the capitals of the word. The literal "comer\xED" "amos" is split
    // because a hex escape would swallow the following a as another digit.
    const Case cases[] = {
        {"mangeaient", StripFrenchSuffixes, 6, "mangeaient", {}, {},
         {"mangeaier[1]", "mangeai[1]", "mangeer[1]", "mange[1]", "mangeaire[2]", "mangeai[2]", "mangere[2]",
          "mange[2]", "mangeir[4]", "mangeons[4]", "mangeent[4]", "mange[4]"},
         -1, ""},
        {"l'homme: elision last", StripFrenchSuffixes, 6, "l'homme", {"homme"}, {},
         {"l'hommer[1]", "l'homm[1]", "homme[8]"}, 0, "homme"},
        {"L'HOMME keeps its case", StripFrenchSuffixes, 6, "L'HOMME", {"homme"}, {},
         {"L'HOMMer[1]", "L'HOMM[1]", "HOMME[8]"}, 0, "HOMME"},
        {"parlez", StripFrenchSuffixes, 6, "parlez", {}, {},
         {"parler[1]", "parl[1]", "parlre[2]", "parl[2]", "parlir[4]", "parlons[4]", "parlent[4]", "parl[4]"}, -1, ""},
        {"parlez listed", StripFrenchSuffixes, 6, "parlez", {"parler"}, {}, {"parler[1]"}, 0, "parler"},
        {"hablamos", StripSpanishSuffixes, 10, "hablamos", {}, {}, {"hablamo[1]", "hablar[2]"}, -1, ""},
        {"hablamos listed", StripSpanishSuffixes, 10, "hablamos", {"hablar"}, {}, {"hablamo[1]", "hablar[2]"}, 0,
         "hablar"},
        {"comi\xF3 has no rule", StripSpanishSuffixes, 10, "comi\xF3", {}, {}, {}, -1, ""},
        {"parlavamo", StripItalianSuffixes, 9, "parlavamo", {}, {},
         {"parlavamare[1]", "parlare[1]", "parlavamere[2]", "parlavamire[4]"}, -1, ""},
        {"credevano", StripItalianSuffixes, 9, "credevano", {}, {},
         {"credevanare[1]", "credevare[1]", "credevanere[2]", "credevere[2]", "credere[2]", "credevanire[4]",
          "credevire[4]"},
         -1, ""},
        {"CREDEVANO", StripItalianSuffixes, 9, "CREDEVANO", {"credere"}, {},
         {"CREDEVANare[1]", "CREDEVare[1]", "CREDEVANere[2]", "CREDEVere[2]", "CREDere[2]"}, 0, "CREDere"},
        {"FALADO", StripPortugueseSuffixes, 12, "FALADO", {}, {},
         {"FALar[1]", "faladar[8]", "falader[8]", "faladir[8]"}, -1, ""},
        {"falaste", StripPortugueseSuffixes, 12, "falaste", {}, {}, {"falastar[8]", "falares[8]"}, -1, ""},
        {"partindo", StripPortugueseSuffixes, 12, "partindo", {}, {},
         {"partir[4]", "partindar[8]", "partinder[8]", "partindir[8]"}, -1, ""},
        {"Falei", StripPortugueseSuffixes, 12, "Falei", {}, {}, {"falar[8]", "faleer[8]", "faleir[8]"}, -1, ""},
        {"Falei listed", StripPortugueseSuffixes, 12, "Falei", {"falar"}, {}, {"falar[8]"}, 0, "falar"},
        {"fal\xE1vamos: the -ar imperfect", StripPortugueseSuffixes, 12, "fal\xE1vamos", {"falarmos"}, {},
         {"falarmos[8]"}, 0, "falarmos"},
        {"comer\xED" "amos: the -er conditional", StripPortugueseSuffixes, 12, "comer\xED" "amos", {"comermos"}, {},
         {"comer\xED" "armos[8]", "comerermos[8]", "comermos[8]"}, 0, "comermos"},
        {"ar: the whole word as ending", StripPortugueseSuffixes, 12, "ar", {}, {}, {"ar[8]"}, -1, ""},
        {"30 bytes", StripFrenchSuffixes, 6, "abcdefghijklmnopqrstuvwxyzabez", {}, {}, {}, -1, ""},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST_F(WordRulesTest, TableDrivenCandidateOrder) {
    // These rules pass 65535, a mask with all sixteen bits set. Two endings that lead to the same
    // candidate cause two look-ups, as "taloissammeki" shows. Candidates and the written stem are
    // in small letters, unlike the English rule, which turns "CATS" into "CAT".
    const Case cases[] = {
        {"taloissammekin", StripFinnishSuffixes, 15, "taloissammekin", {}, {},
         {"taloiss[65535]", "taloissammeki[65535]", "taloissammeki[65535]"}, -1, ""},
        {"juoksivat", StripFinnishSuffixes, 15, "juoksivat", {}, {},
         {"juoksiva[65535]", "juoksiva[65535]", "juoksiv[65535]"}, -1, ""},
        {"untouched Finnish word", StripFinnishSuffixes, 15, "kyyh", {}, {}, {}, -1, ""},
        {"capitalised Finnish: candidates in small letters", StripFinnishSuffixes, 15, "TALOISSA", {"taloiss"}, {},
         {"taloiss[65535]"}, 0, "taloiss"},
        {"ismertek", StripHungarianSuffixes, 19, "ismertek", {}, {}, {"ismer[65535]", "ismert[65535]"}, -1, ""},
        {"l\xE1tsz", StripHungarianSuffixes, 19, "l\xE1tsz", {"l\xE1t"}, {}, {"l\xE1t[65535]"}, 0, "l\xE1t"},
        {"robila", StripSlovakSuffixes, 23, "robila", {}, {},
         {"robila\x9D[65535]", "robi\x9D[65535]", "robi\xFA\x9D[65535]"}, -1, ""},
        {"nesie\x9A", StripSlovakSuffixes, 23, "nesie\x9A", {}, {}, {"nes\xFA\x9D[65535]", "nesie\x9D[65535]"}, -1, ""},
        {"chcel", StripSlovakSuffixes, 23, "chcel", {"chcie\x9D"}, {}, {"chcie\x9D[65535]"}, 0, "chcie\x9D"},
        {"ROBILA in small letters", StripSlovakSuffixes, 23, "ROBILA", {"robi\x9D"}, {},
         {"robila\x9D[65535]", "robi\x9D[65535]"}, 0, "robi\x9D"},
    };
    for (const Case& c : cases) RunCase(c);
}

// Splits are tried from the shortest tail, four letters, towards a head of no fewer than four, so
// "abcdwxyz" has one split and "hausbau" none, although both its parts are listed. The head is
// looked up only once the tail is a known root; if no head form matches, the search goes on with a
// longer tail. On success the whole word is written, not the head.
TEST_F(WordRulesTest, CompoundSplits) {
    // Holds 25 letters. These strings stand before the table because its rows keep their c_str()
    // pointers.
    const std::string fortyA(25, 'a');
    // 25 + 14 = 39 letters. Tails of 4 to 14 letters give eleven root look-ups before the last one
    // matches and the head of 25 is tried.
    const std::string finnish39 = fortyA + "abcdefghijklmn";
    // One letter more, and the expected list is empty: the length limit acts before the first
    // split.
    const std::string finnish40 = "a" + finnish39;
    const Case cases[] = {
        {"seven letters", SplitGermanCompound, 7, "hausbau", {"haus"}, {"bau"}, {}, -1, ""},
        {"eight letters: one split", SplitGermanCompound, 7, "abcdwxyz", {}, {}, {"root:wxyz"}, -1, ""},
        {"German head ending in en: H, then H without en", SplitGermanCompound, 7, "gartenhaus", {}, {"haus"},
         {"root:haus", "garten[65535]", "gart[65535]", "root:nhaus", "root:enhaus"}, -1, ""},
        {"German head ending in u: only H", SplitGermanCompound, 7, "frauhaus", {}, {"haus"},
         {"root:haus", "frau[65535]"}, -1, ""},
        {"German linking s", SplitGermanCompound, 7, "Arbeitszimmer", {"arbeit"}, {"zimmer"},
         {"root:mmer", "root:immer", "root:zimmer", "arbeits[65535]", "Arbeit[65535]"}, 0, "Arbeitszimmer"},
        {"flickskola", SplitSwedishCompound, 11, "flickskola", {"flicka"}, {"skola"},
         {"root:kola", "root:skola", "flick[65535]", "flicke[65535]", "flicka[65535]"}, 0, "flickskola"},
        {"Swedish head ending in la", SplitSwedishCompound, 11, "kolaboll", {}, {"boll"},
         {"root:boll", "kola[65535]", "koel[65535]"}, -1, ""},
        {"Swedish head ending in y", SplitSwedishCompound, 11, "babyboll", {}, {"boll"},
         {"root:boll", "baby[65535]", "babye[65535]", "babya[65535]"}, -1, ""},
        {"Finnish head ending in s", SplitFinnishCompound, 15, "talossauna", {}, {"sauna"},
         {"root:auna", "root:sauna", "talos[65535]", "talo[65535]", "root:ssauna"}, -1, ""},
        {"Finnish head without s listed", SplitFinnishCompound, 15, "Talossauna", {"talo"}, {"sauna"},
         {"root:auna", "root:sauna", "talos[65535]", "talo[65535]"}, 0, "Talossauna"},
        {"Finnish 39 letters", SplitFinnishCompound, 15, finnish39.c_str(), {fortyA}, {"abcdefghijklmn"},
         {"root:klmn", "root:jklmn", "root:ijklmn", "root:hijklmn", "root:ghijklmn", "root:fghijklmn",
          "root:efghijklmn", "root:defghijklmn", "root:cdefghijklmn", "root:bcdefghijklmn", "root:abcdefghijklmn",
          fortyA + "[65535]"},
         0, finnish39.c_str()},
        {"Finnish 40 letters", SplitFinnishCompound, 15, finnish40.c_str(), {fortyA}, {"abcdefghijklmn"}, {}, -1, ""},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST_F(WordRulesTest, DispatchByLanguage) {
    gListed = {"cat", "machen", "talo"};
    gRoots = {"haus"};
    char stem[kStemBufferSize];
    EXPECT_EQ(StripSuffixesBySubLanguage(5, "cats", stem), 0);
    EXPECT_STREQ(stem, "cat");
    EXPECT_EQ(StripSuffixesBySubLanguage(7, "machte", stem), 0);
    EXPECT_STREQ(stem, "machen");
    EXPECT_EQ(StripSuffixesBySubLanguage(17, "cats", stem), -1);  // no suffix rules for Russian
    EXPECT_EQ(StripSuffixesBySubLanguage(26, "cats", stem), -1);
    // Replaces the list only; "haus" stays in gRoots from above and serves as the tail of
    // "Baumhaus".
    gListed = {"baum"};
    EXPECT_EQ(SplitCompoundWord(7, "Baumhaus", stem), 0);
    EXPECT_STREQ(stem, "Baumhaus");
    // Same word and same lists as the German hit, so the -1 here and for 8 can come only from the
    // language.
    EXPECT_EQ(SplitCompoundWord(6, "Baumhaus", stem), -1);
    EXPECT_EQ(SplitCompoundWord(8, "Baumhaus", stem), -1);
}

}  // namespace
}  // namespace lexiscope::words
