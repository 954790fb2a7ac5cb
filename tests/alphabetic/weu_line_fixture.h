// Fixture of the Western European line suites: a data folder of the test's
// own, word lists written by the list builder, the instance loaded for a
// sub-language, and a binarised line read through EngineRecognize.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib_image.h"
#include "engine/base/engine_state.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic::testing {

// Letters, digits and symbols requested.
constexpr uint16_t kWeuAllClasses = 7;

// Windows-1252 bytes of a UTF-8 text (the Latin-1 range only).
inline std::string ToCp1252(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<uint8_t>(utf8[++i]) & 0x3F));
        }
    }
    return out;
}

// Word-list file of a sub-language.
inline std::string WeuListFileOf(int16_t sub) {
    static const char* const kNames[] = {"dict_fr.dat", "dict_ger.dat", "dict_dut.dat", "dict_it.dat",
                                         "dict_sp.dat", "dict_swe.dat", "dict_pt.dat",  "dict_no.dat",
                                         "dict_dk.dat", "dict_fi.dat"};
    return kNames[sub - 2];
}

class WeuLineFixture : public ::testing::Test {
protected:
    static constexpr InstanceId kWeu = InstanceId::kWeu;
    std::string dir;

    void SetUp() override {
        api::ResetEngineStateForTests();
        if (EmbeddedModelSet(kWeu, false).size == 0) GTEST_SKIP() << "the weu model set is not in this build";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = ::testing::TempDir() + "weu_lines_" + info->name() + "/";
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    }
    void TearDown() override {
        EngineRelease(kWeu);
        api::ResetEngineStateForTests();
    }

    void WriteList(const std::string& name, std::vector<std::string> words) {
        for (std::string& w : words) {
            for (char& c : w) c = static_cast<char>(weu::ToLowerCp1252(static_cast<uint8_t>(c)));
        }
        tools::SortWords(words);
        const std::string bytes = tools::SerializePlain(words);
        std::ofstream(dir + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The words of text (Windows-1252) as the sub-language's list (and an
    // empty root list where the language has one), then the instance loaded
    // for it.
    void LoadWith(int16_t sub, const std::string& text) {
        std::vector<std::string> words;
        std::string word;
        for (char c : text + " ") {
            if (c == ' ' || c == ',' || c == '.') {
                if (word.size() >= 2) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (sub != weu::kFinnish) WriteList(WeuListFileOf(sub), words);
        if (sub == weu::kGerman) WriteList("rootword_ger.dat", {"haus"});
        if (sub == weu::kSwedish) WriteList("rootword_swe.dat", {"skola"});
        ASSERT_EQ(EngineInit(kWeu, sub), 1);
        ASSERT_EQ(LoadEmbeddedModelSets(kWeu), ModelError::kOk);
    }

    // A binarised line as the instance reads it (Windows-1252, spaces for
    // separators); "<not read>" when the engine refuses it.
    std::string ReadLine(base::DibImage& line, int16_t sub) {
        LineResultBuffer buffer{};
        if (EngineRecognize(kWeu, &buffer, kWeuAllClasses, sub, line.Record()) != 1) return "<not read>";
        std::string read;
        for (int i = 0; i < LineResultCount(buffer); ++i) read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
        return read;
    }
};

}  // namespace lexiscope::alphabetic::testing
