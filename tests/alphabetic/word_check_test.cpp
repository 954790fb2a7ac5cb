// Word passes on classes: an unknown word takes another candidate of one
// doubtful glyph when that makes it known (distance limits, flag vetoes, the
// symbol after a word), and known words get one letter case.
#include "engine/alphabetic/word_check.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/line_result.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/image/binarize.h"
#include "tests/alphabetic/english_list_fixture.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;

uint16_t C(char c) { return testing::Cls(kEng, static_cast<uint8_t>(c)); }

// A glyph reading: candidate characters, best first, and their distances
// (1000, 1300, 1600, ... where none are given); " " a separator.
using Glyph = testing::GlyphReadings;

std::vector<GlyphSpec> Specs(const std::vector<Glyph>& glyphs) { return testing::ReadingsLine(kEng, glyphs, 300); }

// Glyphs that read the text with a single candidate each (space: separator).
std::vector<Glyph> Plain(const std::string& text) {
    std::vector<Glyph> glyphs;
    for (char c : text) glyphs.push_back(Glyph{std::string(1, c), {1000}});
    return glyphs;
}

std::vector<Glyph> operator+(std::vector<Glyph> a, const std::vector<Glyph>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The line's reading: best class characters, separators as spaces.
std::string Reading(SyntheticLine& line) {
    std::string s;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
        s += g->separator ? ' ' : static_cast<char>(ClassCode(kEng, g->candidates.classes[0]));
    return s;
}

class WordCheck : public testing::EnglishListTest {
protected:
    void SetUp() override {
        EnglishListTest::SetUp();
        ASSERT_EQ(UseList({{"the", 7}, {"lazy", 7}, {"dog", 7}, {"table", 7}, {"hello", 7}, {"call", 7},
                           {"lazy5", 7}, {"jump", 7}, {"abcdefghijklmnopqrstuvw", 7}}),
                  1);
    }
    std::string Corrected(const std::vector<Glyph>& glyphs, bool italic = false) {
        SyntheticLine line(Specs(glyphs));
        AlphabeticLineContext context;
        CorrectWordsByDictionary(kEng, line.line(), line.list(), context, italic ? 1 : 0, 1);
        return Reading(line);
    }
};

// The distance limit: d0 x (length x e + 128) / 128 with e = 7, or 9 for a
// loose shape or a glyph with the narrow flag; 'e' for 'c' raises it by a tenth.
TEST_F(WordCheck, AlternativesWithinTheDistanceLimit) {
    struct Case {
        const char* word;
        int position;
        Glyph glyph;
        uint16_t flags;
        int promoted;
    };
    const Case cases[] = {
        {"tahle", 2, {"hb", {1000, 1272}}, 0, 1},
        {"tahle", 2, {"hb", {1000, 1273}}, 0, 0},
        {"tahle", 2, {"hb", {1000, 1350}}, kPosNarrow, 1},
        {"tahle", 2, {"hb", {1000, 1351}}, kPosNarrow, 0},
        {"taole", 2, {"ob", {1000, 1350}}, 0, 1},  // o has a loose shape
        {"taole", 2, {"ob", {1000, 1351}}, 0, 0},
        {"tablc", 4, {"ce", {1000, 1485}}, 0, 1},  // 1351 x 11 / 10
        {"tablc", 4, {"ce", {1000, 1486}}, 0, 0},
        {"tahle", 2, {"h8b", {1000, 1100, 1200}}, 0, 1},  // a digit is passed over
        {"tahle", 2, {"h", {1000}}, 0, 0},
        {"tahle", 2, {"hx", {1000, 1100}}, 0, 0},  // no candidate makes a word
    };
    for (const Case& c : cases) {
        SyntheticLine line(Specs({c.glyph}));
        GlyphRecord& g = *line.at(0);
        g.positionFlags = c.flags;
        const std::string before = c.word;
        EXPECT_EQ(TryGlyphAlternatives(kEng, g, c.word, c.position, 0, 1), c.promoted)
            << c.word << " " << c.glyph.chars << " " << c.glyph.distances.back();
        EXPECT_EQ(before, c.word);
        if (c.promoted == 1) {
            EXPECT_NE(g.candidates.classes[0], C(c.glyph.chars[0]));
        }
    }
}

// Established flags that the alternative does not fit veto it, except for the
// pairs of t, r and c and when the best reading is a symbol.
TEST_F(WordCheck, FlagsVetoAlternativesThatDoNotFit) {
    const uint16_t flags = kPosXHeight;
    ASSERT_EQ(ClassFitsGlyphFlags(kEng, C('b'), flags), 0);
    struct Case {
        const char* word;
        int position;
        const char* chars;
        uint8_t source;
        int promoted;
    };
    const Case cases[] = {
        {"tahle", 2, "hb", 2, 0},  // established: vetoed
        {"tahle", 2, "hb", 1, 1},  // not established
        {"tahle", 2, "hb", 0, 1},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Specs({Glyph{c.chars, {1000, 1100}}}));
        GlyphRecord& g = *line.at(0);
        g.positionFlags = flags;
        g.flagsSource = c.source;
        EXPECT_EQ(TryGlyphAlternatives(kEng, g, c.word, c.position, 0, 1), c.promoted) << int{c.source};
    }
    // A slash read for l: the best is a symbol, the veto does not apply.
    SyntheticLine slash(Specs({Glyph{"/l", {1000, 1100}}}));
    slash.at(0)->positionFlags = kPosXHeight;
    slash.at(0)->flagsSource = 2;
    ASSERT_EQ(ClassFitsGlyphFlags(kEng, C('l'), kPosXHeight), 0);
    EXPECT_EQ(TryGlyphAlternatives(kEng, *slash.at(0), "ca/l", 2, 0, 1), 1);
}

TEST_F(WordCheck, CorrectsAnUnknownWordThroughADoubtfulGlyph) {
    // I read for l, with l as its second candidate.
    const auto iLazy = Plain("the ") + std::vector<Glyph>{{"Il1t", {1000, 1050, 1100, 1400}}} + Plain("azy dog");
    EXPECT_EQ(Corrected(iLazy), "the lazy dog");
    // One digit is allowed, two are not.
    const auto oneDigit = std::vector<Glyph>{{"1lt", {1000, 1050, 1100}}} + Plain("azy");
    EXPECT_EQ(Corrected(oneDigit), "lazy");
    const auto twoDigits = std::vector<Glyph>{{"1lt", {1000, 1050, 1100}}} + Plain("azy5");
    EXPECT_EQ(Corrected(twoDigits), "1azy5");
    // Known words are left alone even when a candidate would make another word.
    const auto known = std::vector<Glyph>{{"dl", {1000, 1010}}} + Plain("og");
    EXPECT_EQ(Corrected(known), "dog");
}

TEST_F(WordCheck, DoubtfulGlyphsOnlyAreTried) {
    // Every alternative a look-alike of the best: no distinct alternative (255).
    const Glyph alike{"Il", {1000, 1050}};
    ASSERT_EQ(IsConfusionPartner(kEng, C('I'), C('l')), 1);
    SyntheticLine probe(Specs({alike}));
    ASSERT_EQ(DistinctAlternativeRatio(kEng, probe.at(0)->candidates, StateOf(kEng).confusion), kNoDistinctAlternative);
    EXPECT_EQ(Corrected(std::vector<Glyph>{alike} + Plain("azy")), "Iazy");
    // A firm glyph (threshold 120) is tried when its distinct alternative is
    // less than 20 % behind.
    EXPECT_EQ(Corrected(Plain("ta") + std::vector<Glyph>{{"hbx", {1000, 1190, 1190}}} + Plain("le")), "table");
    EXPECT_EQ(Corrected(Plain("ta") + std::vector<Glyph>{{"hbx", {1000, 1200, 1200}}} + Plain("le")), "tahle");
}

// Words of 25 characters and more are skipped: a 24-character word whose stem
// is listed is corrected, the same at 25 characters is not.
TEST_F(WordCheck, LongWordsAreSkipped) {
    const std::string stem = "abcdefghijklmnopqrstuvw";  // 23 letters, listed
    const auto word24 = std::vector<Glyph>{{"oa", {1000, 1050}}} + Plain(stem.substr(1) + "s");
    EXPECT_EQ(Corrected(word24), stem + "s");
    const auto word25 = std::vector<Glyph>{{"oa", {1000, 1050}}} + Plain(stem.substr(1) + "ss");
    EXPECT_EQ(Corrected(word25), "o" + stem.substr(1) + "ss");
}

TEST_F(WordCheck, SymbolAfterAWordJoinsTheNextWordOrEndsTheWord) {
    // '!' read for l between "he" and "lo": tried as "he!lo".
    const auto joined = Plain("he") + std::vector<Glyph>{{"!lx", {1000, 1100, 1100}}} + Plain("lo");
    EXPECT_EQ(Corrected(joined), "hello");
    // At the end of a word: "cal!" becomes "call".
    const auto trailing = Plain("cal") + std::vector<Glyph>{{"!lx", {1000, 1100, 1100}}} + Plain(" dog");
    EXPECT_EQ(Corrected(trailing), "call dog");
    // A symbol that is no joiner stays.
    const auto plus = Plain("cal") + std::vector<Glyph>{{"+lx", {1000, 1100, 1100}}};
    EXPECT_EQ(Corrected(plus), "cal+");
}

TEST_F(WordCheck, SlashReadForALetter) {
    // On an italic line "ju/p" is one word and its slash glyph is tried (ratio
    // below 180) with the fixed limit 2300; upright, the slash after "ju" is
    // tried as the joiner of "ju" and "p".
    for (bool italic : {true, false}) {
        const auto slashed = Plain("ju") + std::vector<Glyph>{{"/m", {1000, 1700}}} + Plain("p");
        EXPECT_EQ(Corrected(slashed, italic), "jump") << italic;
        const auto far = Plain("ju") + std::vector<Glyph>{{"/m", {1000, 2300}}} + Plain("p");
        EXPECT_EQ(Corrected(far, italic), "ju/p") << italic;
    }
}

TEST_F(WordCheck, MissingListChangesNothing) {
    UnmapWordListFile(kEng);
    const auto iLazy = std::vector<Glyph>{{"Il1t", {1000, 1050, 1100, 1400}}} + Plain("azy");
    EXPECT_EQ(Corrected(iLazy), "Iazy");
}

TEST_F(WordCheck, ASmallIReadAsTOrLWhereOneChangeMakesAKnownWord) {
    ASSERT_EQ(UseList({{"will", 7}, {"milk", 7}, {"tilt", 7}, {"tall", 7}, {"tail", 7}, {"bit", 7}, {"bli", 7}}), 1);
    struct Case {
        const char* read;
        const char* expected;
    };
    const Case cases[] = {
        {"wtll", "will"},  // the dot joined to the stem: t
        {"mllk", "milk"},  // the dot lost: l, and only one l makes a word
        {"tllt", "tilt"},
        {"tall", "tall"},  // a known word stays, though "tail" is one too
        {"blt", "blt"},    // two changes make words ("bit", "bli"): left as read
        {"wjll", "wjll"},  // only t and l are taken for i
        {"wtll tllt", "will tilt"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Specs(Plain(c.read)));
        RestoreLookalikeI(kEng, line.line(), 0, 1);
        EXPECT_EQ(Reading(line), c.expected) << c.read;
    }
}

TEST_F(WordCheck, GlyphsCloseOtherLettersAreTakenWhereTheyAloneMakeAnUnknownWordKnown) {
    ASSERT_EQ(
        UseList({{"ferry", 7}, {"cat", 7}, {"cut", 7}, {"table", 7}, {"fisherman", 7}, {"at", 7}, {"oak", 7},
                 {"were", 7}, {"coffee", 7}, {"wore", 7}, {"bat", 7}, {"call", 7}, {"cot", 7}, {"box", 7}}),
        1);
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        const char* expected;
    };
    const Case cases[] = {
        {"within 12/10", Plain("fer") + std::vector<Glyph>{{"yr", {1000, 1200}}} + Plain("y"), "ferry"},
        // Nothing within 12/10 makes a word: within 15/10 it is looked for again.
        {"within 15/10", Plain("fer") + std::vector<Glyph>{{"yr", {1000, 1201}}} + Plain("y"), "ferry"},
        {"beyond 15/10", Plain("fer") + std::vector<Glyph>{{"yr", {1000, 1501}}} + Plain("y"), "feryy"},
        // Two changes within 12/10 are taken before one within 15/10 ("box").
        {"the narrow tie first", std::vector<Glyph>{{"xcb", {1000, 1100, 1400}}} + Plain("o") +
                                     std::vector<Glyph>{{"xt", {1000, 1100}}},
         "cot"},
        {"a later candidate", Plain("fer") + std::vector<Glyph>{{"yvkr", {1000, 1050, 1100, 1150}}} + Plain("y"),
         "ferry"},
        {"a known word stays", Plain("ta") + std::vector<Glyph>{{"bh", {1000, 1000}}} + Plain("le"), "table"},
        {"two words as close: left as read", Plain("c") + std::vector<Glyph>{{"xau", {1000, 1100, 1100}}} + Plain("t"),
         "cxt"},
        {"two words: the closer", Plain("c") + std::vector<Glyph>{{"xua", {1000, 1150, 1100}}} + Plain("t"), "cat"},
        {"two words through two glyphs", std::vector<Glyph>{{"oc", {1000, 1100}}} + Plain("a") +
                                             std::vector<Glyph>{{"tk", {1000, 1100}}},
         "oat"},
        {"both cases of one letter", Plain("c") + std::vector<Glyph>{{"xaA", {1000, 1100, 1150}}} + Plain("t"), "cat"},
        {"a digit is no letter", Plain("c") + std::vector<Glyph>{{"x4", {1000, 1000}}} + Plain("t"), "cxt"},
        {"two letters", std::vector<Glyph>{{"oa", {1000, 1100}}} + Plain("t"), "ot"},
        {"beside a digit", Plain("5c") + std::vector<Glyph>{{"xa", {1000, 1100}}} + Plain("t"), "5cxt"},
        {"each word of the line", Plain("c") + std::vector<Glyph>{{"xa", {1000, 1100}}} + Plain("t fer") +
                                      std::vector<Glyph>{{"yr", {1000, 1100}}} + Plain("y"),
         "cat ferry"},
        // No one change makes a word: the one pair of changes that does.
        {"two changes", Plain("w") + std::vector<Glyph>{{"ce", {1000, 1100}}} + Plain("r") +
                            std::vector<Glyph>{{"ce", {1000, 1100}}},
         "were"},
        {"two pairs as close: left as read", Plain("w") + std::vector<Glyph>{{"ceo", {1000, 1100, 1100}}} + Plain("r") +
                                        std::vector<Glyph>{{"ce", {1000, 1100}}},
         "wcrc"},
        {"three changes", Plain("co") + std::vector<Glyph>{{"tf", {1000, 1100}}} + Plain("f") +
                              std::vector<Glyph>{{"ce", {1000, 1100}}} + std::vector<Glyph>{{"ce", {1000, 1100}}},
         "coffee"},
        // A letter's piece read as a symbol between letters stands in the
        // word; a symbol written inside words, or one at a word's end, not.
        {"a symbol inside", Plain("ca") + std::vector<Glyph>{{":l", {1000, 1100}}} + Plain("l"), "call"},
        {"an apostrophe", Plain("ca") + std::vector<Glyph>{{"'l", {1000, 1100}}} + Plain("l"), "ca'l"},
        {"a symbol at the end", Plain("cal") + std::vector<Glyph>{{":l", {1000, 1100}}}, "cal:"},
        // One change makes a word: the pair that makes another ("bat") is
        // not weighed against it.
        {"fewest changes first",
         std::vector<Glyph>{{"cb", {1000, 1100}}} + std::vector<Glyph>{{"xa", {1000, 1100}}} + Plain("t"), "cat"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Specs(c.glyphs));
        PromoteCloseAlternativeForKnownWord(kEng, line.line(), 1, false);
        EXPECT_EQ(Reading(line), c.expected) << c.name;
    }
    // On output codes: the capital I of a small word's glyph is written small.
    SyntheticLine codes(Specs(Plain("f") + std::vector<Glyph>{{"xI", {1000, 1100}}} + Plain("sherman")));
    ConvertClassesToCodes(kEng, codes.line());
    PromoteCloseAlternativeForKnownWord(kEng, codes.line(), 1, true);
    std::string read;
    for (GlyphRecord* g = codes.line()->firstChild; g != nullptr; g = g->next)
        read += static_cast<char>(g->candidates.classes[0]);
    EXPECT_EQ(read, "fisherman");
}

class UnifyCase : public WordCheck {
protected:
    std::string Unified(const std::vector<Glyph>& glyphs) {
        SyntheticLine line(Specs(glyphs));
        UnifyWordCase(kEng, line.line(), line.list(), 0, 1);
        return Reading(line);
    }
    // The line unified with each glyph rowsOf(its letter) rows high.
    template <typename RowsOf>
    std::string UnifiedAtHeights(const char* text, RowsOf&& rowsOf) {
        SyntheticLine line(Specs(Plain(text)));
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
            if (g->separator) continue;
            const int rows = rowsOf(static_cast<char>(ClassCode(kEng, g->candidates.classes[0])));
            g->top = static_cast<int16_t>(g->bottom + rows - 1);
        }
        UnifyWordCase(kEng, line.line(), line.list(), 0, 1);
        return Reading(line);
    }
    // The line unified with each glyph's foot moved by footOf(its letter)
    // rows from the common baseline and its top rowsOf(its letter) rows
    // above that baseline.
    template <typename FootOf, typename RowsOf>
    std::string UnifiedAtBoxes(const char* text, FootOf&& footOf, RowsOf&& rowsOf) {
        SyntheticLine line(Specs(Plain(text)));
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
            if (g->separator) continue;
            const char code = static_cast<char>(ClassCode(kEng, g->candidates.classes[0]));
            const int baseline = g->bottom;
            g->top = static_cast<int16_t>(baseline + rowsOf(code) - 1);
            g->bottom = static_cast<int16_t>(baseline + footOf(code));
        }
        UnifyWordCase(kEng, line.line(), line.list(), 0, 1);
        return Reading(line);
    }
};

TEST_F(UnifyCase, MinorityCaseFollowsTheMajority) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"lAzy", "lazy"},        // a capital inside small letters becomes small
        {"Lazy", "Lazy"},        // a leading capital stays
        {"LAZy", "LAZY"},        // more capitals: every small letter, the first included
        {"lAZY", "LAZY"},
        {"LAzy", "Lazy"},
        {"tAbLe", "tAbLe"},      // equal counts
        {"tHe", "tHe"},          // shorter than four characters
        {"lAzx", "lAzx"},        // not a word
        {"the lAzy dOg", "the lazy dOg"},
    };
    for (const Case& c : cases) EXPECT_EQ(Unified(Plain(c.line)), c.expected) << c.line;
}

TEST_F(UnifyCase, AWordsFirstCapitalNoHigherThanItsSmallLettersTurnsSmall) {
    // Lines with t h l at the tall rows, the other small letters at 20 and
    // the capitals as given; "the Call" at 20 rows throughout has no heights
    // that tell the cases apart.
    struct Case {
        const char* line;
        int capitalRows;
        int tallRows;
        const char* expected;
    };
    const Case cases[] = {
        {"the Call", 20, 30, "the call"},  // a u or s read as its capital: as high as a
        {"the Call", 22, 30, "the call"},  // up to 11/10 of the x-height letters
        {"the Call", 23, 30, "the Call"},  // higher: a capital
        {"the Call", 30, 30, "the Call"},
        {"the Call", 20, 20, "the Call"},  // the line's tallest letter is no taller
        {"the Call", 20, 23, "the Call"},  // nor under 12/10 as tall
        {"the Call", 20, 24, "the call"},
        {"the Cxlq", 20, 30, "the cxlq"},  // a word the list does not know too
        {"the Ion", 20, 30, "the ion"},    // a stem at x-height: an i whose dot was lost
        {"the Ion", 30, 30, "the Ion"},
        {"the CAlq", 20, 30, "the CAlq"},  // a capital after the first (A differs in shape)
    };
    for (const Case& c : cases) {
        const std::string unified = UnifiedAtHeights(c.line, [&](char code) {
            const bool capital = code >= 'A' && code <= 'Z';
            return capital ? c.capitalRows : (std::strchr("thl", code) != nullptr ? c.tallRows : 20);
        });
        EXPECT_EQ(unified, c.expected) << c.line << " " << c.capitalRows << " " << c.tallRows;
    }
}

TEST_F(UnifyCase, AFirstCapitalIsMeasuredFromTheBaselineNotFromItsFoot) {
    // "the Jump": t h at 30 rows, e u m at 20 above the baseline, p at 20
    // from 8 below it; the J's foot and top as given. A j read as its capital
    // reaches below the baseline, so its box is taller than the x-height
    // letters though it rises no higher than they do.
    struct Case {
        int foot;  // rows from the baseline (negative: below it)
        int top;   // rows above the baseline
        const char* expected;
    };
    const Case cases[] = {
        {-8, 20, "the jump"},  // a j: below the baseline, no higher than u m
        {-8, 22, "the jump"},  // up to 11/10 of the x-height letters
        {-8, 23, "the Jump"},  // higher: a capital
        {-8, 28, "the Jump"},  // a capital J that descends, as some faces draw it
        {0, 28, "the Jump"},   // a capital J on the baseline
        {0, 20, "the jump"},   // as high as u m: the rule as before
    };
    for (const Case& c : cases) {
        const std::string unified = UnifiedAtBoxes(
            "the Jump", [&](char code) { return code == 'J' ? c.foot : 0; },
            [&](char code) { return code == 'J' ? c.top : (std::strchr("th", code) != nullptr ? 30 : 20); });
        EXPECT_EQ(unified, c.expected) << c.foot << " " << c.top;
    }
}

TEST_F(UnifyCase, AFirstCapitalIsMeasuredAgainstTheLetterBesideItOnATurnedLine) {
    // A pen held at an angle turns the line: each glyph of "the Sosmos" or
    // "the Vosmos" stands `slope` rows above the one before it (below when
    // negative); t h at 30 rows, the small letters at 20 and the last o at
    // 21 (an o's overshoot), the capital as given. Measured from the foot of
    // the far o, an s at x-height looked as tall as a capital, and a capital
    // V as short as a small letter.
    struct Case {
        const char* line;
        int capitalRows;
        int slope;
        const char* expected;
    };
    const Case cases[] = {
        {"the Sosmos", 20, 0, "the sosmos"},   // a level line
        {"the Sosmos", 20, -1, "the sosmos"},  // the far o 4 rows lower
        {"the Sosmos", 20, 1, "the sosmos"},   // or higher
        {"the Vosmos", 27, 0, "the Vosmos"},   // a capital
        {"the Vosmos", 27, 1, "the Vosmos"},
        {"the Vosmos", 27, -1, "the Vosmos"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Specs(Plain(c.line)));
        int index = 0;
        int os = 0;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next, ++index) {
            if (g->separator) continue;
            const char code = static_cast<char>(ClassCode(kEng, g->candidates.classes[0]));
            const bool capital = code >= 'A' && code <= 'Z';
            os += code == 'o';
            const int rows = capital                              ? c.capitalRows
                             : std::strchr("th", code) != nullptr ? 30
                             : code == 'o' && os == 2             ? 21
                                                                  : 20;
            g->bottom = static_cast<int16_t>(g->bottom + 20 + c.slope * index);
            g->top = static_cast<int16_t>(g->bottom + rows - 1);
        }
        UnifyWordCase(kEng, line.line(), line.list(), 0, 1);
        EXPECT_EQ(Reading(line), c.expected) << c.line << " " << c.slope;
    }
}

TEST_F(UnifyCase, ACapitalInsideAWordNoHigherThanItsXHeightLettersTurnsSmall) {
    // Lines with t h l at the tall rows, the other small letters at 20 and
    // the capital as given; the words need not be known ("qOsx").
    struct Case {
        const char* line;
        int capitalRows;
        int tallRows;
        const char* expected;
    };
    const Case cases[] = {
        {"the cOst", 20, 30, "the cost"},  // an o read as its capital
        {"the cOst", 22, 30, "the cost"},  // up to 11/10 of the x-height letters
        {"the cOst", 23, 30, "the cOst"},  // higher: a capital
        {"the cOst", 20, 23, "the cOst"},  // heights that do not tell the cases apart
        {"the qOsx", 20, 30, "the qosx"},  // an unknown word too
        {"the rUst", 20, 30, "the rust"},  // u differs from U by its stem only
        {"the cAst", 20, 30, "the cAst"},  // a differs from A in shape
        {"the MOst", 20, 30, "the Most"},  // after a capital too
        {"the COst", 20, 30, "the cost"},  // a touching co cut in two and read OO
        {"the COst", 23, 30, "the COst"},
    };
    for (const Case& c : cases) {
        const std::string unified = UnifiedAtHeights(c.line, [&](char code) {
            const bool capital = code >= 'A' && code <= 'Z' && code != 'M';
            return capital ? c.capitalRows : (std::strchr("thlM", code) != nullptr ? c.tallRows : 20);
        });
        EXPECT_EQ(unified, c.expected) << c.line << " " << c.capitalRows << " " << c.tallRows;
    }
}

TEST_F(UnifyCase, OtherCaseIsPromotedOrWrittenOverTheLastCandidate) {
    SyntheticLine line(Specs({{"l", {1000}}, {"Aa", {1000, 1200}}, {"zx2", {1000, 1100, 1200}}, {"y", {1000}}}));
    // "lAzy": small letters are the majority; only A changes, by promotion.
    UnifyWordCase(kEng, line.line(), line.list(), 0, 1);
    EXPECT_EQ(line.at(1)->candidates.classes[0], C('a'));
    EXPECT_EQ(line.at(1)->candidates.distances[0], 1200);
    EXPECT_EQ(line.at(1)->candidates.classes[1], C('A'));

    SyntheticLine upper(Specs({{"L", {1000}}, {"A", {1000}}, {"Zz", {1000, 1100}}, {"yx2", {1000, 1100, 1200}}}));
    UnifyWordCase(kEng, upper.line(), upper.list(), 0, 1);
    EXPECT_EQ(Reading(upper), "LAZY");
    // y had no Y: its last candidate became Y at distance 1 and was promoted.
    EXPECT_EQ(upper.at(3)->candidates.count, 3);
    EXPECT_EQ(upper.at(3)->candidates.distances[0], 1);
    EXPECT_EQ(upper.at(3)->candidates.classes[1], C('y'));
    EXPECT_EQ(upper.at(3)->candidates.classes[2], C('x'));
}


// ---------------------------------------------------------------- spelling

TEST(IsWordBreak, CharactersThatContinueAWord) {
    struct Case {
        char prev, code, next;
        int expected;
    };
    const Case cases[] = {
        {'a', 'b', 'c', 0}, {'a', '7', 'c', 0}, {' ', '(', 'a', 0}, {'a', '/', 'b', 0}, {'a', '\\', 'b', 0},
        {'t', '\'', 's', 0}, {' ', '\'', 's', 1},  {'t', '\'', ' ', 1}, {'a', ' ', 'b', 1}, {'a', '-', 'b', 1},
        {'a', '.', 0, 1},   {'a', ')', 'b', 1},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWordBreak(c.prev, c.code, c.next), c.expected) << c.code;
}

TEST(AddSpellingCandidate, OrderedByCostFirstFoundFirstAtMostTwenty) {
    SpellingCandidate list[kMaxSpellingCandidates];
    int count = 0;
    const SpellingEdit edits[] = {{4, 11}, {1, 12}, {4, 21}};
    AddSpellingCandidate(list, &count, "six", 6, edits, 3);
    AddSpellingCandidate(list, &count, "three", 3, edits, 1);
    AddSpellingCandidate(list, &count, "three2", 3, nullptr, 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0].text, "three");
    EXPECT_STREQ(list[1].text, "three2");
    EXPECT_STREQ(list[2].text, "six");
    // Edits by position; the later of two at one position goes first.
    ASSERT_EQ(list[2].editCount, 3);
    EXPECT_EQ(list[2].edits[0].position, 1);
    EXPECT_EQ(list[2].edits[1].type, 21);
    EXPECT_EQ(list[2].edits[2].type, 11);
    for (int i = 0; i < 30; ++i) AddSpellingCandidate(list, &count, "more", 6, nullptr, 0);
    EXPECT_EQ(count, kMaxSpellingCandidates);
    AddSpellingCandidate(list, &count, "cheap", 0, nullptr, 0);
    EXPECT_EQ(count, kMaxSpellingCandidates);
    EXPECT_STREQ(list[0].text, "cheap");
    EXPECT_STREQ(list[1].text, "three");
    AddSpellingCandidate(list, &count, "dear", 9, nullptr, 0);  // no room after the last place
    EXPECT_STREQ(list[kMaxSpellingCandidates - 1].text, "more");
}

// The reading of a line of output codes, separators as spaces.
std::string Text(SyntheticLine& line) {
    std::string s;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
        s += g->separator ? ' ' : static_cast<char>(g->candidates.classes[0]);
    return s;
}

class Spelling : public testing::EnglishListTest {
protected:
    void SetUp() override {
        EnglishListTest::SetUp();
        ASSERT_EQ(UseList({{"modem", 7}, {"close", 7}, {"find", 7}, {"table", 7}, {"lazy", 7}, {"morning", 7},
                           {"wellness", 7}, {"halt", 7}, {"hold", 7}}),
                  1);
    }
    // A line of output codes: one glyph per character, 10 px apart; ' ' a separator.
    static std::vector<GlyphSpec> CodeLine(const std::string& text) {
        std::vector<GlyphSpec> specs;
        int16_t x = 0;
        for (char c : text) {
            GlyphSpec s{x, static_cast<int16_t>(20 + x / 10), static_cast<int16_t>(x + 8), static_cast<int16_t>(x / 10)};
            if (c == ' ') s.separator = true;
            else s.classes = {static_cast<uint8_t>(c)}, s.distances = {1000};
            specs.push_back(s);
            x = static_cast<int16_t>(x + 10);
        }
        return specs;
    }
    std::string Spelled(const std::string& text) {
        SyntheticLine line(CodeLine(text));
        CorrectWordSpelling(kEng, line.line(), line.list(), 1);
        return Text(line);
    }
};

TEST_F(Spelling, SuggestionsByPatternAndSubstitution) {
    SpellingCandidate list[kMaxSpellingCandidates];
    int count = -1;
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, "modem", list, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].text, "modem");
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, "rnodem", list, &count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].text, "modem");
    EXPECT_EQ(list[0].cost, 0);
    EXPECT_EQ(list[0].edits[0].position, 0);
    EXPECT_EQ(list[0].edits[0].type, 12);
    // One substitution: h read for b.
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, "tahle", list, &count), 2);
    EXPECT_STREQ(list[0].text, "table");
    EXPECT_EQ(list[0].cost, 3);
    // Two substitutions only from eight letters up: 0 for o and l for i in the
    // seven letters of "m0rnlng" are not tried together; in "m0rnlngs" they are.
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, "m0rnlng", list, &count), -1);
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, "m0rnlngs", list, &count), 2);
    EXPECT_STREQ(list[0].text, "mornings");
    EXPECT_EQ(list[0].cost, 6);
    ASSERT_EQ(list[0].editCount, 2);
    EXPECT_EQ(list[0].edits[0].position, 1);
    EXPECT_EQ(list[0].edits[1].position, 4);
    // A cost-3 candidate stands before a cost-6 one.
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, "wellne5s", list, &count), 2);
    EXPECT_STREQ(list[0].text, "wellness");
    EXPECT_EQ(list[0].cost, 3);
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, "we1lne55", list, &count), -1);  // 1 has no pattern
    // Nothing for one-letter words, words of 30 letters, or without a list.
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, std::string(30, 'l').c_str(), list, &count), -1);
    UnmapWordListFile(kEng);
    EXPECT_EQ(SuggestWordCorrections(kEng, 1, "rnodem", list, &count), -1);
    EXPECT_EQ(count, 0);
}

TEST_F(Spelling, EditsRewriteTheGlyphs) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"the rnodem is on", "the modem is on"},  // two glyphs merged into m
        {"dose", "close"},                        // d split into c and l
        {"hzd", "find"},                          // two glyphs into three letters
        {"tahle.", "table."},
        {"rnodem-", "rnodem-"},                   // a hyphen at the line's end: left alone
        {"x", "x"},
        {"qqqq", "qqqq"},
    };
    for (const Case& c : cases) EXPECT_EQ(Spelled(c.line), c.expected) << c.line;
}

TEST_F(Spelling, BoxesOfMergedAndSplitGlyphs) {
    SyntheticLine merged(CodeLine("rnodem"));
    CorrectWordSpelling(kEng, merged.line(), merged.list(), 1);
    ASSERT_EQ(merged.size(), 5);
    const GlyphRecord& m = *merged.at(0);
    EXPECT_EQ(m.left, 0);
    EXPECT_EQ(m.right, 18);  // the right edge of n
    EXPECT_EQ(m.top, 21);    // the higher top
    EXPECT_EQ(m.bottom, 0);  // the lower bottom

    SyntheticLine split(CodeLine("dose"));
    CorrectWordSpelling(kEng, split.line(), split.list(), 1);
    ASSERT_EQ(split.size(), 5);
    EXPECT_EQ(split.at(0)->left, 0);
    EXPECT_EQ(split.at(0)->right, 4);  // (0 + 8) / 2
    EXPECT_EQ(split.at(1)->left, 4);
    EXPECT_EQ(split.at(1)->right, 8);
    EXPECT_EQ(split.at(1)->candidates.count, 1);
    EXPECT_EQ(split.at(1)->candidates.distances[0], 1800);
    EXPECT_EQ(split.at(2)->candidates.classes[0], 'o');

    SyntheticLine three(CodeLine("hzd"));
    CorrectWordSpelling(kEng, three.line(), three.list(), 1);
    ASSERT_EQ(three.size(), 4);
    // w = 18 + 1 - 0: f 0..6, i 6..12, n 12..18, d as before.
    EXPECT_EQ(three.at(0)->right, 6);
    EXPECT_EQ(three.at(1)->left, 6);
    EXPECT_EQ(three.at(1)->right, 12);
    EXPECT_EQ(three.at(2)->left, 12);
    EXPECT_EQ(three.at(2)->right, 18);
    EXPECT_EQ(three.at(3)->candidates.classes[0], 'd');
}


// ---------------------------------------------------------------- real lines

// Renders the text in the font at px on a grey canvas and binarises it with
// the engine's binariser.
bool RenderLine(const std::string& text, const char* fontName, int px, base::DibImage& out) {
    const std::string font = testsupport::FindFont(fontName);
    if (font.empty()) return false;
    const testsupport::TextCoverage cov = testsupport::RenderTextCoverage(text, font, px);
    const int margin = px / 2 + 4;
    testsupport::GreyImage canvas(cov.coverage.width + 2 * margin, cov.coverage.height + 2 * margin, 235);
    testsupport::DrawCoverage(canvas, cov, margin, margin, 25, 235);
    base::DibImage source;
    source.Reset(testsupport::GreyToDib8(canvas));
    const image::ClipPoint a{0, 0}, b{canvas.width - 1, canvas.height - 1};
    const int64_t work = image::BinarizeDib(source.Mutable(), nullptr, nullptr, a, b, false);
    if (work <= 0) return false;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(work)]);
    if (!base::CreateDib(out.Mutable(), canvas.width, canvas.height, 1, 300, 300)) return false;
    return image::BinarizeDib(source.Mutable(), out.Mutable(), buffer.get(), a, b, false) == 0;
}

std::string Recognised(const base::DibImage& line) {
    LineResultBuffer buffer{};
    EXPECT_EQ(EngineRecognize(kEng, &buffer, 7, 1, line.Record()), 1);
    std::string read;
    for (int i = 0; i < LineResultCount(buffer); ++i) read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
    return read;
}

// Small DejaVu Sans: without a word list the line reads "The qulck brown
// foxJumps overthe Iazy dog"; with the English list the word passes read
// "quick" and "lazy" right.
TEST(WordPassesOnRenderedLines, WordListRepairsMisreadLetters) {
    api::ResetEngineStateForTests();
    if (EmbeddedModelSet(kEng, false).size == 0) GTEST_SKIP() << "no trained English models in this build";
    base::DibImage line;
    ASSERT_TRUE(RenderLine("The quick brown fox jumps over the lazy dog", "DejaVuSans.ttf", 20, line));
    if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR")) {
        testsupport::WritePng(std::string(out) + "/word_check_line.png", testsupport::DibToGrey(line.Record()));
    }
    // Without a list (an empty data folder) and with the engine's English list.
    ASSERT_TRUE(base::SetEngineDataDirectory(::testing::TempDir().c_str()));
    ASSERT_EQ(EngineInit(kEng, 1), 1);
    ASSERT_EQ(StateOf(kEng).wordList.base, nullptr);
    const std::string without = Recognised(line);
    EngineRelease(kEng);
    ASSERT_TRUE(base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR));
    ASSERT_EQ(EngineInit(kEng, 1), 1);
    if (StateOf(kEng).wordList.base == nullptr) GTEST_SKIP() << "dict_eng.dat is not in the data folder";
    const std::string with = Recognised(line);
    EngineRelease(kEng);
    api::ResetEngineStateForTests();
    EXPECT_NE(with.find("quick"), std::string::npos) << with << " (without the list: " << without << ")";
    EXPECT_NE(with.find("lazy"), std::string::npos) << with << " (without the list: " << without << ")";
    EXPECT_NE(with.find("brown"), std::string::npos) << with;
    EXPECT_NE(with.find("dog"), std::string::npos) << with;
}

// Word passes on output codes. Glyphs are 8 columns wide; letters follow
// each other with a gap of 2 columns (gap = left edge minus the previous
// glyph's right edge), '_' makes the next gap `wide`, '~' makes it wide - 1,
// '=' makes it 1 and '#' makes it 0; ' ' is a separator. The line's word-space
// width is 6, so a case change needs a gap of 6 (10 x gap >= 8 x 6 + 5) on an
// upright line and 4 on an italic one, and a two-word split a gap of 5
// (10 x gap > 8 x 6).
class CodeWordPasses : public testing::EnglishListTest {
protected:
    static constexpr uint16_t kSpaceWidth = 6;
    void SetUp() override {
        EnglishListTest::SetUp();
        ASSERT_EQ(UseList({{"their", 7}, {"awnings", 7}, {"down", 7}, {"the", 7}, {"old", 7}, {"beam", 7},
                           {"and", 7}, {"be", 7}, {"am", 7}, {"an", 7}, {"them", 7}, {"it", 7}, {"mit", 7},
                           {"four", 7}, {"fives", 7}, {"word", 7}, {"car", 7}, {"cat", 7}, {"at", 7}}),
                  1);
        SetWordSpaceWidthForTests(kEng, kSpaceWidth);
    }
    void TearDown() override {
        ResetWordSpaceWidthsForTests();
        EnglishListTest::TearDown();
    }
    static std::vector<GlyphSpec> GappedLine(const std::string& text, int wide) {
        std::vector<GlyphSpec> specs;
        int x = 0;
        int gap = 2;
        for (char c : text) {
            if (c == '_' || c == '~' || c == '=' || c == '#') {
                gap = c == '_' ? wide : c == '~' ? wide - 1 : c == '=' ? 1 : 0;
                continue;
            }
            const int left = specs.empty() ? 0 : x + gap;
            GlyphSpec s{static_cast<int16_t>(left), 20, static_cast<int16_t>(left + 7), 0};
            if (c == ' ') s.separator = true;
            else s.classes = {static_cast<uint8_t>(c)}, s.distances = {1000};
            specs.push_back(s);
            x = left + 7;
            gap = 2;
        }
        return specs;
    }
    // A line, its wide gap, the line's italic flag and the reading after the pass.
    struct SplitCase {
        const char* line;
        int wide;
        uint8_t italic;
        const char* expected;
    };
    template <size_t N, typename Pass>
    static void Check(const SplitCase (&cases)[N], Pass pass) {
        for (const SplitCase& c : cases) {
            SyntheticLine line(GappedLine(c.line, c.wide));
            pass(line, c.italic);
            EXPECT_EQ(Text(line), c.expected) << c.line << " wide " << c.wide << " italic " << int{c.italic};
        }
    }
};

TEST_F(CodeWordPasses, SmallLetterThenCapitalAcrossAWideGapStartsAWord) {
    const SplitCase cases[] = {
        {"hello_World", 6, 0, "hello World"},   // 60 >= 53
        {"hello_World", 5, 0, "helloWorld"},    // 50 < 53
        {"hello#World", 0, 0, "helloWorld"},    // touching
        {"hello_World", 4, 1, "hello World"},   // italic: 12 >= 12
        {"hello_World", 3, 1, "helloWorld"},    // italic: 9 < 12
        {"hello_W", 6, 0, "helloW"},            // the line's last glyph stays in its word
        {"hello_W.", 6, 0, "hello W."},         // a word ended by a break is walked to its end
        {"a_Bc_De", 6, 0, "a Bc De"},
        {"THE_OLD", 6, 0, "THEOLD"},            // capital to capital
        {"Beam_old", 6, 0, "Beamold"},          // capital to small
        {"old _Beam", 6, 0, "old Beam"},        // already apart
    };
    Check(cases, [](SyntheticLine& line, uint8_t italic) { SplitWordAtCaseChange(kEng, line.line(), line.list(), italic); });
}

TEST_F(CodeWordPasses, CaseChangeSpaceFillsTheGap) {
    SyntheticLine line(GappedLine("ab_Cd", 7));
    SplitWordAtCaseChange(kEng, line.line(), line.list(), 0);
    ASSERT_EQ(Text(line), "ab Cd");
    const GlyphRecord& sep = *line.at(2);
    EXPECT_EQ(sep.left, line.at(1)->right + 1);
    EXPECT_EQ(sep.right, line.at(3)->left - 1);
    EXPECT_EQ(sep.top, line.at(3)->top);
    EXPECT_EQ(sep.bottom, line.at(3)->bottom);
}

TEST_F(CodeWordPasses, RunTogetherWordsAreSplitIntoListedWords) {
    const SplitCase cases[] = {
        // Two words at the widest gap, accepted from 10 x gap > 8 x 6.
        {"beam_and", 6, 0, "beam and"},
        {"beam_and", 5, 0, "beam and"},
        {"beam_and", 4, 0, "beamand"},
        {"beamand", 2, 0, "beamand"},           // the widest gap gives unlisted pieces
        {"their_awnings_down", 6, 0, "their awnings down"},  // segmented from the end: 16 letters
        {"a=a", 0, 0, "aa"},                    // two letters are never split
        {"be_am", 6, 0, "beam"},                // a listed word is never split
        {"beam_and-", 6, 0, "beamand-"},        // ending in a hyphen
        {"the a_an the", 6, 0, "the a an the"},
        {"a_an", 6, 0, "aan"},                  // starting the line with p <= 2 and q < 3
        {"the a_an", 6, 0, "the aan"},          // ending it
        // A slightly narrower gap before an i from the third glyph on takes over.
        {"the_m~it", 6, 0, "them it"},
        {"the_m=it", 6, 0, "the mit"},
        // if/of before a listed word: a gap of 2 upright, any gap italic.
        {"ifthe", 2, 0, "if the"},
        {"if=the", 2, 0, "ifthe"},
        {"if#the", 0, 1, "if the"},
        {"ofthe", 2, 0, "of the"},
        // Segmentation from the end: 13 letters and more, gaps above the mean.
        {"four_four_fives", 3, 0, "four four fives"},
        {"four_four_four", 3, 0, "fourfourfour"},         // 12 letters
        {"four_four_fives-", 3, 0, "four four fives-"},   // a hyphen does not stop it
        {"four=four_fives", 3, 0, "fourfourfives"},       // a gap not above the mean
        {"four_four_four_four_four_four_four_four", 3, 0, "four four four four four four four four"},  // 32 letters
    };
    Check(cases, [](SyntheticLine& line, uint8_t italic) {
        SplitRunTogetherWords(kEng, line.line(), line.list(), 1, italic);
    });
}

// Glyphs 8 x 21 with ink in their lower 11 rows; a hooked glyph's lower ink
// stops `hook` columns short of its box while its top rows reach the box's
// right edge (an f's hook over the space after it).
struct HookedLine {
    const char* line;
    int hooked;  // index of the hooked glyph, -1 for none
    int hook;
    const char* expected;
    int wide = 2;  // the box gap written _ in the line
};

TEST_F(CodeWordPasses, RunTogetherWordsSplitAtTheGapBetweenTheirInk) {
    const HookedLine cases[] = {
        // Box gaps of 2 (10 x 2 <= 8 x 6); under the hook the ink stands 2 + hook apart.
        {"beamand", 3, 3, "beam and"},    // 10 x 5 > 8 x 6
        {"beamand", 3, 2, "beamand"},     // 10 x 4 <= 8 x 6
        {"beamand", -1, 0, "beamand"},    // ink gap = box gap: the run-together split has judged it
        {"beamzzz", 3, 3, "beamzzz"},     // a piece the list does not know
        {"beam", 2, 3, "beam"},           // a listed word is never split
        {"aand", 0, 3, "aand"},           // a piece of one letter is not split off
        {"beamand-", 3, 3, "beamand-"},   // ending in a hyphen
        {"the beamand old", 7, 3, "the beam and old"},
        {"Beamand", 3, 3, "Beam and"},    // a capital first letter
        {"beamAnd", 3, 3, "beamAnd"},     // a capital after it: a code or a name
        // One half unknown: two listed words at its widest box gap, from 10 x gap > 8 x 6.
        {"the_beamand", 6, 3, "the beam and", 6},
        {"the_beamand", 6, 3, "thebeamand", 4},
        {"beamthe_old", 3, 3, "beam the old", 5},
        {"thx_beamand", 6, 3, "thxbeamand", 6},     // an inner piece the list does not know
        {"the_beamzzz", 6, 3, "thebeamzzz", 6},     // neither half known
    };
    for (const HookedLine& c : cases) {
        SyntheticLine line(GappedLine(c.line, c.wide));
        std::vector<std::vector<uint8_t>> bitmaps;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
            std::vector<uint8_t> bits(8 * 21, 0xFF);
            const int index = static_cast<int>(bitmaps.size());
            const int body = index == c.hooked ? 8 - c.hook : 8;
            for (int row = 0; row < 21; ++row) {
                const int columns = row <= 10 ? body : (index == c.hooked && row >= 15 ? 8 : 0);
                for (int col = 0; col < columns; ++col) bits[static_cast<size_t>(row * 8 + col)] = 0;
            }
            bitmaps.push_back(std::move(bits));
            g->bitmap = g->separator ? nullptr : bitmaps.back().data();
        }
        SplitRunTogetherAtInkGaps(kEng, line.line(), line.list(), 1);
        EXPECT_EQ(Text(line), c.expected) << c.line << " hooked " << c.hooked << " by " << c.hook;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) g->bitmap = nullptr;
    }
}

TEST_F(CodeWordPasses, IfRuleDoesNotLookAtTheSpaceWidth) {
    SetWordSpaceWidthForTests(kEng, 100);
    SyntheticLine line(GappedLine("ifthe", 2));
    SplitRunTogetherWords(kEng, line.line(), line.list(), 1, 0);
    EXPECT_EQ(Text(line), "if the");
    SyntheticLine other(GappedLine("beam_and", 20));
    SplitRunTogetherWords(kEng, other.line(), other.list(), 1, 0);
    EXPECT_EQ(Text(other), "beamand");
}

TEST_F(CodeWordPasses, RunTogetherSpaceFillsTheGap) {
    SyntheticLine line(GappedLine("the_old", 6));
    SplitRunTogetherWords(kEng, line.line(), line.list(), 1, 0);
    ASSERT_EQ(line.size(), 7);
    const GlyphRecord& sep = *line.at(3);
    EXPECT_TRUE(sep.separator);
    EXPECT_EQ(sep.left, line.at(2)->right + 1);
    EXPECT_EQ(sep.right, line.at(4)->left - 1);
}

TEST_F(CodeWordPasses, BracketsAndDigits) {
    const SplitCase cases[] = {
        {"EwordJ", 2, 0, "[word]"},
        {"the EwordJ.", 2, 0, "the [word]."},
        {"wordJ", 2, 0, "word]"},
        {"EwoRdJ", 2, 0, "EwoRdJ"},     // a small letter followed by a capital inside
        {"EwardJ", 2, 0, "EwardJ"},     // the word inside is not listed
        {"EJwordJ", 2, 0, "EJwordJ"},   // the first J is not the last character
        {"Eword-", 2, 0, "Eword-"},     // a hyphen on the line's last glyph ends the walk
        {"(ar", 2, 0, "car"},
        {"(at", 2, 0, "(at"},           // at is listed too
        {"[t", 2, 0, "It"},
        {"1O5", 2, 0, "105"},
        {"l05", 2, 0, "105"},
        {"lO5", 2, 0, "lO5"},           // only one number character
        {"in 2O19 and", 2, 0, "in 2019 and"},
        {"$1O", 2, 0, "$10"},
        {"1,OOO", 2, 0, "1,000"},
        {"5s 1z b6", 2, 0, "5s 1z b6"}, // one number character each
        {"55z", 2, 0, "552"},
        {"1x5", 2, 0, "1x5"},           // x prints like no digit
        {"1O-5", 2, 0, "1O-5"},         // the hyphen is no number character
        {"1O5-", 2, 0, "1O5-"},         // a hyphen on the line's last glyph ends the walk
    };
    Check(cases, [](SyntheticLine& line, uint8_t) {
        EXPECT_EQ(FixBracketsAndDigits(kEng, line.line(), line.list(), 1), 1);
    });
}

// Two high marks close together become one double quote spanning both.
TEST_F(CodeWordPasses, TwoHighMarksBecomeADoubleQuote) {
    struct Case {
        const char* line;
        int wide;
        uint16_t flags;
        const char* expected;
    };
    const Case cases[] = {
        {"a ._.", 24, kPosRaised, "a \""},   // gap 23 columns: 3 x 8 = 24 allowed
        {"a ._'", 26, kPosRaised, "a .'"},   // gap 25
        {"a '._", 2, kPosRaised, "a \""},
        {"a ''", 2, 0, "a ''"},              // not placed high
        {"a ,'", 2, kPosRaised, "a ,'"},     // a comma is no high mark
        {"a '' '", 2, kPosRaised, "a \" '"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(GappedLine(c.line, c.wide));
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            if (!g->separator) g->positionFlags = c.flags;
        EXPECT_EQ(FixBracketsAndDigits(kEng, line.line(), line.list(), 1), 1);
        EXPECT_EQ(Text(line), c.expected) << c.line;
    }
    SyntheticLine pair(GappedLine("''", 2));
    pair.at(0)->positionFlags = pair.at(1)->positionFlags = kPosRaised;
    pair.at(1)->top = 25;
    pair.at(1)->bottom = -1;
    const int right = pair.at(1)->right;
    testing::GiveInkBitmap(*pair.at(0));
    testing::GiveInkBitmap(*pair.at(1));
    FixBracketsAndDigits(kEng, pair.line(), pair.list(), 1);
    ASSERT_EQ(pair.size(), 1);
    EXPECT_EQ(pair.at(0)->left, 0);
    EXPECT_EQ(pair.at(0)->right, right);
    EXPECT_EQ(pair.at(0)->top, 25);
    EXPECT_EQ(pair.at(0)->bottom, -1);
    EXPECT_EQ(pair.at(0)->bitmap, nullptr);  // no bitmap of the first mark's box alone
}

// Random lines of letters, digits, marks and spaces with random gaps through
// the three passes, upright and italic: the line stays a well-linked list and
// every word space sits between two records.
TEST_F(CodeWordPasses, RandomLinesStayWellFormed) {
    const std::string pool = "abcdefghijklmnopqrstuvwxyzEJOIlsbz0123456789()[]/\\-$%,.'\" ";
    std::mt19937 random(15106);
    for (int round = 0; round < 300; ++round) {
        std::vector<GlyphSpec> specs;
        int x = 0;
        const int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            x += static_cast<int>(random() % 9) - 1;
            const char c = pool[random() % pool.size()];
            GlyphSpec s{static_cast<int16_t>(x), 20, static_cast<int16_t>(x + 6), 0};
            if (c == ' ') s.separator = true;
            else s.classes = {static_cast<uint8_t>(c)}, s.distances = {1000};
            specs.push_back(s);
            x += 7;
        }
        SyntheticLine line(specs);
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            g->positionFlags = random() % 2 ? kPosRaised : 0;
        const uint8_t italic = static_cast<uint8_t>(random() % 2);
        SplitWordAtCaseChange(kEng, line.line(), line.list(), italic);
        SplitRunTogetherWords(kEng, line.line(), line.list(), 1, italic);
        EXPECT_EQ(FixBracketsAndDigits(kEng, line.line(), line.list(), 1), 1);
        const GlyphRecord* before = nullptr;
        for (const GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
            ASSERT_EQ(g->prev, before) << "round " << round;
            ASSERT_EQ(g->parent, line.line()) << "round " << round;
            before = g;
        }
    }
}

TEST(TokenCharacters, BracketAndDigitTokens) {
    struct Case {
        char code;
        int bracket, digit;
    };
    const Case cases[] = {
        {'a', 0, 0}, {'Z', 0, 0}, {'7', 0, 0}, {'(', 0, 1}, {')', 0, 1}, {'/', 0, 1}, {'[', 0, 1},
        {'\\', 0, 1}, {']', 1, 1}, {'-', 1, 1}, {'$', 1, 0}, {'%', 1, 0}, {',', 1, 0}, {'.', 1, 1},
        {' ', 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBracketTokenChar(static_cast<uint8_t>(c.code)), c.bracket) << c.code;
        EXPECT_EQ(IsDigitTokenChar(static_cast<uint8_t>(c.code)), c.digit) << c.code;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
