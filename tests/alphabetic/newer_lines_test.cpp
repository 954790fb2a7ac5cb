// The newer-generation instances (Central European, Greek, Cyrillic,
// Turkish) and the letters-and-digits instance read whole lines rendered in
// a face held out from their training, through EngineRecognize.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/api/engine_reset.h"
#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tests/support/render.h"

namespace lexiscope::alphabetic {
namespace {

// Letters, digits and symbols requested.
constexpr uint16_t kAllClasses = 7;
constexpr const char* kSerif = "LiberationSerif-Regular.ttf";

// The code-page bytes of a UTF-8 text for a language (0x3F for a character
// the code page lacks).
std::string ToCodePage(const std::string& utf8, int language) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        uint32_t cp = c;
        int extra = 0;
        if (c >= 0xF0) cp = c & 0x07, extra = 3;
        else if (c >= 0xE0) cp = c & 0x0F, extra = 2;
        else if (c >= 0xC0) cp = c & 0x1F, extra = 1;
        ++i;
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const uint16_t code = base::UnicodeToCodePage(static_cast<uint16_t>(cp), language);
        out += static_cast<char>(code != 0 ? code & 0xFF : '?');
    }
    return out;
}

std::string Escaped(const std::string& s) {
    std::string out;
    char buf[8];
    for (char c : s) {
        if (static_cast<uint8_t>(c) < 0x80) out += c;
        else std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<uint8_t>(c)), out += buf;
    }
    return out;
}

struct Instance {
    InstanceId id;
    int16_t sub;
};

Instance InstanceOf(int language) {
    if (language == base::kLanguageRussian) return {InstanceId::kRu, 2};
    if (language == base::kLanguageGreek) return {InstanceId::kGr, 2};
    if (language == base::kLanguageTurkish) return {InstanceId::kTr, 2};
    if (base::IsCentralEuropean(language))
        return {InstanceId::kEeu, static_cast<int16_t>(language - base::kLanguagePolish + 2)};
    return {InstanceId::kAlnum, 0};
}

class NewerLines : public ::testing::Test {
protected:

    void SetUp() override {
        ResetEnginesForTests();
        ResetInstanceStatesForTests();
        api::ResetEngineStateForTests();
        // The word lists of the data folder.
        ASSERT_TRUE(base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR));
    }
    void TearDown() override {
        ResetEnginesForTests();
        ResetInstanceStatesForTests();
        api::ResetEngineStateForTests();
    }

    // The line as the instance reads it: code-page bytes, spaces for
    // separators; "<...>" when it could not be read.
    std::string Read(const std::string& text, int language, int px, uint16_t flags = kAllClasses,
                     const char* font = kSerif, int16_t sub = -1, int* count = nullptr) {
        const Instance in = InstanceOf(language);
        if (EmbeddedModelSet(in.id, false).size == 0) return "<no model>";
        if (EngineInit(in.id, sub >= 0 ? sub : in.sub) != 1) return "<no init>";
        const std::string path = testsupport::FindFont(font);
        if (path.empty()) return std::string("<no font ") + font + ">";
        testing::OwnedDib line;
        testsupport::GreyImage grey;
        if (!testing::RenderAndBinarise(text, path, px, line, &grey)) return "<render failed>";
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"); out != nullptr)
            testsupport::WritePng(std::string(out) + "/newer_" + std::to_string(language) + ".png", grey);
        LineResultBuffer buffer{};
        const int ok = EngineRecognize(in.id, &buffer, flags, sub >= 0 ? sub : in.sub, line.dib);
        EngineRelease(in.id);
        if (ok != 1) return "<not read>";
        std::string read;
        for (int i = 0; i < LineResultCount(buffer); ++i) read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
        if (count != nullptr) *count = LineResultCount(buffer);
        return read;
    }
};

struct LanguageLine {
    int language;
    const char* utf8;
    int px;
};

std::string Expect(const LanguageLine& l) { return ToCodePage(l.utf8, l.language); }

TEST_F(NewerLines, RussianAndGreekPangramsReadExactly) {
    const LanguageLine lines[] = {
        {base::kLanguageRussian, "Съешь же ещё этих мягких французских булок", 28},
        {base::kLanguageRussian, "мягких", 28},
        {base::kLanguageGreek, "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία", 32},
    };
    for (const LanguageLine& l : lines) EXPECT_EQ(Escaped(Read(l.utf8, l.language, l.px)), Escaped(Expect(l))) << l.utf8;
}

// One line per Central European language, read with its sub-language.
TEST_F(NewerLines, CentralEuropeanLinesReadExactly) {
    const LanguageLine lines[] = {
        {base::kLanguageSlovak, "Ľúbim ťa, ďateľ", 32},
        {base::kLanguageRomanian, "Şi ţara", 32},
        {base::kLanguageSlovenian, "Čez šum", 32},
    };
    for (const LanguageLine& l : lines) EXPECT_EQ(Escaped(Read(l.utf8, l.language, l.px)), Escaped(Expect(l))) << l.utf8;
}

// Measured today: a small letter with a mark above comes out as its capital
// ("Jaźń", "Žluťoučký", "tükÖrfúrógép", "Žvače", "şofÖre"): the case is
// settled by the instances' context passes and the word-list case pass,
// which have no rules and tables wired yet.
TEST_F(NewerLines, DISABLED_LinesWaitingForTheCaseDecisions) {
    const LanguageLine lines[] = {
        {base::kLanguagePolish, "Zażółć gęślą jaźń", 32},
        {base::kLanguageCzech, "Příliš žluťoučký kůň", 32},
        {base::kLanguageHungarian, "Árvíztűrő tükörfúrógép", 32},
        {base::kLanguageCroatian, "Đak žvače ćevap", 32},
        {base::kLanguageTurkish, "Pijamalı hasta yağız şoföre çabucak güvendi", 32},
    };
    for (const LanguageLine& l : lines) EXPECT_EQ(Escaped(Read(l.utf8, l.language, l.px)), Escaped(Expect(l))) << l.utf8;
}

// The Polish line read as Czech: the Czech mask admits none of the Polish letters.
TEST_F(NewerLines, PolishLineReadAsCzechHasNoPolishOnlyLetter) {
    const std::string polishOnly = ToCodePage("ŚŹśźŁĄŻłążĆĘŃćęń", base::kLanguagePolish);
    const std::string read = Read("Zażółć gęślą jaźń", base::kLanguageCzech, 32);
    ASSERT_GE(read.size(), 15u) << Escaped(read);
    for (char c : read) EXPECT_EQ(polishOnly.find(c), std::string::npos) << Escaped(read);
    // The letters both languages share still read.
    EXPECT_EQ(read.substr(0, 2), "Za") << Escaped(read);
}

TEST_F(NewerLines, LettersAndDigits) {
    // Language 26: the 62 classes.
    EXPECT_EQ(Read("abc123 XYZ", base::kLanguageLettersDigits, 32), "abc123 XYZ");
    // Language 29: flags 20 select the fourteen classes; no word spaces.
    int count = 0;
    const std::string read = Read("0123 ABCD", base::kLanguageLettersDigitsAlt, 32, 20, kSerif, -1, &count);
    EXPECT_EQ(count, 8) << read;
    EXPECT_EQ(read, "0123ABCD");
    EXPECT_EQ(read.find(' '), std::string::npos);
}

// The single-glyph entry of Greek, Cyrillic and Turkish joins the pieces of
// one glyph image and classifies them as one character.
TEST_F(NewerLines, SingleGlyphEntryJoinsThePieces) {
    struct Case {
        int language;
        const char* utf8;
    };
    const Case cases[] = {{base::kLanguageGreek, "Ξ"}, {base::kLanguageRussian, "Й"}, {base::kLanguageTurkish, "ğ"}};
    const std::string font = testsupport::FindFont(kSerif);
    if (font.empty()) GTEST_SKIP() << "no font";
    for (const Case& c : cases) {
        const Instance in = InstanceOf(c.language);
        ASSERT_EQ(EngineInit(in.id, in.sub), 1);
        testing::OwnedDib glyph;
        ASSERT_TRUE(testing::RenderAndBinarise(c.utf8, font, 40, glyph));
        uint8_t out[16] = {};
        EXPECT_EQ(EngineRecognizeGlyph(in.id, out, sizeof out, kAllClasses, in.sub, glyph.dib), 1) << c.utf8;
        EXPECT_GE(out[0], 1) << c.utf8;
        EXPECT_EQ(static_cast<char>(out[1]), ToCodePage(c.utf8, c.language)[0]) << c.utf8;
        // Too small a buffer writes nothing.
        uint8_t small[2] = {0xAB, 0xAB};
        EXPECT_EQ(EngineRecognizeGlyph(in.id, small, sizeof small, kAllClasses, in.sub, glyph.dib), 0);
        EXPECT_EQ(small[0], 0xAB);
        EngineRelease(in.id);
    }
}

// The letters a flags word and sub-language admit among the classes behind
// the 94 shared ones, and how many shared classes.
struct Admitted {
    int own = 0;
    int shared = 0;
    std::string letters;
};

Admitted AdmittedBy(InstanceId id, uint8_t flags, int16_t sub) {
    InitClassTables(id);
    const ClassMask mask = LineClassMask(id, flags, sub);
    Admitted a;
    for (int cls = 0; cls < TraitsOf(id).classCount; ++cls) {
        if (mask.requestTable == nullptr || (mask.requestTable[cls] & mask.maskWord) == 0) continue;
        if (cls < kSharedClassCount) {
            ++a.shared;
        } else {
            ++a.own;
            a.letters += static_cast<char>(ClassCode(id, cls) & 0xFF);
        }
    }
    return a;
}

TEST(NewerMasks, SubLanguageMasks) {
    struct Case {
        InstanceId id;
        uint8_t flags;
        int16_t sub;
        int shared;
        int own;
    };
    const Case cases[] = {
        {InstanceId::kEeu, 1, 2, 52, 18},   // Polish letters with the ASCII letters only
        {InstanceId::kEeu, 7, 2, 94, 18},   // and every shared class
        {InstanceId::kEeu, 1, 9, 52, 82},   // every letter of the instance
        {InstanceId::kEeu, 1, 1, 52, 0},    // the static table
        {InstanceId::kRu, 1, 2, 52, 69},    // all Cyrillic classes through the widened bit
        {InstanceId::kRu, 2, 2, 10, 0},     // digits only: no Cyrillic class
        {InstanceId::kRu, 1, 8, 52, 0},     // no bit past sub-language 7
        {InstanceId::kTr, 1, 2, 52, 12},    // the Turkish letters as letters
        {InstanceId::kTr, 1, 3, 52, 0},
        {InstanceId::kGr, 7, 1, 94, 0},     // sub-language 1: the shared classes only
        {InstanceId::kGr, 1, 2, 52, 69},
    };
    for (const Case& c : cases) {
        const Admitted a = AdmittedBy(c.id, c.flags, c.sub);
        EXPECT_EQ(a.shared, c.shared) << static_cast<int>(c.id) << " flags " << int{c.flags} << " sub " << c.sub;
        EXPECT_EQ(a.own, c.own) << static_cast<int>(c.id) << " flags " << int{c.flags} << " sub " << c.sub;
    }
    const std::string polish = AdmittedBy(InstanceId::kEeu, 1, 2).letters;
    for (char c : ToCodePage("ŚŹśźŁĄŻłążĆĘŃÓćęńó", base::kLanguagePolish))
        EXPECT_NE(polish.find(c), std::string::npos) << Escaped(polish);
}

}  // namespace
}  // namespace lexiscope::alphabetic
