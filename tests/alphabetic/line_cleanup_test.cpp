// Italic detection and line clean-up passes: the column crop of the split
// passes, the italic verdict on rendered lines, the distinct-alternative ratio,
// the re-match of close calls, the trimming of a line's ends and the word-space
// rules, on hand-made glyph lists and on lines read end to end.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/line_result.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/image/binarize.h"
#include "tests/alphabetic/english_engine_fixture.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::RenderAndBinarise;
using testing::ArtBitmap;

// Cropped bitmaps reach the tests as raw heap bytes that the caller must release. They are paired
// with std::free here, because unique_ptr's default delete would be undefined behaviour on memory
// from the malloc family.
struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};
using OwnedBitmap = std::unique_ptr<uint8_t, FreeBytes>;

// Art rows (top row first, '#' ink) of a w x h bitmap stored bottom-up.
std::vector<std::string> ArtOf(const uint8_t* bytes, int width, int height) {
    std::vector<std::string> art;
    // Row 0 is the bottom of the glyph, so walking down from height - 1 puts the top row first and
    // the result can be compared directly with art typed in reading order. Rows are packed without
    // padding: row r starts at byte r * width. A byte of 0 is ink, and other values count as
    // background.
    for (int r = height - 1; r >= 0; --r) {
        std::string row;
        for (int x = 0; x < width; ++x) row += bytes[size_t(r) * width + x] == 0 ? '#' : '.';
        art.push_back(row);
    }
    return art;
}

// ---------------------------------------------------------------- CropGlyphColumns

// A 6 x 7 glyph: a tall stem in column 0, a short bar in columns 3-4, nothing in column 5.
const ArtBitmap kCropGlyph({
    "#.....",
    "#.....",
    "#..##.",
    "#..##.",
    "#.....",
    "#.....",
    "#.....",
});

// The rows of the result come from the ink inside the chosen columns, not from the ink of the
// whole glyph. Columns 3-4 have ink only in the third and fourth art rows from the top. With the
// top at 106 those are rows 104 and 103, so the box shrinks from 100..106 to 103..104. Column 0 is
// inked throughout and keeps all seven rows.
TEST(CropGlyphColumns, CropsToTheInkedRowsOfTheChosenColumns) {
    struct Case {
        int first, last;
        int16_t bottom, top;  // expected box rows (glyph box bottom 100, top 106)
        std::vector<std::string> art;
    } cases[] = {
        {3, 4, 103, 104, {"##", "##"}},
        {2, 5, 103, 104, {".##.", ".##."}},
        {0, 0, 100, 106, {"#", "#", "#", "#", "#", "#", "#"}},
        {4, 4, 103, 104, {"#", "#"}},
    };
    for (const Case& c : cases) {
        // The caller sets left and right to the chosen columns beforehand (columns 3..4 become
        // 23..24), and the crop is expected to leave them alone and move only top and bottom.
        // Rect16 lists its edges as left, top, right, bottom.
        Rect16 piece{int16_t(20 + c.first), 106, int16_t(20 + c.last), 100};
        OwnedBitmap out(CropGlyphColumns(kCropGlyph.bytes.data(), piece, kCropGlyph.width, kCropGlyph.height,
                                         c.first, c.last));
        ASSERT_NE(out, nullptr) << c.first << ".." << c.last;
        EXPECT_EQ(piece.bottom, c.bottom) << c.first << ".." << c.last;
        EXPECT_EQ(piece.top, c.top) << c.first << ".." << c.last;
        EXPECT_EQ(piece.left, 20 + c.first);
        EXPECT_EQ(piece.right, 20 + c.last);
        const int w = c.last - c.first + 1;
        // Height is taken from the box as the crop left it, since that is the only place the
        // caller learns how many rows the new bitmap has. For columns 3..4 that gives 104 - 103 +
        // 1 = 2 rows of 2 bytes.
        EXPECT_EQ(ArtOf(out.get(), w, piece.top - piece.bottom + 1), c.art) << c.first << ".." << c.last;
    }
}

// With no ink to crop to, there is no tighter row range to choose. The contract is then an
// unchanged box and a bitmap that fills it completely, so that box and bitmap still agree in size.
TEST(CropGlyphColumns, EmptyColumnsKeepTheBoxAndCopyTheFullHeight) {
    Rect16 piece{25, 106, 25, 100};
    OwnedBitmap out(CropGlyphColumns(kCropGlyph.bytes.data(), piece, kCropGlyph.width, kCropGlyph.height, 5, 5));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(piece, (Rect16{25, 106, 25, 100}));
    EXPECT_EQ(ArtOf(out.get(), 1, 7), std::vector<std::string>(7, "."));

    // A box taller than the bitmap gives background rows, not bytes from beyond it.
    Rect16 tall{25, 120, 25, 100};
    // The box spans rows 100..120, which is 21 rows, while the source holds only 7. The result
    // must follow the box, so the extra 14 rows have to be made up as background.
    OwnedBitmap high(CropGlyphColumns(kCropGlyph.bytes.data(), tall, kCropGlyph.width, kCropGlyph.height, 5, 5));
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(tall, (Rect16{25, 120, 25, 100}));
    EXPECT_EQ(ArtOf(high.get(), 1, 21), std::vector<std::string>(21, "."));

    // No rows at all: the box's rows are background.
    Rect16 none{0, 3, 1, 0};
    // A source height of 0 is accepted as long as the columns fit the width. The box 0..1 by 0..3
    // decides the size, which gives four rows of two background bytes.
    OwnedBitmap blank(CropGlyphColumns(kCropGlyph.bytes.data(), none, kCropGlyph.width, 0, 0, 1));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(none, (Rect16{0, 3, 1, 0}));
    EXPECT_EQ(ArtOf(blank.get(), 2, 4), std::vector<std::string>(4, ".."));
}

// Each pair breaks a different bound of the 6-column glyph: a negative first column, a last column
// past index 5, a reversed range, and a range wholly to the right. All must give null.
TEST(CropGlyphColumns, ColumnsOutsideTheBitmapGiveNoBitmap) {
    struct Case {
        int first, last;
    } cases[] = {{-1, 2}, {3, 6}, {4, 3}, {6, 6}};
    for (const Case& c : cases) {
        Rect16 piece{0, 106, 5, 100};
        EXPECT_EQ(CropGlyphColumns(kCropGlyph.bytes.data(), piece, kCropGlyph.width, kCropGlyph.height, c.first,
                                   c.last),
                  nullptr)
            << c.first << ".." << c.last;
        // Bad columns are refused before the box is touched, so the caller's piece is still valid
        // after this kind of null. The allocation failure test below shows the other kind, where
        // the rows have already changed.
        EXPECT_EQ(piece, (Rect16{0, 106, 5, 100}));
    }
    Rect16 piece{0, 6, 5, 0};
    // A null source is refused even though the columns 0..5 would fit the stated 6 x 7 size.
    EXPECT_EQ(CropGlyphColumns(nullptr, piece, 6, 7, 0, 5), nullptr);
}


// The box is narrowed to the inked rows 103..104 before memory is requested. A null result
// therefore doesn't mean that the box is unchanged, and a caller that wants to fall back on the
// old box must keep its own copy.
TEST(CropGlyphColumns, AllocationFailureGivesNoBitmapAfterSettingTheRows) {
    Rect16 piece{23, 106, 24, 100};
    FailDriverAllocationForTests(0);
    EXPECT_EQ(CropGlyphColumns(kCropGlyph.bytes.data(), piece, kCropGlyph.width, kCropGlyph.height, 3, 4), nullptr);
    // Failure injection is process-wide state and this test has no fixture to reset it. The check
    // above is an EXPECT, not an ASSERT, so this call is reached even when that check fails.
    FailDriverAllocationForTests(-1);
    EXPECT_EQ(piece, (Rect16{23, 104, 24, 103}));
}

// ---------------------------------------------------------------- fixtures

constexpr InstanceId kEng = InstanceId::kEng;

// The cast through uint8_t keeps codes above 127 from turning negative on platforms where char is
// signed.
uint16_t EngClass(char c) { return testing::Cls(kEng, static_cast<uint8_t>(c)); }

// Shared setup for tests that need the class tables but no model set. English, letters-and-digits
// and Thai are all loaded, because single tests switch between instances. Tests that match glyphs
// again add scripted models on top.
class Cleanup : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset has to come before the tables are built: engine state is global, and whatever
        // an earlier test left behind would otherwise leak in. A failed ASSERT here also keeps the
        // test body from running on half-built tables.
        api::ResetEngineStateForTests();
        ASSERT_EQ(InitClassTables(kEng), 1);
        ASSERT_EQ(InitClassTables(InstanceId::kAlnum), 1);
        ASSERT_EQ(InitClassTables(InstanceId::kTh), 1);
    }
    void TearDown() override {
        // Several tests turn allocation failure on and off by hand. Doing it again here covers a
        // test that ends early, so the setting can't spill over into the next test.
        FailDriverAllocationForTests(-1);
        api::ResetEngineStateForTests();
    }
};

// A line of glyph records made from text rendered with FreeType: one record
// per non-space character, with its ink box, its byte bitmap (coverage of at
// least half as ink) and its own class as a reliable best candidate.
struct RenderedGlyphLine {
    testing::SyntheticLine line{{}};
    testsupport::TextCoverage cov;

    // Boxes are matched to characters by position: k advances only on non-space characters, so
    // glyphBoxes must hold one box per visible character in text order. If it holds fewer, at()
    // throws instead of reading past the end. Spaces leave no record, not even a separator.
    RenderedGlyphLine(const std::string& text, const std::string& font, int px, InstanceId id = kEng) {
        cov = testsupport::RenderTextCoverage(text, font, px);
        const int rows = cov.coverage.height;
        GlyphRecord* prev = nullptr;
        size_t k = 0;
        for (char c : text) {
            if (c == ' ') continue;
            const testsupport::Box& b = cov.glyphBoxes.at(k++);
            // Rendered pictures count rows from the top, glyph records from the bottom, hence the
            // flip. In a picture of 40 rows, a glyph on rows 5..30 gets top 34 and bottom 9, and
            // both ways it is 26 rows high.
            const Rect16 box{int16_t(b.left), int16_t(rows - 1 - b.top), int16_t(b.right), int16_t(rows - 1 - b.bottom)};
            // Passing the previous record as the insertion point appends each glyph behind the
            // last one, which keeps the list in reading order. The first glyph has no predecessor
            // and passes null.
            GlyphRecord* g = InsertGlyphRecord(line.list(), line.line(), prev, nullptr, box, 0);
            const int w = b.right - b.left + 1;
            const int h = b.bottom - b.top + 1;
            g->bitmap = static_cast<uint8_t*>(std::malloc(size_t(w) * h));
            for (int r = 0; r < h; ++r) {
                for (int x = 0; x < w; ++x) {
                    // Row r counts up from the glyph's bottom edge, so it is read from picture row
                    // b.bottom - r. Coverage runs the other way from the stored bytes: 128 or more
                    // becomes 0 (ink), less becomes 0xFF (background).
                    g->bitmap[size_t(r) * w + x] = cov.coverage.at(b.left + x, b.bottom - r) >= 128 ? 0 : 0xFF;
                }
            }
            // The runner-up, class 0 at 1500, lies half as far again from the glyph as the best
            // candidate at 1000. The best reading therefore counts as clear and the tests depend
            // on shape alone.
            g->candidates.count = 2;
            g->candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(id, static_cast<uint8_t>(c)));
            g->candidates.distances[0] = 1000;
            g->candidates.classes[1] = 0;
            g->candidates.distances[1] = 1500;
            prev = g;
        }
    }
    // The records' bitmaps drawn where they lie, ink black.
    testsupport::GreyImage Picture() {
        testsupport::GreyImage img(cov.coverage.width, cov.coverage.height, 255);
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
            const int w = g->right - g->left + 1;
            // Box edges are inclusive, so the loop runs up to and including top - bottom, in step
            // with the + 1 used when the bitmap was allocated.
            for (int r = 0; r <= g->top - g->bottom; ++r) {
                for (int x = 0; x < w; ++x) {
                    // This undoes the flip made in the constructor. In a 40-row picture, row 0 of
                    // a glyph with bottom 9 is drawn at 40 - 1 - 9 = 30, where it was rendered.
                    // Only ink is written, so overlapping boxes, common in slanted text, don't
                    // erase each other.
                    if (g->bitmap[size_t(r) * w + x] == 0) img.at(g->left + x, img.height - 1 - (g->bottom + r)) = 0;
                }
            }
        }
        return img;
    }
};

// A pangram holds every letter of the alphabet, so whichever letters the italic measure looks at
// are present in the line.
const char kPangram[] = "The quick brown fox jumps over the lazy dog";

// ---------------------------------------------------------------- DetectItalicLine

TEST_F(Cleanup, SlantedFontsAreItalicAndUprightFontsAreNot) {
    struct Case {
        const char* font;
        int italic;
    } cases[] = {
        {"DejaVuSans-Oblique.ttf", 1},      {"LiberationSerif-Italic.ttf", 1}, {"LiberationSans-Italic.ttf", 1},
        {"DejaVuSans.ttf", 0},              {"LiberationSerif-Regular.ttf", 0}, {"DejaVuSerif.ttf", 0},
    };
    for (const Case& c : cases) {
        const std::string font = testsupport::FindFont(c.font);
        // A missing font fails the test instead of skipping it. Otherwise a machine without the
        // fonts would report success without having measured anything.
        ASSERT_FALSE(font.empty()) << c.font << " is not installed";
        RenderedGlyphLine line(kPangram, font, 28);
        // Setting the variable dumps each line as a picture for inspection by eye. The font's file
        // name is used whole, so the result is called, for example, italic_DejaVuSans.ttf.png.
        if (const char* dir = std::getenv("LEXISCOPE_TEST_PNG_DIR")) {
            testsupport::WritePng(std::string(dir) + "/italic_" + c.font + ".png", line.Picture());
        }
        EXPECT_EQ(DetectItalicLine(kEng, line.line.line()), c.italic) << c.font;
    }
}

// Direction and measurability are tested separately. The lean and back bars are mirror images, so
// a measure that only noticed slant without its sign would fail one of them. The thin bar is
// upright and has no inner columns, and must come out as not italic.
TEST_F(Cleanup, ItalicMeasureOnHandDrawnStrokes) {
    // A right-leaning bar and a left-leaning one, 3 px wide (the measure needs
    // inner columns); glyphs two pixels wide count only their border columns.
    const ArtBitmap lean({"....###", "...###.", "..###..", ".###...", "###...."});
    const ArtBitmap back({"###....", ".###...", "..###..", "...###.", "....###"});
    const ArtBitmap thin({"##", "##", "##", "##", "##"});
    // A reliable l is measured; an unreliable l (distance 1700) or a class
    // outside the measured set (o) leaves pass 1 empty, and the fallback over
    // every record decides.
    struct Case {
        const char* what;
        const ArtBitmap* art;
        char cls;
        uint16_t distance;
        int italic;
    } cases[] = {
        {"lean", &lean, 'l', 1000, 1},          {"back", &back, 'l', 1000, 0},
        {"thin", &thin, 'l', 1000, 0},          {"lean, unreliable", &lean, 'l', 1700, 1},
        {"lean, unmeasured class", &lean, 'o', 1000, 1}, {"back, unreliable", &back, 'l', 1700, 0},
    };
    for (const Case& c : cases) {
        // Right and top are inclusive edges, hence the - 1: the 7 x 5 bar gets the box 0..6 by
        // 0..4. Box and bitmap must agree in size, since the box is what tells how the bytes
        // divide into rows.
        testing::SyntheticLine line(
            {{0, int16_t(c.art->height - 1), int16_t(c.art->width - 1), 0, {EngClass(c.cls)}, {c.distance}}});
        GlyphRecord* g = line.at(0);
        g->bitmap = static_cast<uint8_t*>(std::malloc(c.art->bytes.size()));
        std::copy(c.art->bytes.begin(), c.art->bytes.end(), g->bitmap);
        EXPECT_EQ(DetectItalicLine(kEng, line.line()), c.italic) << c.what;
    }
}

TEST_F(Cleanup, ItalicDetectionSurvivesBadRecords) {
    // No bitmap, an empty box, a class index far beyond the table, a
    // separator, an empty line: no read outside anything, upright verdict.
    testing::SyntheticLine line({{0, 9, 3, 0, {EngClass('l')}, {1000}},
                                 {5, 0, 8, 9, {EngClass('d')}, {1000}},
                                 {10, 9, 13, 0, {5000}, {1000}},
                                 {15, 9, 18, 0, {}, {}, true}});
    // The second record has its top at 0 and its bottom at 9, so its height comes out negative.
    // None of the four records has a bitmap to measure, which leaves the upright verdict as the
    // default.
    EXPECT_EQ(DetectItalicLine(kEng, line.line()), 0);
    // Detection is not read-only: the class index 5000 has been replaced in the record itself by
    // the last valid index. Code that runs after it sees the clamped class.
    EXPECT_EQ(line.at(2)->candidates.classes[0], TraitsOf(kEng).classCount - 1);
    testing::SyntheticLine empty({});
    EXPECT_EQ(DetectItalicLine(kEng, empty.line()), 0);
    EXPECT_EQ(DetectItalicLine(kEng, nullptr), 0);
}

// ---------------------------------------------------------------- DistinctAlternativeRatio

TEST_F(Cleanup, DistinctAlternativeRatioSkipsLookalikes) {
    // The confusion groups say which classes count as look-alikes of each other. They belong to
    // the instance's state and are taken after SetUp has built the tables.
    const ConfusionGroups& eng = StateOf(kEng).confusion;
    struct Case {
        std::vector<uint16_t> classes, distances;
        // The ratio is the distance of the first candidate that is no look-alike of the best, as a
        // percentage of the best distance. For o, O, 0, c it skips O and 0 and gives 1250 * 100 /
        // 1000 = 125. Division truncates, so 1000 against 900 gives 111. A best distance of 0
        // can't be divided by and counts as no alternative, and 60000 against 1 is capped at
        // 65535.
        uint16_t ratio;
    } cases[] = {
        {{EngClass('o')}, {1000}, kNoDistinctAlternative},
        {{EngClass('o'), EngClass('O'), EngClass('0'), EngClass('c')}, {1000, 1020, 1100, 1250}, 125},
        {{EngClass('o'), EngClass('O'), EngClass('0')}, {1000, 1020, 1100}, kNoDistinctAlternative},
        {{EngClass('o'), EngClass('c')}, {0, 50}, kNoDistinctAlternative},
        {{EngClass('o'), EngClass('c')}, {1, 60000}, 65535},
        {{EngClass('l'), EngClass('I'), EngClass('t')}, {900, 910, 1000}, 111},
        {{5000, EngClass('c')}, {1000, 1300}, 130},  // a class beyond the table has no partners
    };
    for (const Case& c : cases) {
        testing::SyntheticLine line({{0, 9, 3, 0, c.classes, c.distances}});
        EXPECT_EQ(DistinctAlternativeRatio(kEng, line.at(0)->candidates, eng), c.ratio) << c.distances.back();
    }
    // Thai stacked clusters take the second candidate whatever it is.
    const ConfusionGroups& th = StateOf(InstanceId::kTh).confusion;
    // The second entry repeats class 300, yet it is the one used: 1040 * 100 / 1000 = 104.
    // Skipping it as a duplicate would have reached the third entry and given 120.
    testing::SyntheticLine thai({{0, 9, 3, 0, {300, 300, 5}, {1000, 1040, 1200}}});
    EXPECT_EQ(DistinctAlternativeRatio(InstanceId::kTh, thai.at(0)->candidates, th), 104);
}


// ---------------------------------------------------------------- ReclassifyAmbiguousGlyphs

// The English instance with scripted model sets: the primary set is never
// asked here; the second set puts `winner` at distance 500 and every other
// class at 1000.
class Rematch : public Cleanup {
  protected:
    // The models must be installed before the context is built, and context() may be used only
    // after this call, since context_ is null until then. Calling it again replaces both, which
    // lets a loop give every case its own winner.
    void InstallSecondSetPreferring(uint16_t winner) {
        testing::InstallScriptedModels(
            kEng, [](int) { return 100; }, [winner](int c) { return c == winner ? 50 : 100; });
        context_ = std::make_unique<testing::ScopedContext>(kEng);
    }
    AlphabeticLineContext& context() { return context_->context; }

    // A line of one glyph (a filled 6 x 12 bitmap) with the given candidates.
    struct OneGlyph {
        testing::SyntheticLine line;
        OneGlyph(std::vector<uint16_t> classes, std::vector<uint16_t> distances)
            : line({{10, 11, 15, 0, std::move(classes), std::move(distances)}}) {
            // The size matches the box 10..15 by 0..11, which is 6 columns and 12 rows. The
            // content is solid ink and doesn't influence the outcome, because the scripted models
            // answer by class number alone.
            line.at(0)->bitmap = static_cast<uint8_t*>(std::malloc(6 * 12));
            std::fill(line.at(0)->bitmap, line.at(0)->bitmap + 6 * 12, 0);
        }
        std::vector<uint16_t> Classes() {
            // Only the first count entries are meaningful, so the copy stops there and comparisons
            // don't pick up stale slots.
            const CandidateList& c = line.at(0)->candidates;
            return std::vector<uint16_t>(c.classes, c.classes + c.count);
        }
    };

    static constexpr ClassMask kAll{7, nullptr, 0};
    std::unique_ptr<testing::ScopedContext> context_;
};

// A change needs two things: a close distinct alternative (1050 against 1000 is close, 1500 is
// not), and either a replaceable old class or a preferred new one. So a gives way to @ but not to
// k. A lone candidate, or one followed only by look-alikes, has no distinct alternative and is
// never matched again.
TEST_F(Rematch, CloseCallsTakeTheSecondSetsReadingUnderTheClassRules) {
    // Second set prefers k (neither replaceable nor preferred) or @ (preferred).
    // l is replaceable, a is not; x is no look-alike of either.
    struct Case {
        const char* what;
        char winner;
        std::vector<uint16_t> classes, distances;
        uint16_t best;  // best class after the pass
    } cases[] = {
        {"close, replaceable", 'k', {EngClass('l'), EngClass('x')}, {1000, 1050}, EngClass('k')},
        {"far apart", 'k', {EngClass('l'), EngClass('x')}, {1000, 1500}, EngClass('l')},
        {"close, kept class", 'k', {EngClass('a'), EngClass('x')}, {1000, 1050}, EngClass('a')},
        {"close, preferred result", '@', {EngClass('a'), EngClass('x')}, {1000, 1050}, EngClass('@')},
        {"one candidate", 'k', {EngClass('l')}, {1000}, EngClass('l')},
        {"only look-alikes", 'k', {EngClass('l'), EngClass('I'), EngClass('1')}, {1000, 1010, 1020}, EngClass('l')},
    };
    for (const Case& c : cases) {
        InstallSecondSetPreferring(EngClass(c.winner));
        OneGlyph g(c.classes, c.distances);
        // The result 1 says that the pass ran to its end, not that it changed something: it is
        // expected for the untouched cases as well.
        EXPECT_EQ(ReclassifyAmbiguousGlyphs(context(), g.line.line(), g.line.list(), 0, kAll, 1), 1) << c.what;
        ASSERT_EQ(g.line.size(), 1) << c.what;
        EXPECT_EQ(g.Classes().front(), c.best) << c.what;
        // An accepted re-match replaces the whole list, which is why count rises from 2 to
        // kMaxCandidates and the new best carries the scripted 500. In the other cases the
        // complete old list must survive, not just its first entry.
        if (c.best != c.classes.front()) {
            EXPECT_EQ(g.line.at(0)->candidates.count, kMaxCandidates) << c.what;
            EXPECT_EQ(g.line.at(0)->candidates.distances[0], 500) << c.what;
        } else {
            EXPECT_EQ(g.Classes(), c.classes) << c.what;
        }
    }
}

TEST_F(Rematch, WideSpreadRematchesOverTheGlyphsOwnCandidates) {
    // The candidates spread more than a fifth beyond the best, so only they are
    // matched again: the second set's favourite k is not among them.
    InstallSecondSetPreferring(EngClass('k'));
    // Two distances play different parts here. The 1050 makes the call close enough to be matched
    // again, and the 1300, being above 1200 (the best plus a fifth), limits the match to the three
    // listed classes.
    OneGlyph g({EngClass('l'), EngClass('x'), EngClass('n')}, {1000, 1050, 1300});
    ASSERT_EQ(ReclassifyAmbiguousGlyphs(context(), g.line.line(), g.line.list(), 0, kAll, 1), 1);
    const std::vector<uint16_t> classes = g.Classes();
    // Three results confirm the restriction. A match over the full class set would have filled the
    // list and put k first at 500.
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0], EngClass('l'));  // all three at 1000: the first stays ahead
}

TEST_F(Rematch, ApostropheIsOfferedOnlyWhereItCanStand) {
    // A mark level with the following letter's bottom (on the baseline) cannot
    // be an apostrophe: the re-match may not pick it. Raised, it can.
    struct Case {
        int16_t bottom;
        bool apostrophe;
    } cases[] = {{0, false}, {20, true}};
    for (const Case& c : cases) {
        InstallSecondSetPreferring(EngClass('\''));
        // The d has its bottom at 0 and supplies the baseline for the comparison. In the first
        // case the mark stands on rows 0..11, level with it; in the second it hangs on rows
        // 20..31.
        testing::SyntheticLine line({{10, int16_t(c.bottom + 11), 15, c.bottom, {EngClass('l'), EngClass('x')}, {1000, 1050}},
                                     {17, 27, 30, 0, {EngClass('d')}, {900}}});
        line.at(0)->bitmap = static_cast<uint8_t*>(std::malloc(6 * 12));
        std::fill(line.at(0)->bitmap, line.at(0)->bitmap + 6 * 12, 0);
        ASSERT_EQ(ReclassifyAmbiguousGlyphs(context(), line.line(), line.list(), 0, kAll, 1), 1);
        // Only the presence of the apostrophe is checked. When it isn't offered, the other classes
        // tie at the scripted 1000 and which of them leads is not the subject of this test.
        EXPECT_EQ(line.at(0)->candidates.classes[0] == EngClass('\''), c.apostrophe) << c.bottom;
    }
}

TEST_F(Rematch, RecordsWithoutCandidatesGoAndBadRecordsAreSkipped) {
    InstallSecondSetPreferring(EngClass('k'));
    testing::SyntheticLine line({{0, 11, 5, 0, {EngClass('l'), EngClass('x')}, {1000, 1050}},  // no bitmap
                                 {7, 11, 9, 0, {}, {}},                                          // no candidates
                                 {11, 11, 14, 0, {}, {}, true},                                  // word space
                                 {16, 11, 20, 0, {4000, 4001}, {1000, 1010}}});                  // classes beyond the table
    ASSERT_EQ(ReclassifyAmbiguousGlyphs(context(), line.line(), line.list(), 0, kAll, 1), 1);
    // Only the record without candidates is removed, so the indices behind it shift by one: the
    // word space is now record 1 and the record with classes 4000 and 4001 is record 2. A word
    // space has no candidates either, but must stay.
    ASSERT_EQ(line.size(), 3);
    EXPECT_EQ(line.at(0)->candidates.classes[0], EngClass('l'));
    EXPECT_TRUE(line.at(1)->separator);
    // The index beyond the table is left as it was. This differs from italic detection, which
    // overwrites such an index with the last valid one.
    EXPECT_EQ(line.at(2)->candidates.classes[0], 4000);
    testing::SyntheticLine empty({});
    EXPECT_EQ(ReclassifyAmbiguousGlyphs(context(), empty.line(), empty.list(), 0, kAll, 1), 1);
}

// A match that can't run ends the pass with 0, and the glyph keeps its old candidates. Losing the
// second set thus costs only the improvement, not the reading already made.
TEST_F(Rematch, MissingSecondSetEndsThePassWithZero) {
    testing::ScopedContext bare(kEng);  // no model set loaded: the match cannot run
    OneGlyph g({EngClass('l'), EngClass('x')}, {1000, 1050});
    EXPECT_EQ(ReclassifyAmbiguousGlyphs(bare.context, g.line.line(), g.line.list(), 0, kAll, 1), 0);
    EXPECT_EQ(g.Classes(), (std::vector<uint16_t>{EngClass('l'), EngClass('x')}));
}


TEST_F(Cleanup, ThaiRematchRunsOnItalicLinesAndMergesTheNewReading) {
    constexpr InstanceId kTh = InstanceId::kTh;
    constexpr uint16_t kKoKai = 98, kOther = 110, kWinner = 130;  // single Thai classes, not look-alikes
    testing::InstallScriptedModels(
        kTh, [](int) { return 100; }, [](int c) { return c == kWinner ? 50 : 100; });
    testing::ScopedContext scoped(kTh);
    // The mask keeps a raw pointer into this vector, so the vector has to outlive every call that
    // uses the mask. It needs one entry for each class of the Thai table.
    const std::vector<uint16_t> admitAll(size_t(TraitsOf(kTh).classCount), 1);
    const ClassMask mask{0, admitAll.data(), 1};
    struct Case {
        const char* what;
        uint8_t italic;
        std::vector<uint16_t> classes, distances;
        // Unlike the English cases above, the result here tells whether the list changed: it is 0
        // for an upright line, for a clear reading and when the winner already leads.
        int result;
        // New readings are merged in by distance while the list keeps its length. From 98 at 1000
        // and 110 at 1050, the winner enters at 500, 98 moves to second place and 110 falls out.
        std::vector<uint16_t> after;
    } cases[] = {
        {"upright line", 0, {kKoKai, kOther}, {1000, 1050}, 0, {kKoKai, kOther}},
        {"italic, close call", 1, {kKoKai, kOther}, {1000, 1050}, 1, {kWinner, kKoKai}},
        {"italic, far apart", 1, {kKoKai, kOther}, {1000, 1500}, 0, {kKoKai, kOther}},
        {"italic, already the winner", 1, {kWinner, kOther}, {1000, 1050}, 0, {kWinner, kOther}},
        // The listed winner moves up; the first new candidate at 1000 (class 0)
        // goes in behind the equal 1000 and pushes the last entry out.
        {"italic, listed class moves up", 1, {kKoKai, kOther, kWinner}, {1000, 1050, 1100}, 1, {kWinner, kKoKai, 0}},
    };
    for (const Case& c : cases) {
        testing::SyntheticLine line({{10, 11, 15, 0, c.classes, c.distances}});
        line.at(0)->bitmap = static_cast<uint8_t*>(std::malloc(6 * 12));
        std::fill(line.at(0)->bitmap, line.at(0)->bitmap + 6 * 12, 0);
        EXPECT_EQ(ReclassifyAmbiguousGlyphs(scoped.context, line.line(), line.list(), c.italic, mask, 0), c.result)
            << c.what;
        const CandidateList& l = line.at(0)->candidates;
        EXPECT_EQ(std::vector<uint16_t>(l.classes, l.classes + l.count), c.after) << c.what;
    }

    // The class list comes from the heap: without it nothing changes.
    testing::SyntheticLine line({{10, 11, 15, 0, {kKoKai, kOther}, {1000, 1050}}});
    // The line is italic and the call is close, so without the failure this glyph would change
    // just as in the second case. That makes the unchanged class below evidence of the failure
    // path.
    FailDriverAllocationForTests(0);
    EXPECT_EQ(ReclassifyAmbiguousGlyphs(scoped.context, line.line(), line.list(), 1, mask, 0), 0);
    FailDriverAllocationForTests(-1);
    EXPECT_EQ(line.at(0)->candidates.classes[0], kKoKai);
}

// ---------------------------------------------------------------- TrimLineNoise, DropSpuriousSeparators

// One record of a hand-made line: a character ('_' a word space) and what the
// trimming reads of it. Records are laid out left to right, one pixel apart.
struct G {
    char c;
    uint16_t d = 1000;         // best distance
    int16_t w = 4;             // width
    int16_t bottom = 0, top = 19;
    uint8_t mark = 1;          // context mark
    uint8_t source = 0;        // flags source
    uint16_t flags = 0;        // position flags
};

// The typical height of the hand-made lines.
constexpr uint16_t kH = 20;

// Turns a compact glyph list into real records and reads the survivors back as text, so that a
// test can state its expectation as a string. The instance is kept because class numbers have
// meaning only within their own table.
struct HandLine {
    InstanceId id;
    testing::SyntheticLine line;
    HandLine(InstanceId instance, const std::vector<G>& glyphs) : id(instance), line(Specs(instance, glyphs)) {
        for (size_t i = 0; i < glyphs.size(); ++i) {
            GlyphRecord* g = line.at(static_cast<int>(i));
            // A GlyphSpec doesn't carry these three values, so they are written into the finished
            // records. Index i fits both sequences because Specs makes exactly one record per
            // entry, word spaces included.
            g->contextMark = glyphs[i].mark;
            g->flagsSource = glyphs[i].source;
            g->positionFlags = glyphs[i].flags;
        }
    }
    // Static because it runs in the constructor's initialiser list, while the line member is still
    // being built.
    static std::vector<testing::GlyphSpec> Specs(InstanceId id, const std::vector<G>& glyphs) {
        std::vector<testing::GlyphSpec> specs;
        int16_t x = 0;
        for (const G& g : glyphs) {
            // The right edge is inclusive and the next record starts two further on. A first glyph
            // of width 4 covers 0..3 and the next begins at 5, which leaves column 4 blank.
            const auto right = static_cast<int16_t>(x + g.w - 1);
            if (g.c == '_') {
                specs.push_back({x, g.top, right, g.bottom, {}, {}, true});
            } else {
                specs.push_back({x, g.top, right, g.bottom,
                                 {static_cast<uint16_t>(ClassOfCode(id, static_cast<uint8_t>(g.c)))}, {g.d}});
            }
            x = static_cast<int16_t>(right + 2);
        }
        return specs;
    }
    std::string Read() {
        std::string s;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
            // Survivors are translated back through the same table that Specs used, so a string
            // differs from the input only where records were removed. Two word spaces in a row
            // show as two underscores.
            s += g->separator ? '_' : static_cast<char>(ClassCode(id, g->candidates.classes[0]));
        }
        return s;
    }
};

// The two ends are judged differently. At 2400 an x with no better candidate stays at the start
// but goes at the end, while at 2600 it goes at the start too. Poor distance alone removes a
// letter only when it is far off; below that, a second sign of trouble is needed, such as a
// context mark of 0, a flags source of 1 or being a symbol.
TEST_F(Cleanup, TrimLineNoiseDropsUnreliableEndsAndKeepsCleanLines) {
    const G x{'x'}, a{'a'}, b{'b'}, sp{'_'};
    struct Case {
        const char* what;
        std::vector<G> glyphs;
        // Some expectations show two removals at once. For the hyphen at 2000 after a space, the
        // hyphen goes and the space, now last, follows it. At 1900 the hyphen stays and only the
        // space before it is dropped, giving ab-. Width matters between 2 and 1: a space of 9 is
        // removed and one of 10 is kept.
        std::string kept;
    } cases[] = {
        {"clean line", {{'T'}, {'h'}, {'e'}, sp, {'c'}, a, {'t'}, {'.', 1000, 3, 0, 3}}, "The_cat."},
        {"only word spaces", {sp, sp, sp}, ""},
        {"empty line", {}, ""},
        {"start: far off", {{'x', 3400}, a, b}, "ab"},
        {"start: unclear, no better candidate", {{'x', 2600, 4, 0, 19, 0}, a, b}, "ab"},
        {"start: unclear, misplaced", {{'x', 2600, 4, 0, 19, 1, 1}, a, b}, "ab"},
        {"start: unclear symbol", {{'#', 2600}, a, b}, "ab"},
        {"start: unclear but sound", {{'x', 2600}, a, b}, "xab"},
        {"start: doubtful is not yet unclear", {{'x', 2400, 4, 0, 19, 0}, a, b}, "xab"},
        {"start: word space", {sp, a, b}, "ab"},
        {"end: doubtful, no better candidate", {a, b, {'x', 2400, 4, 0, 19, 0}}, "ab"},
        {"end: doubtful, misplaced", {a, b, {'x', 2400, 4, 0, 19, 1, 1}}, "ab"},
        {"end: doubtful but sound", {a, b, {'x', 2400}}, "abx"},
        {"end: unclear symbol", {a, b, {'#', 2600}}, "ab"},
        {"end: hyphen after a space", {a, b, sp, {'-', 2000, 4, 8, 10}}, "ab"},
        {"end: hyphen after a letter", {a, b, {'-', 2000, 4, 8, 10}}, "ab-"},
        {"end: clear hyphen after a space", {a, b, sp, {'-', 1900, 4, 8, 10}}, "ab-"},
        {"end: far off", {a, b, x, {'x', 3301}}, "abx"},
        {"narrow space between 2 and 1", {{'2'}, {'_', 1000, 9}, {'1'}}, "21"},
        {"wide space between 2 and 1", {{'2'}, {'_', 1000, 10}, {'1'}}, "2_1"},
        {"narrow space between 2 and 3", {{'2'}, {'_', 1000, 4}, {'3'}}, "2_3"},
        {"wide space before a comma", {a, {'_', 1000, 15}, {',', 1000, 3, -2, 3}, b}, "a,b"},
        {"space before a full stop", {a, sp, {'.', 1000, 3, 0, 3}, sp, b}, "a._b"},
        {"space after a hyphen", {a, {'-', 1000, 4, 8, 10}, sp, b}, "a-b"},
        {"narrow space between symbols", {a, {'#'}, sp, {'%'}, b}, "a#%b"},
        {"space between a full stop and a parenthesis", {a, {'.', 1000, 3, 0, 3}, sp, {'('}, b}, "a._(b"},
        {"space after a closing parenthesis", {a, {')'}, sp, {'%'}, b}, "a)_%b"},
        {"space after a stop before a tall mark", {a, {'.', 1000, 3, 0, 3}, sp, {'%'}, b}, "a._%b"},
    };
    for (const Case& c : cases) {
        // Trimming unlinks records in place, so every case needs a line of its own.
        HandLine line(kEng, c.glyphs);
        TrimLineNoise(kEng, line.line.list(), line.line.line(), kH);
        EXPECT_EQ(line.Read(), c.kept) << c.what;
    }
}

// A real apostrophe hangs near the top line, above the short letters, and close to a neighbour.
// With s topping out at row 12, a mark on 14..19 stays, while one on 9..13 or 6..10 is removed.
// Removing a mark between two word spaces leaves both spaces behind, because they are not merged.
TEST_F(Cleanup, TrimLineNoiseRemovesStrayApostrophes) {
    // t reaches the top line (flag 0x04), s is an x-height letter 12 px high.
    const G t{'t', 1000, 4, 0, 19, 1, 0, kPosTop}, s{'s', 1000, 4, 0, 12}, i{'i', 1000, 2, 0, 19, 1, 0, kPosTop};
    const G sp{'_'};
    struct Case {
        const char* what;
        std::vector<G> glyphs;
        std::string kept;
    } cases[] = {
        {"it's", {i, t, {'\'', 1000, 2, 14, 19}, s}, "it's"},
        {"sunk to the x-height", {i, t, {'\'', 1000, 2, 6, 10}, s}, "its"},
        {"between word spaces", {i, t, sp, {'\'', 1000, 2, 14, 19}, sp, s}, "it__s"},
        {"no higher than a short letter", {s, {'\'', 1000, 2, 9, 13}, s}, "ss"},
        {"at the line start", {{'\'', 1000, 2, 14, 19}, sp, t}, "t"},
        {"two apostrophes", {t, {'\'', 1000, 2, 14, 19}, {'\'', 1000, 2, 14, 19}, t}, "t''t"},
    };
    for (const Case& c : cases) {
        HandLine line(kEng, c.glyphs);
        TrimLineNoise(kEng, line.line.list(), line.line.line(), kH);
        EXPECT_EQ(line.Read(), c.kept) << c.what;
    }

    // Far from both neighbouring letters (wider gaps than the mean width).
    testing::SyntheticLine apart({{0, 19, 3, 0, {EngClass('t')}, {1000}},
                                  {20, 19, 21, 14, {EngClass('\'')}, {1000}},
                                  {40, 12, 43, 0, {EngClass('s')}, {1000}}});
    // This line is built directly and not through HandLine, so the flag saying that t reaches the
    // top line must be set by hand. The gaps are 16 columns to the left of the mark and 18 to the
    // right, far above the mean width of about 3, and the mark is dropped although its height is
    // right.
    apart.at(0)->positionFlags = kPosTop;
    TrimLineNoise(kEng, apart.list(), apart.line(), kH);
    EXPECT_EQ(apart.size(), 2);
}

// This pass applies the word-space rules without trimming the ends: the x at 3400 and the trailing
// space both survive. It is also milder between symbols, keeping the narrow space in a#_%b that
// TrimLineNoise removes. Before a parenthesis, the space goes only if it is narrow and the
// parenthesis is short: with a top of 5 a width of 4 is dropped, a width of 10 is not.
TEST_F(Cleanup, DropSpuriousSeparatorsKeepsSpacesBetweenSymbolsExceptBeforeAParenthesis) {
    const G a{'a'}, b{'b'}, stop{'.', 1000, 3, 0, 3}, sp{'_'};
    struct Case {
        const char* what;
        std::vector<G> glyphs;
        std::string kept;
    } cases[] = {
        {"stop, space, tall parenthesis", {a, stop, sp, {'(', 1000, 4, -3, 19}, b}, "a._(b"},
        {"stop, narrow space, short parenthesis", {a, stop, sp, {'(', 1000, 4, 0, 5}, b}, "a.(b"},
        {"stop, wide space, short parenthesis", {a, stop, {'_', 1000, 10}, {'(', 1000, 4, 0, 5}, b}, "a._(b"},
        {"narrow space between other symbols", {a, {'#'}, sp, {'%'}, b}, "a#_%b"},
        {"space before a comma", {a, {'_', 1000, 15}, {',', 1000, 3, -2, 3}, b}, "a,b"},
        {"narrow space between 1 and 2", {{'1'}, sp, {'2'}}, "12"},
        {"unreliable ends stay", {{'x', 3400}, a, sp, b, {'_'}}, "xa_b_"},
    };
    for (const Case& c : cases) {
        HandLine line(kEng, c.glyphs);
        DropSpuriousSeparators(kEng, line.line.list(), line.line.line(), kH);
        EXPECT_EQ(line.Read(), c.kept) << c.what;
    }
}

// This instance gives up on an end glyph sooner: 2701 is already far off, a distance at which an
// English letter without other faults would remain. Height is checked along the whole line, not
// just at its ends. Rows 0..8 are 9 high, under half of the typical 20, and go; rows 0..9 are
// exactly half and stay.
TEST_F(Cleanup, LettersAndDigitsTrimAtTheirOwnLimitAndDropLowRecords) {
    constexpr InstanceId kAlnum = InstanceId::kAlnum;
    struct Case {
        const char* what;
        std::vector<G> glyphs;
        std::string kept;
    } cases[] = {
        {"far off from 2701", {{'x', 2701}, {'a'}, {'b'}, {'y', 2701}}, "ab"},
        {"2700 is unclear only when doubtful", {{'x', 2700}, {'a'}, {'b'}}, "xab"},
        {"low records go, word spaces too", {{'a'}, {'x', 1000, 4, 0, 8}, {'_', 1000, 4, 0, 8}, {'b'}}, "ab"},
        {"half height stays", {{'a'}, {'x', 1000, 4, 0, 9}, {'b'}}, "axb"},
    };
    for (const Case& c : cases) {
        HandLine line(kAlnum, c.glyphs);
        TrimLineNoise(kAlnum, line.line.list(), line.line.line(), kH);
        EXPECT_EQ(line.Read(), c.kept) << c.what;
    }
}

TEST_F(Cleanup, TrimmingSurvivesBadRecords) {
    // Classes far beyond the table, a null line: no read outside anything.
    testing::SyntheticLine line({{0, 19, 3, 0, {EngClass('a')}, {1000}},
                                 {5, 19, 8, 0, {}, {}, true},
                                 {10, 19, 13, 0, {9000}, {1000}},
                                 {15, 19, 18, 0, {}, {}, true},
                                 {20, 19, 23, 0, {EngClass('b')}, {1000}}});
    // The out-of-range class sits between two word spaces, so the spacing rules have to look at it
    // from both sides. Both passes run on the same line, and all five records must still be there
    // afterwards.
    TrimLineNoise(kEng, line.list(), line.line(), kH);
    DropSpuriousSeparators(kEng, line.list(), line.line(), kH);
    EXPECT_EQ(line.size(), 5);
    // The list is valid and only the line is null. Both passes must return without doing anything.
    TrimLineNoise(kEng, line.list(), nullptr, kH);
    DropSpuriousSeparators(kEng, line.list(), nullptr, kH);
}


// ---------------------------------------------------------------- lines read end to end

class EnglishLine : public testing::EnglishEngineTest<> {};

// The verdict is observed inside a full recognition run, which shows that the pipeline reaches the
// italic stage and gets there the same answer as the direct calls on hand-built records.
TEST_F(EnglishLine, ThePipelineFlagsSlantedLinesItalic) {
    struct Case {
        const char* font;
        int italic;
    } cases[] = {{"DejaVuSans-Oblique.ttf", 1}, {"LiberationSerif-Italic.ttf", 1}, {"DejaVuSans.ttf", 0},
                 {"LiberationSerif-Regular.ttf", 0}};
    for (const Case& c : cases) {
        // Starting at -1 separates a stage that never ran from an upright verdict of 0; a skipped
        // stage would fail both kinds of case.
        int italic = -1;
        LineTestHooks hooks;
        // The hook is called with the result of a stage and hands back the value to go on with.
        // Returning it unchanged keeps the observation from altering the run.
        hooks.onStage = [&](PipelineStage stage, int result) {
            if (stage == PipelineStage::kDetectItalic) italic = result;
            return result;
        };
        SetLineTestHooks(&hooks);
        base::DibImage line;
        ASSERT_TRUE(RenderAndBinarise(kPangram, testsupport::FindFont(c.font), 28, line)) << c.font;
        LineResultBuffer buffer{};
        EXPECT_EQ(EngineRecognize(kEng, &buffer, 7, 1, line.Record()), 1) << c.font;
        // The engine was given the address of a local that ends with this iteration, so the hook
        // is taken out before the next one sets its own.
        SetLineTestHooks(nullptr);
        EXPECT_EQ(italic, c.italic) << c.font;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
