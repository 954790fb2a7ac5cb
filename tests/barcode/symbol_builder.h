// Test support for the barcode decoders: symbols built element by element
// from the width tables (so a test can bend one element or one check value)
// and turned into run lists or drawn as images.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/barcode/barcode.h"
#include "engine/barcode/width_tables.h"
#include "tools/render/render.h"

namespace lexiscope::barcodetest {

using barcode::BarcodeRunList;

// Appends the digits of a width pattern (e.g. 211412) times unit.
inline void AppendPattern(std::vector<int>& widths, long long pattern, int unit) {
    std::string digits = std::to_string(pattern);
    for (char c : digits) widths.push_back((c - '0') * unit);
}

// A run list of the widths (at most kMaxRunElements).
struct Runs {
    BarcodeRunList list{};
    int count = 0;
};
inline Runs ToRuns(const std::vector<int>& widths) {
    Runs r;
    for (int w : widths) {
        if (r.count == barcode::kMaxRunElements) break;
        r.list[size_t(r.count++)] = w;
    }
    return r;
}
inline Runs Reversed(const std::vector<int>& widths) { return ToRuns(std::vector<int>(widths.rbegin(), widths.rend())); }

// Code 128 from its start set (0 A, 1 B, 2 C) and data values; the check
// value is computed unless given (>= 0).
inline std::vector<int> Code128(int set, const std::vector<int>& values, int unit, int check = -1) {
    std::vector<int> w;
    AppendPattern(w, barcode::kCode128StartPatterns[set], unit);
    int sum = 103 + set;
    for (size_t i = 0; i < values.size(); ++i) {
        AppendPattern(w, barcode::kCode128Patterns[values[i]], unit);
        sum += values[i] * int(i + 1);
    }
    AppendPattern(w, barcode::kCode128Patterns[check >= 0 ? check : sum % 103], unit);
    AppendPattern(w, barcode::kCode128StopPattern, unit);
    return w;
}

// Code 93 from data values with its C and K check characters.
inline std::vector<int> Code93(std::vector<int> values, int unit) {
    for (int cycle : {20, 15}) {
        int sum = 0, weight = 1;
        for (int i = int(values.size()) - 1; i >= 0; --i) {
            sum += values[size_t(i)] * weight;
            weight = weight == cycle ? 1 : weight + 1;
        }
        values.push_back(sum % 47);
    }
    std::vector<int> w;
    AppendPattern(w, barcode::kCode93StartPattern, unit);
    for (int v : values) AppendPattern(w, barcode::kCode93Patterns[v], unit);
    AppendPattern(w, barcode::kCode93StopPattern, unit);
    return w;
}

// Narrow/wide pattern (1 and 2) with the wide element `wide` units.
inline void AppendNarrowWide(std::vector<int>& widths, long long pattern, int narrow, int wide) {
    for (char c : std::to_string(pattern)) widths.push_back(c == '1' ? narrow : wide);
}

// Code 39 of text (characters of the 43-character alphabet).
inline std::vector<int> Code39(const std::string& text, int narrow, int wide) {
    std::vector<int> w;
    AppendNarrowWide(w, barcode::kCode39StartStopPattern, narrow, wide);
    for (char c : text) {
        w.push_back(narrow);
        const char* p = std::strchr(barcode::kCode39Alphabet, c);
        AppendNarrowWide(w, barcode::kCode39Patterns[p - barcode::kCode39Alphabet], narrow, wide);
    }
    w.push_back(narrow);
    AppendNarrowWide(w, barcode::kCode39StartStopPattern, narrow, wide);
    return w;
}

// Matrix 2 of 5 with the 2-1-1-1-1 start and stop, narrow and wide widths.
inline std::vector<int> Matrix2of5(const std::string& digits, int narrow, int wide) {
    std::vector<int> w;
    AppendNarrowWide(w, 21111, narrow, wide);
    for (char c : digits) {
        w.push_back(narrow);
        AppendNarrowWide(w, barcode::kTwoOfFivePatterns[c - '0'], narrow, wide);
    }
    w.push_back(narrow);
    AppendNarrowWide(w, 21111, narrow, wide);
    return w;
}

// EAN-13 of 13 digits (the check digit as given), modules times unit.
inline std::vector<int> Ean13(const std::string& d, int unit) {
    std::vector<int> w;
    AppendPattern(w, 111, unit);
    const std::string parity = std::to_string(barcode::kEan13FirstDigitParity[d[0] - '0']);
    for (int i = 1; i <= 6; ++i)
        AppendPattern(w, (parity[size_t(i - 1)] == '1' ? barcode::kEanLPatterns : barcode::kEanGPatterns)[d[size_t(i)] - '0'],
                      unit);
    AppendPattern(w, 11111, unit);
    for (int i = 7; i <= 12; ++i) AppendPattern(w, barcode::kEanLPatterns[d[size_t(i)] - '0'], unit);
    AppendPattern(w, 111, unit);
    return w;
}

// A 5-digit add-on (gap of 9 modules first) with the parity given.
inline void AppendAddOn5(std::vector<int>& w, const std::string& d, int parity, int unit) {
    w.push_back(9 * unit);
    AppendPattern(w, 112, unit);
    const std::string p = std::to_string(parity);
    for (int i = 0; i < 5; ++i) {
        if (i > 0) AppendPattern(w, 11, unit);
        AppendPattern(w, (p[size_t(i)] == '1' ? barcode::kEanLPatterns : barcode::kEanGPatterns)[d[size_t(i)] - '0'], unit);
    }
}

// Bars drawn from pixel widths (first a bar) on white, `margin` pixels all
// round, `height` rows of bars.
inline testsupport::GreyImage DrawBars(const std::vector<int>& widths, int height, int margin) {
    int total = 0;
    for (int v : widths) total += v;
    testsupport::GreyImage img(total + 2 * margin, height + 2 * margin, 255);
    int x = margin;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i % 2 == 0)
            for (int y = margin; y < margin + height; ++y)
                for (int k = 0; k < widths[i]; ++k) img.at(x + k, y) = 0;
        x += widths[i];
    }
    return img;
}

}  // namespace lexiscope::barcodetest
