// Merge trials and merge passes: the union of two pieces, the ink gap, the
// merge words and the dictionary test on hand-made glyph lists; the passes
// with scripted classifier distances and a tiny word list; a broken 'u' of a
// rendered line joined again through the real pipeline.
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/word_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/split_merge.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tests/alphabetic/english_engine_fixture.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::ArtBitmap;
using testing::Cls;
using testing::GlyphSpec;
using testing::InstallScriptedModels;
using testing::ScopedContext;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;
constexpr ClassMask kAllClasses{7, nullptr, 0};
constexpr int16_t kEnglishMode = 1;

Rect16 Box(int left, int top, int right, int bottom) {
    return Rect16{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                  static_cast<int16_t>(bottom)};
}

// Art rows (top row first) of a bitmap stored bottom row first.
std::vector<std::string> ArtOf(const uint8_t* bitmap, const Rect16& box) {
    const int w = box.right - box.left + 1;
    const int h = box.top - box.bottom + 1;
    std::vector<std::string> rows;
    for (int r = h - 1; r >= 0; --r) {
        std::string row;
        for (int x = 0; x < w; ++x) row += bitmap[size_t(r) * w + x] == 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Gives a record a malloc'ed copy of art (sized to its box); the record owns it.
void GiveArt(GlyphRecord* g, const std::vector<std::string>& art) {
    const ArtBitmap bits(art);
    ASSERT_EQ(bits.width, g->right - g->left + 1);
    ASSERT_EQ(bits.height, g->top - g->bottom + 1);
    std::free(g->bitmap);
    g->bitmap = static_cast<uint8_t*>(std::malloc(bits.bytes.size()));
    std::memcpy(g->bitmap, bits.bytes.data(), bits.bytes.size());
    g->inkCount = static_cast<int32_t>(std::count(bits.bytes.begin(), bits.bytes.end(), 0));
}

// Gives every record of the line a solid (all-ink) bitmap of its box.
void GiveSolidBitmaps(SyntheticLine& line) {
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
        const size_t n = size_t(g->right - g->left + 1) * size_t(g->top - g->bottom + 1);
        std::free(g->bitmap);
        g->bitmap = static_cast<uint8_t*>(std::malloc(n));
        std::memset(g->bitmap, 0, n);
        g->inkCount = static_cast<int32_t>(n);
    }
}

// Reading of a line (best class characters, '_' for a separator).
std::string Reading(GlyphRecord* line) {
    std::string s;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator) {
            s += '_';
        } else if (g->candidates.count > 0) {
            s += static_cast<char>(ClassCode(kEng, g->candidates.classes[0]));
        } else {
            s += '?';
        }
    }
    return s;
}

// The links, counts, bitmaps and ink counts of a line agree.
void ExpectConsistent(GlyphList& list, GlyphRecord* line) {
    int n = 0;
    GlyphRecord* prev = nullptr;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        ++n;
        EXPECT_EQ(g->prev, prev);
        EXPECT_EQ(g->parent, line);
        EXPECT_LE(g->left, g->right);
        EXPECT_GE(g->top, g->bottom);
        if (g->bitmap != nullptr && g->preClassified) {
            const int64_t size = int64_t(g->right - g->left + 1) * (g->top - g->bottom + 1);
            EXPECT_EQ(g->inkCount, std::count(g->bitmap, g->bitmap + size, 0));
        }
        prev = g;
    }
    EXPECT_EQ(n, GlyphListGlyphCount(list));
}

// ---------------------------------------------------------------------------
// Union of two pieces
// ---------------------------------------------------------------------------

TEST(UnionGlyphBitmaps, HoldsBothInksInTheUnionBox) {
    struct Case {
        const char* name;
        Rect16 a, b;
        std::vector<std::string> artA, artB;
        Rect16 box;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Side by side, b one row lower: rows line up by their y, not their index.
        {"offset rows", Box(10, 12, 11, 10), Box(12, 11, 13, 9), {"#.", "#.", "##"}, {".#", ".#", "##"},
         Box(10, 12, 13, 9), {"#...", "#..#", "##.#", "..##"}},
        // Disjoint boxes: the columns between the pieces stay background.
        {"disjoint", Box(0, 1, 0, 0), Box(3, 1, 3, 0), {"#", "#"}, {"#", "."}, Box(0, 1, 3, 0),
         {"#..#", "#..."}},
        // b overlaps a: b's background never covers a's ink.
        {"overlap", Box(0, 1, 2, 0), Box(1, 1, 3, 0), {"#.#", "..."}, {"...", "###"}, Box(0, 1, 3, 0),
         {"#.#.", ".###"}},
    };
    for (const Case& c : cases) {
        const ArtBitmap a(c.artA), b(c.artB);
        Rect16 box{};
        DriverBlock<uint8_t> u = UnionGlyphBitmaps(&box, c.a, c.b, a.bytes.data(), b.bytes.data());
        ASSERT_TRUE(u) << c.name;
        EXPECT_EQ(box, c.box) << c.name;
        EXPECT_EQ(ArtOf(u.get(), box), c.expected) << c.name;
    }
}

TEST(UnionGlyphBitmaps, RefusesBadPiecesWithoutTouchingTheBox) {
    const std::vector<uint8_t> ink(16, 0);
    const Rect16 good = Box(0, 3, 3, 0);
    const Rect16 marker = Box(-7, -7, -7, -7);
    struct Case {
        const char* name;
        Rect16 a, b;
        const uint8_t* bitsA;
        const uint8_t* bitsB;
    };
    const Case cases[] = {
        {"null first bitmap", good, good, nullptr, ink.data()},
        {"null second bitmap", good, good, ink.data(), nullptr},
        {"right before left", Box(3, 3, 0, 0), good, ink.data(), ink.data()},
        {"top below bottom", good, Box(0, 0, 3, 3), ink.data(), ink.data()},
        // 30000 x 30000 bytes is far beyond any glyph.
        {"union too large", Box(-15000, 15000, -15000, 15000), Box(14999, -14999, 14999, -14999), ink.data(),
         ink.data()},
    };
    for (const Case& c : cases) {
        Rect16 box = marker;
        EXPECT_FALSE(UnionGlyphBitmaps(&box, c.a, c.b, c.bitsA, c.bitsB)) << c.name;
        EXPECT_EQ(box, marker) << c.name;
    }
    Rect16 box = marker;
    FailDriverAllocationForTests(0);
    EXPECT_FALSE(UnionGlyphBitmaps(&box, good, good, ink.data(), ink.data()));
    FailDriverAllocationForTests(-1);
    EXPECT_EQ(box, marker);
}

TEST(UnionGlyphBitmaps, UnionWithNextGlyphTakesTheRecordAfter) {
    SyntheticLine line({GlyphSpec{0, 2, 1, 0}, GlyphSpec{2, 2, 2, 1}});
    GiveArt(line.at(0), {"#.", ".#", "#."});
    GiveArt(line.at(1), {"#", "#"});
    Rect16 box{};
    DriverBlock<uint8_t> u = UnionWithNextGlyph(&box, *line.at(0));
    ASSERT_TRUE(u);
    EXPECT_EQ(box, Box(0, 2, 2, 0));
    EXPECT_EQ(ArtOf(u.get(), box), (std::vector<std::string>{"#.#", ".##", "#.."}));
    EXPECT_FALSE(UnionWithNextGlyph(&box, *line.at(1)));
}

// ---------------------------------------------------------------------------
// Ink gap
// ---------------------------------------------------------------------------

TEST(MinRowGap, MeasuresInkToInkWithinTheWindow) {
    struct Case {
        const char* name;
        Rect16 a, b;
        std::vector<std::string> artA, artB;
        int lineTop;
        int windowed, sameRow;
    };
    const Case cases[] = {
        // Ink columns 1 (a) and 5 (b) on the same rows: three blank columns.
        {"plain gap", Box(0, 3, 1, 0), Box(4, 3, 5, 0), {".#", ".#", ".#", ".#"}, {".#", ".#", ".#", ".#"}, 30, 3, 3},
        // Overlapping pieces give a negative gap.
        {"overlap", Box(0, 3, 3, 0), Box(2, 3, 4, 0), {"...#", "...#", "....", "...."}, {"#..", "#..", "...", "..."},
         30, -2, -2},
        // A diagonal three rows apart: rows of a within N/15 + 1 = 3 count for the windowed gap only.
        {"diagonal", Box(0, 1, 0, 0), Box(2, 5, 2, 4), {"#", "#"}, {"#", "#"}, 30, 1, 60},
        // Rows of b with no ink count as b.right + 1, rows of a with none as a.left - 1.
        {"empty rows", Box(0, 1, 1, 0), Box(3, 1, 4, 0), {"..", "#."}, {"..", "..."}, 30, 4, 4},
        // b lies wholly above a beyond the window: nothing to measure.
        {"far apart", Box(0, 1, 0, 0), Box(1, 20, 1, 19), {"#", "#"}, {"#", "#"}, 30, 60, 60},
        // Rows at or above 2N and below 0 are left out, not written.
        {"outside the line", Box(0, 40, 0, -5), Box(2, 45, 2, 25), std::vector<std::string>(46, "#"),
         std::vector<std::string>(21, "#"), 15, 30, 30},
        {"no line", Box(0, 1, 0, 0), Box(2, 1, 2, 0), {"#", "#"}, {"#", "#"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SyntheticLine line({GlyphSpec{c.a.left, c.a.top, c.a.right, c.a.bottom},
                            GlyphSpec{c.b.left, c.b.top, c.b.right, c.b.bottom}});
        std::vector<std::string> artB = c.artB;
        for (std::string& row : artB) row.resize(size_t(c.b.right - c.b.left + 1), '.');
        GiveArt(line.at(0), c.artA);
        GiveArt(line.at(1), artB);
        int same = -999;
        EXPECT_EQ(MinRowGap(*line.at(0), *line.at(1), c.lineTop, &same), c.windowed) << c.name;
        EXPECT_EQ(same, c.sameRow) << c.name;
    }
}

TEST(MinRowGap, NoRowsWhenMemoryRunsOut) {
    SyntheticLine line({GlyphSpec{0, 3, 1, 0}, GlyphSpec{2, 3, 3, 0}});
    GiveSolidBitmaps(line);
    for (int failing : {0, 1}) {
        FailDriverAllocationForTests(failing);
        int same = 0;
        EXPECT_EQ(MinRowGap(*line.at(0), *line.at(1), 20, &same), 40) << failing;
        EXPECT_EQ(same, 40) << failing;
        FailDriverAllocationForTests(-1);
    }
}

// ---------------------------------------------------------------------------
// Merge words
// ---------------------------------------------------------------------------

// A line of one glyph per character of text (' ' a separator), 8 px wide with
// 8 px between them.
std::vector<GlyphSpec> SpecsOf(const std::string& text, int height = 20, uint16_t distance = 1000) {
    std::vector<GlyphSpec> specs;
    int16_t x = 0;
    for (char ch : text) {
        GlyphSpec s{x, static_cast<int16_t>(height - 1), static_cast<int16_t>(x + 7), 0};
        if (ch == ' ') {
            s.separator = true;
            s.classes = {kSeparatorCode};
            s.distances = {1};
        } else {
            s.classes = {Cls(kEng, static_cast<uint8_t>(ch))};
            s.distances = {distance};
        }
        specs.push_back(s);
        x = static_cast<int16_t>(x + 16);
    }
    return specs;
}

TEST(MergeWords, ExtractMergeWordStopsAtSeparatorsAndWordBreaks) {
    SyntheticLine line(SpecsOf("!Ab-c.1?xy z"));
    GlyphRecord* first = nullptr;
    GlyphRecord* after = nullptr;
    char text[kMergeWordCapacity];
    ExtractMergeWord(kEng, line.at(0), &first, &after, text);
    EXPECT_STREQ(text, "ab-c.1");
    EXPECT_EQ(first, line.at(1));
    EXPECT_EQ(after, line.at(7));  // the '?'
    ExtractMergeWord(kEng, line.at(7), &first, &after, text);
    EXPECT_STREQ(text, "xy");
    EXPECT_EQ(after, line.at(10));  // the separator
    ExtractMergeWord(kEng, line.at(11), &first, &after, text);
    EXPECT_STREQ(text, "z");
    EXPECT_EQ(after, nullptr);

    // Only the first 25 characters are kept.
    SyntheticLine longWord(SpecsOf(std::string(30, 'Q')));
    ExtractMergeWord(kEng, longWord.at(0), &first, &after, text);
    EXPECT_EQ(std::string(text), std::string(25, 'q'));
    EXPECT_EQ(after, nullptr);
}

TEST(MergeWords, WordTextAroundGlyphLeavesOutThePiece) {
    SyntheticLine line(SpecsOf("x ABcd!e"));
    char text[kMergeWordCapacity];
    int position = -1, length = -1;
    WordTextAroundGlyph(kEng, line.at(3), text, &position, &length, false);
    EXPECT_STREQ(text, "acd");
    EXPECT_EQ(position, 1);
    EXPECT_EQ(length, 3);
    WordTextAroundGlyph(kEng, line.at(3), text, &position, &length, true);
    EXPECT_STREQ(text, "ad");
    EXPECT_EQ(position, 1);
    // A glyph beyond the kept characters has no place in the text.
    SyntheticLine longWord(SpecsOf(std::string(28, 'q')));
    WordTextAroundGlyph(kEng, longWord.at(26), text, &position, &length, false);
    EXPECT_EQ(length, 25);
    EXPECT_EQ(position, 25);
    // A glyph that itself ends a word has an empty word and no place in it.
    WordTextAroundGlyph(kEng, line.at(6), text, &position, &length, false);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(position, 25);
}

TEST(MergeWords, SmallMarkPairLooksAtEveryCandidateAndTheHeight) {
    struct Case {
        std::vector<uint16_t> a, b;
        int heightA;
        bool expected;
    };
    const uint16_t comma = Cls(kEng, ','), quote = Cls(kEng, '\''), x = Cls(kEng, 'x'), capI = Cls(kEng, 'I');
    const Case cases[] = {
        {{comma}, {quote}, 6, true},    {{x, comma}, {x, capI}, 6, true}, {{x}, {comma}, 6, false},
        {{comma}, {comma}, 15, true},  {{comma}, {comma}, 16, false},
    };
    for (const Case& c : cases) {
        SyntheticLine line({GlyphSpec{0, static_cast<int16_t>(c.heightA - 1), 3, 0, c.a, {900, 900}},
                            GlyphSpec{5, 5, 8, 0, c.b, {900, 900}}});
        EXPECT_EQ(IsSmallMarkPair(kEng, *line.at(0), *line.at(1), 20), c.expected ? 1 : 0) << c.heightA;
    }
}

// ---------------------------------------------------------------------------
// Fixtures with a word list and scripted distances
// ---------------------------------------------------------------------------

// An attributed English word list: header, words by length, first-word
// indexes by length, one mask per word (every attribute).
std::vector<uint8_t> AttributedWordList(std::vector<std::string> words) {
    std::sort(words.begin(), words.end(), [](const std::string& x, const std::string& y) {
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    constexpr int kEntries = 31;
    std::vector<int32_t> header(kEntries, 0);
    header[1] = 4 * kEntries;
    std::vector<int32_t> firstIndex(30, 0);
    std::string area;
    size_t index = 0;
    for (int n = 1; n < kEntries; ++n) {
        if (n >= 2) header[size_t(n)] = static_cast<int32_t>(area.size());
        firstIndex[size_t(n - 1)] = static_cast<int32_t>(index);
        for (const std::string& w : words) {
            if (int(w.size()) == n) {
                area += w;
                ++index;
            }
        }
    }
    header[kEntries - 1] = static_cast<int32_t>(area.size());
    std::vector<uint8_t> bytes;
    auto put32 = [&bytes](int32_t v) {
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>((uint32_t(v) >> (8 * b)) & 0xFF));
    };
    for (int32_t v : header) put32(v);
    bytes.insert(bytes.end(), area.begin(), area.end());
    for (int32_t v : firstIndex) put32(v);
    for (size_t i = 0; i < words.size(); ++i) {
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
    }
    return bytes;
}

class MergePasses : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        api::ResetEngineStateForTests();
        dir = ::testing::TempDir() + "glyph_merge_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(base::SetEngineDataDirectory(dir.c_str()));
    }
    void TearDown() override {
        FailDriverAllocationForTests(-1);
        if (initialised_) EngineRelease(kEng);
        api::ResetEngineStateForTests();
    }
    // Maps a word list of the given words and installs models whose
    // distances are level(class) x 10 for every glyph.
    void Start(const std::vector<std::string>& words, const std::function<int(int)>& level) {
        const std::vector<uint8_t> bytes = AttributedWordList(words);
        FILE* f = std::fopen((dir + "/dict_eng.dat").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ASSERT_EQ(EngineInit(kEng, kEnglishMode), 1);
        initialised_ = true;
        InitClassTables(kEng);
        InstallScriptedModels(kEng, level);
    }
    // Scripted levels: `reading` at distance d, every other class at 2550.
    static std::function<int(int)> Reads(char reading, int d) {
        const int cls = Cls(kEng, static_cast<uint8_t>(reading));
        return [cls, d](int c) { return c == cls ? d / 10 : 255; };
    }

  private:
    bool initialised_ = false;
};

TEST_F(MergePasses, DictionaryTestAcceptsOnlyKnownWordsUnderTheLimit) {
    Start({"home", "homecoming", "homecomingxx", "ab"}, Reads('m', 1000));
    struct Case {
        const char* name;
        std::string text;   // the word, pieces a and b at `at` and `at + 1`
        int at;
        uint16_t dA, dB;    // the pieces' own distances
        char trial;
        uint16_t d;         // the trial's distance
        int gap;            // same-row gap
        int limit;
        int expected;
    };
    const Case cases[] = {
        {"known word", "horne", 2, 1500, 1500, 'm', 2000, 0, 2100, 1},
        {"unknown word", "hxrne", 2, 1500, 1500, 'm', 2000, 0, 2100, 0},
        {"at the limit", "horne", 2, 1500, 1500, 'm', 2100, 0, 2100, 0},
        {"two characters", "aXb", 1, 1500, 1500, 'b', 500, 0, 2100, 0},
        // Eleven characters: the limit grows by 300; ten would not.
        {"long word bonus", "homecorningxx", 6, 1500, 1500, 'm', 2300, 0, 2100, 1},
        {"ten characters, no bonus", "homecorning", 6, 1500, 1500, 'm', 2300, 0, 2100, 0},
        // Same letter as the first piece and worse than it by more than a quarter.
        {"worse than the piece", "homne", 2, 1500, 1500, 'm', 1900, 0, 2100, 0},
        {"same letter close enough", "homne", 2, 1500, 1500, 'm', 1800, 0, 2100, 1},
        {"same letter, worse, wide gap", "homne", 2, 1500, 1500, 'm', 1600, 2, 2100, 0},
        // A symbol piece with a same-row gap of 4 or more.
        {"symbol apart", "ho-ne", 2, 1500, 1500, 'm', 1000, 4, 2100, 0},
        {"symbol close", "ho-ne", 2, 1500, 1500, 'm', 1000, 3, 2100, 1},
        // A first piece that ends a word (';') has no word to complete.
        {"first piece ends a word", "ho;ne", 2, 1500, 1500, 'm', 1000, 0, 2100, 0},
    };
    for (const Case& c : cases) {
        std::vector<GlyphSpec> specs = SpecsOf(c.text);
        specs[size_t(c.at)].distances = {c.dA};
        specs[size_t(c.at + 1)].distances = {c.dB};
        SyntheticLine line(specs);
        CandidateList trial{};
        trial.count = 1;
        trial.classes[0] = Cls(kEng, static_cast<uint8_t>(c.trial));
        trial.distances[0] = c.d;
        EXPECT_EQ(AcceptMergeByDictionary(kEng, line.at(c.at), line.at(c.at + 1), false, c.gap, c.limit, kEnglishMode,
                                          trial),
                  c.expected)
            << c.name;
    }
}

TEST_F(MergePasses, TwoPieceMergeKeepsTheFirstRecord) {
    Start({}, Reads('u', 900));
    SyntheticLine line(SpecsOf("xab"));
    GlyphRecord* a = line.at(1);
    GlyphRecord* b = line.at(2);
    GiveArt(a, std::vector<std::string>(20, "##......"));
    GiveArt(b, std::vector<std::string>(20, "......##"));
    b->grouped = 1;
    ScopedContext scoped(kEng);
    TrialGlyph t;
    ASSERT_TRUE(MakeMergeTrial(scoped.context, a->Box(), a->bitmap, b->Box(), b->bitmap, a->prev, nullptr, 14, 20,
                               0, kAllClasses, t));
    EXPECT_EQ(t.box, Box(16, 19, 39, 0));
    EXPECT_EQ(ClassCode(kEng, t.candidates.classes[0]), 'u');
    const uint8_t* newBitmap = t.bitmap.get();
    t.positionFlags = 0x42;
    ApplyTwoPieceMerge(line.list(), a, t);
    EXPECT_FALSE(t.bitmap);
    EXPECT_EQ(line.size(), 2);
    EXPECT_EQ(line.at(1), a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->Box(), Box(16, 19, 39, 0));
    EXPECT_EQ(a->bitmap, newBitmap);
    EXPECT_EQ(a->inkCount, 2 * 20 + 2 * 20);
    EXPECT_EQ(a->positionFlags, 0x42);
    EXPECT_EQ(a->flagsSource, kMergedFlagsSource);
    EXPECT_EQ(a->preClassified, 1);
    EXPECT_EQ(a->grouped, 1);
    EXPECT_EQ(ClassCode(kEng, a->candidates.classes[0]), 'u');
    EXPECT_EQ(a->candidates.distances[0], 900);
    ExpectConsistent(line.list(), line.line());

    // No flags: the source byte is 0; three pieces: the grouped byte is 0.
    SyntheticLine three(SpecsOf("abc"));
    GiveSolidBitmaps(three);
    three.at(0)->grouped = 1;
    TrialGlyph t3;
    ASSERT_TRUE(MakeMergeTrial(scoped.context, three.at(0)->Box(), three.at(0)->bitmap, three.at(2)->Box(),
                               three.at(2)->bitmap, nullptr, nullptr, 14, 20, 0, kAllClasses, t3));
    t3.positionFlags = 0;
    ApplyThreePieceMerge(three.list(), three.at(0), t3);
    EXPECT_EQ(three.size(), 1);
    EXPECT_EQ(three.at(0)->flagsSource, 0);
    EXPECT_EQ(three.at(0)->grouped, 0);
    EXPECT_EQ(three.at(0)->Box(), Box(0, 19, 39, 0));
    EXPECT_EQ(three.at(0)->inkCount, 2 * 8 * 20);  // the middle piece's ink is not in this union
    ExpectConsistent(three.list(), three.line());
}

// Two doubtful strokes side by side: J = K = 1700, no gap; b is 5 px wide.
std::unique_ptr<SyntheticLine> BrokenPair(const std::string& word, int at, char left, char right) {
    std::vector<GlyphSpec> specs = SpecsOf(word);
    specs[size_t(at)].classes = {Cls(kEng, static_cast<uint8_t>(left))};
    specs[size_t(at)].distances = {1700};
    specs[size_t(at + 1)].classes = {Cls(kEng, static_cast<uint8_t>(right))};
    specs[size_t(at + 1)].distances = {1700};
    // The pieces touch: a ends at column e, b starts at e + 1.
    specs[size_t(at + 1)].left = static_cast<int16_t>(specs[size_t(at)].right + 1);
    specs[size_t(at + 1)].right = static_cast<int16_t>(specs[size_t(at + 1)].left + 4);
    auto line = std::make_unique<SyntheticLine>(specs);
    GiveSolidBitmaps(*line);
    return line;
}

TEST_F(MergePasses, BrokenPairIsJoinedOnlyWhenTheUnionReadsBetter) {
    struct Case {
        int d;          // the union's distance
        bool merged;
    };
    // Well under the pieces (R2), under their mean (R1), and worse than both.
    const Case cases[] = {{800, true}, {1800, true}, {2000, false}, {2500, false}};
    for (const Case& c : cases) {
        Start({}, Reads('u', c.d));
        std::unique_ptr<SyntheticLine> owned = BrokenPair("xl1y", 1, 'l', '1');
        SyntheticLine& line = *owned;
        GlyphRecord* a = line.at(1);
        const Rect16 boxA = a->Box();
        ScopedContext scoped(kEng);
        scoped.context.typicalWidth = 14;
        scoped.context.typicalHeight = 20;
        EXPECT_TRUE(MergeBrokenGlyphs(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{},
                                      kAllClasses, kEnglishMode));
        ExpectConsistent(line.list(), line.line());
        if (c.merged) {
            EXPECT_EQ(Reading(line.line()), "xuy") << c.d;
            EXPECT_EQ(line.at(1), a);
            EXPECT_EQ(a->Box(), Box(boxA.left, boxA.top, boxA.right + 5, boxA.bottom)) << c.d;
            EXPECT_EQ(a->preClassified, 1);
        } else {
            EXPECT_EQ(Reading(line.line()), "xl1y") << c.d;
            EXPECT_EQ(a->Box(), boxA);
        }
        EngineRelease(kEng);
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
    }
}

// One special case of the broken-glyph pass: the pieces a and b (and
// optionally a third x) between two far neighbours 'x' and 'y'.
struct PieceSpec {
    char reading;
    int16_t left, top, right, bottom;
    uint16_t flags;
    uint16_t distance;
};

TEST_F(MergePasses, BrokenGlyphSpecialCases) {
    struct Case {
        const char* name;
        std::vector<PieceSpec> pieces;
        char unionReads;
        int d;
        const char* reading;
    };
    const Case cases[] = {
        // Two raised commas become a double quote even at a poor distance.
        {"raised commas", {{',', 16, 19, 18, 15, 0x90, 1000}, {',', 19, 19, 21, 15, 0x90, 1000}}, 'x', 2500,
         "x\"y"},
        // An 'o' and a '.' are never an 'a', however well the union reads.
        {"o and full stop", {{'o', 16, 11, 23, 0, 0, 1700}, {'.', 24, 1, 25, 0, 0, 1700}}, 'a', 500, "xo.y"},
        // 'r' and 'n' touching: the rule's acceptance stands ...
        {"r n touching", {{'r', 16, 11, 19, 0, 0, 1000}, {'n', 20, 11, 26, 0, 0, 1000}}, 'm', 1050, "xmy"},
        // ... one column apart with a union not clearly better, they stay.
        {"r n apart", {{'r', 16, 11, 19, 0, 0, 1000}, {'n', 21, 11, 27, 0, 0, 1000}}, 'm', 1050, "xrny"},
        // A dot close above a short stroke joins it even when no rule accepts the union.
        {"dot above a stroke", {{'l', 16, 11, 19, 0, 0x02, 1000}, {'.', 16, 15, 18, 14, 0, 1000}}, 'i', 2500, "xiy"},
        {"dot above, no x-height flag", {{'l', 16, 11, 19, 0, 0, 1000}, {'.', 16, 15, 18, 14, 0, 1000}}, 'i', 2500,
         "xl.y"},
        // A merged pair is tried again with the piece that now follows it.
        {"merged glyph tried again",
         {{'l', 16, 11, 19, 0, 0, 1700}, {'1', 20, 11, 23, 0, 0, 1700}, {'1', 27, 11, 34, 0, 0, 2400}}, 'u', 800,
         "xuy"},
        // A third piece within b's columns joins when the triple reads as well as the pair.
        {"three pieces", {{'l', 16, 11, 19, 0, 0, 1700}, {'1', 20, 11, 25, 0, 0, 1700}, {'.', 22, 15, 24, 14, 0, 1700}},
         'u', 800, "xuy"},
    };
    for (const Case& c : cases) {
        Start({}, Reads(c.unionReads, c.d));
        std::vector<GlyphSpec> specs = {GlyphSpec{0, 11, 7, 0, {Cls(kEng, 'x')}, {1000}}};
        int16_t end = 0;
        for (const PieceSpec& p : c.pieces) {
            specs.push_back(GlyphSpec{p.left, p.top, p.right, p.bottom,
                                      {Cls(kEng, static_cast<uint8_t>(p.reading))}, {p.distance}});
            end = std::max(end, p.right);
        }
        specs.push_back(GlyphSpec{static_cast<int16_t>(end + 24), 11, static_cast<int16_t>(end + 31), 0,
                                  {Cls(kEng, 'y')}, {1000}});
        SyntheticLine line(specs);
        GiveSolidBitmaps(line);
        for (size_t i = 0; i < c.pieces.size(); ++i) line.at(int(i) + 1)->positionFlags = c.pieces[i].flags;
        ScopedContext scoped(kEng);
        scoped.context.baseline = BaselineModel{19, 11, 0, -6};
        scoped.context.typicalWidth = 8;
        scoped.context.typicalHeight = 20;
        EXPECT_TRUE(MergeBrokenGlyphs(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{},
                                      kAllClasses, kEnglishMode));
        EXPECT_EQ(Reading(line.line()), c.reading) << c.name;
        ExpectConsistent(line.list(), line.line());
        EngineRelease(kEng);
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
    }
}

TEST_F(MergePasses, CentralEuropeanLinesKeepALongHyphenBesideADigit) {
    struct Case {
        InstanceId id;
        const char* reading;
    };
    // The English instance joins the doubtful pair; the Central European one
    // never takes a hyphen of 10 columns or more beside a digit for one glyph.
    const Case cases[] = {{kEng, "x4y"}, {InstanceId::kEeu, "x-1y"}};
    for (const Case& c : cases) {
        Start({}, Reads('4', 800));
        InitClassTables(c.id);
        const uint16_t four = Cls(c.id, '4');
        InstallScriptedModels(c.id, [four](int cls) { return cls == four ? 80 : 255; });
        SyntheticLine line({GlyphSpec{0, 11, 7, 0, {Cls(c.id, 'x')}, {1000}},
                            GlyphSpec{16, 6, 25, 5, {Cls(c.id, '-')}, {1700}},
                            GlyphSpec{26, 11, 29, 0, {Cls(c.id, '1')}, {1700}},
                            GlyphSpec{50, 11, 57, 0, {Cls(c.id, 'y')}, {1000}}});
        GiveSolidBitmaps(line);
        ScopedContext scoped(c.id);
        const ClassMask mask = c.id == kEng ? kAllClasses : ClassMask{0, StaticLanguageMask(c.id, 0), 0xFFFF};
        EXPECT_TRUE(MergeBrokenGlyphs(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{}, mask,
                                      kEnglishMode));
        EXPECT_EQ(Reading(line.line()), c.reading) << ProfileOf(c.id).name;
        ExpectConsistent(line.list(), line.line());
        EngineRelease(kEng);
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
    }
}

// The late join of the word passes: two touching pieces of a word the list
// does not know become one glyph where the union reads a letter that makes
// the word known, at most a tenth worse than the worse piece.
TEST_F(MergePasses, PiecesOfAnUnknownWordAreJoinedIntoAKnownWord) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        uint16_t pieces;  // the pieces' distances
        char union_;      // what the union reads, at distance d
        int d;
        int gap;          // columns between the pieces
        const char* expected;
    };
    const Case cases[] = {
        {"joined", {"chat"}, 2200, 'h', 2000, 0, "chat"},
        {"as well as the pieces", {"chat"}, 2000, 'h', 2000, 0, "chat"},
        {"a tenth worse than the pieces", {"chat"}, 2000, 'h', 2200, 0, "chat"},
        {"more than a tenth worse", {"chat"}, 2000, 'h', 2300, 0, "cl1at"},
        {"a gap of a quarter height", {"chat"}, 2200, 'h', 2000, 5, "chat"},
        {"pieces read better", {"chat"}, 1500, 'h', 2000, 0, "cl1at"},
        {"the union reads a symbol", {"chat"}, 2200, '-', 1000, 0, "cl1at"},
        {"no known word", {"chip"}, 2200, 'h', 2000, 0, "cl1at"},
        {"known as read", {"cl1at", "chat"}, 2200, 'h', 2000, 0, "cl1at"},
        {"too far apart", {"chat"}, 2200, 'h', 2000, 6, "cl1at"},
    };
    for (const Case& c : cases) {
        Start(c.words, Reads(c.union_, c.d));
        std::vector<GlyphSpec> specs = SpecsOf("cl1at");
        specs[1].distances = {c.pieces};
        specs[2].distances = {c.pieces};
        specs[2].left = static_cast<int16_t>(specs[1].right + 1 + c.gap);
        specs[2].right = static_cast<int16_t>(specs[2].left + 4);
        SyntheticLine line(specs);
        GiveSolidBitmaps(line);
        ScopedContext scoped(kEng);
        JoinPiecesForKnownWords(scoped.context, line.line(), line.list(), 14, 20, 0, kAllClasses, kEnglishMode);
        EXPECT_EQ(Reading(line.line()), c.expected) << c.name;
        ExpectConsistent(line.list(), line.line());
        EngineRelease(kEng);
        ResetEnginesForTests();
    }
}

TEST_F(MergePasses, KnownWordsAreNeverMerged) {
    Start({"xl1y"}, Reads('u', 800));
    std::unique_ptr<SyntheticLine> owned = BrokenPair("xl1y", 1, 'l', '1');
    SyntheticLine& line = *owned;
    ScopedContext scoped(kEng);
    for (auto pass : {MergeBrokenGlyphs, MergeNarrowPairsByDictionary, MergeOverlappingGlyphs}) {
        EXPECT_TRUE(pass(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{}, kAllClasses,
                         kEnglishMode));
    }
    EXPECT_EQ(Reading(line.line()), "xl1y");
}

TEST_F(MergePasses, TheWordAfterAMergedWordBreakIsStillLookedUp) {
    // 'l' and '?' join; the '?' ended the first word, and the known word
    // after it must still be read (and so left alone).
    Start({"l1y"}, Reads('u', 800));
    SyntheticLine line({GlyphSpec{0, 19, 7, 0, {Cls(kEng, 'x')}, {1000}},
                        GlyphSpec{16, 19, 19, 0, {Cls(kEng, 'l')}, {1700}},
                        GlyphSpec{20, 19, 23, 0, {Cls(kEng, '?')}, {1700}},
                        GlyphSpec{40, 19, 43, 0, {Cls(kEng, 'l')}, {1700}},
                        GlyphSpec{44, 19, 47, 0, {Cls(kEng, '1')}, {1700}},
                        GlyphSpec{64, 19, 71, 0, {Cls(kEng, 'y')}, {1000}}});
    GiveSolidBitmaps(line);
    ScopedContext scoped(kEng);
    EXPECT_TRUE(MergeBrokenGlyphs(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{}, kAllClasses,
                                  kEnglishMode));
    EXPECT_EQ(Reading(line.line()), "xul1y");
    ExpectConsistent(line.list(), line.line());
}

TEST_F(MergePasses, FarApartPiecesAreNotJoined) {
    Start({}, Reads('u', 500));
    // b lies wholly above a, farther than half a line.
    SyntheticLine line({GlyphSpec{0, 19, 7, 0, {Cls(kEng, 'x')}, {1000}},
                        GlyphSpec{10, 9, 14, 0, {Cls(kEng, 'l')}, {1700}},
                        GlyphSpec{15, 40, 19, 31, {Cls(kEng, '1')}, {1700}}});
    GiveSolidBitmaps(line);
    ScopedContext scoped(kEng);
    EXPECT_TRUE(MergeBrokenGlyphs(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{}, kAllClasses,
                                  kEnglishMode));
    EXPECT_EQ(Reading(line.line()), "xl1");
}

TEST_F(MergePasses, PiecesWithoutABitmapOrOutsideTheLineAreSafe) {
    Start({}, Reads('u', 800));
    for (auto pass : {MergeBrokenGlyphs, MergeNarrowPairsByDictionary, MergeOverlappingGlyphs}) {
        // A doubtful pair without a bitmap on one side is passed over.
        {
            std::unique_ptr<SyntheticLine> owned = BrokenPair("xl1y", 1, 'l', '1');
            SyntheticLine& line = *owned;
            std::free(line.at(2)->bitmap);
            line.at(2)->bitmap = nullptr;
            ScopedContext scoped(kEng);
            EXPECT_TRUE(pass(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{}, kAllClasses,
                             kEnglishMode));
            EXPECT_EQ(Reading(line.line()), "xl1y");
            ExpectConsistent(line.list(), line.line());
        }
        // Pieces reaching far above and below the line's rows (line top 100).
        {
            SyntheticLine line({GlyphSpec{0, 11, 7, 0, {Cls(kEng, 'x')}, {1000}},
                                GlyphSpec{16, 320, 19, -40, {Cls(kEng, 'l')}, {1700}},
                                GlyphSpec{20, 300, 23, -60, {Cls(kEng, '1')}, {1700}}});
            GiveSolidBitmaps(line);
            line.line()->top = 100;
            ScopedContext scoped(kEng);
            EXPECT_TRUE(pass(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{}, kAllClasses,
                             kEnglishMode));
            ExpectConsistent(line.list(), line.line());
        }
    }
}

TEST_F(MergePasses, AllocationFailureLeavesTheRecordsAsTheyWere) {
    int failures = 0;
    for (int countdown = 0; countdown < 40; ++countdown) {
        Start({}, Reads('u', 800));
        std::unique_ptr<SyntheticLine> owned = BrokenPair("xl1y", 1, 'l', '1');
        SyntheticLine& line = *owned;
        const Rect16 boxA = line.at(1)->Box();
        const uint8_t* bitmapA = line.at(1)->bitmap;
        ScopedContext scoped(kEng);
        FailDriverAllocationForTests(countdown);
        const bool done = MergeBrokenGlyphs(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{},
                                            kAllClasses, kEnglishMode);
        FailDriverAllocationForTests(-1);
        failures += done ? 0 : 1;
        ExpectConsistent(line.list(), line.line());
        if (Reading(line.line()) == "xuy") {
            EXPECT_EQ(line.at(1)->Box(), Box(boxA.left, boxA.top, boxA.right + 5, boxA.bottom)) << countdown;
            EXPECT_EQ(line.at(1)->flagsSource == 0 || line.at(1)->flagsSource == kMergedFlagsSource, true);
        } else {
            EXPECT_EQ(Reading(line.line()), "xl1y") << countdown;
            EXPECT_EQ(line.at(1)->Box(), boxA) << countdown;
            EXPECT_EQ(line.at(1)->bitmap, bitmapA) << countdown;
        }
        EngineRelease(kEng);
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
    }
    EXPECT_GT(failures, 0);
}

TEST_F(MergePasses, NarrowPairBecomesOneLetterWhenTheWordIsKnown) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        int d;
        const char* reading;
        int storedDistance;
    };
    const Case cases[] = {
        {"known word", {"home"}, 1500, "home", 1500},
        {"unknown word", {"hose"}, 1500, "horne", -1},
        // Accepted under the 2600 limit and stored at most at 2300.
        {"capped distance", {"home"}, 2500, "home", 2300},
    };
    for (const Case& c : cases) {
        Start(c.words, Reads('m', c.d));
        std::vector<GlyphSpec> specs = SpecsOf("horne");
        // r and n: narrow pieces that touch.
        specs[2].left = 32, specs[2].right = 35;
        specs[3].left = 36, specs[3].right = 42;
        SyntheticLine line(specs);
        GiveSolidBitmaps(line);
        ScopedContext scoped(kEng);
        EXPECT_TRUE(MergeNarrowPairsByDictionary(scoped.context, line.line(), line.list(), 14, 20, 0,
                                                 base::BITMAPPTR{}, kAllClasses, kEnglishMode));
        EXPECT_EQ(Reading(line.line()), c.reading) << c.name;
        if (c.storedDistance >= 0) {
            EXPECT_EQ(line.at(2)->candidates.distances[0], c.storedDistance) << c.name;
        }
        ExpectConsistent(line.list(), line.line());
        EngineRelease(kEng);
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
    }
}

TEST_F(MergePasses, StrokePairsBecomeTheLetterTheUnionReads) {
    struct Case {
        const char* name;
        char left, right;
        uint16_t flagsA, flagsB;
        int gap;
        char unionReads;
        const char* reading;
    };
    const Case cases[] = {
        {"i l -> n", 'i', 'l', 0x02, 0x02, 0, 'n', "xny"},
        {"i l read as u stays", 'i', 'l', 0x02, 0x02, 0, 'u', "xily"},
        {"n l -> m", 'n', 'l', 0x02, 0x02, 0, 'm', "xmy"},
        {"tall l, short l -> h", 'l', 'l', 0x04, 0x02, 0, 'h', "xhy"},
        {"tall l, short l read as n stays", 'l', 'l', 0x04, 0x02, 0, 'n', "xlly"},
        // Farther apart than a fifth of a's height (20 / 5 = 4).
        {"too far apart", 'i', 'l', 0x02, 0x02, 5, 'n', "xily"},
        {"not at x-height", 'i', 'l', 0x04, 0x02, 0, 'n', "xily"},
    };
    for (const Case& c : cases) {
        Start({}, Reads(c.unionReads, 900));
        std::vector<GlyphSpec> specs = SpecsOf(std::string("x") + c.left + c.right + "y");
        specs[2].left = static_cast<int16_t>(specs[1].right + 1 + c.gap);
        specs[2].right = static_cast<int16_t>(specs[2].left + 3);
        SyntheticLine line(specs);
        GiveSolidBitmaps(line);
        line.at(1)->positionFlags = c.flagsA;
        line.at(2)->positionFlags = c.flagsB;
        ScopedContext scoped(kEng);
        EXPECT_TRUE(MergeOverlappingGlyphs(scoped.context, line.line(), line.list(), 14, 20, 0, base::BITMAPPTR{},
                                           kAllClasses, kEnglishMode));
        EXPECT_EQ(Reading(line.line()), c.reading) << c.name;
        ExpectConsistent(line.list(), line.line());
        EngineRelease(kEng);
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
    }
}

// ---------------------------------------------------------------------------
// A rendered line through the real pipeline
// ---------------------------------------------------------------------------

class RenderedMerge : public testing::EnglishEngineTest<> {};

// Glyphs of the line whose boxes overlap columns [x0, x1].
std::string ReadingBetween(GlyphRecord* line, int x0, int x1, int* count) {
    std::string s;
    *count = 0;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->separator || g->right < x0 || g->left > x1) continue;
        ++*count;
        s += g->candidates.count > 0 ? static_cast<char>(ClassCode(kEng, g->candidates.classes[0])) : '?';
    }
    return s;
}

TEST_F(RenderedMerge, UBrokenByAWhiteColumnIsOneGlyphAgain) {
    struct Case {
        const char* font;
        int px;
    };
    const Case cases[] = {{"DejaVuSans.ttf", 40}, {"LiberationSerif-Regular.ttf", 40}};
    for (const Case& c : cases) {
        const std::string font = testsupport::FindFont(c.font);
        ASSERT_FALSE(font.empty()) << c.font;
        const testsupport::TextCoverage cov = testsupport::RenderTextCoverage("sun", font, c.px);
        ASSERT_EQ(cov.glyphBoxes.size(), 3u);
        const int margin = 12;
        testsupport::GreyImage grey(cov.coverage.width + 2 * margin, cov.coverage.height + 2 * margin, 255);
        testsupport::DrawCoverage(grey, cov, margin, margin, 0, 255);
        // A one-pixel white column through the middle of the 'u'.
        const testsupport::Box u = cov.glyphBoxes[1];
        const int cut = margin + (u.left + u.right) / 2;
        for (int y = 0; y < grey.height; ++y) grey.at(cut, y) = 255;
        testsupport::WritePng(::testing::TempDir() + "glyph_merge_broken_u_" + std::string(c.font) + ".png", grey);
        base::DibImage dib(testsupport::GreyToDib1(grey));

        GlyphList list;
        int piecesBefore = -1, piecesAfter = -1;
        std::string before, after;
        LineTestHooks hooks;
        hooks.onStage = [&](PipelineStage stage, int result) {
            GlyphRecord* root = GetGlyphListRoot(list);
            GlyphRecord* line = root != nullptr ? root->firstChild : nullptr;
            if (line == nullptr) return result;
            // The split pass runs right before the merge pass.
            if (stage == PipelineStage::kSplitTouchingGlyphs) {
                before = ReadingBetween(line, margin + u.left, margin + u.right, &piecesBefore);
            }
            if (stage == PipelineStage::kMergeBrokenGlyphs) {
                after = ReadingBetween(line, margin + u.left, margin + u.right, &piecesAfter);
            }
            return result;
        };
        SetLineTestHooks(&hooks);
        ScopedContext scoped(kEng);
        RecognizeLineGlyphs(scoped.context, dib.Record(), list, 7, kEnglishMode);
        SetLineTestHooks(nullptr);
        FreeGlyphList(list);
        EXPECT_EQ(piecesBefore, 2) << c.font << " read \"" << before << "\" before the merge";
        EXPECT_EQ(piecesAfter, 1) << c.font;
        EXPECT_EQ(after, "u") << c.font;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
