// Fitting of one model set from labelled feature vectors: a 64-dimensional
// linear projection that separates the classes (linear discriminant analysis
// with the within-class scatter whitened), its integer weights and means, the
// per-class prototypes (k-medians in the projected space, so that they suit
// the classifier's L1 distance), and the 256-level dequantisation table.
//
//   FitModelSet        samples -> ModelSet in the engine's format
//   KMedians           L1 clustering of one class's projected samples
//   RefinePrototypes   learning vector quantisation of the chosen prototypes
//
// Notes:
//  1. The projection is the top 64 generalised eigenvectors of the between-
//     and within-class scatter, dimension k weighted by lambda_k^alpha; the
//     whole is then scaled so that the median distance of clean training
//     glyphs to their own class lands at the requested figure. A sample may
//     count less than one in the class means and the within-class scatter
//     (its projection weight); the clustering and refinement take it whole.
//  2. Prototype counts (1 to 10 per class) are given out greedily to the class
//     whose clustering cost falls most with one more prototype, up to the total;
//     a class weight (FitOptions::classWeight) scales that fall, so that
//     frequent letters get more of the prototypes.
//  3. The dequantisation table holds the quantiles of all prototype values, so
//     it is dense in the middle and wide at both ends.
//  4. The prototypes are then refined discriminatively (learning vector
//     quantisation with the L1 distance): a sample whose nearest prototype of
//     its own class is not clearly nearer than the nearest prototype of a
//     class that does not print like it pulls the first toward itself and
//     pushes the second away, one sign step per dimension scaled by that
//     dimension's within-class spread; the step shrinks to zero over the passes.
//  5. Everything is single-order arithmetic or per-class work whose result
//     does not depend on which thread ran it: the same samples give the same bytes.
#pragma once

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/alphabetic/glyph_features.h"
#include "engine/alphabetic/model_set.h"

namespace lexiscope::train {

namespace al = lexiscope::alphabetic;

constexpr int kDims = al::kProjectedDimensions;
constexpr int kFeatures = al::kFeatureLength;
// Samples of one class used for clustering (evenly strided when there are more).
constexpr int kMaxClusterSamples = 900;
constexpr int kKMediansIterations = 12;
// Ridge added to the within-class scatter, as a fraction of its mean diagonal.
constexpr double kScatterRidge = 1e-3;
// Prototype refinement (note 4): passes over the samples, the first step
// size, and the window of relative distance difference in which a sample
// moves the prototypes.
constexpr int kRefineEpochs = 4;
constexpr double kRefineRate = 0.03;
constexpr double kRefineWindow = 0.1;
// Samples whose nearest prototypes are found together (in parallel).
constexpr size_t kRefineBatch = 2048;

struct FitOptions {
    int classCount = 0;
    uint8_t projectionShift = 7;
    int prototypeTotal = 0;
    double dimensionWeightPower = 0.5;   // alpha of note 1
    double targetCleanMedian = 900.0;    // median own-class distance of clean training glyphs
    double scatterRidge = kScatterRidge;
    double maxClampedFraction = 0.002;  // share of weights allowed to clamp at +-32767
    uint32_t seed = 1;
    int threads = 2;
    // Look-alike pairs: lookalike[a * classCount + b] != 0 when a and b print
    // alike (empty: none). Refinement never pushes such classes apart.
    std::vector<uint8_t> lookalike;
    int refineEpochs = kRefineEpochs;     // passes of prototype refinement (0: none)
    double refineRate = kRefineRate;      // first step, in within-class spreads per dimension
    double refineWindow = kRefineWindow;  // relative distance difference below which a sample is left alone
    // Also pull a sample's own prototype towards it when a look-alike class
    // comes as near (within the window), without pushing the look-alike away.
    bool lookalikePull = false;
    // Weight of each sample in the class means and within-class scatter that
    // shape the projection (empty: 1 each).
    std::vector<double> projectionWeight;
    // Weight of each class's fall in clustering cost when the prototype
    // counts are given out (note 2; empty: 1 each).
    std::vector<double> classWeight;
};

struct FitSummary {
    double scale = 0;                // projection scale applied
    double trainCleanMedian = 0;     // after scaling, in classifier distance units
    int maxAbsWeight = 0;
    int clampedWeights = 0;
    int prototypeTotal = 0;
};

// Largest scale at which at most the given fraction of the weights exceeds
// the 16-bit range.
inline double ScaleLimit(const Eigen::MatrixXd& proj, double shiftFactor, double fraction) {
    std::vector<double> mags(size_t(proj.size()));
    for (Eigen::Index i = 0; i < proj.size(); ++i) mags[size_t(i)] = std::fabs(proj.data()[i]) * shiftFactor;
    std::sort(mags.begin(), mags.end(), std::greater<double>());
    const size_t allowed = std::min(mags.size() - 1, size_t(fraction * double(mags.size())));
    return 32000.0 / std::max(1e-12, mags[allowed]);
}

// Clusters n points of kDims floats (row-major) into k centres with L1
// distance and per-dimension medians. Returns the total L1 cost.
inline double KMedians(const std::vector<float>& pts, int n, int k, uint32_t seed, std::vector<float>& centres) {
    centres.assign(size_t(k) * kDims, 0.f);
    auto dist = [&](int i, const float* c) {
        const float* p = &pts[size_t(i) * kDims];
        float s = 0;
        for (int d = 0; d < kDims; ++d) s += std::fabs(p[d] - c[d]);
        return s;
    };
    std::mt19937 rng(seed);
    auto uniform = [&]() { return double(rng() >> 8) / double(1u << 24); };
    // k-means++ seeding with L1 distances.
    std::vector<float> best(size_t(n), std::numeric_limits<float>::max());
    int first = int(uniform() * n) % n;
    std::copy_n(&pts[size_t(first) * kDims], kDims, centres.begin());
    for (int c = 1; c <= k; ++c) {
        double total = 0;
        for (int i = 0; i < n; ++i) {
            best[i] = std::min(best[i], dist(i, &centres[size_t(c - 1) * kDims]));
            total += best[i];
        }
        if (c == k) break;
        double r = uniform() * total;
        int pick = n - 1;
        for (int i = 0; i < n; ++i) {
            r -= best[i];
            if (r <= 0) {
                pick = i;
                break;
            }
        }
        std::copy_n(&pts[size_t(pick) * kDims], kDims, centres.begin() + size_t(c) * kDims);
    }
    std::vector<int> owner(size_t(n), 0);
    std::vector<float> column;
    double cost = 0;
    for (int it = 0; it <= kKMediansIterations; ++it) {
        cost = 0;
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            int bi = 0;
            float bd = std::numeric_limits<float>::max();
            for (int c = 0; c < k; ++c) {
                const float d = dist(i, &centres[size_t(c) * kDims]);
                if (d < bd) bd = d, bi = c;
            }
            if (owner[i] != bi) changed = true;
            owner[i] = bi;
            cost += bd;
        }
        if (it == kKMediansIterations || (it > 0 && !changed)) break;
        for (int c = 0; c < k; ++c) {
            for (int d = 0; d < kDims; ++d) {
                column.clear();
                for (int i = 0; i < n; ++i)
                    if (owner[i] == c) column.push_back(pts[size_t(i) * kDims + d]);
                if (column.empty()) break;  // an empty cluster keeps its centre
                auto mid = column.begin() + column.size() / 2;
                std::nth_element(column.begin(), mid, column.end());
                centres[size_t(c) * kDims + d] = *mid;
            }
        }
    }
    return cost;
}

// Refines the prototypes of every class (note 4). z holds n samples of kDims
// floats, labels their classes; centres[c] holds counts[c] prototypes of
// class c and is updated in place. Samples are visited in a seeded order, in
// batches whose nearest prototypes are found in parallel and whose moves are
// then applied in order: the same input gives the same prototypes whatever
// the number of threads.
// With lookalikePull, a sample whose nearest look-alike prototype comes
// within the window of its own also pulls its own prototype towards it: look-
// alike classes (O and 0, l and I) keep their own shapes for the size,
// position and context judgements that tell them apart after matching.
inline void RefinePrototypes(const std::vector<float>& z, const std::vector<uint16_t>& labels,
                             const std::vector<uint8_t>& counts, const std::vector<uint8_t>& lookalike,
                             int epochs, double rate, double window, bool lookalikePull, uint32_t seed,
                             int threads, std::vector<std::vector<float>>& centres) {
    const int C = int(counts.size());
    const size_t n = labels.size();
    if (epochs <= 0 || n == 0) return;
    // Flat prototype table and the class of each prototype.
    std::vector<float> protos;
    std::vector<int> owner;
    for (int c = 0; c < C; ++c) {
        protos.insert(protos.end(), centres[size_t(c)].begin(), centres[size_t(c)].begin() + size_t(counts[size_t(c)]) * kDims);
        owner.insert(owner.end(), counts[size_t(c)], c);
    }
    const size_t P = owner.size();
    auto l1 = [](const float* a, const float* b) {
        constexpr int kLanes = 8;  // independent partial sums, which the compiler vectorises
        float lane[kLanes] = {};
        for (int d = 0; d < kDims; d += kLanes)
            for (int k = 0; k < kLanes; ++k) lane[k] += std::fabs(a[d + k] - b[d + k]);
        float s = 0;
        for (int k = 0; k < kLanes; ++k) s += lane[k];
        return s;
    };
    // Within-class spread per dimension: mean absolute difference from the
    // nearest prototype of the sample's own class.
    std::vector<double> spread(kDims, 0.0);
    std::vector<size_t> first(size_t(C) + 1, 0);
    for (int c = 0; c < C; ++c) first[size_t(c) + 1] = first[size_t(c)] + counts[size_t(c)];
    for (size_t i = 0; i < n; ++i) {
        const float* x = &z[i * kDims];
        const int c = labels[i];
        size_t best = first[size_t(c)];
        float bd = std::numeric_limits<float>::max();
        for (size_t p = first[size_t(c)]; p < first[size_t(c) + 1]; ++p) {
            const float d = l1(x, &protos[p * kDims]);
            if (d < bd) bd = d, best = p;
        }
        for (int d = 0; d < kDims; ++d) spread[size_t(d)] += std::fabs(x[d] - protos[best * kDims + size_t(d)]);
    }
    for (double& v : spread) v /= double(n);
    // A fixed shuffled order of the samples.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::mt19937 rng(seed);
    for (size_t i = n - 1; i > 0; --i) std::swap(order[i], order[size_t(rng() % (i + 1))]);
    const bool groups = lookalike.size() == size_t(C) * size_t(C);
    // Samples are taken in batches: the nearest own and rival prototypes of
    // a batch are found in parallel against the prototypes as they stand,
    // then the batch's moves are applied one by one in order, so the result
    // does not depend on the threads.
    const size_t steps = size_t(epochs) * n;
    std::vector<uint32_t> nearOwn(kRefineBatch), nearOther(kRefineBatch);
    std::vector<float> dOwnOf(kRefineBatch), dOtherOf(kRefineBatch), dLookOf(kRefineBatch);
    for (size_t batch = 0; batch < steps; batch += kRefineBatch) {
        const size_t count = std::min<size_t>(kRefineBatch, steps - batch);
        std::atomic<size_t> next{0};
        auto search = [&]() {
            for (size_t b = next++; b < count; b = next++) {
                const size_t i = order[(batch + b) % n];
                const float* x = &z[i * kDims];
                const int c = labels[i];
                size_t own = P, other = P;
                float dOwn = std::numeric_limits<float>::max(), dOther = dOwn, dLook = dOwn;
                for (size_t p = 0; p < P; ++p) {
                    const int q = owner[p];
                    if (q != c && groups && lookalike[size_t(c) * size_t(C) + size_t(q)]) {
                        if (lookalikePull) dLook = std::min(dLook, l1(x, &protos[p * kDims]));
                        continue;
                    }
                    const float d = l1(x, &protos[p * kDims]);
                    if (q == c) {
                        if (d < dOwn) dOwn = d, own = p;
                    } else if (d < dOther) {
                        dOther = d, other = p;
                    }
                }
                nearOwn[b] = uint32_t(own), nearOther[b] = uint32_t(other);
                dOwnOf[b] = dOwn, dOtherOf[b] = dOther, dLookOf[b] = dLook;
            }
        };
        {
            std::vector<std::thread> pool;
            for (int k = 0; k < std::max(1, threads); ++k) pool.emplace_back(search);
            for (auto& th : pool) th.join();
        }
        for (size_t b = 0; b < count; ++b) {
            const size_t t = batch + b;
            const size_t i = order[t % n];
            const float* x = &z[i * kDims];
            const size_t own = nearOwn[b], other = nearOther[b];
            const float dOwn = dOwnOf[b], dOther = dOtherOf[b];
            if (own == P) continue;
            const double step = rate * (1.0 - double(t) / double(steps));
            float* w = &protos[own * kDims];
            const double lookSum = double(dOwn) + double(dLookOf[b]);
            if (lookalikePull && dLookOf[b] < std::numeric_limits<float>::max() && lookSum > 0 &&
                (double(dOwn) - double(dLookOf[b])) / lookSum >= -window) {
                for (int d = 0; d < kDims; ++d) {
                    const float s = float(step * spread[size_t(d)]);
                    w[d] += x[d] > w[d] ? s : (x[d] < w[d] ? -s : 0.f);
                }
            }
            if (other == P) continue;
            const double sum = double(dOwn) + double(dOther);
            if (sum <= 0 || (double(dOwn) - double(dOther)) / sum < -window) continue;
            float* v = &protos[other * kDims];
            for (int d = 0; d < kDims; ++d) {
                const float s = float(step * spread[size_t(d)]);
                w[d] += x[d] > w[d] ? s : (x[d] < w[d] ? -s : 0.f);
                v[d] -= x[d] > v[d] ? s : (x[d] < v[d] ? -s : 0.f);
            }
        }
    }
    for (int c = 0; c < C; ++c)
        std::copy_n(&protos[first[size_t(c)] * kDims], size_t(counts[size_t(c)]) * kDims, centres[size_t(c)].begin());
}

// Fits a model set to samples (features: count x 385 bytes; labels below
// options.classCount; clean marks undegraded renders). Every class must have
// at least one sample. Throws std::runtime_error on unusable input.
inline al::ModelSet FitModelSet(const std::vector<uint8_t>& features, const std::vector<uint16_t>& labels,
                                const std::vector<uint8_t>& clean, const FitOptions& opt, FitSummary& summary) {
    const int C = opt.classCount;
    const size_t N = labels.size();
    if (!opt.projectionWeight.empty() && opt.projectionWeight.size() != N)
        throw std::runtime_error("projection weights do not match the samples");
    if (!opt.classWeight.empty() && opt.classWeight.size() != size_t(C))
        throw std::runtime_error("class weights do not match the classes");
    auto weightOf = [&](size_t i) { return opt.projectionWeight.empty() ? 1.0 : opt.projectionWeight[i]; };
    // Class means (weighted) and the unweighted mean of the class means.
    Eigen::MatrixXd classMean = Eigen::MatrixXd::Zero(C, kFeatures);
    std::vector<double> count(size_t(C), 0.0);
    double totalWeight = 0;
    for (size_t i = 0; i < N; ++i) {
        const uint8_t* f = &features[i * kFeatures];
        const double w = weightOf(i);
        for (int j = 0; j < kFeatures; ++j) classMean(labels[i], j) += w * f[j];
        count[labels[i]] += w;
        totalWeight += w;
    }
    for (int c = 0; c < C; ++c) {
        if (!(count[c] > 0)) throw std::runtime_error("class " + std::to_string(c) + " has no samples");
        classMean.row(c) /= count[c];
    }
    const Eigen::RowVectorXd mu = classMean.colwise().mean();
    // Within-class scatter (weighted), accumulated in fixed-size chunks in
    // sample order.
    Eigen::MatrixXd sw = Eigen::MatrixXd::Zero(kFeatures, kFeatures);
    constexpr size_t kChunk = 4096;
    Eigen::MatrixXd chunk(kChunk, kFeatures);
    for (size_t start = 0; start < N; start += kChunk) {
        const size_t rows = std::min(kChunk, N - start);
        for (size_t r = 0; r < rows; ++r) {
            const uint8_t* f = &features[(start + r) * kFeatures];
            const double root = std::sqrt(weightOf(start + r));
            for (int j = 0; j < kFeatures; ++j)
                chunk(Eigen::Index(r), j) = root * (f[j] - classMean(labels[start + r], j));
        }
        sw.noalias() += chunk.topRows(Eigen::Index(rows)).transpose() * chunk.topRows(Eigen::Index(rows));
    }
    sw /= totalWeight;
    sw.diagonal().array() += opt.scatterRidge * sw.trace() / kFeatures + 1e-6;
    const Eigen::MatrixXd centred = classMean.rowwise() - mu;
    const Eigen::MatrixXd sb = centred.transpose() * centred / double(C);
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(sb, sw);
    if (solver.info() != Eigen::Success) throw std::runtime_error("eigen decomposition failed");
    // Top 64 directions, weighted by lambda^alpha; sign fixed so the largest
    // component is positive (the solver's sign is arbitrary).
    Eigen::MatrixXd proj(kDims, kFeatures);
    for (int k = 0; k < kDims; ++k) {
        const Eigen::Index col = kFeatures - 1 - k;
        Eigen::VectorXd v = solver.eigenvectors().col(col);
        Eigen::Index arg;
        v.cwiseAbs().maxCoeff(&arg);
        if (v(arg) < 0) v = -v;
        const double lambda = std::max(0.0, solver.eigenvalues()(col));
        proj.row(k) = v.transpose() * std::pow(lambda, opt.dimensionWeightPower);
    }
    // Projected training samples (unit scale).
    std::vector<float> z(N * kDims);
    {
        Eigen::VectorXd x(kFeatures);
        for (size_t i = 0; i < N; ++i) {
            const uint8_t* f = &features[i * kFeatures];
            for (int j = 0; j < kFeatures; ++j) x(j) = f[j] - mu(j);
            const Eigen::VectorXd y = proj * x;
            for (int k = 0; k < kDims; ++k) z[i * kDims + k] = float(y(k));
        }
    }
    // Per class: sample indices (strided subsample) and k-medians for k = 1..10.
    std::vector<std::vector<size_t>> members(static_cast<size_t>(C));
    for (size_t i = 0; i < N; ++i) members[labels[i]].push_back(i);
    std::vector<std::vector<double>> cost(size_t(C), std::vector<double>(al::kMaxPrototypesPerClass + 1, 0));
    std::vector<std::vector<std::vector<float>>> centres(size_t(C), std::vector<std::vector<float>>(
                                                                          al::kMaxPrototypesPerClass + 1));
    std::atomic<int> nextClass{0};
    auto work = [&]() {
        for (int c = nextClass++; c < C; c = nextClass++) {
            const std::vector<size_t>& m = members[c];
            const size_t step = std::max<size_t>(1, (m.size() + kMaxClusterSamples - 1) / kMaxClusterSamples);
            std::vector<float> pts;
            for (size_t t = 0; t < m.size(); t += step)
                pts.insert(pts.end(), z.begin() + ptrdiff_t(m[t] * kDims), z.begin() + ptrdiff_t((m[t] + 1) * kDims));
            const int n = int(pts.size() / kDims);
            for (int k = 1; k <= al::kMaxPrototypesPerClass; ++k) {
                if (k > n) {
                    cost[c][k] = cost[c][k - 1];
                    centres[c][k] = centres[c][k - 1];
                    continue;
                }
                cost[c][k] = KMedians(pts, n, k, opt.seed * 7919u + uint32_t(c) * 131u + uint32_t(k), centres[c][k]);
            }
        }
    };
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < std::max(1, opt.threads); ++t) pool.emplace_back(work);
        for (auto& t : pool) t.join();
    }
    // Greedy prototype counts.
    std::vector<uint8_t> protoCount(size_t(C), 1);
    int total = C;
    const int target = std::clamp(opt.prototypeTotal, C, C * al::kMaxPrototypesPerClass);
    while (total < target) {
        int bestClass = -1;
        double bestGain = -std::numeric_limits<double>::max();
        for (int c = 0; c < C; ++c) {
            const int k = protoCount[c];
            if (k >= al::kMaxPrototypesPerClass) continue;
            const double weight = opt.classWeight.empty() ? 1.0 : opt.classWeight[size_t(c)];
            const double gain = (cost[c][k] - cost[c][k + 1]) * weight;
            if (gain > bestGain) bestGain = gain, bestClass = c;
        }
        if (bestClass < 0) break;
        ++protoCount[bestClass];
        ++total;
    }
    // The chosen prototypes of each class, refined.
    std::vector<std::vector<float>> chosen(static_cast<size_t>(C));
    for (int c = 0; c < C; ++c) chosen[size_t(c)] = centres[size_t(c)][protoCount[size_t(c)]];
    RefinePrototypes(z, labels, protoCount, opt.lookalike, opt.refineEpochs, opt.refineRate, opt.refineWindow,
                     opt.lookalikePull, opt.seed, opt.threads, chosen);
    for (int c = 0; c < C; ++c) centres[size_t(c)][protoCount[size_t(c)]] = chosen[size_t(c)];
    // Distance of the clean training glyphs to their own class, unit scale.
    std::vector<double> cleanDist;
    for (size_t i = 0; i < N; ++i) {
        if (!clean[i]) continue;
        const int c = labels[i];
        const std::vector<float>& ce = centres[c][protoCount[c]];
        double best = std::numeric_limits<double>::max();
        for (int p = 0; p < protoCount[c]; ++p) {
            double s = 0;
            for (int d = 0; d < kDims; ++d) s += std::fabs(z[i * kDims + d] - ce[size_t(p) * kDims + d]);
            best = std::min(best, s / kDims);
        }
        cleanDist.push_back(best);
    }
    if (cleanDist.empty()) throw std::runtime_error("no clean samples");
    std::nth_element(cleanDist.begin(), cleanDist.begin() + ptrdiff_t(cleanDist.size() / 2), cleanDist.end());
    const double unitMedian = std::max(1e-9, cleanDist[cleanDist.size() / 2]);
    double scale = opt.targetCleanMedian / unitMedian;
    // Integer weights must fit in 16 bits: the few that would not are clamped
    // (they belong to features of tiny spread, whose weight matters little).
    const double shiftFactor = double(1u << opt.projectionShift);
    const double scaleLimit = opt.maxClampedFraction >= 0 ? ScaleLimit(proj, shiftFactor, opt.maxClampedFraction) : 1e300;
    if (scale > scaleLimit) scale = scaleLimit;
    summary.scale = scale;
    summary.trainCleanMedian = unitMedian * scale;

    al::ModelSet model;
    al::ShapeModelSet(model, opt.projectionShift, protoCount);
    int maxAbs = 0;
    summary.clampedWeights = 0;
    for (int k = 0; k < kDims; ++k) {
        double meanSum = 0;
        for (int j = 0; j < kFeatures; ++j) {
            const long w = std::lround(proj(k, j) * scale * shiftFactor);
            model.Weight(k, j) = int16_t(std::clamp<long>(w, -32767, 32767));
            maxAbs = std::max(maxAbs, int(std::labs(w)));
            summary.clampedWeights += std::labs(w) > 32767;
            meanSum += double(model.Weight(k, j)) * mu(j);
        }
        model.means[size_t(k)] = int32_t(std::lround(meanSum / shiftFactor));
    }
    summary.maxAbsWeight = maxAbs;
    // Dequantisation table: quantiles of all prototype values.
    std::vector<double> values;
    for (int c = 0; c < C; ++c) {
        const std::vector<float>& ce = centres[c][protoCount[c]];
        for (size_t v = 0; v < size_t(protoCount[c]) * kDims; ++v) values.push_back(ce[v] * scale);
    }
    std::sort(values.begin(), values.end());
    for (int level = 0; level < al::kDequantLevels; ++level) {
        const double q = double(level) / (al::kDequantLevels - 1) * double(values.size() - 1);
        const long v = std::lround(values[size_t(std::lround(q))]);
        // Room is left at both ends so that the increasing fix-up below stays in 16 bits.
        model.dequant[size_t(level)] =
            int16_t(std::clamp<long>(v, -32767 + level, 32767 - (al::kDequantLevels - 1 - level)));
    }
    for (int level = 1; level < al::kDequantLevels; ++level)
        if (model.dequant[size_t(level)] <= model.dequant[size_t(level - 1)])
            model.dequant[size_t(level)] = int16_t(model.dequant[size_t(level - 1)] + 1);
    // Prototypes: nearest level per dimension.
    for (int c = 0; c < C; ++c) {
        const std::vector<float>& ce = centres[c][protoCount[c]];
        uint8_t* out = model.prototypes.data() + model.prototypeOffsets[size_t(c)];
        for (size_t v = 0; v < size_t(protoCount[c]) * kDims; ++v) {
            const double x = ce[v] * scale;
            auto it = std::lower_bound(model.dequant.begin(), model.dequant.end(), x);
            size_t idx = size_t(it - model.dequant.begin());
            if (idx == model.dequant.size()) idx = model.dequant.size() - 1;
            else if (idx > 0 && std::fabs(model.dequant[idx - 1] - x) <= std::fabs(model.dequant[idx] - x)) --idx;
            out[v] = uint8_t(idx);
        }
    }
    summary.prototypeTotal = total;
    return model;
}

}  // namespace lexiscope::train
