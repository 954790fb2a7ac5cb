// How often each class of a set is met in running text, for the share of
// prototypes it gets: a letter read a hundred times on a page is worth more
// prototypes than a sign met once a chapter.
//
//   kEnglishProseFiles     the English prose counted: the licence texts every
//                          Debian system carries (base-files)
//   CountProseCharacters   code point counts of those texts
//   FrequencyClassWeights  per class: (share of the text, at least the floor,
//                          over the mean share) to the given power
//
// Notes:
//  1. The files are read in the listed order and counted exactly, so the
//     weights, and the model sets fitted with them, do not change from run
//     to run. A missing file, or one that is not UTF-8 text, is skipped; with
//     no text at all every weight is 1.
//  2. The floor keeps rare classes (signs, capitals such as Q or Z) from
//     weights near 0: every class keeps at least its one prototype, and a
//     floor share lets a class whose shapes spread widely still earn more.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/iconv_converter.h"

namespace lexiscope::train {

inline const char* const kEnglishProseFiles[] = {
    "/usr/share/common-licenses/GPL-3",      "/usr/share/common-licenses/GPL-2",
    "/usr/share/common-licenses/LGPL-3",     "/usr/share/common-licenses/LGPL-2.1",
    "/usr/share/common-licenses/GFDL-1.3",   "/usr/share/common-licenses/Apache-2.0",
    "/usr/share/common-licenses/MPL-2.0",    "/usr/share/common-licenses/Artistic",
    "/usr/share/common-licenses/CC0-1.0",    "/usr/share/common-licenses/BSD",
};

// Smallest share of the text a class is counted with (0.05 %).
constexpr double kClassShareFloor = 0.0005;

// Code point counts of the texts (UTF-8) and the number of characters
// counted (spaces and line ends left out).
struct ProseCounts {
    std::map<uint32_t, uint64_t> counts;
    uint64_t total = 0;
};

inline ProseCounts CountProseCharacters(const std::vector<std::string>& files) {
    ProseCounts out;
    tools::Converter toUtf32("UTF-32LE", "UTF-8");
    for (const std::string& path : files) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) continue;
        std::string text;
        char buffer[1 << 14];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
        const std::string units = toUtf32.Convert(text);
        for (size_t i = 0; i + 4 <= units.size(); i += 4) {
            const uint32_t cp = uint32_t(uint8_t(units[i])) | uint32_t(uint8_t(units[i + 1])) << 8 |
                                uint32_t(uint8_t(units[i + 2])) << 16 | uint32_t(uint8_t(units[i + 3])) << 24;
            if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f') continue;
            ++out.counts[cp];
            ++out.total;
        }
    }
    return out;
}

// Weight of each class (classCodePoints[c] its character): its share of the
// text (at least kClassShareFloor) over the mean share of the classes, to
// the power. Power 0, or no text, gives every class 1.
inline std::vector<double> FrequencyClassWeights(const std::vector<uint32_t>& classCodePoints, const ProseCounts& prose,
                                                 double power) {
    std::vector<double> weights(classCodePoints.size(), 1.0);
    if (power == 0 || prose.total == 0 || classCodePoints.empty()) return weights;
    std::vector<double> share(classCodePoints.size());
    double mean = 0;
    for (size_t c = 0; c < classCodePoints.size(); ++c) {
        const auto it = prose.counts.find(classCodePoints[c]);
        const double s = it == prose.counts.end() ? 0.0 : double(it->second) / double(prose.total);
        share[c] = std::max(s, kClassShareFloor);
        mean += share[c];
    }
    mean /= double(share.size());
    for (size_t c = 0; c < share.size(); ++c) weights[c] = std::pow(share[c] / mean, power);
    return weights;
}

}  // namespace lexiscope::train
