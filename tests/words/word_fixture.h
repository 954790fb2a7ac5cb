// Test fixture of the engine interface's word services: writes small word
// lists with the builder library (attributed English, plain Windows-1252,
// UTF-16) and a sorted StarDict index into a temporary data folder of its own.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "engine/stardict/sorted_index.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::words::testing {

// UTF-16 text with its 0 unit.
inline std::vector<uint16_t> Units(const std::u16string& text) {
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

// The text of a 0-terminated UTF-16 buffer.
inline std::u16string Text(const uint16_t* units) {
    std::u16string s;
    for (; *units != 0; ++units) s.push_back(static_cast<char16_t>(*units));
    return s;
}

// The completions of a prediction buffer: records of a length and its units,
// up to the record of length 0.
inline std::vector<std::u16string> Records(const uint16_t* out, int32_t capacity) {
    std::vector<std::u16string> words;
    int32_t at = 0;
    while (at < capacity && out[at] != 0) {
        const int length = out[at++];
        words.emplace_back(reinterpret_cast<const char16_t*>(out + at), length);
        at += length;
    }
    return words;
}

class WordFixture : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        api::ResetEngineStateForTests();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir = ::testing::TempDir() + "word_services_" + name;
        std::filesystem::remove_all(dir);
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    }
    void TearDown() override {
        api::ResetEngineStateForTests();
        std::filesystem::remove_all(dir);
    }

    void WriteFile(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // dict_eng.dat with the words and their WordAttributeMasks.
    void WriteEnglishList(const std::vector<std::pair<std::string, uint16_t>>& words) {
        std::map<std::string, uint16_t> maskOf(words.begin(), words.end());
        std::vector<std::string> sorted;
        for (const auto& w : maskOf) sorted.push_back(w.first);
        tools::SortWords(sorted);
        std::vector<uint16_t> masks;
        for (const std::string& s : sorted) masks.push_back(maskOf[s]);
        WriteFile("dict_eng.dat", tools::SerializeAttributed(sorted, masks, false));
    }

    // A plain list of Windows-1252 (or other code-page) words in small letters.
    void WritePlainList(const std::string& name, std::vector<std::string> words) {
        tools::SortWords(words);
        WriteFile(name, tools::SerializePlain(words));
    }

    void WriteWideList(const std::string& name, std::vector<std::u16string> words) {
        std::sort(words.begin(), words.end(), [](const std::u16string& a, const std::u16string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        WriteFile(name, tools::SerializeWide(words));
    }

    // A StarDict ".idx" of the UTF-8 words (definitions of one byte each),
    // converted to the sorted index and opened with its text.
    void OpenStarDict(const std::vector<std::string>& words) {
        std::string idx;
        uint32_t offset = 0;
        for (const std::string& w : words) {
            idx += w;
            idx.push_back('\0');
            for (uint32_t v : {offset, 1u})
                for (int shift = 24; shift >= 0; shift -= 8) idx.push_back(static_cast<char>(v >> shift));
            ++offset;
        }
        WriteFile("dict.idx", idx);
        WriteFile("dict.dict", std::string(words.size() + 1, 'x'));
        ASSERT_EQ(stardict::ConvertStarDictIndex((dir + "/dict.idx").c_str(), (dir + "/dict.sorted").c_str()),
                  stardict::kConvertOk);
        ASSERT_EQ(stardict::OpenStarDictMapping((dir + "/dict.sorted").c_str(), (dir + "/dict.dict").c_str()), 1);
    }
};

}  // namespace lexiscope::words::testing
