// Root-word look-ups of the compound rules, and the engine interface's readers
// on a bucket larger than a 16-bit index can address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/alphabetic/word_dictionary.h"
#include "engine/words/prediction.h"
#include "tests/words/word_fixture.h"

namespace lexiscope::words {
namespace {

using testing::Records;
using testing::Units;

class RootWordsTest : public testing::WordFixture {};

TEST_F(RootWordsTest, LookupRootWordLimitsAndFolding) {
    WritePlainList("dict_ger.dat", {"baum"});
    WritePlainList("rootword_ger.dat", {"haus", "zimmer", "t\xFCr", "t\xFCren"});
    ASSERT_EQ(alphabetic::LoadWordDictionary(7), 1);
    struct Case {
        const char* word;
        int expected;
    };
    const Case cases[] = {
        {"haus", 0},   {"HAUS", 0}, {"Zimmer", 0}, {"garten", -1},
        {"t\xFCr", -2},                                  // three letters: below the root length
        {"T\xDCren", 0},                                 // \xDC folds to \xFC
        {"abcdefghijklmnopqrstuvwxyz", -2},              // 26 letters
        {"hausx", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(alphabetic::LookupRootWord(7, c.word, 0xFFFF), c.expected) << c.word;
    EXPECT_EQ(alphabetic::LookupRootWord(7, "garten_haus", 0xFFFF), -2);  // no root of eleven letters: empty bucket
    alphabetic::UnloadWordDictionary();
    EXPECT_EQ(alphabetic::LookupRootWord(7, "haus", 0xFFFF), -2);
    WritePlainList("dict_fr.dat", {"maison"});
    ASSERT_EQ(alphabetic::LoadWordDictionary(6), 1);  // French maps no root list
    EXPECT_EQ(alphabetic::LookupRootWord(6, "haus", 0xFFFF), -2);
}

// 40,000 five-letter words in one bucket: the readers must reach the last.
TEST_F(RootWordsTest, BucketsBeyondSixteenBitIndexes) {
    std::vector<std::string> words;
    for (int i = 0; i < 40000; ++i) {
        std::string w(5, 'a');
        int v = i;
        for (int k = 4; k >= 0; --k, v /= 26) w[k] = static_cast<char>('a' + v % 26);
        words.push_back(w);
    }
    const std::string last = words.back();
    WritePlainList("dict_ger.dat", words);
    WritePlainList("rootword_ger.dat", words);
    ASSERT_EQ(alphabetic::LoadWordDictionary(7), 1);
    EXPECT_EQ(alphabetic::LookupWord(7, last.c_str(), 0xFFFF), 0);
    EXPECT_EQ(alphabetic::LookupWord(7, words[32768].c_str(), 0xFFFF), 0);
    EXPECT_EQ(alphabetic::LookupWord(7, "aaaaa", 0xFFFF), 0);
    EXPECT_EQ(alphabetic::LookupRootWord(7, last.c_str(), 0xFFFF), 0);
    EXPECT_EQ(alphabetic::LookupWord(7, "zzzzz", 0xFFFF), -1);

    std::vector<uint16_t> out(128, 0);
    const std::u16string prefix(last.begin(), last.begin() + 4);
    const std::vector<uint16_t> units = Units(prefix);
    ASSERT_GT(PredictFromWordList(7, units.data(), out.data(), 128, 0), 0);
    const std::vector<std::u16string> found = Records(out.data(), 128);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), std::u16string(last.begin(), last.end()));
}

}  // namespace
}  // namespace lexiscope::words
