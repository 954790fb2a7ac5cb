// Word passes of the Western European instance on synthetic glyph lines with
// fixture word lists: a doubtful glyph and a symbol joining two words take
// the reading the list knows, known words get one case (the code page's
// capitals too), the German "fiir" becomes "fÃ¼r", brackets, digits and two
// high apostrophes are repaired, and the spelling pass's word breaks.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kWeu = InstanceId::kWeu;

class WeuWordPasses : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        api::ResetEngineStateForTests();
        InitClassTables(kWeu);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = ::testing::TempDir() + "weu_word_passes_" + info->name() + "/";
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    }
    void TearDown() override {
        api::ResetEngineStateForTests();
    }
    void Write(const std::string& name, std::vector<std::string> words) {
        tools::SortWords(words);
        const std::string bytes = tools::SerializePlain(words);
        FILE* f = std::fopen((dir + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Maps a list of the words for the sub-language (German: and a root list).
    void UseList(int16_t sub, const std::vector<std::string>& words) {
        UnmapWordListFile(kWeu);
        Write(sub == weu::kGerman ? "dict_ger.dat" : "dict_fr.dat", words);
        Write("rootword_ger.dat", {"haus"});
        ASSERT_EQ(MapWordListFile(kWeu, sub), 1);
    }

    static std::vector<GlyphSpec> ClassLine(const std::vector<std::string>& glyphs) {
        return testing::ClassLine(kWeu, glyphs);
    }
    static std::vector<std::string> Letters(const std::string& text) {
        std::vector<std::string> v;
        for (char c : text) v.emplace_back(1, c);
        return v;
    }
    static std::string ClassReading(SyntheticLine& line) {
        std::string s;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            s += g->separator ? ' ' : static_cast<char>(ClassCode(kWeu, g->candidates.classes[0]) & 0xFF);
        return s;
    }
    // A line of codes, each glyph 8 columns wide with a 2-column gap (' ' a separator).
    static std::vector<GlyphSpec> CodeLine(const std::string& text, int gap = 2) {
        std::vector<GlyphSpec> specs;
        int x = 0;
        for (char c : text) {
            const int left = specs.empty() ? 0 : x + gap;
            GlyphSpec s{static_cast<int16_t>(left), 20, static_cast<int16_t>(left + 7), 0};
            if (c == ' ') s.separator = true;
            else s.classes = {static_cast<uint8_t>(c)}, s.distances = {1000};
            specs.push_back(s);
            x = left + 7;
        }
        return specs;
    }
    static std::string CodeReading(SyntheticLine& line) {
        std::string s;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            s += g->separator ? ' ' : static_cast<char>(g->candidates.classes[0]);
        return s;
    }
};

TEST_F(WeuWordPasses, ExclamationMarkBetweenTwoWordsIsTheMissingLetter) {
    UseList(weu::kFrench, {"world", "monde"});
    std::vector<std::string> glyphs = Letters("wor");
    glyphs.push_back("!lx");
    glyphs.push_back("d");
    SyntheticLine line(ClassLine(glyphs));
    AlphabeticLineContext context;
    CorrectWordsByDictionary(kWeu, line.line(), line.list(), context, 0, weu::kFrench);
    EXPECT_EQ(ClassReading(line), "world");
}

TEST_F(WeuWordPasses, KnownWordsTakeTheMajorityCaseWithAccentedCapitals) {
    UseList(weu::kFrench, {"s\xF8" "en", "r\xF8" "dgr\xF8t", "gmbh"});
    struct Case {
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        {{"S", "\xD8", "e", "n"}, "S\xF8" "en"},
        {{"r", "\xD8", "d", "g", "r", "\xF8", "t"}, "r\xF8" "dgr\xF8t"},
        {{"G", "m", "b", "H"}, "GmbH"},  // never unified
    };
    for (const Case& c : cases) {
        SyntheticLine line(ClassLine(c.glyphs));
        UnifyWordCase(kWeu, line.line(), line.list(), 0, weu::kFrench);
        EXPECT_EQ(ClassReading(line), c.expected);
    }
}

TEST_F(WeuWordPasses, GermanFiirBecomesFuer) {
    UseList(weu::kGerman, {"f\xFCr", "wir"});
    SyntheticLine line(CodeLine("wir fiir wir"));
    CorrectWordSpelling(kWeu, line.line(), line.list(), weu::kGerman);
    EXPECT_EQ(CodeReading(line), "wir f\xFCr wir");
    EXPECT_EQ(line.size(), 11);  // i i merged into one glyph
    // French has no such fixed reading: "fiir" goes through the search.
    UseList(weu::kFrench, {"wir"});
    SyntheticLine french(CodeLine("wir fiir wir"));
    CorrectWordSpelling(kWeu, french.line(), french.list(), weu::kFrench);
    EXPECT_EQ(CodeReading(french), "wir fiir wir");
}

TEST_F(WeuWordPasses, SpellingWordBreaks) {
    UseList(weu::kFrench, {"maison", "bonjour", "hello", "dog"});
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"rnaison bonjour", "maison bonjour"},  // rn -> m
        {"dog rnaison", "dog maison"},          // a short first word is left alone
        {"dag rnaison", "dag maison"},
        {"maison dag", "maison dag"},           // dag: three letters, but no single edit makes a word
        {"maison rnaison-", "maison rnaison-"}, // a hyphen at the line's end
        {"I'rnaison", "l'maison"},              // I before an apostrophe is l; the word kept I takes I -> l, rn -> m
        {"I'", "l'"},                           // the I becomes l even with no word to correct
        {"l'rnaison", "l'maison"},              // l'maison: its elision finds maison
    };
    for (const Case& c : cases) {
        SyntheticLine line(CodeLine(c.line));
        CorrectWordSpelling(kWeu, line.line(), line.list(), weu::kFrench);
        EXPECT_EQ(CodeReading(line), c.expected) << c.line;
    }
}

TEST_F(WeuWordPasses, BracketsDigitsAndDoubleQuotes) {
    UseList(weu::kGerman, {"wort"});
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"EwortJ", "[wort]"},
        {"12O5", "1205"},
        {"1O", "1O"},
        {"12Ox", "12Ox"},
        {"$1O", "$10"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(CodeLine(c.line));
        EXPECT_EQ(FixBracketsAndDigits(kWeu, line.line(), line.list(), weu::kGerman), 1);
        EXPECT_EQ(CodeReading(line), c.expected) << c.line;
    }
    // Two high apostrophes 2 pixels apart, 3 pixels wide each: one double quote.
    std::vector<GlyphSpec> marks = {{0, 20, 2, 15}, {5, 20, 7, 15}};
    for (GlyphSpec& m : marks) m.classes = {'\''}, m.distances = {1000};
    SyntheticLine quotes(marks);
    quotes.at(0)->positionFlags = quotes.at(1)->positionFlags = kPosRaised;
    testing::GiveInkBitmap(*quotes.at(0));
    testing::GiveInkBitmap(*quotes.at(1));
    EXPECT_EQ(FixBracketsAndDigits(kWeu, quotes.line(), quotes.list(), weu::kGerman), 1);
    EXPECT_EQ(CodeReading(quotes), "\"");
    EXPECT_EQ(quotes.at(0)->right, 7);
    EXPECT_EQ(quotes.at(0)->bitmap, nullptr);  // no bitmap of the first mark's box alone
}

// Accented letters continue a word: "fürwir" read run together with a gap
// of 6 between its halves is two listed words.
TEST_F(WeuWordPasses, RunTogetherWordsWithAccentedLetters) {
    UseList(weu::kGerman, {"f\xFCr", "wir"});
    SetWordSpaceWidthForTests(kWeu, 6);
    std::vector<GlyphSpec> specs = CodeLine("f\xFCrwir");
    for (size_t i = 3; i < specs.size(); ++i) specs[i].left += 4, specs[i].right += 4;  // gap 6 before w
    SyntheticLine line(specs);
    SplitRunTogetherWords(kWeu, line.line(), line.list(), weu::kGerman, 0);
    EXPECT_EQ(CodeReading(line), "f\xFCr wir");
    // "Brücke" stays one word for the case-change split.
    UseList(weu::kGerman, {"br\xFC" "cke"});
    SyntheticLine bruecke(CodeLine("Br\xFC" "cke"));
    SplitWordAtCaseChange(kWeu, bruecke.line(), bruecke.list(), 0, weu::kGerman);
    SplitRunTogetherWords(kWeu, bruecke.line(), bruecke.list(), weu::kGerman, 0);
    EXPECT_EQ(CodeReading(bruecke), "Br\xFC" "cke");
    ResetWordSpaceWidthsForTests();
}

// The second case pass: a capital O with diaeresis between small letters,
// with its small partner close behind it, becomes small; at a word's start,
// or with the partner too far, it stays.
TEST_F(WeuWordPasses, SizeCaseBetweenSmallLetters) {
    UseList(weu::kGerman, {"haus"});
    struct Case {
        std::vector<std::string> glyphs;
        uint16_t partnerDistance;
        std::string expected;
    };
    const Case cases[] = {
        {{"k", "\xD6\xF6", "n", " "}, 1300, "k\xF6n "},
        {{"k", "\xD6\xF6", "n", " "}, 1301, "k\xD6n "},       // 1301 x 10 > 1000 x 13
        {{" ", "\xD6\xF6", "n", " "}, 1100, " \xD6n "},       // no glyph before it
        {{"K", "\xD6\xF6", "n", " "}, 1100, "K\xF6n "},       // capital before, small after, then a space
        {{"K", "\xD6\xF6", "N", " "}, 1100, "K\xD6N "},
        {{"k", "\xD6\xF6"}, 1100, "k\xF6"},                  // last glyph after a small letter
    };
    for (const Case& c : cases) {
        std::vector<GlyphSpec> specs = ClassLine(c.glyphs);
        for (GlyphSpec& g : specs)
            if (g.classes.size() == 2) g.distances = {1000, c.partnerDistance};
        SyntheticLine line(specs);
        UnifyWordCase(kWeu, line.line(), line.list(), 0, weu::kGerman);
        EXPECT_EQ(ClassReading(line), c.expected) << c.partnerDistance;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
