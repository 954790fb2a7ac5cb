// Test fixture of the English word passes: writes a small attributed word list
// ("dict_eng.dat", one mask per word) into a temporary data folder of its own
// and maps it for the English instance as EngineInit does.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic::testing {

// A word and its WordAttributeMask.
using MaskedWord = std::pair<std::string, uint16_t>;

// The bytes of an attributed list holding the words (any order) with their masks.
inline std::string AttributedListBytes(const std::vector<MaskedWord>& words) {
    std::map<std::string, uint16_t> maskOf(words.begin(), words.end());
    std::vector<std::string> sorted;
    for (const auto& w : maskOf) sorted.push_back(w.first);
    tools::SortWords(sorted);
    std::vector<uint16_t> masks;
    for (const std::string& s : sorted) masks.push_back(maskOf[s]);
    return tools::SerializeAttributed(sorted, masks, false);
}

class EnglishListTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        api::ResetEngineStateForTests();
        InitClassTables(InstanceId::kEng);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir = ::testing::TempDir() + "english_words_" + name;
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    }
    void TearDown() override {
        api::ResetEngineStateForTests();
    }

    void WriteFile(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // Writes the list and maps it for `mode`; the mapping result is returned.
    int UseList(const std::vector<MaskedWord>& words, int16_t mode = 1) {
        UnmapWordListFile(InstanceId::kEng);
        WriteFile("dict_eng.dat", AttributedListBytes(words));
        WriteFile("dict_id.dat", AttributedListBytes(words));
        WriteFile("dict_my.dat", AttributedListBytes(words));
        return MapWordListFile(InstanceId::kEng, mode);
    }
};

}  // namespace lexiscope::alphabetic::testing
