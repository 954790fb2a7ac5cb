// The Western European instance reads whole lines: one line per language
// rendered in a face held out from training (and the German line in DejaVu
// Serif), read through EngineRecognize with a small word list of the line's
// words written by the list builder, and the sub-language masks.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tests/alphabetic/weu_line_fixture.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic {
namespace {

constexpr InstanceId kWeu = InstanceId::kWeu;
constexpr uint16_t kAllClasses = testing::kWeuAllClasses;
using testing::ToCp1252;

class WeuLines : public testing::WeuLineFixture {
protected:
    // The line rendered and binarised as the instance reads it.
    std::string Read(const std::string& text, const std::string& fontFile, int px, int16_t sub,
                     const std::string& png = "") {
        const std::string font = testsupport::FindFont(fontFile);
        if (font.empty()) return "<no font " + fontFile + ">";
        base::DibImage line;
        testsupport::GreyImage grey;
        if (!testing::RenderAndBinarise(text, font, px, line, &grey)) return "<render failed>";
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"); out != nullptr && !png.empty())
            testsupport::WritePng(std::string(out) + "/" + png, grey);
        return ReadLine(line, sub);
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
        {weu::kDanish, "Søen og æblet på øen", "LiberationSerif-Regular.ttf", 32},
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

// Lines whose marks lie exactly at the grouping's join limit above their
// letters: the dots of the capital U-umlaut at 28 px (4 rows, h 16) and the
// accents at 32 px (3 rows, h 15) lie h / 4 above. Joined only below the limit,
// they read "Uber die Br\xFC" "cke gehen wir", "L\xEF\xE9l\xE8ve \xE0 Gen\xE8ve"
// (with the accents apart the typical height drops to 15 and the apostrophe
// is no longer classified as a mark) and "caf\xE9 creme" (the e-grave left
// apart is the top band of its strip and goes with the neighbour-line pass).
TEST_F(WeuLines, LinesWhoseMarksLieAtTheJoinLimitReadExactly) {
    const LanguageLine lines[] = {
        {weu::kGerman, "Über die Brücke gehen wir", "DejaVuSerif.ttf", 28},
        {weu::kFrench, "L'élève à Genève", "LiberationSerif-Regular.ttf", 32},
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
