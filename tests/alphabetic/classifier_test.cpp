// Tests of the prototype classifier and model sets: candidate ordering and
// dropping, projection clamping and shifting, exact matches, the two further
// matchers, and the model file format with its refusals at instance load.
#include "engine/alphabetic/classifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_features.h"
#include "engine/alphabetic/model_set.h"
#include "engine/api/engine_reset.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic {
namespace {

// Dequantisation step of the synthetic models: index i stands for (i - 128) * kStep.
constexpr int kStep = 10;

// A model with zero weights and means (every glyph projects to 0) whose class
// c has one prototype at dequantisation index 128 + offsets[c] in every
// dimension, so its recogniser distance is offsets[c] * kStep.
ModelSet DistanceModel(const std::vector<int>& offsets, uint8_t shift = 7) {
    ModelSet m;
    ShapeModelSet(m, shift, std::vector<uint8_t>(offsets.size(), 1));
    for (int i = 0; i < kDequantLevels; ++i) m.dequant[i] = static_cast<int16_t>((i - 128) * kStep);
    for (size_t c = 0; c < offsets.size(); ++c)
        std::fill_n(m.prototypes.begin() + m.prototypeOffsets[c], kProjectedDimensions, uint8_t(128 + offsets[c]));
    return m;
}

// Random weights of a realistic size and a spread dequantisation table.
ModelSet RandomModel(int classes, int protosPerClass, uint8_t shift, uint32_t seed) {
    std::mt19937 rng(seed);
    ModelSet m;
    ShapeModelSet(m, shift, std::vector<uint8_t>(classes, uint8_t(protosPerClass)));
    for (int k = 0; k < kProjectedDimensions; ++k)
        for (int i = 0; i < kFeatureLength; ++i) m.Weight(k, i) = static_cast<int16_t>(int(rng() % 2001) - 1000);
    for (int k = 0; k < kProjectedDimensions; ++k) m.means[k] = int32_t(rng() % 2001) - 1000;
    for (int i = 0; i < kDequantLevels; ++i) m.dequant[i] = static_cast<int16_t>((i - 128) * 97 + (i > 128 ? i : 0));
    for (auto& p : m.prototypes) p = uint8_t(rng());
    return m;
}

std::vector<uint8_t> BlankFeatures() { return std::vector<uint8_t>(kFeatureLength, 0); }

std::vector<std::pair<int, int>> Result(const ClassifierParams& p, int n) {
    std::vector<std::pair<int, int>> r;
    for (int i = 0; i < n; ++i) r.emplace_back(p.candidates[i].classIndex, int(p.candidates[i].distance));
    return r;
}

TEST(Classifier, EqualDistancesKeepSubsetOrderAndFullListDropsTies) {
    //                        class: 0  1  2  3  4  5  6  7  8  9 10 11
    const ModelSet m = DistanceModel({5, 3, 3, 9, 1, 7, 2, 8, 6, 4, 9, 0});
    ClassifierParams p = MakeClassifierParams(m);
    const std::vector<uint8_t> f = BlankFeatures();
    const uint16_t tie[] = {2, 1, 11};
    ASSERT_EQ(MatchPrototypes(p, f.data(), tie, 3), 3);
    EXPECT_EQ(Result(p, 3), (std::vector<std::pair<int, int>>{{11, 0}, {2, 30}, {1, 30}}));

    // Ten classes fill the list; class 10 equals the tenth (class 3, 90) and is dropped.
    const uint16_t eleven[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(MatchPrototypes(p, f.data(), eleven, 11), 10);
    EXPECT_EQ(Result(p, 10), (std::vector<std::pair<int, int>>{
                                 {4, 10}, {6, 20}, {1, 30}, {2, 30}, {9, 40}, {0, 50}, {8, 60}, {5, 70}, {7, 80}, {3, 90}}));
    // A better eleventh pushes the last one out.
    const uint16_t better[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    ASSERT_EQ(MatchPrototypes(p, f.data(), better, 11), 10);
    EXPECT_EQ(p.candidates[0].classIndex, 11);
    EXPECT_EQ(p.candidates[9].classIndex, 7);
}

TEST(Classifier, InsertTopCandidateTable) {
    struct Step {
        uint16_t cls;
        uint32_t distance;
    };
    const struct {
        std::vector<Step> steps;
        int limit;
        std::vector<int> classes;
    } cases[] = {
        {{{1, 50}, {2, 40}, {3, 60}, {4, 40}}, 10, {2, 4, 1, 3}},
        {{{1, 50}, {2, 40}, {3, 60}}, 2, {2, 1}},
        {{{1, 50}, {2, 50}, {3, 50}}, 2, {1, 2}},
        {{{1, 5}}, 0, {}},
    };
    for (const auto& c : cases) {
        MatchCandidate list[kCandidatesKept];
        int32_t n = 0;
        for (const Step& s : c.steps) InsertTopCandidate(n, list, s.cls, s.distance, c.limit);
        std::vector<int> got;
        for (int i = 0; i < n; ++i) got.push_back(list[i].classIndex);
        EXPECT_EQ(got, c.classes);
    }
}

TEST(Classifier, ProjectionShiftsArithmeticallyAndClamps) {
    ModelSet m = DistanceModel({0}, 1);
    std::vector<uint8_t> f = BlankFeatures();
    f[0] = 1;
    f[384] = 2;
    m.Weight(0, 0) = 0;
    m.means[0] = 32768;      // 0 - 32768 = -32768 -> -32767
    m.Weight(1, 0) = 0;
    m.means[1] = -32768;     // +32768 -> 32767
    m.Weight(2, 0) = -3;
    m.means[2] = 0;          // -3 >> 1 = -2 (arithmetic shift, not truncation)
    m.Weight(3, 384) = 7;
    m.means[3] = 5;          // 14 >> 1 - 5 = 2
    m.means[4] = 32767;      // exactly -32767 stays
    m.means[5] = -2000000000;  // far out of range: clamped, no overflow
    ClassifierParams p = MakeClassifierParams(m);
    int16_t projected[kProjectedDimensions];
    ProjectFeatures(projected, p, f.data());
    EXPECT_EQ(projected[0], -32767);
    EXPECT_EQ(projected[1], 32767);
    EXPECT_EQ(projected[2], -2);
    EXPECT_EQ(projected[3], 2);
    EXPECT_EQ(projected[4], -32767);
    EXPECT_EQ(projected[5], 32767);
}

// The projection written out plainly: the 64-bit weighted sum over the 385
// features (none of the padding), shifted, less the mean, clamped.
std::vector<int16_t> PlainProjection(const ModelSet& m, const std::vector<uint8_t>& f) {
    std::vector<int16_t> out(kProjectedDimensions);
    const int shift = std::min<int>(m.projectionShift, kMaxProjectionShift);
    for (int k = 0; k < kProjectedDimensions; ++k) {
        int64_t sum = 0;
        for (int i = 0; i < kFeatureLength; ++i) sum += int64_t{m.Weight(k, i)} * f[size_t(i)];
        const int64_t value = (sum >> shift) - m.means[k];
        out[size_t(k)] = int16_t(std::clamp<int64_t>(value, -kProjectedLimit, kProjectedLimit));
    }
    return out;
}

TEST(Classifier, ProjectionEqualsThePlainWeightedSum) {
    // Weights over the whole 16-bit range, extreme features, large sums of one
    // sign (within 32 bits, as trained models' are), non-zero weights in the
    // padding that must not count, and every shift from 0 to 31.
    const struct Case {
        const char* name;
        int weightLow, weightHigh;  // weights drawn from [low, high]
        int inkFeatures;            // features drawn from 0..255 up to here, 0 after
        bool extremeFeatures;       // features drawn from {0, 255} only
    } cases[] = {
        {"full-range weights", -32768, 32767, kFeatureLength, false},
        {"most negative weights, bright features", -32768, -32768, 200, true},
        {"most positive weights, bright features", 32767, 32767, 200, true},
        {"small weights", -3, 3, kFeatureLength, false},
        {"trained-size weights, extreme features", -1000, 1000, kFeatureLength, true},
    };
    std::mt19937 rng(23);
    for (const Case& c : cases) {
        for (int shift = 0; shift <= 31; shift += 3) {
            SCOPED_TRACE(testing::Message() << c.name << ", shift " << shift);
            ModelSet m;
            ShapeModelSet(m, uint8_t(shift), std::vector<uint8_t>(1, 1));
            const unsigned span = unsigned(c.weightHigh - c.weightLow) + 1;
            for (int k = 0; k < kProjectedDimensions; ++k) {
                for (int i = 0; i < kPaddedFeatureLength; ++i)
                    m.Weight(k, i) = i < kFeatureLength ? int16_t(c.weightLow + int(rng() % span)) : int16_t(32767);
                m.means[k] = int32_t(rng() % 200001) - 100000;
            }
            std::vector<uint8_t> f = BlankFeatures();
            for (int i = 0; i < c.inkFeatures; ++i) f[size_t(i)] = c.extremeFeatures ? (rng() % 2 ? 255 : 0) : uint8_t(rng());
            if (c.extremeFeatures) std::fill_n(f.begin(), std::min(c.inkFeatures, 8), uint8_t(255));
            ClassifierParams p = MakeClassifierParams(m);
            int16_t projected[kProjectedDimensions];
            ProjectFeatures(projected, p, f.data());
            EXPECT_EQ(std::vector<int16_t>(projected, projected + kProjectedDimensions), PlainProjection(m, f));
        }
    }
}

TEST(Classifier, OneClassSubsetReturnsOneCandidate) {
    const ModelSet m = DistanceModel({0, 127, 0});
    ClassifierParams p = MakeClassifierParams(m);
    const std::vector<uint8_t> f = BlankFeatures();
    const uint16_t one[] = {1};
    ASSERT_EQ(MatchPrototypes(p, f.data(), one, 1), 1);
    EXPECT_EQ(p.candidates[0].classIndex, 1);
    EXPECT_EQ(p.candidates[0].distance, 1270u);
    EXPECT_EQ(MatchPrototypes(p, f.data(), one, 0), 0);
    EXPECT_EQ(MatchPrototypes(p, f.data(), one, -3), 0);
    // Classes beyond the model are skipped rather than read out of bounds.
    const uint16_t outside[] = {3, 700};
    EXPECT_EQ(MatchPrototypes(p, f.data(), outside, 2), 0);
}

// Features of the letter 'o' rendered at 20 px.
std::vector<uint8_t> RenderedFeatures(const char* text) {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    const testsupport::TextCoverage t = testsupport::RenderTextCoverage(text, font, 20);
    const testsupport::Box b = t.glyphBoxes.at(0);
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    std::vector<uint8_t> bitmap(size_t(w) * h, 0xFF);
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x)
            if (t.coverage.at(x, y) >= 128) bitmap[size_t(b.bottom - y) * w + (x - b.left)] = 0;
    uint8_t grid[kGridBytes];
    EXPECT_TRUE(NormalizeGlyph64(w, h, bitmap.data(), grid));
    std::vector<uint8_t> f(kFeatureLength);
    ExtractGlyphFeatures(grid, w, h, f.data());
    return f;
}

TEST(Classifier, ProjectionEqualToPrototypeGivesDistanceZero) {
    ModelSet m = RandomModel(8, 3, 7, 99);
    const std::vector<uint8_t> f = RenderedFeatures("o");
    ClassifierParams p = MakeClassifierParams(m);
    int16_t projected[kProjectedDimensions];
    ProjectFeatures(projected, p, f.data());
    // Move the means so that dimension k lands exactly on dequant[index k],
    // and make the second prototype of class 5 hold those indices.
    std::mt19937 rng(3);
    uint8_t* proto = m.prototypes.data() + m.prototypeOffsets[5] + kProjectedDimensions;
    for (int k = 0; k < kProjectedDimensions; ++k) {
        proto[k] = uint8_t(rng());
        m.means[k] += projected[k] - m.dequant[proto[k]];
    }
    p = MakeClassifierParams(m);
    const uint16_t all[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_GE(MatchPrototypes(p, f.data(), all, 8), 1);
    EXPECT_EQ(p.candidates[0].classIndex, 5);
    EXPECT_EQ(p.candidates[0].distance, 0u);
    EXPECT_GT(p.candidates[1].distance, 0u);
}

TEST(Classifier, TwoStageAndAllClassesAgreeWithFullMatch) {
    const ModelSet m = RandomModel(120, 2, 7, 5);
    ClassifierParams p = MakeClassifierParams(m);
    const std::vector<uint8_t> f = RenderedFeatures("e");
    std::vector<uint16_t> subset(120);
    for (int c = 0; c < 120; ++c) subset[c] = uint16_t(119 - c);
    ASSERT_EQ(MatchAllClasses(p, f.data()), 10);
    const auto all = Result(p, 10);
    int16_t projected[kProjectedDimensions];
    ProjectFeatures(projected, p, f.data());
    MatchCandidate list[kCandidatesKept];
    // Small subset: plain full distances.
    ASSERT_EQ(MatchTwoStage(p, projected, subset.data(), 50, list), 10);
    // Large subset: the best of the full match survives the first cut.
    ASSERT_EQ(MatchTwoStage(p, projected, subset.data(), 120, list), 10);
    EXPECT_EQ(list[0].classIndex, all[0].first);
    EXPECT_EQ(int(list[0].distance), all[0].second);
    // MatchPrototypes is MatchAllClasses with the distance shifted by 6.
    ASSERT_EQ(MatchPrototypes(p, f.data(), subset.data(), 120), 10);
    EXPECT_EQ(p.candidates[0].classIndex, all[0].first);
    EXPECT_EQ(int(p.candidates[0].distance), all[0].second >> 6);
    const auto plain = Result(p, 10);
    const std::vector<std::pair<int, int>> plainTwoStage = [&] {
        std::vector<std::pair<int, int>> r;
        for (const MatchCandidate& c : list) r.emplace_back(c.classIndex, int(c.distance));
        return r;
    }();

    // With the prototypes dequantised ahead every matcher gives the same lists.
    ModelSet prepared = m;
    PrepareModelSet(prepared);
    ClassifierParams q = MakeClassifierParams(prepared);
    ASSERT_EQ(MatchPrototypes(q, f.data(), subset.data(), 120), 10);
    EXPECT_EQ(Result(q, 10), plain);
    ASSERT_EQ(MatchAllClasses(q, f.data()), 10);
    EXPECT_EQ(Result(q, 10), all);
    ASSERT_EQ(MatchTwoStage(q, projected, subset.data(), 120, list), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list[i].classIndex, plainTwoStage[i].first);
        EXPECT_EQ(int(list[i].distance), plainTwoStage[i].second);
    }
}

TEST(ModelSet, RoundTripThroughBytesAndFile) {
    const ModelSet m = RandomModel(98, 3, 7, 11);
    const std::vector<uint8_t> bytes = SerializeModelSet(m);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size(), kModelSetHeaderSize + 98 + 98 * 3 * 64 + 49280 + 256 + 512);
    ModelSet back;
    ASSERT_EQ(ParseModelSet(bytes.data(), bytes.size(), back), ModelError::kOk);
    EXPECT_EQ(back.classCount, 98);
    EXPECT_EQ(back.projectionShift, 7);
    EXPECT_EQ(back.prototypes, m.prototypes);
    EXPECT_EQ(back.weights, m.weights);
    EXPECT_EQ(back.means, m.means);
    EXPECT_EQ(back.dequant, m.dequant);
    EXPECT_EQ(back.prototypeOffsets[2], 2u * 3 * 64);
    // Little-endian on disk: the first weight sits right after the prototypes.
    const size_t w0 = kModelSetHeaderSize + 98 + 98 * 3 * 64;
    EXPECT_EQ(int16_t(bytes[w0] | bytes[w0 + 1] << 8), m.Weight(0, 0));

    const std::string path = "classifier_test_model.lxms";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    ModelSet fromFile;
    EXPECT_EQ(ReadModelSetFile(path.c_str(), fromFile), ModelError::kOk);
    EXPECT_EQ(fromFile.weights, m.weights);
    EXPECT_EQ(ReadModelSetFile("no/such/model.lxms", fromFile), ModelError::kFileUnreadable);
    std::remove(path.c_str());
}

TEST(ModelSet, MalformedFilesAreRefused) {
    const ModelSet m = RandomModel(4, 2, 7, 1);
    const std::vector<uint8_t> good = SerializeModelSet(m);
    const size_t countsAt = kModelSetHeaderSize;
    const size_t dequantAt = good.size() - 512;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ModelError expected;
    };
    std::vector<Case> cases;
    auto edited = [&](auto edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        return b;
    };
    cases.push_back({"one byte short", edited([](auto& b) { b.pop_back(); }), ModelError::kWrongSize});
    cases.push_back({"one byte long", edited([](auto& b) { b.push_back(0); }), ModelError::kWrongSize});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), ModelError::kTooShort});
    cases.push_back({"magic", edited([](auto& b) { b[0] = 'X'; }), ModelError::kBadMagic});
    cases.push_back({"version", edited([](auto& b) { b[4] = 2; }), ModelError::kBadVersion});
    cases.push_back({"dimensions", edited([](auto& b) { b[24] = 32; }), ModelError::kBadDimensions});
    cases.push_back({"no classes", edited([](auto& b) { b[8] = 0; }), ModelError::kBadClassCount});
    cases.push_back({"huge class count", edited([](auto& b) { b[11] = 0x7F; }), ModelError::kBadClassCount});
    cases.push_back({"prototype total beyond 10 per class", edited([](auto& b) { b[12] = 41; }),
                     ModelError::kBadPrototypeCount});
    cases.push_back({"shift", edited([](auto& b) { b[16] = 32; }), ModelError::kBadShift});
    cases.push_back({"class without prototypes",
                     edited([&](auto& b) { b[countsAt + 1] = 0; b[countsAt + 2] = 4; }), ModelError::kZeroPrototypes});
    cases.push_back({"eleven prototypes", edited([&](auto& b) { b[countsAt + 3] = 11; }),
                     ModelError::kTooManyPrototypes});
    cases.push_back({"counts do not add up", edited([&](auto& b) { b[countsAt] = 3; }), ModelError::kPrototypeTotal});
    cases.push_back({"dequantisation repeats a value", edited([&](auto& b) {
                         b[dequantAt + 2 * 100] = b[dequantAt + 2 * 99];
                         b[dequantAt + 2 * 100 + 1] = b[dequantAt + 2 * 99 + 1];
                     }),
                     ModelError::kDequantNotIncreasing});
    for (const Case& c : cases) {
        ModelSet out;
        out.classCount = 99;
        EXPECT_EQ(ParseModelSet(c.bytes.data(), c.bytes.size(), out), c.expected) << c.what;
        EXPECT_EQ(out.classCount, 0) << c.what;
        EXPECT_STRNE(ModelErrorMessage(c.expected), "") << c.what;
    }
    EXPECT_EQ(ParseModelSet(nullptr, 0, *std::make_unique<ModelSet>()), ModelError::kTooShort);
    // The writer refuses what the reader would refuse.
    ModelSet bad = m;
    bad.dequant[7] = bad.dequant[6];
    EXPECT_TRUE(SerializeModelSet(bad).empty());
}

TEST(ModelSet, InstanceLoadsOnlyMatchingValidSets) {
    api::ResetEngineStateForTests();
    const std::vector<uint8_t> eng1 = SerializeModelSet(RandomModel(98, 1, 7, 1));
    const std::vector<uint8_t> eng2 = SerializeModelSet(RandomModel(98, 1, 7, 2));
    ASSERT_GT(eng2.size(), 3u);
    const std::vector<uint8_t> broken(eng2.begin(), eng2.end() - 3);
    EXPECT_EQ(LoadInstanceModelSets(InstanceId::kEng, eng1.data(), eng1.size(), broken.data(), broken.size()),
              ModelError::kWrongSize);
    EXPECT_FALSE(StateOf(InstanceId::kEng).modelsLoaded);
    // Eng needs both sets.
    EXPECT_EQ(LoadInstanceModelSets(InstanceId::kEng, eng1.data(), eng1.size(), nullptr, 0),
              ModelError::kShapeMismatch);
    EXPECT_FALSE(StateOf(InstanceId::kEng).modelsLoaded);
    ASSERT_EQ(LoadInstanceModelSets(InstanceId::kEng, eng1.data(), eng1.size(), eng2.data(), eng2.size()),
              ModelError::kOk);
    EXPECT_TRUE(StateOf(InstanceId::kEng).modelsLoaded);
    EXPECT_EQ(StateOf(InstanceId::kEng).secondModel.classCount, 98);
    ASSERT_NE(InstanceModel(InstanceId::kEng, true), nullptr);
    EXPECT_EQ(MakeClassifierParams(*InstanceModel(InstanceId::kEng, true)).projectionShift, 7);
    // A set of the wrong shape does not load the letters-and-digits instance
    // (62 classes, shift 6) and leaves it unloaded.
    const std::vector<uint8_t> alnumSecond = SerializeModelSet(RandomModel(14, 1, 7, 4));
    EXPECT_EQ(LoadInstanceModelSets(InstanceId::kAlnum, eng1.data(), eng1.size(), alnumSecond.data(),
                                    alnumSecond.size()),
              ModelError::kShapeMismatch);
    EXPECT_FALSE(StateOf(InstanceId::kAlnum).modelsLoaded);
    const std::vector<uint8_t> alnum = SerializeModelSet(RandomModel(62, 1, 6, 3));
    EXPECT_EQ(LoadInstanceModelSets(InstanceId::kAlnum, alnum.data(), alnum.size(), alnumSecond.data(),
                                    alnumSecond.size()),
              ModelError::kOk);
    // One-set instances refuse a second set.
    const std::vector<uint8_t> tr = SerializeModelSet(RandomModel(106, 1, 7, 6));
    EXPECT_EQ(LoadInstanceModelSets(InstanceId::kTr, tr.data(), tr.size(), tr.data(), tr.size()),
              ModelError::kShapeMismatch);
    EXPECT_EQ(LoadInstanceModelSets(InstanceId::kTr, tr.data(), tr.size(), nullptr, 0), ModelError::kOk);
    EXPECT_NE(InstanceModel(InstanceId::kTr, false), nullptr);
    EXPECT_EQ(InstanceModel(InstanceId::kTr, true), nullptr);
    EXPECT_EQ(InstanceModel(InstanceId::kGr, false), nullptr);  // never loaded
    api::ResetEngineStateForTests();
}

}  // namespace
}  // namespace lexiscope::alphabetic
