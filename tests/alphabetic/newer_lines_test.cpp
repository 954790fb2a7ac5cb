// The newer-generation instances (Central European, Greek, Cyrillic,
// Turkish) and the letters-and-digits instance read whole lines rendered in
// a face held out from their training, through EngineRecognize.
#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/api/engine_reset.h"
#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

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
        api::ResetEngineStateForTests();
        // The word lists of the data folder.
        ASSERT_TRUE(base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR));
    }
    void TearDown() override {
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
        base::DibImage line;
        testsupport::GreyImage grey;
        if (!testing::RenderAndBinarise(text, path, px, line, &grey)) return "<render failed>";
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"); out != nullptr)
            testsupport::WritePng(std::string(out) + "/newer_" + std::to_string(language) + ".png", grey);
        LineResultBuffer buffer{};
        const int ok = EngineRecognize(in.id, &buffer, flags, sub >= 0 ? sub : in.sub, line.Record());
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
        {base::kLanguagePolish, "Zażółć gęślą jaźń", 34},  // at 32 px see below
        {base::kLanguageCzech, "Příliš žluťoučký kůň", 32},
        {base::kLanguageCroatian, "Đak žvače ćevap", 32},
        {base::kLanguageSlovak, "Ľúbim ťa, ďateľ", 32},
        {base::kLanguageRomanian, "Şi ţara", 32},
        {base::kLanguageSlovenian, "Čez šum", 32},
        {base::kLanguageHungarian, "Árvíztűrő tükörfúrógép", 32},
    };
    for (const LanguageLine& l : lines) EXPECT_EQ(Escaped(Read(l.utf8, l.language, l.px)), Escaped(Expect(l))) << l.utf8;
}

TEST_F(NewerLines, TurkishPangramReadsExactly) {
    const LanguageLine l{base::kLanguageTurkish, "Pijamalı hasta yağız şoföre çabucak güvendi", 32};
    EXPECT_EQ(Escaped(Read(l.utf8, l.language, l.px)), Escaped(Expect(l)));
}

// At 32 px the dot of the j in "jaźń" lies 4 rows above the stem, one row
// too far for the grouping (a quarter of the 18-row typical height), and is
// dropped; the stem alone reads J before j, and the case pass lowers the
// capital standing at the x-height to j.
TEST_F(NewerLines, PolishLineAtThirtyTwoPixels) {
    const LanguageLine l{base::kLanguagePolish, "Zażółć gęślą jaźń", 32};
    EXPECT_EQ(Escaped(Read(l.utf8, l.language, l.px)), Escaped(Expect(l)));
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
// one glyph image and classifies them as one character (a sans-serif Xi is
// three bars that touch nowhere).
TEST_F(NewerLines, SingleGlyphEntryJoinsThePieces) {
    struct Case {
        int language;
        const char* utf8;
        const char* font;
        int px;
    };
    const Case cases[] = {
        {base::kLanguageGreek, "Ξ", kSerif, 40},
        {base::kLanguageGreek, "Ξ", "LiberationSans-Regular.ttf", 32},
        {base::kLanguageGreek, "Ξ", "DejaVuSans.ttf", 28},
        {base::kLanguageRussian, "Й", kSerif, 40},
        {base::kLanguageTurkish, "ğ", kSerif, 40},
    };
    for (const Case& c : cases) {
        const std::string font = testsupport::FindFont(c.font);
        ASSERT_FALSE(font.empty()) << c.font;
        const Instance in = InstanceOf(c.language);
        ASSERT_EQ(EngineInit(in.id, in.sub), 1);
        base::DibImage glyph;
        testsupport::GreyImage grey;
        ASSERT_TRUE(testing::RenderAndBinarise(c.utf8, font, c.px, glyph, &grey));
        if (const char* dir = std::getenv("LEXISCOPE_TEST_PNG_DIR"); dir != nullptr)
            testsupport::WritePng(std::string(dir) + "/glyph_" + std::to_string(c.language) + "_" + c.font + ".png", grey);
        uint8_t out[16] = {};
        EXPECT_EQ(EngineRecognizeGlyph(in.id, out, sizeof out, kAllClasses, in.sub, glyph.Record()), 1) << c.utf8 << c.font;
        EXPECT_GE(out[0], 1) << c.utf8 << c.font;
        EXPECT_EQ(static_cast<char>(out[1]), ToCodePage(c.utf8, c.language)[0]) << c.utf8 << c.font;
        // Too small a buffer writes nothing.
        uint8_t small[2] = {0xAB, 0xAB};
        EXPECT_EQ(EngineRecognizeGlyph(in.id, small, sizeof small, kAllClasses, in.sub, glyph.Record()), 0);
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

// A line of glyph records with the given boxes (left, right; rows 0 .. height
// - 1), each read as `code`.
struct TestLine {
    GlyphList list{};
    GlyphRecord* line = nullptr;

    TestLine(InstanceId id, const std::vector<std::pair<int, int>>& columns, int height, uint16_t code) {
        InitClassTables(id);
        EXPECT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, base::Rect16{}, 0);
        const int16_t right = static_cast<int16_t>(columns.back().second);
        line = InsertLineRecord(list, root, nullptr, nullptr, base::Rect16{0, static_cast<int16_t>(height - 1), right, 0}, 0);
        GlyphRecord* prev = nullptr;
        for (const auto& [l, r] : columns) {
            GlyphRecord* g = InsertGlyphRecord(list, line, prev, nullptr,
                                               base::Rect16{static_cast<int16_t>(l), static_cast<int16_t>(height - 1),
                                                            static_cast<int16_t>(r), 0},
                                               0);
            g->candidates.count = 1;
            g->candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(id, code));
            g->candidates.distances[0] = 1200;
            prev = g;
        }
    }
    ~TestLine() { FreeGlyphList(list); }
    int Separators() const {
        int n = 0;
        for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) n += g->separator;
        return n;
    }
};

TEST(NewerWordSpaces, ThresholdsKeepWideGapsWhole) {
    // No gap: every threshold is a quarter of the typical width.
    const WordGapThresholds none = NewerWordGapThresholds(nullptr, 0, 0, 3, 100, 20, 20, false);
    EXPECT_EQ(none.base, 5);
    EXPECT_EQ(none.gate, 5);
    EXPECT_EQ(none.always, 5);
    // A gap of 300 columns enters the mean whole (kept modulo 256 the base would be 23).
    const uint16_t gaps[] = {4, 4, 300, 4};
    const WordGapThresholds wide = NewerWordGapThresholds(gaps, 4, 312, 5, 400, 20, 10, false);
    EXPECT_EQ(wide.base, 130);
    EXPECT_EQ(wide.gate, 15);
    EXPECT_EQ(wide.always, 15);
    // Italic line of eight records and four gaps, long against its height:
    // the mean runs over seven, the gate is half the base and the separator
    // gap nine eighths of the gate.
    const WordGapThresholds italic = NewerWordGapThresholds(gaps, 4, 312, 8, 400, 20, 10, true);
    EXPECT_EQ(italic.base, 73);
    EXPECT_EQ(italic.gate, 36);
    EXPECT_EQ(italic.always, 40);
}

TEST(NewerWordSpaces, WideGapMakesOneSeparatorAndTheGateIsKeptByCentralEuropean) {
    ResetWordSpaceWidthsForTests();
    for (const InstanceId id : {InstanceId::kEeu, InstanceId::kRu}) {
        TestLine t(id, {{0, 9}, {14, 23}, {28, 37}, {338, 347}, {352, 361}}, 20, 'a');
        ASSERT_TRUE(InsertWordSpacesNewer(id, t.line, t.list, 10, false));
        EXPECT_EQ(t.Separators(), 1);
        const GlyphRecord* sep = t.line->firstChild->next->next->next;
        ASSERT_TRUE(sep->separator);
        EXPECT_EQ(sep->left, 38);
        EXPECT_EQ(sep->right, 337);
    }
    // Gaps of 5, 5, 300 and 5 columns (a record covers its columns but the last).
    EXPECT_EQ(WordSpaceWidth(InstanceId::kEeu), 18);
    EXPECT_EQ(WordSpaceWidth(InstanceId::kRu), 0);
    // A line of one record gets nothing.
    TestLine one(InstanceId::kTr, {{0, 9}}, 20, 'a');
    ASSERT_TRUE(InsertWordSpacesNewer(InstanceId::kTr, one.line, one.list, 10, false));
    EXPECT_EQ(one.Separators(), 0);
}

// Records ten columns wide, one column apart, then the gap before a lone
// record and a gap of 9 after it: both lines have a separator gap T2 of 7.
// After a doubtful gap (7) the lone record joins the word before; after a
// sure one (8) it stays a word of its own.
TEST(NewerWordSpaces, ALoneRecordJoinsTheWordBeforeOnlyAfterADoubtfulGap) {
    struct Case {
        int gapBefore;
        int separators;
    };
    for (const Case c : {Case{7, 1}, Case{8, 2}}) {
        SCOPED_TRACE(c.gapBefore);
        std::vector<std::pair<int, int>> columns;
        int left = 0;
        const int gaps[] = {1, 1, 1, 1, c.gapBefore, 9, 1, 1};
        for (const int gap : gaps) {
            columns.emplace_back(left, left + 9);
            left += 9 + gap;
        }
        columns.emplace_back(left, left + 9);
        TestLine t(InstanceId::kRu, columns, 20, 'a');
        ASSERT_TRUE(InsertWordSpacesNewer(InstanceId::kRu, t.line, t.list, 10, false));
        EXPECT_EQ(t.Separators(), c.separators);
        // The separator after the lone record (the sixth) is there either way.
        const GlyphRecord* g = t.line->firstChild;
        for (int records = 0; g != nullptr && records < 6; g = g->next) records += g->separator ? 0 : 1;
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->separator);
    }
}

// Records as above with a sure gap (8) before a lone record and a doubtful
// gap (6) after it: no space is made after one record, and the record is
// noted for the word pass.
TEST(NewerWordSpaces, ALoneRecordBeforeADoubtfulGapIsNoted) {
    std::vector<std::pair<int, int>> columns;
    int left = 0;
    for (const int gap : {1, 1, 1, 1, 8, 6, 1, 1}) {
        columns.emplace_back(left, left + 9);
        left += 9 + gap;
    }
    columns.emplace_back(left, left + 9);
    TestLine t(InstanceId::kRu, columns, 20, 'a');
    LoneGlyphJoins joins;
    ASSERT_TRUE(InsertWordSpacesNewer(InstanceId::kRu, t.line, t.list, 10, false, &joins));
    EXPECT_EQ(t.Separators(), 1);
    ASSERT_EQ(joins.heldCount, 1);
    ASSERT_NE(joins.held[0]->prev, nullptr);
    EXPECT_TRUE(joins.held[0]->prev->separator);
    EXPECT_EQ(joins.held[0]->left, 57);
}

// On an upright line 60 rows high, a gap of 12 columns (narrower than a third
// of the glyph before it) opens no word in Cyrillic; Turkish opens one.
TEST(NewerWordSpaces, TallLinesHoldNarrowGapsInCyrillicOnly) {
    const std::vector<std::pair<int, int>> columns = {{0, 39}, {45, 84}, {90, 129}, {135, 174},
                                                      {187, 226}, {232, 271}, {277, 316}};
    TestLine ru(InstanceId::kRu, columns, 60, 'a');
    ASSERT_TRUE(InsertWordSpacesNewer(InstanceId::kRu, ru.line, ru.list, 40, false));
    EXPECT_EQ(ru.Separators(), 0);
    TestLine tr(InstanceId::kTr, columns, 60, 'a');
    ASSERT_TRUE(InsertWordSpacesNewer(InstanceId::kTr, tr.line, tr.list, 40, false));
    EXPECT_EQ(tr.Separators(), 1);
}

// A grouped, doubtful glyph: a 6 x 8 body, two blank rows, a 2 x `markRows`
// mark above; read as `code`. The scripted classifier reads any cut part well
// (o at 900). `after`, when given, gets the glyph's candidates after the pass.
void TrimOne(InstanceId id, uint16_t code, int markRows, base::Rect16& box, uint16_t typicalWidth = 10,
             CandidateList* after = nullptr) {
    InitClassTables(id);
    const int rows = 10 + markRows;
    GlyphList list;
    ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, base::Rect16{}, 0);
    GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, base::Rect16{0, 30, 40, 0}, 0);
    GlyphRecord* g = InsertGlyphRecord(list, line, nullptr, nullptr,
                                       base::Rect16{10, static_cast<int16_t>(rows - 1), 15, 0}, 0);
    g->grouped = 1;
    g->candidates.count = 1;
    g->candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(id, code));
    g->candidates.distances[0] = 2500;
    g->bitmap = static_cast<uint8_t*>(DriverMalloc(static_cast<size_t>(6 * rows)));
    std::fill_n(g->bitmap, 6 * rows, uint8_t{0xFF});
    std::fill_n(g->bitmap, 6 * 8, uint8_t{0});
    for (int r = 10; r < rows; ++r) g->bitmap[r * 6 + 2] = g->bitmap[r * 6 + 3] = 0;
    g->inkCount = 48 + 2 * markRows;
    LineTestHooks hooks;
    hooks.classify = [&](const base::Rect16&, const uint8_t*, CandidateList& out) {
        out.count = 1;
        out.classes[0] = static_cast<uint16_t>(ClassOfCode(id, 'o'));
        out.distances[0] = 900;
        out.marker = 1;
        return true;
    };
    SetLineTestHooks(&hooks);
    AlphabeticLineContext context;
    context.instance = id;
    TrimGlyphAtBlankRowsNewer(context, line, typicalWidth, 12, LineClassMask(id, 7, 2));
    SetLineTestHooks(nullptr);
    box = g->Box();
    if (after != nullptr) *after = g->candidates;
    FreeGlyphList(list);
}

TEST(NewerTrimming, MarkedLettersKeepTheirMarks) {
    struct Case {
        InstanceId id;
        const char* utf8;
        int language;
        int markRows;
        bool cut;
    };
    const Case cases[] = {
        {InstanceId::kGr, "ά", base::kLanguageGreek, 2, false},    // accented Greek: never cut
        {InstanceId::kGr, "ί", base::kLanguageGreek, 1, false},
        {InstanceId::kGr, "α", base::kLanguageGreek, 2, true},     // a plain letter is cut
        {InstanceId::kRu, "й", base::kLanguageRussian, 3, false},  // 48 < 12 x 6: the breve stays
        {InstanceId::kRu, "й", base::kLanguageRussian, 2, true},   // 48 >= 12 x 4: cut
        {InstanceId::kTr, "?", base::kLanguageTurkish, 2, true},   // Turkish cuts a narrow ?
        {InstanceId::kRu, "?", base::kLanguageRussian, 2, false},  // Cyrillic keeps it
    };
    for (const Case& c : cases) {
        const uint16_t code = static_cast<uint8_t>(ToCodePage(c.utf8, c.language)[0]);
        base::Rect16 box{};
        TrimOne(c.id, code, c.markRows, box);
        if (c.cut) EXPECT_EQ(box, (base::Rect16{10, 7, 15, 0})) << c.utf8;
        else EXPECT_EQ(box.top, 9 + c.markRows) << c.utf8;
    }
}

TEST(NewerTrimming, AWideIOrJCutFromItsDotKeepsItsLetterAmongTheCandidates) {
    // Too wide for the narrow test (3 x 6 > 2 x 8), the glyph is cut; the
    // part reads o, and i (or j) stays second at the whole glyph's 2500.
    for (const InstanceId id : {InstanceId::kEeu, InstanceId::kTr}) {
        for (const char letter : {'i', 'j'}) {
            base::Rect16 box{};
            CandidateList after{};
            TrimOne(id, static_cast<uint16_t>(letter), 2, box, 8, &after);
            EXPECT_EQ(box, (base::Rect16{10, 7, 15, 0})) << letter;
            ASSERT_EQ(after.count, 2) << letter;
            EXPECT_EQ(after.classes[0], ClassOfCode(id, 'o')) << letter;
            EXPECT_EQ(after.classes[1], ClassOfCode(id, static_cast<uint16_t>(letter))) << letter;
            EXPECT_EQ(after.distances[1], 2500) << letter;
        }
    }
}

TEST(NewerTrimming, CropToInkColumns) {
    // 5 x 2, ink in columns 1..2 only.
    uint8_t bitmap[10] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF};
    base::Rect16 box{20, 1, 24, 0};
    CropBitmapToInkColumns(bitmap, box);
    EXPECT_EQ(box, (base::Rect16{21, 1, 22, 0}));
    const uint8_t expected[4] = {0, 0, 0, 0xFF};
    EXPECT_TRUE(std::equal(expected, expected + 4, bitmap));
    // One ink column: left as it is.
    uint8_t single[4] = {0xFF, 0, 0xFF, 0};
    base::Rect16 narrow{0, 1, 1, 0};
    CropBitmapToInkColumns(single, narrow);
    EXPECT_EQ(narrow, (base::Rect16{0, 1, 1, 0}));
}

}  // namespace
}  // namespace lexiscope::alphabetic
