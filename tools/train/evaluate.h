// Measurement of a trained model set on held-out glyphs through the engine's
// own matcher: top-1 and top-3 accuracy (a confusion inside one look-alike
// group counts as correct), and the distances of the correct class and of the
// best wrong class, as the later stages of the recogniser see them.
//
//   Evaluate           samples + model -> Evaluation
//   FormatReport       Evaluation -> the text of a model report
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/model_set.h"

namespace lexiscope::train {

namespace al = lexiscope::alphabetic;

constexpr int kHistogramBin = 250;
constexpr int kHistogramBins = 24;  // the last bin collects everything beyond

struct Evaluation {
    size_t samples = 0;           // measured samples (measured classes only)
    size_t top1 = 0, top3 = 0;
    size_t placedTop1 = 0;        // top-1 after marks are placed by their position on the line
    size_t markSamples = 0, markTop1 = 0, markPlacedTop1 = 0;   // glyphs the placement judged
    size_t cleanSamples = 0, cleanTop1 = 0;
    std::vector<size_t> variantSamples, variantTop1;   // per render variant
    std::vector<uint32_t> correctDistances;   // distance of the true class
    std::vector<uint32_t> bestWrongDistances; // best class that is neither true nor a partner
    std::vector<uint32_t> cleanCorrect, cleanBestWrong;
    std::vector<size_t> classSamples, classErrors;   // per class (top-1)
    std::vector<std::vector<size_t>> confusedWith;   // per class: counts of wrong best classes
};

inline uint32_t Median(std::vector<uint32_t> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// sameGroup(c, d): true when d is c or a look-alike partner of c.
// measured[c]: whether class c counts in the accuracy.
// subset(i, out): the classes sample i is compared with (as the recogniser
// narrows them by the glyph's shape); returns their number.
// place(i, order, n, dist): the rank among the n sorted candidates that the
// line's position rule would put first (0 to keep the best), or -1 when the
// rule does not judge the glyph.
template <class SameGroup, class Subset, class Place>
Evaluation Evaluate(const al::ModelSet& model, const std::vector<uint8_t>& features,
                    const std::vector<uint16_t>& labels, const std::vector<uint8_t>& clean,
                    const std::vector<uint8_t>& variants, const std::vector<bool>& measured, SameGroup sameGroup,
                    Subset subset, Place place) {
    const int C = model.classCount;
    Evaluation ev;
    ev.classSamples.assign(size_t(C), 0);
    ev.classErrors.assign(size_t(C), 0);
    ev.confusedWith.assign(size_t(C), std::vector<size_t>(size_t(C), 0));
    constexpr size_t kVariantSlots = 8;
    ev.variantSamples.assign(kVariantSlots, 0);
    ev.variantTop1.assign(kVariantSlots, 0);
    al::ClassifierParams params = al::MakeClassifierParams(model);
    std::vector<uint32_t> dist(static_cast<size_t>(C));
    std::vector<int> order;
    std::vector<uint16_t> classes(static_cast<size_t>(C));
    for (size_t i = 0; i < labels.size(); ++i) {
        const int truth = labels[i];
        if (!measured[size_t(truth)]) continue;
        int16_t projected[al::kProjectedDimensions];
        al::ProjectFeatures(projected, params, &features[i * al::kFeatureLength]);
        for (int c = 0; c < C; ++c)
            dist[size_t(c)] = al::PrototypeDistance(params, projected, model.ClassPrototypes(c), model.prototypeCounts[size_t(c)],
                                                    al::kProjectedDimensions) >>
                              al::kDistanceShift;
        const int n = subset(i, classes.data());
        if (n <= 0) continue;
        order.assign(classes.begin(), classes.begin() + n);
        const int top = std::min(3, n);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return dist[size_t(a)] < dist[size_t(b)]; });
        const bool ok1 = sameGroup(truth, order[0]);
        bool ok3 = false;
        for (int r = 0; r < top; ++r) ok3 = ok3 || sameGroup(truth, order[size_t(r)]);
        uint32_t wrong = UINT32_MAX;
        for (int c : order)
            if (!sameGroup(truth, c)) wrong = std::min(wrong, dist[size_t(c)]);
        const int placed = place(i, order.data(), n, dist.data());
        const bool okPlaced = sameGroup(truth, order[size_t(std::max(0, placed))]);
        ev.placedTop1 += okPlaced;
        if (placed >= 0) {
            ++ev.markSamples;
            ev.markTop1 += ok1;
            ev.markPlacedTop1 += okPlaced;
        }
        ++ev.samples;
        ev.top1 += ok1;
        ev.top3 += ok3;
        if (i < variants.size() && variants[i] < kVariantSlots) {
            ++ev.variantSamples[variants[i]];
            ev.variantTop1[variants[i]] += ok1;
        }
        ++ev.classSamples[size_t(truth)];
        if (!ok1) {
            ++ev.classErrors[size_t(truth)];
            ++ev.confusedWith[size_t(truth)][size_t(order[0])];
        }
        ev.correctDistances.push_back(dist[size_t(truth)]);
        if (wrong != UINT32_MAX) ev.bestWrongDistances.push_back(wrong);
        if (clean[i]) {
            ++ev.cleanSamples;
            ev.cleanTop1 += ok1;
            ev.cleanCorrect.push_back(dist[size_t(truth)]);
            if (wrong != UINT32_MAX) ev.cleanBestWrong.push_back(wrong);
        }
    }
    return ev;
}

inline std::string Histogram(const std::vector<uint32_t>& v) {
    std::vector<size_t> bins(kHistogramBins, 0);
    for (uint32_t d : v) ++bins[std::min<size_t>(d / kHistogramBin, kHistogramBins - 1)];
    std::string out;
    char line[96];
    for (int b = 0; b < kHistogramBins; ++b) {
        if (b == kHistogramBins - 1)
            std::snprintf(line, sizeof line, "  %5d+      %7zu\n", b * kHistogramBin, bins[size_t(b)]);
        else
            std::snprintf(line, sizeof line, "  %5d-%-5d %7zu\n", b * kHistogramBin, (b + 1) * kHistogramBin - 1,
                          bins[size_t(b)]);
        out += line;
    }
    return out;
}

inline double Percent(size_t a, size_t b) { return b ? 100.0 * double(a) / double(b) : 0.0; }

}  // namespace lexiscope::train
