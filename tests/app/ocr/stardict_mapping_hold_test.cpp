// The StarDict mapping hold: while it lives a closed dictionary stays mapped
// and reopening the same unchanged files reuses the mapping; files replaced
// under the same paths are opened and checked anew; the last hold unmaps.
#include "app/ocr/stardict_mapping_hold.h"

#include <gtest/gtest.h>

#include "app/ocr/kd_ocr_controller.h"
#include "engine/stardict/sorted_index.h"
#include "tools/fixtures/stardict_writer.h"

namespace lexiscope::ocr {
namespace {

namespace ts = testsupport;

class MappingHoldTest : public ::testing::Test {
protected:
    KDOCRController& bridge() { return KDOCRController::sharedInstance(); }
    // Writes a dictionary of `words` (each defined as "def of WORD") as the sorted index and text.
    void WriteDictionary(const std::vector<std::string>& words) {
        std::vector<ts::StarDictTestEntry> entries;
        for (const std::string& w : words) entries.push_back({w, "def of " + w});
        const ts::StarDictFiles files = ts::BuildStarDictFiles(entries, "hold");
        ASSERT_TRUE(ts::WriteFileBytes(dir_.path() + "/source.idx", files.idx));
        ASSERT_TRUE(ts::WriteFileBytes(dict_, files.dict));
        foundation::KDErrorRef error;
        ASSERT_TRUE(bridge().convertStarDictIdxFile(dir_.path() + "/source.idx", idx_, &error));
    }
    // The definitions of `word` in the dictionary opened and closed once.
    std::vector<std::string> LookUp(const std::string& word) {
        EXPECT_TRUE(bridge().openStarDictFileMappingWithIdxFile(idx_, dict_, nullptr));
        auto found = bridge().dictionaryResultArrayFromStarDictWithSourcePhrase(word, nullptr);
        bridge().closeStarDictFileMapping();
        return found.value_or(std::vector<std::string>{});
    }
    ts::ScratchFolder dir_;
    std::string idx_ = dir_.path() + "/dict.idx";
    std::string dict_ = dir_.path() + "/dict.dict";
};

TEST_F(MappingHoldTest, UnchangedFilesAreMappedOnceChangedOnesAgain) {
    WriteDictionary({"apple", "pear"});
    const uint8_t* first = nullptr;
    {
        StarDictMappingHold hold;
        EXPECT_EQ(LookUp("apple"), (std::vector<std::string>{"def of apple"}));
        first = stardict::CurrentStarDictMapping().index;
        ASSERT_NE(first, nullptr);  // closed but kept
        EXPECT_EQ(LookUp("pear"), (std::vector<std::string>{"def of pear"}));
        EXPECT_EQ(stardict::CurrentStarDictMapping().index, first);

        // New files under the same paths: opened and checked anew.
        WriteDictionary({"plum", "quince"});
        EXPECT_EQ(LookUp("plum"), (std::vector<std::string>{"def of plum"}));
        EXPECT_EQ(LookUp("apple"), std::vector<std::string>{});
        {
            StarDictMappingHold inner;  // holds nest; the outer one still keeps the mapping
        }
        EXPECT_NE(stardict::CurrentStarDictMapping().index, nullptr);
    }
    EXPECT_EQ(stardict::CurrentStarDictMapping().index, nullptr);
    // Without a hold a close unmaps at once.
    EXPECT_TRUE(bridge().openStarDictFileMappingWithIdxFile(idx_, dict_, nullptr));
    EXPECT_NE(stardict::CurrentStarDictMapping().index, nullptr);
    bridge().closeStarDictFileMapping();
    EXPECT_EQ(stardict::CurrentStarDictMapping().index, nullptr);
}

TEST_F(MappingHoldTest, AFileThatCannotBeOpenedIsNotKept) {
    WriteDictionary({"apple"});
    StarDictMappingHold hold;
    EXPECT_EQ(LookUp("apple"), (std::vector<std::string>{"def of apple"}));
    // A damaged index is refused by the engine, which lets the kept mapping go.
    ASSERT_TRUE(ts::WriteFileBytes(dir_.path() + "/damaged.idx", std::string(200, 'x')));
    EXPECT_FALSE(bridge().openStarDictFileMappingWithIdxFile(dir_.path() + "/damaged.idx", dict_, nullptr));
    EXPECT_EQ(stardict::CurrentStarDictMapping().index, nullptr);
    EXPECT_EQ(LookUp("apple"), (std::vector<std::string>{"def of apple"}));
}

}  // namespace
}  // namespace lexiscope::ocr
