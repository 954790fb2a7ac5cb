// Test double of the alphabetic line recogniser for the dispatch and phrase
// tests: installed through the recogniser's scripted-pipeline seam, it either
// returns a fixed list of glyphs, or cuts the line image into ink column runs
// and labels them with the letters of an expected text (a wide blank run is a
// word space). Trained models are not needed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/base/bitmap.h"

namespace lexiscope::testapi {

// One glyph the double reports: code and box in line-image pixels, rows top-down.
struct ScriptedGlyph {
    uint8_t code;
    int left, top, right, bottom;
};

// Builds the glyph tree the recogniser's result writer reads.
inline bool FillGlyphList(alphabetic::GlyphList& list, const std::vector<ScriptedGlyph>& glyphs, int imageHeight) {
    using namespace lexiscope::alphabetic;
using namespace lexiscope::base;
    if (!InitGlyphList(list, 100, 50)) return false;
    const Rect16 whole{0, static_cast<int16_t>(imageHeight - 1), 0, 0};
    GlyphRecord* root = InsertRootRecord<GlyphRecord>(list, nullptr, nullptr, whole, 0);
    if (root == nullptr) return false;
    GlyphRecord* line = InsertLineRecord<GlyphRecord>(list, root, nullptr, nullptr, whole, 0);
    if (line == nullptr) return false;
    GlyphRecord* prev = nullptr;
    for (const ScriptedGlyph& g : glyphs) {
        const Rect16 box{static_cast<int16_t>(g.left), static_cast<int16_t>(imageHeight - 1 - g.top),
                         static_cast<int16_t>(g.right), static_cast<int16_t>(imageHeight - 1 - g.bottom)};
        GlyphRecord* r = InsertGlyphRecord<GlyphRecord>(list, line, prev, nullptr, box, 0);
        if (r == nullptr) return false;
        r->candidates.count = 1;
        r->candidates.classes[0] = g.code;
        r->candidates.distances[0] = 0;
        r->separator = g.code == ' ' ? 1 : 0;
        prev = r;
    }
    return true;
}

// The glyphs of fixed boxes: reported as they are, whatever the image.
inline void ScriptFixedGlyphs(std::vector<ScriptedGlyph> glyphs) {
    alphabetic::SetScriptedPipelineForTests(
        [glyphs](alphabetic::AlphabeticLineContext&, const base::BITMAPPTR& image, alphabetic::GlyphList& list, uint16_t,
                 int16_t) { return FillGlyphList(list, glyphs, image.header->height); });
}

// True when pixel (x, row) (row counted top-down) of a 1-bit image is ink.
inline bool IsInk(const base::BITMAPPTR& image, int x, int rowTopDown) {
    const base::DibHeader& h = *image.header;
    const int64_t stride = base::DibRowStride(h.width, 1);
    const uint8_t* row = image.bits + static_cast<int64_t>(h.height - 1 - rowTopDown) * stride;
    const bool bitSet = (row[x / 8] >> (7 - x % 8)) & 1;
    const bool zeroIsBlack = image.palette == nullptr || image.palette[0].red < 128;
    return zeroIsBlack ? !bitSet : bitSet;
}

// Cuts the line image into ink column runs; a blank run wider than a third of
// the image height is a word space. Returns the glyph boxes (code 0) and
// spaces (code ' ').
inline std::vector<ScriptedGlyph> InkRuns(const base::BITMAPPTR& image) {
    const int W = image.header->width, H = image.header->height;
    std::vector<ScriptedGlyph> out;
    int x = 0;
    while (x < W) {
        auto columnHasInk = [&](int cx) {
            for (int r = 0; r < H; ++r)
                if (IsInk(image, cx, r)) return true;
            return false;
        };
        if (!columnHasInk(x)) {
            ++x;
            continue;
        }
        int right = x;
        while (right + 1 < W && columnHasInk(right + 1)) ++right;
        int top = H, bottom = -1;
        for (int cx = x; cx <= right; ++cx)
            for (int r = 0; r < H; ++r)
                if (IsInk(image, cx, r)) {
                    top = std::min(top, r);
                    bottom = std::max(bottom, r);
                }
        if (!out.empty() && x - out.back().right - 1 > H / 3)
            out.push_back(ScriptedGlyph{' ', out.back().right + 1, 0, x - 1, H - 1});
        out.push_back(ScriptedGlyph{0, x, top, right, bottom});
        x = right + 1;
    }
    return out;
}

// Reads every line as `text`: ink runs labelled with its letters in order
// (spaces come from the gaps). A line whose run count differs is not read.
inline void ScriptTextReading(const std::string& text) {
    alphabetic::SetScriptedPipelineForTests([text](alphabetic::AlphabeticLineContext&, const base::BITMAPPTR& image,
                                                   alphabetic::GlyphList& list, uint16_t, int16_t) {
        std::vector<ScriptedGlyph> runs = InkRuns(image);
        size_t letter = 0;
        for (ScriptedGlyph& g : runs) {
            if (g.code == ' ') continue;
            while (letter < text.size() && text[letter] == ' ') ++letter;
            if (letter >= text.size()) return false;
            g.code = static_cast<uint8_t>(text[letter++]);
        }
        while (letter < text.size() && text[letter] == ' ') ++letter;
        if (letter != text.size()) return false;
        return FillGlyphList(list, runs, image.header->height);
    });
}

inline void ClearScript() { alphabetic::SetScriptedPipelineForTests(nullptr); }

}  // namespace lexiscope::testapi

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lexiscope::testapi {

// Bytes of an attributed word list (31-entry header, words grouped by length
// and sorted, then 30 first-word indexes and one mask per word) holding the
// given lower-case words, every mask `mask`.
inline std::vector<uint8_t> AttributedWordList(std::vector<std::string> words, uint16_t mask = 1) {
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<int32_t> header(31, 0);
    header[1] = 124;
    std::string area;
    std::vector<int32_t> first(30, 0);
    int index = 0;
    size_t w = 0;
    for (int n = 1; n <= 29; ++n) {
        if (n >= 2) header[n] = static_cast<int32_t>(area.size());
        first[n - 1] = index;
        while (w < words.size() && words[w].size() == static_cast<size_t>(n)) {
            area += words[w++];
            ++index;
        }
    }
    header[30] = static_cast<int32_t>(area.size());
    std::vector<uint8_t> bytes;
    auto put32 = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    };
    for (int32_t v : header) put32(v);
    bytes.insert(bytes.end(), area.begin(), area.end());
    for (int32_t v : first) put32(v);
    for (int i = 0; i < index; ++i) {
        bytes.push_back(static_cast<uint8_t>(mask & 0xFF));
        bytes.push_back(static_cast<uint8_t>(mask >> 8));
    }
    return bytes;
}

// A fresh data folder under the test temp folder (with a trailing "/").
inline std::string MakeDataFolder(const std::string& name) {
    std::string dir = ::testing::TempDir() + "lexiscope_h10_" + std::to_string(getpid()) + "_" + name + "/";
    mkdir(dir.c_str(), 0700);
    return dir;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace lexiscope::testapi
