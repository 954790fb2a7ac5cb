// Fixtures of the classification and line-metric tests: lines of glyph
// records made from boxes and candidate lists alone, hand-drawn glyph
// bitmaps, and scripted model sets whose distances do not depend on the
// glyph (every class at a distance the test chooses).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/model_set.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/image/binarize.h"
#include "tests/alphabetic/scripted_models.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic::testing {

// One glyph of a synthetic line: box (rows grow upward) and candidates.
struct GlyphSpec {
    int16_t left, top, right, bottom;
    std::vector<uint16_t> classes = {};
    std::vector<uint16_t> distances = {};
    bool separator = false;
};

// A line under one root, built from specs; owns its pool.
class SyntheticLine {
  public:
    explicit SyntheticLine(const std::vector<GlyphSpec>& glyphs) {
        EXPECT_TRUE(InitGlyphList(list_, 64, 32));
        root_ = InsertRootRecord(list_, nullptr, nullptr, Rect16{0, 100, 1000, 0}, 0);
        line_ = InsertLineRecord(list_, root_, nullptr, nullptr, Rect16{0, 100, 1000, 0}, 0);
        GlyphRecord* prev = nullptr;
        for (const GlyphSpec& s : glyphs) {
            GlyphRecord* g = InsertGlyphRecord(list_, line_, prev, nullptr, Rect16{s.left, s.top, s.right, s.bottom}, 0);
            g->separator = s.separator ? 1 : 0;
            g->positionFlags = 0;
            g->flagsSource = 0;
            g->candidates.count = static_cast<uint16_t>(s.classes.size());
            for (size_t i = 0; i < s.classes.size() && i < kMaxCandidates; ++i) {
                g->candidates.classes[i] = s.classes[i];
                g->candidates.distances[i] = i < s.distances.size() ? s.distances[i] : 1000;
            }
            prev = g;
        }
    }
    GlyphRecord* line() { return line_; }
    GlyphList& list() { return list_; }
    GlyphRecord* at(int i) {
        GlyphRecord* g = line_->firstChild;
        while (i-- > 0 && g != nullptr) g = g->next;
        return g;
    }
    int size() const {
        int n = 0;
        for (GlyphRecord* g = line_->firstChild; g != nullptr; g = g->next) ++n;
        return n;
    }

  private:
    GlyphList list_;
    GlyphRecord* root_ = nullptr;
    GlyphRecord* line_ = nullptr;
};

// Gives a glyph a bitmap of its box's size, every pixel ink (the record owns
// it, as the line passes' records do).
inline void GiveInkBitmap(GlyphRecord& g) {
    const size_t bytes = static_cast<size_t>(g.right - g.left + 1) * static_cast<size_t>(g.top - g.bottom + 1);
    std::free(g.bitmap);
    g.bitmap = static_cast<uint8_t*>(std::malloc(bytes));
    std::memset(g.bitmap, 0, bytes);
}

// Class of a character in an instance.
inline uint16_t Cls(InstanceId id, uint16_t code) { return static_cast<uint16_t>(ClassOfCode(id, code)); }

// A glyph's readings: its candidate characters (in the instance's code page),
// best first, " " for a separator, and the distances given for the first of
// them.
struct GlyphReadings {
    std::string chars;
    std::vector<uint16_t> distances = {};
};

// Glyphs by class for instance `id`, 8 wide and 10 apart; a candidate without
// a given distance is at 1000 + step x its index.
inline std::vector<GlyphSpec> ReadingsLine(InstanceId id, const std::vector<GlyphReadings>& glyphs,
                                           uint16_t step = 100) {
    std::vector<GlyphSpec> specs;
    int16_t x = 0;
    for (const GlyphReadings& g : glyphs) {
        GlyphSpec s{x, 20, static_cast<int16_t>(x + 8), 0};
        if (g.chars == " ") {
            s.separator = true;
        } else {
            for (size_t i = 0; i < g.chars.size(); ++i) {
                s.classes.push_back(Cls(id, static_cast<uint8_t>(g.chars[i])));
                s.distances.push_back(i < g.distances.size() ? g.distances[i] : static_cast<uint16_t>(1000 + step * i));
            }
        }
        specs.push_back(s);
        x = static_cast<int16_t>(x + 10);
    }
    return specs;
}

// Glyphs by class for instance `id`: each a string of candidate characters,
// best first, at distances 1000, 1100, ...; " " a separator.
inline std::vector<GlyphSpec> ClassLine(InstanceId id, const std::vector<std::string>& glyphs) {
    std::vector<GlyphReadings> readings;
    for (const std::string& g : glyphs) readings.push_back(GlyphReadings{g});
    return ReadingsLine(id, readings);
}

// The glyph boxes of a line, "left..right " each.
inline std::string LineBoxes(SyntheticLine& line) {
    std::string s;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
        s += std::to_string(g->left) + ".." + std::to_string(g->right) + " ";
    return s;
}

// A glyph byte bitmap (0 ink, 0xFF background, rows bottom-up) from art rows
// given top row first; '#' is ink.
struct ArtBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    explicit ArtBitmap(const std::vector<std::string>& art) {
        height = static_cast<int>(art.size());
        width = static_cast<int>(art[0].size());
        bytes.assign(static_cast<size_t>(width) * height, 0xFF);
        for (int r = 0; r < height; ++r) {
            for (int x = 0; x < width; ++x) {
                if (art[r][x] == '#') bytes[static_cast<size_t>(height - 1 - r) * width + x] = 0;
            }
        }
    }
    GlyphQuery Query(uint16_t shape = 0) const {
        return GlyphQuery{static_cast<uint16_t>(width), static_cast<uint16_t>(height), shape, bytes.data()};
    }
};

// Installs scripted model sets in an instance (both sets where it has two).
inline void InstallScriptedModels(InstanceId id, const std::function<int(int)>& level,
                                  const std::function<int(int)>& secondLevel = [](int) { return 100; }) {
    ASSERT_EQ(LoadScriptedModels(id, level, secondLevel), ModelError::kOk);
}

// A line context of an instance with its parameter blocks; frees them.
struct ScopedContext {
    AlphabeticLineContext context;
    explicit ScopedContext(InstanceId id) {
        context.instance = id;
        EXPECT_EQ(CreateClassifierParams(context), 1);
    }
    ~ScopedContext() { DestroyClassifierParams(context); }
};

// A text line drawn dark (25) on light paper (235) with a margin of half its
// size; tracking (pixels, negative: tighter) is added to every advance, and
// the face's own ligatures are drawn when `shaping` asks for them.
inline testsupport::GreyImage RenderLineCanvas(const std::string& text, const std::string& font, int px,
                                               int tracking = 0,
                                               testsupport::Shaping shaping = testsupport::Shaping::kNone) {
    const testsupport::TextCoverage cov = testsupport::RenderTextCoverage(text, font, px, tracking, shaping);
    const int margin = px / 2 + 4;
    testsupport::GreyImage canvas(cov.coverage.width + 2 * margin, cov.coverage.height + 2 * margin, 235);
    testsupport::DrawCoverage(canvas, cov, margin, margin, 25, 235);
    return canvas;
}

// An 8-bit grey record binarised by the engine's own binariser into out (1 bit).
inline bool BinariseRecord(const base::BITMAPPTR& source, base::DibImage& out) {
    const int width = source.header->width, height = std::abs(source.header->height);
    const image::ClipPoint a{0, 0}, b{width - 1, height - 1};
    const int64_t work = image::BinarizeDib(&source, nullptr, nullptr, a, b, false);
    bool done = false;
    out.Reset();
    if (work > 0 && base::CreateDib(out.Mutable(), width, height, 1, 300, 300)) {
        std::vector<uint8_t> buffer(static_cast<size_t>(work));
        done = image::BinarizeDib(&source, out.Mutable(), buffer.data(), a, b, false) == 0;
    }
    return done;
}

// A text line as the engine sees it: the canvas of RenderLineCanvas binarised
// by the engine's own binariser into out (1 bit). grey receives the canvas.
inline bool RenderAndBinarise(const std::string& text, const std::string& font, int px, base::DibImage& out,
                       testsupport::GreyImage* grey = nullptr, int tracking = 0) {
    const testsupport::GreyImage canvas = RenderLineCanvas(text, font, px, tracking);
    if (grey != nullptr) *grey = canvas;
    base::DibImage source(testsupport::GreyToDib8(canvas));
    return BinariseRecord(source.Record(), out);
}

}  // namespace lexiscope::alphabetic::testing
