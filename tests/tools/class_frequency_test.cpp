// The trainer's class weights from running text: counts of the characters a
// text holds, and each class's weight from its share of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/train/class_frequency.h"

namespace {

using lexiscope::train::CountProseCharacters;
using lexiscope::train::FrequencyClassWeights;
using lexiscope::train::kClassShareFloor;
using lexiscope::train::ProseCounts;

// Checks the two steps from text to class weights: counting characters in files, and turning
// counts into weights. WriteText makes the small input files for the first step, while the weight
// tests fill ProseCounts by hand, so they do not depend on the counting.
std::string WriteText(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

TEST(ProseCounts, CountsEveryCharacterButSpacesAcrossTheFiles) {
    const std::string a = WriteText("prose_a.txt", "the tee\n");
    const std::string b = WriteText("prose_b.txt", "t\xC3\xA9 e\r\n\tx");  // t, e-acute, e, x
    // The path that does not exist must add nothing and not spoil the counts of the other two
    // files.
    const ProseCounts counts = CountProseCharacters({a, b, ::testing::TempDir() + "no_such_prose.txt"});
    // "the tee" gives 6 characters and the second file 4, where the two bytes of e-acute count as
    // one character under its code point 0xE9.
    EXPECT_EQ(counts.total, 10u);
    EXPECT_EQ(counts.counts.at('t'), 3u);
    EXPECT_EQ(counts.counts.at('e'), 4u);
    EXPECT_EQ(counts.counts.at('h'), 1u);
    EXPECT_EQ(counts.counts.at(0xE9), 1u);
    EXPECT_EQ(counts.counts.at('x'), 1u);
    EXPECT_EQ(counts.counts.count(' '), 0u);
    EXPECT_EQ(counts.counts.count('\n'), 0u);
}

TEST(ClassWeights, ShareOverTheMeanShareToThePower) {
    ProseCounts prose;
    prose.counts = {{'e', 600}, {'t', 300}, {'q', 100}};
    prose.total = 1000;
    // Classes e, t, q and '#' (never met: the floor).
    const std::vector<uint32_t> classes = {'e', 't', 'q', '#'};
    // The mean is taken over the four classes, so the floor standing in for the share of '#' is
    // part of the sum.
    const double mean = (0.6 + 0.3 + 0.1 + kClassShareFloor) / 4;
    struct Row {
        double power;
        std::vector<double> expected;
    };
    // Power 1 keeps the ratio to the mean, 0.5 takes its square root and so draws the weights
    // together, and 0 makes them all 1.
    for (const Row& r : {Row{1.0, {0.6 / mean, 0.3 / mean, 0.1 / mean, kClassShareFloor / mean}},
                         Row{0.5, {std::sqrt(0.6 / mean), std::sqrt(0.3 / mean), std::sqrt(0.1 / mean),
                                   std::sqrt(kClassShareFloor / mean)}},
                         Row{0.0, {1, 1, 1, 1}}}) {
        SCOPED_TRACE(r.power);
        const std::vector<double> w = FrequencyClassWeights(classes, prose, r.power);
        ASSERT_EQ(w.size(), classes.size());
        for (size_t c = 0; c < w.size(); ++c) EXPECT_NEAR(w[c], r.expected[c], 1e-12) << c;
    }
}

TEST(ClassWeights, NoTextWeighsEveryClassAlike) {
    // With a total of 0 there are no shares to take; the weights must be exactly 1, so they are
    // compared without a tolerance.
    const std::vector<double> w = FrequencyClassWeights({'a', 'b'}, ProseCounts{}, 0.5);
    EXPECT_EQ(w, (std::vector<double>{1.0, 1.0}));
}

}  // namespace
