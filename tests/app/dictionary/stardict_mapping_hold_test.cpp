// The StarDict mapping hold: while it lives a closed dictionary stays mapped
// and reopening the same unchanged files reuses the mapping; files replaced
// under the same paths are opened and checked anew; the last hold unmaps.
#include "app/dictionary/stardict_index_calls.h"

#include <gtest/gtest.h>

#include "engine/stardict/sorted_index.h"
#include "tests/support/stardict_writer.h"

namespace lexiscope::dictionary {
namespace {

namespace ts = testsupport;

class MappingHoldTest : public ::testing::Test {
protected:
    // Writes a dictionary of `words` (each defined as "def of WORD") as the sorted index and text.
    void WriteDictionary(const std::vector<std::string>& words) {
        std::vector<ts::StarDictTestEntry> entries;
        for (const std::string& w : words) entries.push_back({w, "def of " + w});
        const ts::StarDictFiles files = ts::BuildStarDictFiles(entries, "hold");
        ASSERT_TRUE(ts::WriteFileBytes(dir_.path() + "/source.idx", files.idx));
        ASSERT_TRUE(ts::WriteFileBytes(dict_, files.dict));
        foundation::KDErrorRef error;
        ASSERT_TRUE(ConvertStarDictIdxFile(dir_.path() + "/source.idx", idx_, &error));
    }
    // The definitions of `word` in the dictionary opened and closed once.
    std::vector<std::string> LookUp(const std::string& word) {
        EXPECT_TRUE(OpenStarDictFileMapping(idx_, dict_, nullptr));
        auto found = DictionaryResultArrayFromStarDict(word, nullptr);
        CloseStarDictFileMapping();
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
    EXPECT_TRUE(OpenStarDictFileMapping(idx_, dict_, nullptr));
    EXPECT_NE(stardict::CurrentStarDictMapping().index, nullptr);
    CloseStarDictFileMapping();
    EXPECT_EQ(stardict::CurrentStarDictMapping().index, nullptr);
}

TEST_F(MappingHoldTest, AFileThatCannotBeOpenedIsNotKept) {
    WriteDictionary({"apple"});
    StarDictMappingHold hold;
    EXPECT_EQ(LookUp("apple"), (std::vector<std::string>{"def of apple"}));
    EXPECT_FALSE(OpenStarDictFileMapping(dir_.path() + "/missing.idx", dict_, nullptr));
    EXPECT_EQ(stardict::CurrentStarDictMapping().index, nullptr);
    EXPECT_EQ(LookUp("apple"), (std::vector<std::string>{"def of apple"}));
}

}  // namespace
}  // namespace lexiscope::dictionary
