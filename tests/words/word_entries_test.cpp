// The engine's word entries: base form and prefix prediction load the
// language for one call and release it, answer -2 when it cannot be loaded,
// and walk the rules' candidates in order (recorded through the look-up hook).
#include "engine/api/word_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/resources.h"
#include "engine/words/word_rules.h"
#include "tests/words/word_fixture.h"

namespace lexiscope::words {
namespace {

using testing::Records;
using testing::Text;
using testing::Units;

constexpr int32_t kBridgeOutput = 1024;  // units the bridge gives a base form

std::vector<std::string> gTried;

// Records every word-list look-up, then asks the mapped list.
int RecordingLookup(uint16_t language, const char* word, uint16_t mask) {
    gTried.push_back(std::string(word) + "[" + std::to_string(mask) + "]");
    return alphabetic::LookupWord(language, word, mask);
}

class WordEntriesTest : public testing::WordFixture {
protected:
    void WriteEnglish() {
        WriteEnglishList({{"house", 12}, {"help", 8}, {"hello", 8}, {"animal", 8}, {"example", 8}});
    }
};

TEST_F(WordEntriesTest, BaseFormLoadsAndReleasesTheLanguage) {
    WriteEnglish();
    std::vector<uint16_t> out(kBridgeOutput, 0);
    const std::vector<uint16_t> word = Units(u"houses");
    EXPECT_EQ(api::GetPrototypeWordForMode(5, word.data(), out.data(), kBridgeOutput), 1);
    EXPECT_EQ(Text(out.data()), u"house");
    EXPECT_FALSE(alphabetic::WordDictionaryLoaded());
    const std::vector<uint16_t> unknown = Units(u"animals");  // animal's mask refuses -s
    EXPECT_EQ(api::GetPrototypeWordForMode(5, unknown.data(), out.data(), kBridgeOutput), 0);
}

TEST_F(WordEntriesTest, ResourcesThatCannotBeLoaded) {
    std::vector<uint16_t> out(kBridgeOutput, 0);
    const std::vector<uint16_t> word = Units(u"houses");
    EXPECT_EQ(api::GetPrototypeWordForMode(5, word.data(), out.data(), kBridgeOutput), -2);  // no dict_eng.dat
    const std::vector<uint16_t> prefix = Units(u"hel");
    EXPECT_EQ(api::PredictWordPrefix(5, prefix.data(), out.data(), kBridgeOutput, 3), -2);
}

// German "machte" through the entry: the word itself, then the German suffix
// candidates in order, machen accepted. The entry needs the Western European
// recogniser; until its line pipeline is built, German cannot be loaded.
TEST_F(WordEntriesTest, GermanMachteThroughTheEntry) {
    WritePlainList("dict_ger.dat", {"machen", "haus"});
    WritePlainList("rootword_ger.dat", {"haus"});
    SetWordLookupsForTests(RecordingLookup, nullptr);
    std::vector<uint16_t> out(kBridgeOutput, 0);
    const std::vector<uint16_t> word = Units(u"machte");
    const int32_t result = api::GetPrototypeWordForMode(7, word.data(), out.data(), kBridgeOutput);
    if (!api::AlphabeticInstanceAvailable(alphabetic::InstanceId::kWeu)) {
        EXPECT_EQ(result, -2);
        EXPECT_TRUE(gTried.empty());
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Text(out.data()), u"machen");
    EXPECT_EQ(gTried, (std::vector<std::string>{"machte[65535]", "machtn[2]", "machten[1]", "machn[2]", "machen[1]"}));
}

TEST_F(WordEntriesTest, PredictionFromTheListOrStarDict) {
    WriteEnglish();
    std::vector<uint16_t> out(90, 0);  // the bridge's 60 bytes for each of three predictions
    const std::vector<uint16_t> prefix = Units(u"Hel");
    EXPECT_EQ(api::PredictWordPrefix(5, prefix.data(), out.data(), 90, 3), 2 + 8 + 2 + 10);
    EXPECT_EQ(Records(out.data(), 90), (std::vector<std::u16string>{u"Help", u"Hello"}));
    EXPECT_FALSE(alphabetic::WordDictionaryLoaded());
    OpenStarDict({"helium", "helm"});
    EXPECT_EQ(api::PredictWordPrefix(5, prefix.data(), out.data(), 90, 3), 2 + 8 + 2 + 12);
    EXPECT_EQ(Records(out.data(), 90), (std::vector<std::u16string>{u"Helm", u"Helium"}));
}

TEST_F(WordEntriesTest, NullWordsAndOutputsAreInvalidBeforeAnythingLoads) {
    WriteEnglish();
    std::vector<uint16_t> out(kBridgeOutput, 0x1234);
    const std::vector<uint16_t> word = Units(u"Hel");
    EXPECT_EQ(api::GetPrototypeWordForMode(5, nullptr, out.data(), kBridgeOutput), base::kStatusInvalid);
    EXPECT_EQ(api::GetPrototypeWordForMode(5, word.data(), nullptr, kBridgeOutput), base::kStatusInvalid);
    EXPECT_EQ(api::GetPrototypeWordForMode(5, word.data(), out.data(), 0), base::kStatusInvalid);
    EXPECT_EQ(api::PredictWordPrefix(5, nullptr, out.data(), 90, 3), base::kStatusInvalid);
    EXPECT_EQ(api::PredictWordPrefix(5, word.data(), nullptr, 90, 3), base::kStatusInvalid);
    EXPECT_EQ(api::PredictWordPrefix(5, word.data(), out.data(), -1, 3), base::kStatusInvalid);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(api::CurrentLanguage(), 0);
}

}  // namespace
}  // namespace lexiscope::words
