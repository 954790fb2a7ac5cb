// English word list: look-ups in the attributed list (a and A without the
// list, length limits, names that match only their own capitalisation, masks
// by mode), the suffix rules row by row, and lists that are missing, cut short
// or garbled.
#include "engine/alphabetic/english_words.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/alphabetic/english_list_fixture.h"

namespace lexiscope::alphabetic {
namespace {

using testing::EnglishListTest;
using testing::MaskedWord;

const std::string k24Letters = "abcdefghijklmnopqrstuvwx";
const std::string k25Letters = "abcdefghijklmnopqrstuvwxy";

// Stems the suffix rules are tried against, with the masks their rules need.
std::vector<MaskedWord> SuffixList() {
    return {
        {"cat", 5},    {"box", 5},     {"try", 5},     {"walk", 5},  {"bake", 5},  {"carry", 5},  {"stop", 5},
        {"big", 2},    {"happy", 2},   {"quick", 2},   {"late", 2},  {"read", 2},  {"kind", 7},   {"hope", 7},
        {"do", 2},     {"dog", 1},     {"Bob", 1},     {"Al", 1},    {"cold", 2},  {"nice", 4},   {"wet", 7},
        {"fix", 2},    {"sing", 5},    {"hot", 2},
    };
}

class EnglishWords : public EnglishListTest {};

TEST_F(EnglishWords, OneLetterWordsAndLengthLimits) {
    ASSERT_EQ(UseList({{"an", 7}, {k24Letters, 7}, {k25Letters, 7}, {"Bill", 7}, {"bill", 7}, {"zilch", 0}}), 1);
    struct Case {
        const char* word;
        uint16_t mask;
        int expected;
    };
    const Case cases[] = {
        {"a", 0x8000, 0},  {"A", 0x8000, 0},  {"I", 0xFFFF, -2}, {"x", 0xFFFF, -2}, {"", 0xFFFF, -2},
        {"an", 0xFFFF, 0}, {"AN", 0xFFFF, 0}, {"am", 0xFFFF, -1},
        {"ant", 0xFFFF, -2},  // no three-letter words: an empty bucket
        {k24Letters.c_str(), 0xFFFF, 0},  {k25Letters.c_str(), 0xFFFF, -2},
        // A name matches only its own spelling; in a bucket of the two twins the
        // search meets the name first and stops.
        {"Bill", 0xFFFF, 0}, {"bill", 0xFFFF, -1}, {"BILL", 0xFFFF, -1},
        {"zilch", 0xFFFF, -1},  // a mask of 0 is never found in English mode
        {"an", 0x8000, -1},    // no shared bit
    };
    for (const Case& c : cases) EXPECT_EQ(LookupWord8(1, c.word, c.mask), c.expected) << c.word;
}

TEST_F(EnglishWords, MasksCountOnlyInEnglishMode) {
    for (int16_t mode : {1, 2, 3}) {
        ASSERT_EQ(UseList({{"zero", 0}, {"one", 4}}, mode), 1);
        EXPECT_EQ(LookupWord8(mode, "zero", 0xFFFF), mode == 1 ? -1 : 0) << mode;
        EXPECT_EQ(LookupWord8(mode, "one", 2), mode == 1 ? -1 : 0) << mode;
        EXPECT_EQ(IsKnownWord(mode, "zero"), mode == 1 ? 0 : 1) << mode;
    }
}

TEST_F(EnglishWords, SuffixRulesRowByRow) {
    ASSERT_EQ(UseList(SuffixList()), 1);
    struct Case {
        const char* word;
        int expected;
    };
    const Case cases[] = {
        {"cats", 0},      {"Cats", 0},      {"boxes", 0},     {"tries", 0},      {"walked", 0},   {"baked", 0},
        {"carried", 0},   {"stopped", 0},   {"bigger", 0},    {"happier", 0},    {"quickly", 0},  {"latest", 0},
        {"biggest", 0},   {"happiest", 0},  {"walking", 0},   {"baking", 0},     {"stopping", 0}, {"readable", 0},
        {"unreadable", 0}, {"kindness", 0}, {"hopeless", 0},  {"undo", 0},       {"dog's", 0},    {"dogs'", 0},
        {"Bob's", 0},
        {"Al's", -1},      // four letters: the possessive rule needs five
        {"colds", -1},     // -s needs bit 0 or 2; cold has only bit 1
        {"colder", 0},     {"nicely", -1},   {"nices", 0},     {"wetness", 0},    {"fixes", -1},
        {"singing", 0},    {"hotter", 0},    {"hotting", -1},  {"dogly", -1},
        {"aly", 0},        // the stem a is found without the list
        {"as", -1},        // below three letters
        {"ed", -1},        {"cat", -1},      {"dog", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(StripEnglishSuffixes(1, c.word), c.expected) << c.word;
    EXPECT_EQ(IsKnownWord(1, "walking"), 1);
    EXPECT_EQ(IsKnownWord(1, "cat"), 1);
    EXPECT_EQ(IsKnownWord(1, "cta"), 0);
}

TEST_F(EnglishWords, SuffixRulesIgnoreMasksOutsideEnglishAndIsKnownWordSkipsThem) {
    for (int16_t mode : {2, 3}) {
        ASSERT_EQ(UseList(SuffixList(), mode), 1);
        EXPECT_EQ(StripEnglishSuffixes(mode, "colds"), 0) << mode;  // no mask in this mode
        EXPECT_EQ(IsKnownWord(mode, "walking"), 0) << mode;         // no suffix rules in this mode
        EXPECT_EQ(IsKnownWord(mode, "walk"), 1) << mode;
    }
}

TEST_F(EnglishWords, LongWordsAreRefusedWithoutOverrun) {
    ASSERT_EQ(UseList(SuffixList()), 1);
    const std::string thirty(30, 'w');
    const std::string longWord = std::string(200, 'w') + "ing";
    EXPECT_EQ(StripEnglishSuffixes(1, (thirty + "s").c_str()), -1);
    EXPECT_EQ(StripEnglishSuffixes(1, (std::string(26, 'u') + "ness").c_str()), -1);
    EXPECT_EQ(StripEnglishSuffixes(1, longWord.c_str()), -1);
    EXPECT_EQ(IsKnownWord(1, longWord.c_str()), 0);
    EXPECT_EQ(LookupWord8(1, longWord.c_str(), 0xFFFF), -2);
    EXPECT_EQ(IsKnownWord(1, nullptr), 0);
}

// A bucket of more than 32767 words is searched to its ends.
TEST_F(EnglishWords, LargeBucketsAreSearchedWhole) {
    std::vector<MaskedWord> words;
    constexpr int kWords = 33000;
    for (int i = 0; i < kWords; ++i) {
        std::string w(4, 'a');
        for (int k = 3, v = i; k >= 0; --k, v /= 26) w[static_cast<size_t>(k)] = static_cast<char>('a' + v % 26);
        words.push_back({w, 7});
    }
    ASSERT_EQ(UseList(words), 1);
    EXPECT_EQ(LookupWord8(1, words.front().first.c_str(), 0xFFFF), 0);
    EXPECT_EQ(LookupWord8(1, words[16500].first.c_str(), 0xFFFF), 0);
    EXPECT_EQ(LookupWord8(1, words.back().first.c_str(), 0xFFFF), 0);
    EXPECT_EQ(LookupWord8(1, "zzzz", 0xFFFF), -1);
}

TEST_F(EnglishWords, MissingListKnowsNoWord) {
    EXPECT_EQ(MapWordListFile(InstanceId::kEng, 1), 0);
    EXPECT_EQ(LookupWord8(1, "a", 0xFFFF), -2);
    EXPECT_EQ(LookupWord8(1, "cat", 0xFFFF), -2);
    EXPECT_EQ(StripEnglishSuffixes(1, "cats"), -1);
    EXPECT_EQ(IsKnownWord(1, "cats"), 0);
}

// Every prefix of a valid list, and the list with single bytes of its header
// and attribute area overwritten: no look-up reads outside the mapping, and
// a list cut inside its words or masks answers -2 in English mode.
TEST_F(EnglishWords, TruncatedAndGarbledListsStayInBounds) {
    const std::string full = testing::AttributedListBytes(SuffixList());
    for (size_t length = 0; length < full.size(); ++length) {
        UnmapWordListFile(InstanceId::kEng);
        WriteFile("dict_eng.dat", full.substr(0, length));
        MapWordListFile(InstanceId::kEng, 1);
        for (const char* w : {"cat", "walk", "happy", "stopping", "Bob's"}) {
            EXPECT_EQ(LookupWord8(1, w, 0xFFFF), -2) << length << " " << w;
            EXPECT_EQ(IsKnownWord(1, w), 0) << length << " " << w;
        }
    }
    const size_t attributes = 124 + static_cast<size_t>(static_cast<uint8_t>(full[120])) +
                              (static_cast<size_t>(static_cast<uint8_t>(full[121])) << 8);
    std::vector<size_t> positions;
    for (size_t i = 0; i < 124; ++i) positions.push_back(i);
    for (size_t i = attributes; i < attributes + 120 && i < full.size(); ++i) positions.push_back(i);
    for (size_t at : positions) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
            std::string garbled = full;
            garbled[at] = static_cast<char>(value);
            UnmapWordListFile(InstanceId::kEng);
            WriteFile("dict_eng.dat", garbled);
            MapWordListFile(InstanceId::kEng, 1);
            for (const char* w : {"cat", "walk", "happy", "stopping", "unreadable"}) {
                const int r = LookupWord8(1, w, 0xFFFF);
                EXPECT_TRUE(r == 0 || r == -1 || r == -2) << at;
                IsKnownWord(1, w);
            }
        }
    }
}

TEST(AsciiLetterCase, CapitalsSmallAndOthers) {
    EXPECT_EQ(AsciiLetterCase('A'), 2);
    EXPECT_EQ(AsciiLetterCase('Z'), 2);
    EXPECT_EQ(AsciiLetterCase('a'), 1);
    EXPECT_EQ(AsciiLetterCase('z'), 1);
    for (uint8_t b : {uint8_t{'@'}, uint8_t{'['}, uint8_t{'`'}, uint8_t{'{'}, uint8_t{'0'}, uint8_t{0xC0}})
        EXPECT_EQ(AsciiLetterCase(b), 0) << int{b};
}

}  // namespace
}  // namespace lexiscope::alphabetic
