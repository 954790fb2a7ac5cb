// Look-alike rules of the Central European, Cyrillic and Turkish instances on
// small hand-made lines: the signed-byte dispatch, strokes in digit context,
// O between brackets, the numero sign and the accented O in a number.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/newer_lookalike_rules.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {
namespace {

// A line of glyphs, each with its candidate codes (best first) at distances
// 1000, 1100, 1200, ...; a space in `codes` makes a separator.
struct RuleLine {
    InstanceId id;
    GlyphList list{};
    GlyphRecord* line = nullptr;
    std::vector<GlyphRecord*> glyphs;

    RuleLine(InstanceId instance, const std::vector<std::vector<uint8_t>>& codes) : id(instance) {
        InitClassTables(id);
        EXPECT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, base::Rect16{}, 0);
        line = InsertLineRecord(list, root, nullptr, nullptr, base::Rect16{0, 29, 400, 0}, 0);
        GlyphRecord* prev = nullptr;
        int x = 0;
        for (const auto& c : codes) {
            GlyphRecord* g = InsertGlyphRecord(list, line, prev, nullptr,
                                               base::Rect16{static_cast<int16_t>(x), 29, static_cast<int16_t>(x + 11), 0}, 0);
            x += 16;
            if (c.empty()) {
                g->separator = 1;
            } else {
                g->candidates.count = static_cast<int>(c.size());
                for (size_t i = 0; i < c.size(); ++i) {
                    g->candidates.classes[i] = static_cast<uint16_t>(ClassOfCode(id, c[i]));
                    g->candidates.distances[i] = static_cast<uint16_t>(1000 + 100 * i);
                }
            }
            glyphs.push_back(g);
            prev = g;
        }
    }
    ~RuleLine() { FreeGlyphList(list); }

    // Runs the rules on glyph i; returns its best code and distance.
    std::pair<uint8_t, uint16_t> Run(const ConfusableRuleTraits& traits, size_t i, uint8_t K, uint16_t F, uint8_t L,
                                     uint8_t R) {
        AlphabeticLineContext context;
        context.instance = id;
        GlyphRecord* g = glyphs[i];
        NewerConfusableGlyphRules(traits, context, list, g, g->candidates, K, F, L, R, 30, 12, 0, 0,
                                  LineClassMask(id, 7, 2), 0);
        return {static_cast<uint8_t>(ClassCode(id, g->candidates.classes[0])), g->candidates.distances[0]};
    }
};

TEST(NewerLookalikeRules, OwnLettersNeverReachAsciiRules) {
    // Cyrillic short i (0xE9) has the low seven bits of 'i': read with a
    // descender and a close j it stays; the Latin i becomes j.
    RuleLine cyrillic(InstanceId::kRu, {{0xE9, 'j'}});
    EXPECT_EQ(cyrillic.Run(kCyrillicConfusableRules, 0, 0, kPosDescender, 0, 0).first, 0xE9);
    RuleLine latin(InstanceId::kRu, {{'i', 'j'}});
    EXPECT_EQ(latin.Run(kCyrillicConfusableRules, 0, 0, kPosDescender, 0, 0).first, 'j');
    // A j with a descender stays j; without, an i close enough takes its place.
    RuleLine j1(InstanceId::kTr, {{'j', 'i'}});
    EXPECT_EQ(j1.Run(kTurkishConfusableRules, 0, 0, kPosDescender, 0, 0).first, 'j');
    RuleLine j2(InstanceId::kTr, {{'j', 'i'}});
    EXPECT_EQ(j2.Run(kTurkishConfusableRules, 0, 0, 0, 0, 0).first, 'i');
}

TEST(NewerLookalikeRules, StrokesAndRoundsByTheirNeighbours) {
    // A bar in digit context without a 1 candidate becomes 1 at twice its distance.
    RuleLine bar(InstanceId::kEeu, {{'5'}, {'|', 'l'}, {'7'}});
    const auto [code, distance] = bar.Run(kCentralEuropeanConfusableRules, 1, kContextDigit, 0, kTypeDigit, kTypeDigit);
    EXPECT_EQ(code, '1');
    EXPECT_EQ(distance, 2000);
    EXPECT_EQ(bar.glyphs[1]->candidates.count, 2);
    // O between brackets with untyped neighbours is a zero when 0 is listed.
    RuleLine round(InstanceId::kEeu, {{'('}, {'O', 'o', '0'}, {')'}});
    EXPECT_EQ(round.Run(kCentralEuropeanConfusableRules, 1, 0, 0, 0, 0).first, '0');
    // A zero beside a full stop with untyped neighbours is an O.
    RuleLine zero(InstanceId::kRu, {{'0', 'O'}, {'.'}});
    EXPECT_EQ(zero.Run(kCyrillicConfusableRules, 0, 0, 0, 0, 0).first, 'O');
    // I between two small letters becomes l within ratio 30.
    RuleLine capital(InstanceId::kTr, {{'a'}, {'I', 'l'}, {'a'}});
    EXPECT_EQ(capital.Run(kTurkishConfusableRules, 1, kContextLetter, 0, kTypeLower, kTypeLower).first, 'l');
}

TEST(NewerLookalikeRules, InstanceRules) {
    // Cyrillic numero sign: before a letter its second reading wins, before a digit it stays.
    RuleLine beforeLetter(InstanceId::kRu, {{0xB9, 'N'}, {0xE0}});
    EXPECT_EQ(beforeLetter.Run(kCyrillicConfusableRules, 0, 0, 0, 0, kTypeLower).first, 'N');
    RuleLine beforeDigit(InstanceId::kRu, {{0xB9, 'N'}, {'5'}});
    EXPECT_EQ(beforeDigit.Run(kCyrillicConfusableRules, 0, 0, 0, 0, kTypeDigit).first, 0xB9);
    RuleLine last(InstanceId::kRu, {{'a'}, {0xB9, 'N'}});
    EXPECT_EQ(last.Run(kCyrillicConfusableRules, 1, 0, 0, kTypeLower, 0).first, 'N');
    // The same sign means nothing to the Turkish rules.
    // Central European: an accented O between digits, ink on every row, is a 6.
    RuleLine six(InstanceId::kEeu, {{'5'}, {0xF3, '6'}, {'7'}});
    six.glyphs[1]->bitmap = static_cast<uint8_t*>(DriverMalloc(12 * 30));
    std::fill_n(six.glyphs[1]->bitmap, 12 * 30, uint8_t{0});
    EXPECT_EQ(six.Run(kCentralEuropeanConfusableRules, 1, kContextDigit, 0, kTypeDigit, kTypeDigit).first, '6');
    // With a blank row between accent and body it stays.
    RuleLine accent(InstanceId::kEeu, {{'5'}, {0xF3, '6'}, {'7'}});
    accent.glyphs[1]->bitmap = static_cast<uint8_t*>(DriverMalloc(12 * 30));
    std::fill_n(accent.glyphs[1]->bitmap, 12 * 30, uint8_t{0});
    std::fill_n(accent.glyphs[1]->bitmap + 12 * 20, 12, uint8_t{0xFF});
    EXPECT_EQ(accent.Run(kCentralEuropeanConfusableRules, 1, kContextDigit, 0, kTypeDigit, kTypeDigit).first, 0xF3);
    // Between letters it stays too.
    RuleLine word(InstanceId::kEeu, {{'k'}, {0xF3, '6'}, {'t'}});
    EXPECT_EQ(word.Run(kCentralEuropeanConfusableRules, 1, kContextLetter, 0, kTypeLower, kTypeLower).first, 0xF3);
}

TEST(NewerLookalikeRules, StemAndBarWalkEndsAtAThinTopWiderThanTheRowBelow) {
    // 12 x 30, row 0 at the bottom: a stem 3 wide up to row 19 (S = 30), a
    // bar 8 wide on rows 20..26, then two blank rows.
    constexpr int kW = 12, kH = 30;
    auto glyph = [](bool thinTop) {
        std::vector<uint8_t> bits(kW * kH, 0xFF);
        auto ink = [&](int row, int from, int to) { std::fill(bits.begin() + row * kW + from, bits.begin() + row * kW + to + 1, 0); };
        for (int r = 0; r < 20; ++r) ink(r, 5, 7);
        for (int r = 20; r < 27; ++r) ink(r, 2, 9);
        // A flag tip of 3 pixels on the top row: 3 more than the blank row
        // below, a tenth of S, so the walk ends there with no bar.
        if (thinTop) ink(29, 5, 7);
        return bits;
    };
    const std::vector<uint8_t> plain = glyph(false);
    const StemAndBar bar = MeasureStemAndBar(plain.data(), kW, kH);
    EXPECT_TRUE(bar.ok);
    EXPECT_EQ(bar.S, 30);
    EXPECT_EQ(bar.B, 80);
    const std::vector<uint8_t> tipped = glyph(true);
    EXPECT_FALSE(MeasureStemAndBar(tipped.data(), kW, kH).ok);
}

}  // namespace
}  // namespace lexiscope::alphabetic
