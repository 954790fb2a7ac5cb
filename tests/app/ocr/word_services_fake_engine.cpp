// The bridge's base-form and prediction services against the fake engine:
// what the engine is handed (mask, text, cleared output, count) and how its
// answer is read.
#include <gtest/gtest.h>

#include "app/ocr/kd_ocr_controller.h"
#include "tests/app/ocr/fake_engine/fake_engine.h"

namespace {

using lexiscope::ocr::KDOCRController;
namespace fake = lexiscope::fakeengine;

class WordServicesFakeEngine : public testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    fake::WordScript Script() {
        std::lock_guard<std::mutex> hold(fake::mutex());
        return fake::wordScript();
    }
    KDOCRController& bridge() { return KDOCRController::sharedInstance(); }
};

TEST_F(WordServicesFakeEngine, BaseFormIsTheOutputUpToItsFirstZero) {
    {
        std::lock_guard<std::mutex> hold(fake::mutex());
        fake::wordScript().baseForms = {{u"went", u"go"}, {u"\U0001F600x", u"\U0001F600"}};
    }
    EXPECT_EQ(bridge().prototypeWordFromString("went", 5), "go");
    const fake::WordScript s = Script();
    EXPECT_EQ(s.baseFormWords, std::vector<std::u16string>{u"went"});
    EXPECT_EQ(s.lastMode, 5u);
    EXPECT_TRUE(s.outputWasCleared);
    // A supplementary character travels as a surrogate pair both ways.
    EXPECT_EQ(bridge().prototypeWordFromString("\xF0\x9F\x98\x80x", 5), "\xF0\x9F\x98\x80");
    // No base form, and text that is not UTF-8 (never reaches the engine).
    EXPECT_EQ(bridge().prototypeWordFromString("walk", 5), std::nullopt);
    const size_t asked = Script().baseFormWords.size();
    EXPECT_EQ(bridge().prototypeWordFromString("\xC3(", 5), std::nullopt);
    EXPECT_EQ(bridge().prototypeWordFromString(std::string("a\0b", 3), 5), std::nullopt);
    EXPECT_EQ(Script().baseFormWords.size(), asked);
}

TEST_F(WordServicesFakeEngine, BaseFormResultsBelowOneGiveNone) {
    for (int status : {0, -1, -2}) {
        fake::Reset();
        {
            std::lock_guard<std::mutex> hold(fake::mutex());
            fake::wordScript().baseForms = {{u"went", u"go"}};
            fake::wordScript().baseFormStatus = status;
        }
        EXPECT_EQ(bridge().prototypeWordFromString("went", 5), std::nullopt) << status;
    }
}

TEST_F(WordServicesFakeEngine, PredictionsAreReadRecordByRecord) {
    {
        std::lock_guard<std::mutex> hold(fake::mutex());
        fake::wordScript().predictionUnits = {3, 'c', 'a', 't', 4, 'c', 'a', 'r', 't', 2, 'c', 'o', 0};
        fake::wordScript().predictionStatus = 3;
    }
    EXPECT_EQ(bridge().prefixStringWithString("c", 0x10005, 3), (std::vector<std::string>{"cat", "cart", "co"}));
    const fake::WordScript s = Script();
    EXPECT_EQ(s.lastPrefix, u"c");
    EXPECT_EQ(s.lastMode, 0x10005u);
    EXPECT_EQ(s.lastMaxCount, 3);
    EXPECT_TRUE(s.outputWasCleared);
}

TEST_F(WordServicesFakeEngine, PredictionLimits) {
    struct Case {
        const char* name;
        std::vector<uint16_t> units;
        int status;
        int64_t count;
        std::optional<std::vector<std::string>> words;
    } cases[] = {
        {"empty list", {0}, 0, 3, std::vector<std::string>{}},
        {"failure", {1, 'a', 0}, -2, 3, std::nullopt},
        // An engine writing more records than asked: only the count is kept.
        {"more than asked", {1, 'a', 1, 'b', 1, 'c', 1, 'd', 0}, 4, 3, std::vector<std::string>{"a", "b", "c"}},
        // A record longer than the output left is not read.
        {"record past the end", {1, 'a', 200}, 2, 2, std::vector<std::string>{"a"}},
        {"count zero", {1, 'a', 0}, 1, 0, std::nullopt},
        {"negative count", {1, 'a', 0}, 1, -5, std::nullopt},
    };
    for (const Case& c : cases) {
        fake::Reset();
        {
            std::lock_guard<std::mutex> hold(fake::mutex());
            fake::wordScript().predictionUnits = c.units;
            fake::wordScript().predictionStatus = c.status;
        }
        EXPECT_EQ(bridge().prefixStringWithString("x", 5, c.count), c.words) << c.name;
    }
    // A count beyond 16 bits reaches the engine as its largest value, not a wrapped one.
    fake::Reset();
    EXPECT_EQ(bridge().prefixStringWithString("x", 5, 70000), std::vector<std::string>{});
    EXPECT_EQ(Script().lastMaxCount, 32767);
}

}  // namespace
