// Prefix prediction from fixture lists and a sorted StarDict index: order of
// the completions, the prefix's case restored, the count limit, prefixes too
// short or too long or not in the code page, missing sources, and records
// that would overflow the caller's capacity.
#include "engine/words/prediction.h"

#include <gtest/gtest.h>

#include "engine/alphabetic/word_dictionary.h"
#include "tests/words/word_fixture.h"

namespace lexiscope::words {
namespace {

using testing::Records;
using testing::Units;
using Words = std::vector<std::u16string>;

constexpr uint16_t kCanary = 0xBEEF;
constexpr int32_t kRoom = 512;

using Source = int32_t (*)(uint32_t, const uint16_t*, uint16_t*, int32_t, int16_t);

struct Answer {
    int32_t result;
    Words words;
};

// Runs a source into a buffer of `capacity` units followed by canaries, checks
// that nothing was written past the capacity and returns what was written.
Answer Predict(Source source, uint32_t mode, const std::u16string& prefix, int16_t maxCount,
               int32_t capacity = kRoom) {
    std::vector<uint16_t> out(static_cast<size_t>(capacity) + 8, kCanary);
    const std::vector<uint16_t> units = Units(prefix);
    Answer answer{source(mode, units.data(), out.data(), capacity, maxCount), {}};
    for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i) EXPECT_EQ(out[i], kCanary) << i;
    if (answer.result >= -1 && out[0] != kCanary) answer.words = Records(out.data(), capacity);
    return answer;
}

class PredictionTest : public testing::WordFixture {
protected:
    void LoadEnglish() {
        WriteEnglishList({{"help", 8}, {"hello", 8}, {"helicopter", 8}, {"helps", 8}, {"hat", 8}, {"he", 8}});
        ASSERT_EQ(alphabetic::LoadWordDictionary(5), 1);
    }
};

TEST_F(PredictionTest, CodePageListShortestFirstWithThePrefixCase) {
    LoadEnglish();
    struct Case {
        const char16_t* prefix;
        int16_t maxCount;
        Words expected;
    };
    const Case cases[] = {
        {u"hel", 0, {u"help", u"hello", u"helps", u"helicopter"}},
        {u"Hel", 0, {u"Help", u"Hello", u"Helps", u"Helicopter"}},
        {u"HEL", 0, {u"HELP", u"HELLO", u"HELPS", u"HELICOPTER"}},
        {u"hEL", 0, {u"help", u"hello", u"helps", u"helicopter"}},
        {u"help", 0, {u"help", u"helps"}},  // a listed prefix is its own first completion
        {u"hel", 2, {u"help", u"hello"}},
        {u"hel", 1, {u"help"}},
        {u"hex", 0, {}},
    };
    for (const Case& c : cases) {
        const Answer a = Predict(PredictFromWordList, 5, c.prefix, c.maxCount);
        EXPECT_EQ(a.words, c.expected);
        int32_t bytes = 0;
        for (const std::u16string& w : c.expected) bytes += 2 + 2 * static_cast<int32_t>(w.size());
        EXPECT_EQ(a.result, bytes);
    }
}

TEST_F(PredictionTest, UnusablePrefixesGiveAnEmptyList) {
    LoadEnglish();
    const std::u16string tooLong(26, u'h');
    const std::u16string beyondAnySource(300, u'h');
    for (const std::u16string& prefix : {std::u16string(u"h"), std::u16string(), tooLong, beyondAnySource,
                                         std::u16string(u"h\u0165l")}) {  // ť: its low byte reads as e
        const Answer a = Predict(PredictFromWordList, 5, prefix, 0);
        EXPECT_EQ(a.result, -1);
        EXPECT_TRUE(a.words.empty());
    }
}

TEST_F(PredictionTest, RecordsThatDoNotFitAreNotWritten) {
    LoadEnglish();
    // help (5 units) + hello (6 units) + the final 0 unit = 12 units.
    EXPECT_EQ(Predict(PredictFromWordList, 5, u"hel", 0, 12).words, (Words{u"help", u"hello"}));
    EXPECT_EQ(Predict(PredictFromWordList, 5, u"hel", 0, 11).words, (Words{u"help"}));
    EXPECT_EQ(Predict(PredictFromWordList, 5, u"hel", 0, 1).words, (Words{}));
    EXPECT_EQ(Predict(PredictFromWordList, 5, u"hel", 0, 1).result, 0);
    EXPECT_EQ(Predict(PredictFromWordList, 5, u"hel", 0, 0).result, -1);
}

TEST_F(PredictionTest, MissingSources) {
    EXPECT_EQ(Predict(PredictFromWordList, 5, u"hel", 0).result, -2);
    EXPECT_EQ(Predict(PredictFromStarDict, 5, u"hel", 0).result, -2);
    EXPECT_EQ(Predict(PredictFromUtf16WordList, 28, u"\u0643\u062a", 0).result, -2);
    EXPECT_EQ(Predict(PredictFromPhraseDictionary, 0, u"\u4e2d", 0).result, -2);
    LoadEnglish();
    EXPECT_EQ(Predict(PredictFromUtf16WordList, 28, u"\u0643\u062a", 0).result, -2);  // the list is not UTF-16
}

TEST_F(PredictionTest, StarDictKeys) {
    const std::string forty = "abcdefghijabcdefghijabcdefghijabcdefghij";
    OpenStarDict({"a", "ab", "abc", "Abe", "abd", "b", forty});
    struct Case {
        uint32_t mode;
        const char16_t* prefix;
        int16_t maxCount;
        Words expected;
    };
    const std::u16string forty16(forty.begin(), forty.end());
    std::u16string fortyUpper = forty16;
    for (char16_t& u : fortyUpper) u = static_cast<char16_t>(u - 32);
    const Case cases[] = {
        {5, u"a", 0, {u"ab", u"abc", u"abd", u"Abe", forty16}},  // one-unit keys are never offered
        {5, u"A", 0, {u"AB", u"ABC", u"ABD", u"ABE", fortyUpper}},
        {5, u"Ab", 2, {u"Ab", u"Abc"}},
        {3, u"abd", 0, {u"abd"}},  // a Japanese mode reads the keys as well
        {5, u"x", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Predict(PredictFromStarDict, c.mode, c.prefix, c.maxCount).words, c.expected);
    EXPECT_EQ(Predict(PredictFromStarDict, 5, std::u16string(41, u'a'), 0).result, -1);
    // Thirty units per asked record cannot hold a forty-unit key: it is left out.
    const Answer a = Predict(PredictFromStarDict, 5, u"abcdefghij", 1, 30);
    EXPECT_EQ(a.result, 0);
    EXPECT_TRUE(a.words.empty());
}

TEST_F(PredictionTest, Utf16WordList) {
    WriteWideList("dict_ar.dat", {u"\u0643\u062a\u0627\u0628", u"\u0643\u062a\u0628", u"\u0642\u0644\u0645"});
    ASSERT_EQ(alphabetic::LoadWordDictionary(28), 1);
    EXPECT_EQ(Predict(PredictFromUtf16WordList, 28, u"\u0643\u062a", 0).words,
              (Words{u"\u0643\u062a\u0628", u"\u0643\u062a\u0627\u0628"}));
    EXPECT_EQ(Predict(PredictFromUtf16WordList, 28, u"\u0643", 0).result, -1);
    EXPECT_EQ(Predict(PredictFromUtf16WordList, 28, std::u16string(26, u'\u0643'), 0).result, -1);
    EXPECT_EQ(Predict(PredictFromWordList, 28, u"\u0643\u062a", 0).result, -2);  // not a code-page list
}

}  // namespace
}  // namespace lexiscope::words
