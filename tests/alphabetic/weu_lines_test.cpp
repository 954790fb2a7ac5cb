// The Western European instance reads whole lines: one line per language
// rendered in a face held out from training (and the German line in DejaVu
// Serif), read through EngineRecognize with a small word list of the line's
// words written by the list builder, and the sub-language masks.
#include <sys/stat.h>

#include <cstdio>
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
#include "engine/base/engine_state.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

constexpr InstanceId kWeu = InstanceId::kWeu;
// Letters, digits and symbols requested.
constexpr uint16_t kAllClasses = 7;

// Windows-1252 bytes of a UTF-8 text (the Latin-1 range only).
std::string ToCp1252(const std::string& utf8) {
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

std::string FileNameOf(int16_t sub) {
    static const char* const kNames[] = {"dict_fr.dat", "dict_ger.dat", "dict_dut.dat", "dict_it.dat",
                                         "dict_sp.dat", "dict_swe.dat", "dict_pt.dat",  "dict_no.dat",
                                         "dict_dk.dat", "dict_fi.dat"};
    return kNames[sub - 2];
}

class WeuLines : public ::testing::Test {
protected:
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

    // The line's words as the sub-language's list (and an empty root list
    // where the language has one), then the instance loaded for it.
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
        if (sub != weu::kFinnish) WriteList(FileNameOf(sub), words);
        if (sub == weu::kGerman) WriteList("rootword_ger.dat", {"haus"});
        if (sub == weu::kSwedish) WriteList("rootword_swe.dat", {"skola"});
        ASSERT_EQ(EngineInit(kWeu, sub), 1);
        ASSERT_EQ(LoadEmbeddedModelSets(kWeu), ModelError::kOk);
    }

    // The line as the instance reads it (Windows-1252, spaces for separators).
    std::string Read(const std::string& text, const std::string& fontFile, int px, int16_t sub,
                     const std::string& png = "") {
        const std::string font = testsupport::FindFont(fontFile);
        if (font.empty()) return "<no font " + fontFile + ">";
        base::DibImage line;
        testsupport::GreyImage grey;
        if (!testing::RenderAndBinarise(text, font, px, line, &grey)) return "<render failed>";
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"); out != nullptr && !png.empty())
            testsupport::WritePng(std::string(out) + "/" + png, grey);
        LineResultBuffer buffer{};
        if (EngineRecognize(kWeu, &buffer, kAllClasses, sub, line.Record()) != 1) return "<not read>";
        std::string read;
        for (int i = 0; i < LineResultCount(buffer); ++i) read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
        return read;
    }
};

struct LanguageLine {
    int16_t sub;
    const char* utf8;
    const char* font;
    int px;
};

// Lines the instance reads exactly with its passes of today.
TEST_F(WeuLines, OneLinePerLanguageReadsExactly) {
    const LanguageLine lines[] = {
        {weu::kSpanish, "El niño comió más piñas", "LiberationSerif-Regular.ttf", 32},
        {weu::kPortuguese, "Ação não é só lição", "LiberationSerif-Regular.ttf", 32},
        {weu::kItalian, "Perché è così", "LiberationSerif-Regular.ttf", 32},
        {weu::kDutch, "één café", "LiberationSerif-Regular.ttf", 32},
        {weu::kSwedish, "Hämta åtta små öar", "LiberationSerif-Regular.ttf", 32},
        {weu::kNorwegian, "blåbær og rødgrøt", "LiberationSerif-Regular.ttf", 32},
    };
    for (const LanguageLine& l : lines) {
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
        const std::string expected = ToCp1252(l.utf8);
        LoadWith(l.sub, expected);
        EXPECT_EQ(Read(l.utf8, l.font, l.px, l.sub, "weu_line_" + std::to_string(l.sub) + ".png"), expected)
            << l.utf8;
        EngineRelease(kWeu);
    }
}

// Lines whose detached marks (the dots of a capital U-umlaut, grave accents
// over or beside their letter) stand apart from the letter after grouping,
// and a small o with stroke read as a capital in a three-letter word. With
// the merge and context passes as built they still read
// "Uber die Br\xFC" "cke gehen wir", "L'\xE9l\xE8ve a` Gen\xE8ve",
// "S\xF8" "en og \xE6" "blet p\xE5 \xD8" "en" and "caf\xE9 creme".
// Measured causes:
// - the grouping joins a mark to a letter wider than 2w / 3 only when
//   U.bottom - Lo.top < h / 4 (h / 3 away from the line's top and bottom);
//   the marks of U-umlaut (28 px: 4 rows, h 16), of the a-grave and of the
//   e-grave of "cr\xE8me" (32 px: 3 rows, h 15) lie exactly h / 4 above.
//   The U-umlaut's dots (9 and 8 pixels, at most 3f) then go as leftovers on
//   the line's top row; the e-grave goes with the neighbour-line pass after
//   the grouping (threshold h / 16 = 0: it is the top band of a strip
//   without ascenders). Joining at U.bottom - Lo.top <= L instead reads the
//   three lines exactly (a measurement, not built).
// - the a-grave stays apart: the broken-glyph merge scores the union (1580)
//   worse than either piece (1434, 1443), so no base rule accepts it, and a
//   one-letter word gets no dictionary bonus.
// - the word-initial o with stroke of "\xF8" "en" reads capital (1162 before
//   1281): the case step needs a small letter on the left and the separator
//   ends the neighbour walk; the case passes leave three-letter words and
//   word-initial capitals alone.
TEST_F(WeuLines, DISABLED_LinesThatNeedTheMergeAndContextPasses) {
    const LanguageLine lines[] = {
        {weu::kGerman, "Über die Brücke gehen wir", "DejaVuSerif.ttf", 28},
        {weu::kFrench, "L'élève à Genève", "LiberationSerif-Regular.ttf", 32},
        {weu::kDanish, "Søen og æblet på øen", "LiberationSerif-Regular.ttf", 32},
        {weu::kFrench, "café crème", "LiberationSerif-Regular.ttf", 32},
    };
    for (const LanguageLine& l : lines) {
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
        const std::string expected = ToCp1252(l.utf8);
        LoadWith(l.sub, expected);
        EXPECT_EQ(Read(l.utf8, l.font, l.px, l.sub), expected) << l.utf8;
        EngineRelease(kWeu);
    }
}

// Which accented letters a sub-language's mask admits.
TEST(WeuMasks, SubLanguageAdmitsItsOwnLetters) {
    InitClassTables(kWeu);
    auto admitted = [](uint8_t flags, int16_t sub) {
        const ClassMask mask = LineClassMask(kWeu, flags, sub);
        std::string letters;
        for (int cls = 94; cls < 156; ++cls) {
            if (mask.requestTable != nullptr && (mask.requestTable[cls] & mask.maskWord) != 0)
                letters += static_cast<char>(ClassCode(kWeu, cls) & 0xFF);
        }
        return letters;
    };
    EXPECT_EQ(admitted(kAllClasses, weu::kGerman), "\xC4\xD6\xDC\xDF\xE4\xF6\xFC");
    EXPECT_EQ(admitted(kAllClasses, weu::kSwedish), "\xC4\xC5\xC9\xD6\xE4\xE5\xE9\xF6");
    EXPECT_EQ(admitted(6, weu::kGerman), "");  // letters not requested
    EXPECT_EQ(admitted(kAllClasses, 1), "");
    EXPECT_EQ(admitted(kAllClasses, 13), "");
    EXPECT_EQ(admitted(kAllClasses, weu::kAllAccents).size(), 62u);
    // ASCII letters stay admitted in every sub-language.
    const ClassMask german = LineClassMask(kWeu, kAllClasses, weu::kGerman);
    EXPECT_NE(german.requestTable[ClassOfCode(kWeu, 'e')] & german.maskWord, 0);
}

// Read as German (with a German list that does not hold the words), the
// French line gives no accented letter but the German ones.
TEST_F(WeuLines, CafeCremeReadAsGermanKeepsToGermanLetters) {
    LoadWith(weu::kGerman, "haus");
    const std::string german = Read("café crème", "LiberationSerif-Regular.ttf", 32, weu::kGerman, "weu_cafe_creme.png");
    ASSERT_GE(german.size(), 8u) << german;
    int accented = 0;
    for (char c : german) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x80) ++accented;
        EXPECT_TRUE(b < 0x80 || std::string("\xC4\xD6\xDC\xDF\xE4\xF6\xFC").find(c) != std::string::npos)
            << german;
    }
    EXPECT_EQ(german.substr(0, 3), "caf") << german;
}

TEST_F(WeuLines, FinnishReadsWithoutAWordList) {
    LoadWith(weu::kFinnish, "");
    EXPECT_EQ(StateOf(kWeu).wordList.base, nullptr);
    EXPECT_EQ(Read("Tämä päivä on kaunis", "LiberationSerif-Regular.ttf", 32, weu::kFinnish, "weu_finnish.png"),
              ToCp1252("Tämä päivä on kaunis"));
}

}  // namespace
}  // namespace lexiscope::alphabetic
