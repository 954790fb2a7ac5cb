// Word passes of the Central European instance on synthetic glyph lines with
// a scripted word list: a doubtful glyph and a symbol joining two words take
// the reading the list knows, known words get one case through the code
// page's case pairs, and a capital whose small form differs only in size
// turns small between small letters and, at a word's start, beside a small
// letter about as high.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_check.h"
#include "engine/api/engine_reset.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kEeu = InstanceId::kEeu;

uint16_t C(char c) { return testing::Cls(kEeu, static_cast<uint8_t>(c)); }

class EeuWordPasses : public ::testing::Test {
protected:
    std::set<std::string> words;

    void SetUp() override {
        api::ResetEngineStateForTests();
        InitClassTables(kEeu);
        lookup_ = [this](const char* w) { return words.count(w) != 0 ? 0 : -1; };
        eeu::SetListLookupForTests(&lookup_);
    }
    void TearDown() override {
        eeu::SetListLookupForTests(nullptr);
        api::ResetEngineStateForTests();
    }

    static std::vector<GlyphSpec> ClassLine(const std::vector<std::string>& glyphs) {
        return testing::ClassLine(kEeu, glyphs);
    }
    static std::string ClassReading(SyntheticLine& line) {
        std::string s;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            s += g->separator ? ' ' : static_cast<char>(ClassCode(kEeu, g->candidates.classes[0]) & 0xFF);
        return s;
    }

private:
    eeu::ListLookup lookup_;
};

// cp1250: ž 0x9E, ť 0x9D, č 0xE8, ý 0xFD, ě 0xEC, á 0xE1, Ř 0xD8, ř 0xF8,
// Í 0xCD, í 0xED, š 0x9A, Ť 0x8D, ź 0x9F, Ź 0x8F, Ó 0xD3, ó 0xF3, Ł 0xA3, ł 0xB3.
TEST_F(EeuWordPasses, UnknownWordsTakeTheReadingTheListKnows) {
    words = {"\x9Elu\x9Dou\xE8k\xFD", "d\xECl\xE1"};
    struct Case {
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        // z with its caron form behind it.
        {{"z\x9E", "l", "u", "\x9D", "o", "u", "\xE8", "k", "\xFD"}, "\x9Elu\x9Dou\xE8k\xFD"},
        // An exclamation mark between d-e-caron and a-acute is the l of one word;
        // the second word starts with a letter of the code page.
        {{"d", "\xEC", "!l", "\xE1"}, "d\xECl\xE1"},
        // Nothing the list knows: left as read.
        {{"z\x9E", "l", "u", "x"}, "zlux"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(ClassLine(c.glyphs));
        AlphabeticLineContext context;
        CorrectWordsByDictionary(kEeu, line.line(), line.list(), context, 0, eeu::kCzech);
        EXPECT_EQ(ClassReading(line), c.expected);
    }
}

TEST_F(EeuWordPasses, KnownWordsTakeTheMajorityCaseThroughTheCodePagePairs) {
    words = {"p\xF8\xEDli\x9A", "\x9Fr\xF3" "d\xB3o", "\x9Elu\x9Dou\xE8k\xFD"};
    struct Case {
        std::vector<std::string> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        // Two capitals against three small letters after the first: small.
        {{"P", "\xD8", "\xCD", "l", "i", "\x9A"}, "P\xF8\xEDli\x9A"},
        // Five capitals after a small first letter: all capitals, z-acute too.
        {{"\x9F", "R", "\xD3", "D", "\xA3", "O"}, "\x8FR\xD3" "D\xA3O"},
        // T with caron does not fold, so a word holding it as a capital is not
        // found and keeps its reading.
        {{"\x9E", "L", "U", "\x8D", "O", "U", "\xC8", "K", "\xDD"}, "\x9ELU\x8DOU\xC8K\xDD"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(ClassLine(c.glyphs));
        UnifyWordCase(kEeu, line.line(), line.list(), 0, eeu::kCzech);
        EXPECT_EQ(ClassReading(line), c.expected);
    }
}

// A line of glyphs with their own heights and position flags: Z with caron
// (its small form close behind) between its neighbours.
struct SizedGlyph {
    std::string read;  // candidates, best first; " " a separator
    int16_t top;
    uint16_t flags;
};

TEST_F(EeuWordPasses, CapitalsThatDifferOnlyInSizeTurnSmall) {
    struct Case {
        const char* name;
        std::vector<SizedGlyph> glyphs;
        uint16_t partnerDistance;
        std::string expected;
    };
    const Case cases[] = {
        // At a word's start: as high as an l beside it (23 x 10 <= 23 x 11).
        {"top letter", {{" ", 22, 0}, {"\x8E\x9E", 22, 0}, {"l", 22, kPosTop}}, 1300, " \x9El"},
        // At the line's start the same.
        {"line start", {{"\x8E\x9E", 22, 0}, {"l", 22, kPosTop}}, 1100, "\x9El"},
        // Beside an x-height letter of 16 rows: 230 <= 240.
        {"x-height", {{" ", 22, 0}, {"\x8E\x9E", 22, 0}, {"v", 15, kPosXHeight}}, 1100, " \x9Ev"},
        // Beside one of 14 rows the capital is too high: 230 > 210.
        {"too high", {{" ", 22, 0}, {"\x8E\x9E", 22, 0}, {"v", 13, kPosXHeight}}, 1100, " \x8Ev"},
        // A capital after it: stays.
        {"capital after", {{" ", 22, 0}, {"\x8E\x9E", 22, 0}, {"L", 22, kPosTop}}, 1100, " \x8EL"},
        // The small form too far behind: 1301 x 10 > 1000 x 13.
        {"partner far", {{" ", 22, 0}, {"\x8E\x9E", 22, 0}, {"l", 22, kPosTop}}, 1301, " \x8El"},
        // Between two small letters, whatever the heights.
        {"inside a word", {{"a", 15, 0}, {"\x8E\x9E", 22, 0}, {"a", 15, 0}}, 1100, "a\x9E" "a"},
    };
    for (const Case& c : cases) {
        std::vector<GlyphSpec> specs;
        int16_t x = 0;
        for (const SizedGlyph& g : c.glyphs) {
            GlyphSpec s{x, g.top, static_cast<int16_t>(x + 8), 0};
            if (g.read == " ") {
                s.separator = true;
            } else {
                for (size_t i = 0; i < g.read.size(); ++i) s.classes.push_back(C(g.read[i]));
                s.distances = {1000, c.partnerDistance};
            }
            specs.push_back(s);
            x = static_cast<int16_t>(x + 10);
        }
        SyntheticLine line(specs);
        for (size_t i = 0; i < c.glyphs.size(); ++i) line.at(static_cast<int>(i))->positionFlags = c.glyphs[i].flags;
        UnifyWordCase(kEeu, line.line(), line.list(), 0, eeu::kCzech);
        EXPECT_EQ(ClassReading(line), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
