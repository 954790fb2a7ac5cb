// Trained model sets embedded in the engine: every shipped set loads into its
// instance with the instance's shape, the embedded bytes are those of
// data/models/, and glyphs rendered from fonts the trainer never saw are read
// correctly, on the distance scale the later recogniser stages assume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/glyph_features.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/instances.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/image/binarize.h"
#include "tools/render/render.h"

namespace al = lexiscope::alphabetic;
namespace ts = lexiscope::testsupport;

namespace {

struct ShippedSet {
    al::InstanceId id;
    bool second;
    const char* file;
};

const ShippedSet kShipped[] = {
    {al::InstanceId::kEng, false, "eng"},     {al::InstanceId::kEng, true, "eng2"},
    {al::InstanceId::kAlnum, false, "alnum"}, {al::InstanceId::kAlnum, true, "alnum2"},
    {al::InstanceId::kWeu, false, "weu"},     {al::InstanceId::kEeu, false, "eeu"},
    {al::InstanceId::kTr, false, "tr"},       {al::InstanceId::kGr, false, "gr"},
    {al::InstanceId::kRu, false, "ru"},       {al::InstanceId::kVi, false, "vi"},
};

class TrainedModelsTest : public ::testing::Test {
protected:
    void SetUp() override { lexiscope::api::ResetEngineStateForTests(); }
    void TearDown() override { lexiscope::api::ResetEngineStateForTests(); }
};

// A rendered character cut to its ink box: bottom-up rows, 0 ink, 0xFF paper.
struct Glyph {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Paper and ink grey of the blurred renders, as the line tests draw them.
constexpr uint8_t kPaperGrey = 235;
constexpr uint8_t kInkGrey = 25;

// Binarises a grey canvas with the engine's own binariser (ink 0, paper 255);
// an empty image when the binariser refuses it.
ts::GreyImage EngineBinarise(const ts::GreyImage& grey) {
    lexiscope::base::DibImage source(ts::GreyToDib8(grey)), output;
    const lexiscope::image::ClipPoint a{0, 0}, b{grey.width - 1, grey.height - 1};
    const int64_t work = lexiscope::image::BinarizeDib(source.Mutable(), nullptr, nullptr, a, b, false);
    if (work <= 0) return {};
    std::vector<uint8_t> buffer(static_cast<size_t>(work));
    if (!lexiscope::base::CreateDib(output.Mutable(), grey.width, grey.height, 1, 300, 300)) return {};
    if (lexiscope::image::BinarizeDib(source.Mutable(), output.Mutable(), buffer.data(), a, b, false) != 0) return {};
    return ts::DibToGrey(output.Record());
}

// Renders one character (UTF-8) at pixelSize and cuts it to the union box of
// all its ink. A clean render is cut at half coverage; a blurred one is drawn
// between two n's in grey, blurred, binarised by the engine as every camera
// line is, and cut between the boxes of its neighbours.
Glyph RenderGlyph(const std::string& utf8, const std::string& font, int pixelSize, int blur = 0) {
    Glyph g;
    ts::GreyImage bin;
    ts::Box box;
    if (blur == 0) {
        const int side = pixelSize * 3;
        bin = ts::RenderTextImage(utf8, font, pixelSize, side, side, pixelSize / 2, pixelSize / 2);
        box = ts::InkBox(bin, 128);
    } else {
        const ts::TextCoverage cov = ts::RenderTextCoverage("n" + utf8 + "n", font, pixelSize);
        if (cov.glyphBoxes.size() != 3) return g;
        const int margin = pixelSize / 2 + 4;
        ts::GreyImage canvas(cov.coverage.width + 2 * margin, cov.coverage.height + 2 * margin, kPaperGrey);
        ts::DrawCoverage(canvas, cov, margin, margin, kInkGrey, kPaperGrey);
        bin = EngineBinarise(ts::Blur(canvas, blur));
        if (bin.pixels.empty()) return g;
        // The character's window: its own box grown by the blur, short of
        // where the blur spreads its neighbours' ink.
        const ts::Box& own = cov.glyphBoxes[1];
        const int spread = blur + 1;
        const int left = std::max(own.left - spread, std::min(own.left, cov.glyphBoxes[0].right + spread + 1));
        const int right = std::min(own.right + spread, std::max(own.right, cov.glyphBoxes[2].left - spread - 1));
        box = {};
        for (int y = std::max(0, own.top - blur - 1 + margin);
             y <= std::min(bin.height - 1, own.bottom + blur + 1 + margin); ++y)
            for (int x = left + margin; x <= right + margin; ++x)
                if (bin.at(x, y) < 128) {
                    if (box.empty()) box = {x, y, x, y};
                    box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
                }
    }
    if (box.empty()) return g;
    g.width = box.right - box.left + 1;
    g.height = box.bottom - box.top + 1;
    g.pixels.assign(size_t(g.width) * g.height, 0xFF);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (bin.at(box.left + x, box.bottom - y) < 128) g.pixels[size_t(y) * g.width + x] = 0;
    return g;
}

// The recogniser's shape category of a w x h glyph on a line whose typical
// glyph is W x H: narrow, flat mark, small mark or any.
uint16_t ShapeCategory(int w, int h, int W, int H) {
    if (2 * h > H) return (2 * w < W && 3 * w < h) ? al::kShapeNarrow : 0;
    return 2 * w > W ? al::kShapeFlatMark : al::kShapeSmallMark;
}

// Typical glyph box of a line in this font and size: the median box of the
// lower-case letters.
void TypicalSize(const std::string& font, int size, int blur, int& W, int& H) {
    std::vector<int> ws, hs;
    for (char ch = 'a'; ch <= 'z'; ++ch) {
        const Glyph g = RenderGlyph(std::string(1, ch), font, size, blur);
        ws.push_back(g.width), hs.push_back(g.height);
    }
    std::sort(ws.begin(), ws.end());
    std::sort(hs.begin(), hs.end());
    W = ws[ws.size() / 2], H = hs[hs.size() / 2];
}

// Candidates of a glyph against the classes the recogniser would compare it
// with (the subset of its shape category, every language admitted).
int Classify(al::InstanceId id, const al::ModelSet& model, const Glyph& g, int W, int H,
             al::ClassifierParams& params) {
    al::GlyphGrid64 grid;
    if (!al::NormalizeGlyph64(g.width, g.height, g.pixels.data(), grid)) return -1;
    uint8_t features[al::kFeatureLength];
    al::ExtractGlyphFeatures(grid, g.width, g.height, features);
    const std::vector<uint16_t> everyClass(size_t(model.classCount), 0xFFFF);
    al::ClassMask mask;
    mask.maskByte = uint8_t(0xFF & ~al::kAlnumSecondSetMask);
    mask.requestTable = everyClass.data();
    mask.maskWord = 0xFFFF;
    const al::GlyphQuery query{uint16_t(g.width), uint16_t(g.height), ShapeCategory(g.width, g.height, W, H),
                               g.pixels.data()};
    std::vector<uint16_t> subset(size_t(model.classCount));
    const int n = al::SelectCandidateClasses(id, query, subset.data(), mask);
    params = al::MakeClassifierParams(model);
    return al::MatchPrototypes(params, features, subset.data(), int16_t(n));
}

bool SameGroup(al::InstanceId id, int truth, int other) {
    if (truth == other) return true;
    const al::ConfusionGroups& g = al::StateOf(id).confusion;
    for (int p = 0; p < g.partnerCounts[size_t(truth)]; ++p)
        if (g.partners[size_t(truth)][size_t(p)] == other) return true;
    return false;
}

// Unicode code point of a class's output code.
uint32_t ClassCodePoint(al::InstanceId id, int cls) {
    const uint16_t code = al::ClassCode(id, cls);
    const char* page = nullptr;
    switch (al::TraitsOf(id).codeForm) {
        case al::CodeForm::kWindows1252: page = "CP1252"; break;
        case al::CodeForm::kWindows1250: page = "CP1250"; break;
        case al::CodeForm::kWindows1251: page = "CP1251"; break;
        case al::CodeForm::kWindows1253: page = "CP1253"; break;
        case al::CodeForm::kWindows1254: page = "CP1254"; break;
        default: return code;
    }
    if (code < 0x80) return code;
    return ts::CodePageByteToUnicode(page, uint8_t(code));
}

std::string Utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) s += char(cp);
    else if (cp < 0x800) s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
    else s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    return s;
}

TEST_F(TrainedModelsTest, EveryShippedSetLoadsWithItsInstanceShape) {
    for (const ShippedSet& s : kShipped) {
        SCOPED_TRACE(s.file);
        const al::EmbeddedBytes bytes = al::EmbeddedModelSet(s.id, s.second);
        ASSERT_GT(bytes.size, 0u);
        EXPECT_STREQ(al::EmbeddedModelName(s.id, s.second), s.file);
        al::ModelSet model;
        ASSERT_EQ(al::ParseModelSet(bytes.data, bytes.size, model), al::ModelError::kOk);
        const al::ModelSetShape shape = s.second ? al::TraitsOf(s.id).second : al::TraitsOf(s.id).primary;
        EXPECT_EQ(model.classCount, shape.classCount);
        EXPECT_EQ(model.projectionShift, shape.projectionShift);
        EXPECT_EQ(model.prototypeCount, shape.trainedPrototypes);
        if (!s.second) {
            EXPECT_EQ(al::LoadEmbeddedModelSets(s.id), al::ModelError::kOk);
            ASSERT_NE(al::InstanceModel(s.id, false), nullptr);
            EXPECT_EQ(al::InstanceModel(s.id, false)->classCount, shape.classCount);
        }
    }
}

TEST_F(TrainedModelsTest, EmbeddedBytesAreTheCommittedFiles) {
    for (const ShippedSet& s : kShipped) {
        SCOPED_TRACE(s.file);
        std::ifstream in(std::string(LEXISCOPE_SOURCE_DIR) + "/data/models/" + s.file + ".lxm", std::ios::binary);
        ASSERT_TRUE(in.good());
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const al::EmbeddedBytes bytes = al::EmbeddedModelSet(s.id, s.second);
        ASSERT_EQ(bytes.size, file.size());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes.data));
    }
}

TEST_F(TrainedModelsTest, InstancesWithoutTrainedSetsReportThem) {
    // Sets not shipped yet (Arabic, Thai) are empty and refuse to load.
    for (al::InstanceId id : {al::InstanceId::kAr, al::InstanceId::kTh}) {
        if (al::EmbeddedModelSet(id, false).size > 0) continue;
        EXPECT_EQ(al::LoadEmbeddedModelSets(id), al::ModelError::kFileUnreadable);
        EXPECT_EQ(al::InstanceModel(id, false), nullptr);
    }
    EXPECT_EQ(al::EmbeddedModelName(al::InstanceId::kRu, true), nullptr);
    EXPECT_EQ(al::EmbeddedModelSet(al::InstanceId::kRu, true).size, 0u);
}

// How far behind the best the nearest class outside the letter's look-alike
// group stays: more than 1.7 times.
constexpr uint32_t kFarBehindNumerator = 17;
constexpr uint32_t kFarBehindDenominator = 10;

TEST_F(TrainedModelsTest, DejaVuSansLettersReadHello) {
    // Each letter alone: its best class is the letter or a look-alike of it
    // (l and the vertical bar, o and O differ only in size and position, which
    // the later line passes judge), and the letter itself is a close candidate.
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    const al::InstanceId eng = al::InstanceId::kEng;
    al::InitClassTables(eng);
    ASSERT_EQ(al::LoadEmbeddedModelSets(eng), al::ModelError::kOk);
    const al::ModelSet& model = *al::InstanceModel(eng, false);
    int W = 0, H = 0;
    TypicalSize(font, 28, 0, W, H);
    std::string read;
    for (char ch : std::string("hello")) {
        SCOPED_TRACE(ch);
        const Glyph g = RenderGlyph(std::string(1, ch), font, 28);
        al::ClassifierParams params;
        const int n = Classify(eng, model, g, W, H, params);
        ASSERT_GT(n, 0);
        const int truth = al::ClassOfCode(eng, uint8_t(ch));
        const int best = params.candidates[0].classIndex;
        EXPECT_TRUE(SameGroup(eng, truth, best)) << char(al::ClassCode(eng, best));
        EXPECT_LT(params.candidates[0].distance, 1700u);
        int rank = -1;
        for (int i = 0; i < n; ++i)
            if (params.candidates[i].classIndex == truth) rank = i;
        ASSERT_GE(rank, 0);
        EXPECT_LT(params.candidates[rank].distance, params.candidates[0].distance + 300u);
        // The first candidate outside the look-alike group is far behind.
        for (int i = 0; i < n; ++i)
            if (!SameGroup(eng, truth, params.candidates[i].classIndex)) {
                EXPECT_GT(kFarBehindDenominator * params.candidates[i].distance,
                          kFarBehindNumerator * params.candidates[0].distance);
                break;
            }
        // The reading with look-alike ties given to the letter's own class.
        read += char(al::ClassCode(eng, SameGroup(eng, truth, best) ? truth : best));
    }
    EXPECT_EQ(read, "hello");
}

// Median distance of the correct class on this sample (clean and blurred
// glyphs): the scale the recogniser's thresholds (1700, 2500, 3300) assume.
constexpr uint32_t kCorrectMedianLow = 600;
constexpr uint32_t kCorrectMedianHigh = 1700;

// A small fixed sample of held-out glyphs per set: each class of the set that
// the font draws, at two sizes, clean and blurred.
struct HeldOutCase {
    al::InstanceId id;
    const char* font;
    double minTop1;       // percent, look-alike confusions counted as correct
    bool ownLettersOnly;  // only the instance's own letters (classes 94 on)
};

TEST_F(TrainedModelsTest, HeldOutFontsAreReadAccurately) {
    const HeldOutCase cases[] = {
        // Measured: English 98.8 %, Greek 99.3 %, Russian 99.6 %, Central European 98.5 %.
        {al::InstanceId::kEng, "LiberationSerif-Regular.ttf", 97.0, false},
        {al::InstanceId::kGr, "LiberationSerif-Regular.ttf", 96.0, true},
        {al::InstanceId::kRu, "LiberationSerif-Regular.ttf", 97.0, true},
        {al::InstanceId::kEeu, "LiberationSerif-Regular.ttf", 96.0, true},
    };
    for (const HeldOutCase& c : cases) {
        SCOPED_TRACE(al::ProfileOf(c.id).name);
        const std::string font = ts::FindFont(c.font);
        ASSERT_FALSE(font.empty());
        al::InitClassTables(c.id);
        ASSERT_EQ(al::LoadEmbeddedModelSets(c.id), al::ModelError::kOk);
        const al::ModelSet& model = *al::InstanceModel(c.id, false);
        int total = 0, right = 0;
        std::map<int, std::pair<int, int>> typical;  // size and blur -> typical W, H
        std::vector<uint32_t> correct, wrong;
        for (int cls = 0; cls < model.classCount; ++cls) {
            const uint8_t type = al::StateOf(c.id).charTypes[size_t(cls)];
            if ((type & (al::kCharLetter | al::kCharDigit)) == 0) continue;
            if (c.ownLettersOnly && cls < al::kSharedClassCount) continue;
            const uint32_t cp = ClassCodePoint(c.id, cls);
            ASSERT_NE(cp, 0u) << cls;
            for (int size : {20, 34})
                for (int blur : {0, 1}) {
                    const Glyph g = RenderGlyph(Utf8(cp), font, size, blur);
                    const int key = size * 2 + blur;
                    if (!typical.count(key)) TypicalSize(font, size, blur, typical[key].first, typical[key].second);
                    al::ClassifierParams params;
                    ASSERT_GT(Classify(c.id, model, g, typical[key].first, typical[key].second, params), 0);
                    ++total;
                    right += SameGroup(c.id, cls, params.candidates[0].classIndex);
                    // Distances of the true class and of the best class outside its group.
                    for (int i = 0; i < al::kCandidatesKept; ++i)
                        if (params.candidates[i].classIndex == cls) {
                            correct.push_back(params.candidates[i].distance);
                            break;
                        }
                    for (int i = 0; i < al::kCandidatesKept; ++i)
                        if (!SameGroup(c.id, cls, params.candidates[i].classIndex)) {
                            wrong.push_back(params.candidates[i].distance);
                            break;
                        }
                }
        }
        ASSERT_GT(total, 0);
        std::printf("%s: %d of %d held-out glyphs read (%.1f %%)\n", al::ProfileOf(c.id).name, right, total,
                    100.0 * right / total);
        EXPECT_GE(100.0 * right / total, c.minTop1) << right << " of " << total;
        // The distance scale the later passes' thresholds assume.
        ASSERT_FALSE(correct.empty());
        ASSERT_FALSE(wrong.empty());
        std::sort(correct.begin(), correct.end());
        std::sort(wrong.begin(), wrong.end());
        const uint32_t correctMedian = correct[correct.size() / 2], wrongMedian = wrong[wrong.size() / 2];
        std::printf("  median distance: correct class %u, best wrong class %u\n", correctMedian, wrongMedian);
        EXPECT_GE(correctMedian, kCorrectMedianLow);
        EXPECT_LE(correctMedian, kCorrectMedianHigh);
        EXPECT_GE(wrongMedian * 4, correctMedian * 5);  // the best wrong class 25 % or more behind
    }
}

}  // namespace
