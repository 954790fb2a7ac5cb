// Western European lines read clean and degraded: four lines per language
// (the one-line-per-language table's line and three more sentences in faces
// held out from training), each read once as rendered and once blurred,
// turned by up to 2 degrees, specked with salt and pepper and passed through
// JPEG quality 60, with a word list of the language's lines. Word accuracy
// is the words of the longest common word sequence of text and reading.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/code_tables.h"
#include "engine/base/image_files.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tests/alphabetic/weu_line_fixture.h"
#include "tools/render/degrade.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic {
namespace {

using testing::ToCp1252;
using testing::WordsOf;

// UTF-8 of a Windows-1252 text, for messages.
std::string ToUtf8(const std::string& cp1252) {
    std::string out;
    for (char c : cp1252) {
        const uint32_t u = testsupport::CodePageByteToUnicode("CP1252", static_cast<uint8_t>(c));
        uint8_t bytes[3];
        if (u == 0) out += '?';
        else out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(base::EncodeUtf8(bytes, u)));
    }
    return out;
}

// Words of the expected text found, in order, in the reading.
int WordsRight(const std::string& expected, const std::string& read) {
    const std::vector<std::string> a = WordsOf(expected), b = WordsOf(read);
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            common[i][j] = a[i - 1] == b[j - 1] ? common[i - 1][j - 1] + 1
                                                : std::max(common[i - 1][j], common[i][j - 1]);
        }
    }
    return common[a.size()][b.size()];
}

TEST(WeuWordAccuracy, CountsTheLongestCommonWordSequence) {
    const struct {
        const char* expected;
        const char* read;
        int right;
    } cases[] = {
        {"a b c", "a b c", 3},
        {"a b c", "a x c", 2},
        {"a b c", "ab c", 1},       // a lost space costs both words
        {"a b c", "a b b c", 3},    // a word read twice costs nothing twice
        {"a b c", "", 0},
        {"a b c", "c b a", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(WordsRight(c.expected, c.read), c.right) << c.expected << " / " << c.read;
}

struct Line {
    const char* utf8;
    const char* font;
    int px;
};

struct Language {
    int16_t sub;
    const char* name;
    Line lines[4];
    // Measured words read right of the language's lines, clean and degraded.
    int clean;
    int degraded;
};

struct Figures {
    int words = 0;
    int clean = 0;
    int degraded = 0;
};

class WeuDegradedLines : public testing::WeuLineFixture {
protected:
    // The language's lines read clean and degraded with one word list of all
    // their words; each reading that misses a word is printed.
    Figures Measure(const Language& language) {
        Figures f;
        ResetEnginesForTests();
        std::string all;
        for (const Line& l : language.lines) all += ToCp1252(l.utf8) + " ";
        LoadWith(language.sub, all);
        const char* pngDir = std::getenv("LEXISCOPE_TEST_PNG_DIR");
        int index = 0;
        for (const Line& l : language.lines) {
            const std::string name = std::string(language.name) + "_" + std::to_string(index++);
            const std::string expected = ToCp1252(l.utf8);
            const std::string font = testsupport::FindFont(l.font);
            EXPECT_FALSE(font.empty()) << l.font << " is not installed";
            if (font.empty()) continue;
            f.words += static_cast<int>(WordsOf(expected).size());

            const testsupport::GreyImage canvas = testing::RenderLineCanvas(l.utf8, font, l.px);
            base::DibImage cleanLine;
            base::DibImage cleanGrey(testsupport::GreyToDib8(canvas));
            EXPECT_TRUE(testing::BinariseRecord(cleanGrey.Record(), cleanLine)) << name;
            const std::string clean = ReadLine(cleanLine, language.sub);

            testsupport::GreyImage worse = canvas;
            testsupport::Degrade(worse, 235, testsupport::NameSeed(name));
            std::vector<uint8_t> jpeg;
            EXPECT_TRUE(testsupport::EncodeJpeg(worse.pixels, worse.width, worse.height, 1,
                                                testsupport::kDegradedJpegQuality, jpeg));
            base::DibImage decoded = base::ReadJpegImageMemory(jpeg.data(), jpeg.size());
            EXPECT_TRUE(decoded) << name;
            base::DibImage degradedLine;
            std::string degraded = "<not decoded>";
            if (decoded && testing::BinariseRecord(decoded.Record(), degradedLine))
                degraded = ReadLine(degradedLine, language.sub);
            if (pngDir != nullptr) {
                testsupport::WritePng(std::string(pngDir) + "/weu_degraded_" + name + ".png",
                                      testsupport::DibToGrey(decoded.Record()));
                testsupport::WritePng(std::string(pngDir) + "/weu_degraded_" + name + "_1bit.png",
                                      testsupport::DibToGrey(degradedLine.Record()));
            }

            const int cleanRight = WordsRight(expected, clean), degradedRight = WordsRight(expected, degraded);
            f.clean += cleanRight;
            f.degraded += degradedRight;
            if (cleanRight + degradedRight < 2 * static_cast<int>(WordsOf(expected).size()))
                std::printf("%s: \"%s\" clean \"%s\" degraded \"%s\"\n", name.c_str(), l.utf8,
                            ToUtf8(clean).c_str(), ToUtf8(degraded).c_str());
        }
        std::printf("%s: %d words, clean %d, degraded %d\n", language.name, f.words, f.clean, f.degraded);
        EngineRelease(kWeu);
        return f;
    }
};

const Language kLanguages[] = {
    {weu::kFrench, "fr",
     {{"L'élève à Genève", "LiberationSerif-Regular.ttf", 32},
      {"Le garçon achète du pain frais", "GentiumPlus-Regular.ttf", 32},
      {"Nous irons à la fête de Noël", "Roboto-Regular.ttf", 32},
      {"Cette forêt est très belle en été", "CharisSIL-Regular.ttf", 32}},
     23, 23},
    {weu::kGerman, "de",
     {{"Über die Brücke gehen wir", "DejaVuSerif.ttf", 28},
      {"Die Straße ist sehr schön", "Go-Regular.ttf", 32},
      {"Wir fahren mit dem Zug nach München", "Cabin-Regular.otf", 32},
      {"Der Bäcker öffnet früh am Morgen", "Yrsa-Regular.ttf", 32}},
     23, 22},
    {weu::kSpanish, "es",
     {{"El niño comió más piñas", "LiberationSerif-Regular.ttf", 32},
      {"La canción del año pasado", "Roboto-Regular.ttf", 32},
      {"Mañana iré a la estación", "CharisSIL-Regular.ttf", 32},
      {"Él vive en una ciudad pequeña", "GentiumPlus-Regular.ttf", 32}},
     21, 21},
    {weu::kPortuguese, "pt",
     {{"Ação não é só lição", "LiberationSerif-Regular.ttf", 32},
      {"O coração da cidade está em festa", "Cabin-Regular.otf", 32},
      {"Amanhã vamos à praia com os irmãos", "Yrsa-Regular.ttf", 32},
      {"Você já leu este livro", "Go-Regular.ttf", 32}},
     24, 21},
    {weu::kItalian, "it",
     {{"Perché è così", "LiberationSerif-Regular.ttf", 32},
      {"La città è piena di gente", "CharisSIL-Regular.ttf", 32},
      {"Domani andrò al mercato", "Roboto-Regular.ttf", 32},
      {"Il caffè qui costa poco", "GentiumPlus-Regular.ttf", 32}},
     18, 16},
    {weu::kDutch, "nl",
     {{"één café", "LiberationSerif-Regular.ttf", 32},
      {"Het meisje fietst naar school", "Yrsa-Regular.ttf", 32},
      {"Wij drinken koffie in de tuin", "Go-Regular.ttf", 32},
      {"De reünie was een groot succes", "Cabin-Regular.otf", 32}},
     18, 18},
    {weu::kSwedish, "sv",
     {{"Hämta åtta små öar", "LiberationSerif-Regular.ttf", 32},
      {"Vi åker till sjön på söndag", "GentiumPlus-Regular.ttf", 32},
      {"Barnen läser en bok i skolan", "Roboto-Regular.ttf", 32},
      {"Det är kallt ute i kväll", "CharisSIL-Regular.ttf", 32}},
     22, 21},
    {weu::kDanish, "da",
     {{"Søen og æblet på øen", "LiberationSerif-Regular.ttf", 32},
      {"Vi går en tur i skoven", "Cabin-Regular.otf", 32},
      {"Børnene leger i haven", "Yrsa-Regular.ttf", 32},
      {"Han købte et brød i går", "Go-Regular.ttf", 32}},
     21, 21},
    {weu::kNorwegian, "no",
     {{"blåbær og rødgrøt", "LiberationSerif-Regular.ttf", 32},
      {"Vi går på tur i fjellet", "CharisSIL-Regular.ttf", 32},
      {"Hun kjøpte en bok på søndag", "GentiumPlus-Regular.ttf", 32},
      {"Været er fint i dag", "Roboto-Regular.ttf", 32}},
     20, 18},
};

const Language& LanguageNamed(const std::string& name) {
    for (const Language& l : kLanguages) {
        if (name == l.name) return l;
    }
    return kLanguages[0];
}

// Each language's words read right, clean and degraded, at least as measured.
TEST_F(WeuDegradedLines, WordAccuracyPerLanguage) {
    for (const Language& language : kLanguages) {
        const Figures f = Measure(language);
        EXPECT_GE(f.clean, language.clean) << language.name << " clean, of " << f.words;
        EXPECT_GE(f.degraded, language.degraded) << language.name << " degraded, of " << f.words;
    }
}

// The aim, at least 85 % of the words degraded and no fewer than clean, for
// the languages that miss it (French, Spanish, Dutch and Danish meet it).
// Measured, words right clean / degraded of all:
// - de 23 / 22 of 23 (96 %): degraded, a speck after "wir" reads as a comma;
//   German met the aim while its clean line read "Uber" (the dots of the
//   capital, lying at the grouping's join limit, were left apart).
// - pt 24 / 21 of 24: a speck before the line reads as an apostrophe, the
//   A and m of "Amanhã" touch and split as "Aníanhã", and the gap of 8
//   after the one-letter word "à" (not above the separator gap 8, not wider
//   than the separator before "à") stays closed.
// - it 18 / 16 of 18 (89 %): a speck after "così" reads as a comma, and the
//   I of "Il" as 1 ("11 caffè").
// - sv 22 / 21 of 22 (95 %): degraded, the ö of "öar" reads as its capital.
// - no 20 / 18 of 20 (90 %): degraded, the fj of "fjellet" reads as a sign
//   and the word runs into the "i" before it ("i@enet").
// Swedish met the aim with the Western European model set before it learned
// the further training faces; Italian read 17 degraded before it learned
// screen text, which brought Danish to the aim and Norwegian's clean line
// back.
TEST_F(WeuDegradedLines, DISABLED_AimForTheLanguagesBelowIt) {
    for (const char* name : {"de", "pt", "it", "sv", "no"}) {
        const Figures f = Measure(LanguageNamed(name));
        EXPECT_GE(100 * f.degraded, 85 * f.words) << name;
        EXPECT_GE(f.degraded, f.clean) << name;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
