// Look-alike rules on hand-made grids and bitmaps: each rule promotes its
// partner only when the partner is listed close enough and the glyph shows the
// telling stroke; everything else leaves the list as it was.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_features.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/lookalike.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::ArtBitmap;
using testing::Cls;

constexpr InstanceId kEng = InstanceId::kEng;

// A 64 x 64 grid (row 0 the top) with ink where ink(row, column) holds.
std::vector<uint8_t> Grid(const std::function<bool(int, int)>& ink) {
    std::vector<uint8_t> g(kGridBytes, 0);
    for (int r = 0; r < kGridSize; ++r) {
        // Each cell takes one byte and rows follow one another, so row 2, column 5 is byte 2 * 64
        // + 5 = 133.
        for (int c = 0; c < kGridSize; ++c) g[size_t(r) * kGridSize + c] = ink(r, c) ? 1 : 0;
    }
    return g;
}

// A list of characters with distances.
CandidateList List(InstanceId id, const std::vector<uint16_t>& codes, const std::vector<uint16_t>& distances) {
    // Zeroing the whole struct gives the slots past count a known value, so a later byte
    // comparison covers them too. The loop runs over codes, so distances needs at least as many
    // entries; surplus ones are ignored, which lets the G test pass three distances with two
    // codes.
    CandidateList l{};
    l.count = static_cast<uint16_t>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        l.classes[i] = static_cast<uint16_t>(ClassOfCode(id, codes[i]));
        l.distances[i] = distances[i];
    }
    l.marker = 1;
    return l;
}

// Translates the first class back to a character code so that expectations can be written as
// letters. It does not look at count, so the empty-list test checks count instead.
uint16_t Head(InstanceId id, const CandidateList& l) { return ClassCode(id, l.classes[0]); }

// Stands in where the rule under test is not meant to depend on the bitmap. In the Thai test its 3
// x 3 shape also serves as the glyph that is not narrow.
const ArtBitmap& AnyBitmap() {
    static const ArtBitmap b({"###", "#.#", "###"});
    return b;
}

// The grid of an e: a top stroke and a bar in the upper half.
const std::vector<uint8_t>& EGrid() {
    // The static keeps the vector alive after the call, so a data() pointer taken from the
    // returned reference stays valid while the rules read it.
    static const std::vector<uint8_t> g = Grid([](int r, int c) {
        return (r >= 2 && r <= 6) || (r >= 20 && r <= 24) || (r >= 40 && r <= 45) || c < 5;
    });
    return g;
}
// The grid of a c: the top stroke only in the upper half.
const std::vector<uint8_t>& CGrid() {
    static const std::vector<uint8_t> g =
        Grid([](int r, int c) { return (r >= 2 && r <= 6) || (r >= 57 && r <= 61) || c < 5; });
    return g;
}

// The best reading stands at 1000 in each table row, so a partner distance reads directly as a
// ratio: 1300 is 1.3x and still promotes, 1350 does not. With strict set, 1100 passes and 1200
// fails. The last row keeps a passing distance and changes only the grid, so the refusal there
// comes from the shape.
TEST(Lookalike, CToEByBarAndTopStroke) {
    struct Case {
        const char* what;
        uint16_t best;
        int partnerDistance;  // 0: e not listed
        bool strict;
        bool eGrid;
        bool promoted;
    } cases[] = {
        {"e at 1.2x", 'c', 1200, false, true, true},
        {"capital C, e at 1.2x", 'C', 1200, false, true, true},
        {"e at 1.35x", 'c', 1350, false, true, false},
        {"e at 1.3x exactly", 'c', 1300, false, true, true},
        {"strict, e at 1.2x", 'c', 1200, true, true, false},
        {"strict, e at 1.1x", 'c', 1100, true, true, true},
        {"e absent", 'c', 0, false, true, false},
        {"c-shaped glyph", 'c', 1200, false, false, false},
    };
    for (const Case& c : cases) {
        CandidateList l = c.partnerDistance > 0 ? List(kEng, {c.best, 'o', 'e'}, {1000, 1100, uint16_t(c.partnerDistance)})
                                                : List(kEng, {c.best, 'o'}, {1000, 1100});
        // The copy is taken before the call because the resolver edits the list in place.
        const CandidateList before = l;
        ResolveLookalikeCandidates(kEng, (c.eGrid ? EGrid() : CGrid()).data(), AnyBitmap().Query(), l, c.strict);
        EXPECT_EQ(Head(kEng, l), c.promoted ? 'e' : c.best) << c.what;
        if (c.promoted) {
            // The partner starts at index 2, behind o. Finding the old best at index 1 shows that
            // e was moved to the front and the others shifted down; a plain swap would have left o
            // at index 1.
            EXPECT_EQ(ClassCode(kEng, l.classes[1]), c.best) << c.what;
            // The promoted entry keeps its own distance, so the head may carry a larger value than
            // the reading it displaced, for example 1200 against 1000.
            EXPECT_EQ(l.distances[0], c.partnerDistance) << c.what;
        } else {
            // Comparing the whole struct also catches a change to the marker, the count or an
            // unused slot, which a check of the head alone would miss.
            EXPECT_EQ(0, std::memcmp(&l, &before, sizeof l)) << c.what;
        }
    }
    // The strict flag narrows only the instances that take it.
    CandidateList weu = List(InstanceId::kWeu, {'c', 'e'}, {1000, 1200});
    ResolveLookalikeCandidates(InstanceId::kWeu, EGrid().data(), AnyBitmap().Query(), weu, true);
    EXPECT_EQ(Head(InstanceId::kWeu, weu), 'e');
}

// A right half with `upper` ink cells in rows 0..31 and `lower` in rows 32..63.
std::vector<uint8_t> HalfGrid(int upper, int lower) {
    std::vector<uint8_t> g(kGridBytes, 0);
    // Fills columns 32 to 63 row by row: 100 cells give three full rows of 32 and four cells in
    // the next. Each half holds 32 * 32 = 1024 cells, so neither count may exceed that: a larger
    // upper count would run into the lower half and a larger lower count past the end of the grid.
    for (int i = 0; i < upper; ++i) g[size_t(i / 32) * kGridSize + 32 + i % 32] = 1;
    for (int i = 0; i < lower; ++i) g[size_t(32 + i / 32) * kGridSize + 32 + i % 32] = 1;
    return g;
}

// Three things are varied: what stands at index 1 (c or C is accepted, x is not), which half holds
// more ink, and by how much. With 100 cells above, 105 below promotes in the English instance and
// 120 does not, while the Weu instance still accepts 120.
TEST(Lookalike, GToCapitalC) {
    struct Case {
        const char* what;
        InstanceId id;
        std::vector<uint16_t> codes;
        int upper, lower;
        uint16_t head;
    } cases[] = {
        {"G c C, measure holds", kEng, {'G', 'c', 'C'}, 100, 105, 'C'},
        {"G C", kEng, {'G', 'C'}, 100, 105, 'C'},
        {"G c, no capital", kEng, {'G', 'c'}, 100, 105, 'G'},
        {"G x C: neither at position 1", kEng, {'G', 'x', 'C'}, 100, 105, 'G'},
        {"more ink above", kEng, {'G', 'c', 'C'}, 105, 100, 'G'},
        {"20 % more below: Eng no", kEng, {'G', 'c', 'C'}, 100, 120, 'G'},
        {"20 % more below: Weu yes", InstanceId::kWeu, {'G', 'c', 'C'}, 100, 120, 'C'},
    };
    for (const Case& c : cases) {
        // The G is at 1000, so a promoted C must end at 999 whatever its own distance was.
        CandidateList l = List(c.id, c.codes, {1000, 1100, 1200});
        ResolveLookalikeCandidates(c.id, HalfGrid(c.upper, c.lower).data(), AnyBitmap().Query(), l);
        EXPECT_EQ(Head(c.id, l), c.head) << c.what;
        // No case starts with C at the head, so this expected head marks exactly the cases where a
        // promotion took place.
        if (c.head == 'C') {
            // Unlike the c to e rule, the partner does not keep its own distance (1200 in the
            // first case); taking 1000 - 1 keeps it below the G that now follows.
            EXPECT_EQ(l.distances[0], 999) << c.what;  // the displaced G's distance - 1
            EXPECT_EQ(ClassCode(c.id, l.classes[1]), 'G') << c.what;
        }
    }
}

const ArtBitmap& RBitmap() {
    // The top row has ink in 8 of 9 columns, above 4w/5 = 7.2, so this glyph stays clear of the
    // boundary that the 10-column bitmap tests.
    static const ArtBitmap b({"########.", "#.......#", "#.......#", "#.......#", "########.", "#...#....",
                              "#....#...", "#.....#..", "#......#.", "#.......#", "#.......#", "#.......#"});
    return b;
}
const ArtBitmap& ABitmap() {
    // The top row is a single cell and the sides spread downwards, so nothing here resembles the
    // flat top of the R bitmap.
    static const ArtBitmap b({"....#....", "...#.#...", "...#.#...", "..#...#..", "..#...#..", ".#######.",
                              ".#.....#.", ".#.....#.", "#.......#", "#.......#", "#.......#", "#.......#"});
    return b;
}
// Outline changing direction three times, open at the top: read as an H.
const ArtBitmap& OpenBitmap() {
    // From the eighth row down the left edge sits at columns 0, 1, 0, 1, 0, which reverses
    // direction three times; straight stems would not.
    static const ArtBitmap b({"#.......#", "#.......#", "#.......#", "#.......#", "#.......#", "#########",
                              "#.......#", "#.......#", ".#.....#.", "#.......#", ".#.....#.", "#.......#"});
    return b;
}
// The top row holds exactly 4w/5 = 8 of 10 columns.
const ArtBitmap& EdgeRBitmap() {
    // A width of 10 makes 4w/5 a whole number, so equality can be hit exactly; with 9 columns it
    // would be 7.2 and the difference between "above" and "at least" could not show.
    static const ArtBitmap b({"########..", "#........#", "#........#", "#........#", "#########.", "#....#....",
                              "#.....#...", "#......#..", "#.......#.", "#........#", "#........#", "#........#"});
    return b;
}

// The R rule looks at the bitmap and the H rule also needs an open top in the grid, so the cases
// change one input at a time. The A outline gets the same list and grid as the open outline that
// becomes H, so its refusal must come from the outline itself.
TEST(Lookalike, AToRAndAToH) {
    // Ink only in columns 0 to 7 and 56 to 63 leaves the middle blank in each row, like two
    // separate stems.
    const std::vector<uint8_t> openTop = Grid([](int, int c) { return c < 8 || c > 55; });
    const std::vector<uint8_t> closedTop = Grid([](int, int) { return true; });
    struct Case {
        const char* what;
        InstanceId id;
        const ArtBitmap* bitmap;
        const std::vector<uint8_t>* grid;
        std::vector<uint16_t> codes;
        std::vector<uint16_t> distances;
        uint16_t head;
    } cases[] = {
        {"R outline", kEng, &RBitmap(), &openTop, {'A', 'R', 'H'}, {1000, 1200, 1100}, 'R'},
        {"A outline ends without trying H", kEng, &ABitmap(), &openTop, {'A', 'R', 'H'}, {1000, 1200, 1100}, 'A'},
        {"open outline goes on to H", kEng, &OpenBitmap(), &openTop, {'A', 'R', 'H'}, {1000, 1200, 1100}, 'H'},
        {"H beyond 1.2x", kEng, &OpenBitmap(), &openTop, {'A', 'R', 'H'}, {1000, 1200, 1250}, 'A'},
        {"closed top is no H", kEng, &OpenBitmap(), &closedTop, {'A', 'R', 'H'}, {1000, 1200, 1100}, 'A'},
        {"no H rule in Eeu", InstanceId::kEeu, &OpenBitmap(), &openTop, {'A', 'R', 'H'}, {1000, 1200, 1100}, 'A'},
        {"R too far", kEng, &RBitmap(), &openTop, {'A', 'R'}, {1000, 1400}, 'A'},
        {"top row at 4w/5: Eng above only", kEng, &EdgeRBitmap(), &closedTop, {'A', 'R'}, {1000, 1200}, 'A'},
        {"top row at 4w/5: Eeu at least", InstanceId::kEeu, &EdgeRBitmap(), &closedTop, {'A', 'R'}, {1000, 1200}, 'R'},
    };
    for (const Case& c : cases) {
        CandidateList l = List(c.id, c.codes, c.distances);
        ResolveLookalikeCandidates(c.id, c.grid->data(), c.bitmap->Query(), l);
        EXPECT_EQ(Head(c.id, l), c.head) << c.what;
    }
}

// The first two cases share distances and differ only in the bitmap. The third keeps the gap of
// 500 but lowers the best distance from 2000 to 1800, and the fourth puts the partner at 3100;
// both must leave H in front although the bitmap has the R shape.
TEST(Lookalike, HToRInTheWesternInstances) {
    const ArtBitmap h({"#.......#", "#.......#", "#.......#", "#.......#", "#.......#", "#########", "#.......#",
                       "#.......#", "#.......#", "#.......#", "#.......#", "#.......#"});
    struct Case {
        const char* what;
        InstanceId id;
        const ArtBitmap* bitmap;
        std::vector<uint16_t> distances;
        uint16_t head;
    } cases[] = {
        {"bowl closes the top", InstanceId::kWeu, &RBitmap(), {2000, 2500}, 'R'},
        {"open between the stems", InstanceId::kWeu, &h, {2000, 2500}, 'H'},
        {"best reading too good", InstanceId::kWeu, &RBitmap(), {1800, 2300}, 'H'},
        {"partner beyond 3000", InstanceId::kVi, &RBitmap(), {2400, 3100}, 'H'},
        {"not an English rule", kEng, &RBitmap(), {2000, 2500}, 'H'},
    };
    // A blank grid gives no stroke evidence, so the outcome has to come from the bitmap and the
    // distances.
    const std::vector<uint8_t> grid(kGridBytes, 0);
    for (const Case& c : cases) {
        CandidateList l = List(c.id, {'H', 'R'}, c.distances);
        ResolveLookalikeCandidates(c.id, grid.data(), c.bitmap->Query(), l);
        EXPECT_EQ(Head(c.id, l), c.head) << c.what;
    }
}

// An upright ring of w x h, optionally with a tail out of its lower right.
ArtBitmap Ring(int w, int h, bool tail) {
    std::vector<std::string> art(size_t(h), std::string(size_t(w), '.'));
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) {
            const double dx = (x - cx) / (w / 2.0), dy = (r - cy) / (h / 2.0);
            const double d = dx * dx + dy * dy;
            // d is the squared distance from the centre in units of the half axes, so ink lies
            // between about 0.67 and 1 of the radius. For w = 14, h = 16 in row 7, column 0 gives
            // about 0.87 and is ink, while column 2 gives about 0.42 and belongs to the hole.
            if (d <= 1.0 && d >= 0.45) art[size_t(r)][size_t(x)] = '#';
        }
    }
    if (tail) {
        // The tail is two cells wide and moves one column right per row. For 14 x 16 it runs from
        // row 10, columns 7 and 8, inside the hole, to row 14, columns 11 and 12, outside the
        // ring. The highest column used is w / 2 + 5, so a tail needs a width of at least 11 and a
        // height of at least 6.
        for (int k = 0; k < 5; ++k) {
            art[size_t(h - 6 + k)][size_t(w / 2 + k)] = '#';
            art[size_t(h - 6 + k)][size_t(w / 2 + k + 1)] = '#';
        }
    }
    return ArtBitmap(art);
}

TEST(Lookalike, QToOWhenTheOutlineIsSmooth) {
    const std::vector<uint8_t> grid(kGridBytes, 0);
    const ArtBitmap o = Ring(14, 16, false);
    const ArtBitmap q = Ring(14, 16, true);
    // A width of one is the degenerate case: the rule must cope with it and leave Q in front.
    const ArtBitmap column({"#", "#", "#", "#", "#", "#"});
    struct Case {
        const char* what;
        const ArtBitmap* bitmap;
        uint16_t head;
    } cases[] = {{"ring", &o, 'O'}, {"ring with a tail", &q, 'Q'}, {"single column", &column, 'Q'}};
    for (const Case& c : cases) {
        CandidateList l = List(kEng, {'Q', 'O'}, {1000, 1100});
        ResolveLookalikeCandidates(kEng, grid.data(), c.bitmap->Query(), l);
        EXPECT_EQ(Head(kEng, l), c.head) << c.what;
    }
}

// E may stand at index 1 or 2 but not at 3, even with the same distance of 1200. The limit on its
// distance is absolute, not a ratio: 2150 against 1900 is only 1.13x and is refused, while 1200
// against 1000 is 1.2x and passes.
TEST(Lookalike, FToEByTheBottomBar) {
    const ArtBitmap e({"#######", "#......", "#......", "######.", "#......", "#......", "#######"});
    // Differs from the e bitmap in the last row alone, so that row decides between the two
    // outcomes.
    const ArtBitmap f({"#######", "#......", "#......", "######.", "#......", "#......", "#......"});
    const ArtBitmap column({"#", "#", "#", "#", "#", "#"});
    const std::vector<uint8_t> grid(kGridBytes, 0);
    struct Case {
        const char* what;
        const ArtBitmap* bitmap;
        std::vector<uint16_t> codes;
        std::vector<uint16_t> distances;
        uint16_t head;
    } cases[] = {
        {"bottom bar, E second", &e, {'F', 'E'}, {1000, 1200}, 'E'},
        {"bottom bar, E third", &e, {'F', 'P', 'E'}, {1000, 1100, 1200}, 'E'},
        {"bottom bar, E fourth", &e, {'F', 'P', 'T', 'E'}, {1000, 1100, 1150, 1200}, 'F'},
        {"E above 2100", &e, {'F', 'E'}, {1900, 2150}, 'F'},
        {"no bottom bar", &f, {'F', 'E'}, {1000, 1200}, 'F'},
        {"single column", &column, {'F', 'E'}, {1000, 1200}, 'F'},
    };
    for (const Case& c : cases) {
        CandidateList l = List(kEng, c.codes, c.distances);
        ResolveLookalikeCandidates(kEng, grid.data(), c.bitmap->Query(), l);
        EXPECT_EQ(Head(kEng, l), c.head) << c.what;
    }
}

TEST(Lookalike, ThaiLettersAndClusters) {
    const InstanceId th = InstanceId::kTh;
    const std::vector<uint8_t> grid(kGridBytes, 0);
    // Thai classes stand for clusters of one or more code points, so these lists are built by hand
    // instead of through List, which maps one code to one class.
    auto classOf = [](std::vector<uint16_t> points) {
        return static_cast<uint16_t>(ThaiClassOfCluster(points.data(), static_cast<int>(points.size())));
    };
    // Kho khuat read first, kho khai listed far behind: promoted without a distance test.
    CandidateList l{};
    l.count = 6;
    // The classes 0 to 3 are filler that pushes the partner to index 5, and its 4000 against 900
    // is over four times the best distance.
    const uint16_t classes[] = {classOf({0x0E03}), 0, 1, 2, 3, classOf({0x0E02})};
    const uint16_t distances[] = {900, 1000, 1100, 1200, 1300, 4000};
    std::copy(std::begin(classes), std::end(classes), l.classes);
    std::copy(std::begin(distances), std::end(distances), l.distances);
    ResolveLookalikeCandidates(th, grid.data(), AnyBitmap().Query(), l);
    EXPECT_EQ(l.classes[0], classOf({0x0E02}));
    EXPECT_EQ(l.distances[0], 4000);

    // A stacked yo ying with sara uu: the cluster without the vowel.
    const uint16_t withVowel = classOf({0x0E0D, 0x0E39});
    // Makes sure the pair really maps to a class beyond the single-letter range; otherwise the
    // case below would not exercise a stacked cluster. A failure here ends the test, including the
    // narrow T part.
    ASSERT_GE(withVowel, kThaiSingleClassCount);
    CandidateList y{};
    y.count = 2;
    y.classes[0] = withVowel;
    y.classes[1] = classOf({0x0E0D});
    y.distances[0] = 900;
    y.distances[1] = 2500;
    ResolveLookalikeCandidates(th, grid.data(), AnyBitmap().Query(), y);
    EXPECT_EQ(y.classes[0], classOf({0x0E0D}));

    // A narrow T with sara o second: the two change places.
    const ArtBitmap narrow({"#", "#", "#", "#"});
    // The same list runs with a 1 x 4 and a 3 x 3 bitmap, so width is what separates them. The
    // loop holds addresses, which lets the expectations below tell the two apart by pointer
    // comparison.
    for (const ArtBitmap* b : {&narrow, &AnyBitmap()}) {
        CandidateList t{};
        t.count = 2;
        t.classes[0] = Cls(th, 'T');
        t.classes[1] = classOf({0x0E42});
        t.distances[0] = 900;
        t.distances[1] = 3000;
        ResolveLookalikeCandidates(th, grid.data(), b->Query(), t);
        EXPECT_EQ(t.classes[0], b == &narrow ? classOf({0x0E42}) : Cls(th, 'T'));
        EXPECT_EQ(t.distances[0], b == &narrow ? 3000 : 900);
    }
}

TEST(Lookalike, GreekAccentedLetters) {
    const InstanceId gr = InstanceId::kGr;
    const std::vector<uint8_t> grid(kGridBytes, 0);
    // Upsilon with dialytika whose top band is one accent stroke: upsilon with tonos.
    const ArtBitmap tonos({"...##..", ".......", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."});
    const ArtBitmap dialytika({".#...#.", ".......", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."});
    struct Case {
        const char* what;
        const ArtBitmap* bitmap;
        uint16_t best, partner;
        bool promoted;
    } cases[] = {
        {"one stroke above the gap", &tonos, 0xFB, 0xFD, true},
        {"two dots above the gap", &dialytika, 0xFB, 0xFD, false},
    };
    for (const Case& c : cases) {
        CandidateList l = List(gr, {c.best, c.partner}, {1000, 1100});
        ResolveLookalikeCandidates(gr, grid.data(), c.bitmap->Query(), l);
        EXPECT_EQ(Head(gr, l), c.promoted ? c.partner : c.best) << c.what;
    }
}

// The Arabic list has e at 1.1x and the e grid, a combination that promotes in the English
// instance even under strict, so the unchanged head comes from the instance.
TEST(Lookalike, ArabicAndEmptyListsAreUntouched) {
    CandidateList l = List(InstanceId::kAr, {'c', 'e'}, {1000, 1100});
    ResolveLookalikeCandidates(InstanceId::kAr, EGrid().data(), AnyBitmap().Query(), l);
    EXPECT_EQ(Head(InstanceId::kAr, l), 'c');
    CandidateList empty{};
    ResolveLookalikeCandidates(kEng, EGrid().data(), AnyBitmap().Query(), empty);
    EXPECT_EQ(empty.count, 0);
}

TEST(Lookalike, FailedTemporaryArrayLeavesTheList) {
    CandidateList l = List(kEng, {'F', 'E'}, {1000, 1200});
    const ArtBitmap e({"#######", "#......", "#......", "######.", "#......", "#......", "#######"});
    const std::vector<uint8_t> grid(kGridBytes, 0);
    // The hook must be switched off again before the second call. That call repeats the same list
    // and bitmap and promotes E, which shows that the failed allocation alone held F in place.
    FailDriverAllocationForTests(0);
    ResolveLookalikeCandidates(kEng, grid.data(), e.Query(), l);
    FailDriverAllocationForTests(-1);
    EXPECT_EQ(Head(kEng, l), 'F');
    ResolveLookalikeCandidates(kEng, grid.data(), e.Query(), l);
    EXPECT_EQ(Head(kEng, l), 'E');
}

TEST(GlyphProfiles, SixMeasuresOfOneBitmap) {
    // Stored rows bottom-up: the art's last line is stored row 0.
    const ArtBitmap b({"#..", "...", ".#.", "#.."});
    int16_t top[3], bottom[3];
    // rowCounts starts at 1 to show that the function adds to what is there, while the extents and
    // gaps start uninitialised and so must be written for each entry.
    uint16_t rowCounts[4] = {1, 1, 1, 1}, columnCounts[3] = {}, rowExtents[4], columnExtents[3];
    ColumnBottomGaps(b.bytes.data(), 3, 4, top);
    ColumnTopGaps(b.bytes.data(), 3, 4, bottom);
    RowInkCounts(b.bytes.data(), 3, 4, rowCounts);
    ColumnInkCounts(b.bytes.data(), 3, 4, columnCounts);
    RowInkExtents(b.bytes.data(), 3, 4, rowExtents);
    ColumnInkExtents(b.bytes.data(), 3, 4, columnExtents);
    // Because storage is bottom-up, ColumnBottomGaps yields the gap from the top of the art:
    // column 1 has two blank cells above its ink, and the empty column 2 gives the full height of
    // 4.
    EXPECT_EQ(std::vector<int16_t>(top, top + 3), (std::vector<int16_t>{0, 2, 4}));
    // Counted from the other edge, column 1 has one blank cell under its ink; an empty column
    // again gives 4.
    EXPECT_EQ(std::vector<int16_t>(bottom, bottom + 3), (std::vector<int16_t>{0, 1, 4}));
    EXPECT_EQ(std::vector<uint16_t>(rowCounts, rowCounts + 4), (std::vector<uint16_t>{2, 2, 1, 2}));  // added
    EXPECT_EQ(std::vector<uint16_t>(columnCounts, columnCounts + 3), (std::vector<uint16_t>{2, 1, 0}));
    EXPECT_EQ(std::vector<uint16_t>(rowExtents, rowExtents + 4), (std::vector<uint16_t>{1, 1, 0, 1}));
    // An extent spans first to last ink, blanks included: column 0 has only two ink cells but
    // reaches from row 0 to row 3, hence 4. Without ink it is 0.
    EXPECT_EQ(std::vector<uint16_t>(columnExtents, columnExtents + 3), (std::vector<uint16_t>{4, 1, 0}));
}

}  // namespace
}  // namespace lexiscope::alphabetic
