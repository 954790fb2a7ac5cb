// The model trainer's material for the sets of other scripts: screen lines
// between the set's own letters, screen samples only from faces that draw
// the class and its neighbours, and the wider family list's faces drawn for
// a set only when they draw every letter asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/render/render.h"
#include "tools/train/glyph_samples.h"
#include "tools/train/screen_samples.h"

namespace {

namespace ts = lexiscope::testsupport;
namespace train = lexiscope::train;

// The code points of a UTF-8 string.
std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : (c & 0x0F);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out += cp;
        i += size_t(n);
    }
    return out;
}

TEST(ScreenContext, ClassBetweenNeighboursOfTheGivenLetters) {
    const struct {
        const char* name;
        uint32_t codePoint;
        std::u32string letters;
        std::u32string pool;  // where every neighbour must come from
    } cases[] = {
        {"Greek omega between Greek letters", 0x3C9, U"\u03b1\u03bf\u03b5", U"\u03b1\u03bf\u03b5"},
        {"Cyrillic ya between Cyrillic letters", 0x44F, U"\u043e\u0435", U"\u043e\u0435"},
        {"a digit between digits whatever the letters", '7', U"\u03b1\u03bf", U"0123456789"},
        {"English letters by default", 0xE9, train::kScreenNeighbourLetters, train::kScreenNeighbourLetters},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> targets;
        const std::u32string text = Decode(train::ScreenContext(c.codePoint, 12345, targets, c.letters));
        ASSERT_EQ(targets.size(), size_t(train::kScreenRenders));
        ASSERT_EQ(text.size(), size_t(4 * train::kScreenRenders - 1));  // "xCy xCy"
        for (size_t r = 0; r < targets.size(); ++r) {
            const size_t at = size_t(targets[r]);
            EXPECT_EQ(at, 4 * r + 1);
            EXPECT_EQ(uint32_t(text[at]), c.codePoint);
            EXPECT_NE(c.pool.find(text[at - 1]), std::u32string::npos);
            EXPECT_NE(c.pool.find(text[at + 1]), std::u32string::npos);
            if (r > 0) {
                EXPECT_EQ(text[at - 2], U' ');
            }
        }
    }
}

// Screen samples of the classes {omega, a} in a face with the given
// neighbour letters: how many of each class.
std::pair<size_t, size_t> ScreenSampleCounts(const char* file, const std::u32string& letters) {
    const ts::FontFace face(train::FacePath(file));
    train::SampleSet s;
    train::AddScreenSamples({0x3C9, 'a'}, face, 7, s, letters);
    for (uint8_t v : s.variants) EXPECT_EQ(v, uint8_t(train::Variant::kScreen));
    return {size_t(std::count(s.labels.begin(), s.labels.end(), 0)),
            size_t(std::count(s.labels.begin(), s.labels.end(), 1))};
}

TEST(AddScreenSamples, OnlyClassesAndNeighboursTheFaceDraws) {
    for (const char* file : {"DejaVuSans.ttf", "Karla-Regular.otf"})
        if (train::FacePath(file).empty()) GTEST_SKIP() << file << " is not installed";
    const std::u32string greek = U"\u03b1\u03bf\u03b5\u03b9";
    // DejaVu Sans draws both classes between Greek letters; at least one
    // sample per class and screen size.
    const auto dejavu = ScreenSampleCounts("DejaVuSans.ttf", greek);
    EXPECT_GE(dejavu.first, train::kScreenSizes.size());
    EXPECT_GE(dejavu.second, train::kScreenSizes.size());
    // Karla has no Greek: no neighbour it draws, so no sample at all; with
    // Latin neighbours only the Latin class.
    EXPECT_EQ(ScreenSampleCounts("Karla-Regular.otf", greek), std::make_pair(size_t(0), size_t(0)));
    const auto karla = ScreenSampleCounts("Karla-Regular.otf", U"aeino");
    EXPECT_EQ(karla.first, 0u);
    EXPECT_GE(karla.second, train::kScreenSizes.size());
}

TEST(RequestFacePaths, WiderFacesOnlyWhenTheyDrawEveryLetterAskedFor) {
    const char* const kWithGreek = "OpenSans-Regular.ttf";  // a wider-list face with Greek
    const char* const kLatinOnly = "Karla-Regular.otf";     // a wider-list face without
    const char* const kBase = "DejaVuSans.ttf";             // a face of every set
    for (const char* file : {kWithGreek, kLatinOnly, kBase})
        if (train::FacePath(file).empty()) GTEST_SKIP() << file << " is not installed";
    const struct {
        const char* name;
        bool englishFaces;
        std::vector<uint32_t> letters;
        bool withGreek, latinOnly;
    } cases[] = {
        {"no wider faces", false, {}, false, false},
        {"the English classes: every wider face", true, {}, true, true},
        {"Greek letters: the faces drawing them", false, {0x3B1, 0x3C9, 0x3AC}, true, false},
        {"Latin letters with accents: both", false, {'a', 0xE9, 0x159}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        train::SampleRequest req;
        req.englishFaces = c.englishFaces;
        req.widerFaceLetters = c.letters;
        const std::vector<std::string> paths = train::RequestFacePaths(req);
        auto has = [&](const char* file) {
            return std::find(paths.begin(), paths.end(), train::FacePath(file)) != paths.end();
        };
        EXPECT_TRUE(has(kBase));
        EXPECT_EQ(has(kWithGreek), c.withGreek);
        EXPECT_EQ(has(kLatinOnly), c.latinOnly);
    }
}

}  // namespace
