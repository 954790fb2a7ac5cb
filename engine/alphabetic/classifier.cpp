// Prototype classifier: projection of the feature vector, L1 distance to the
// prototypes of each class in the caller's subset, and the sorted list of the
// ten nearest. Also the look-alike partner table and model-set loading.
#include "engine/alphabetic/classifier.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
// The GNU test matters as well as SSE2, because the wide variant below relies on a target
// attribute and a processor query builtin. Both branches define the macro, so later #if tests see
// 1 or 0.
#define LEXISCOPE_CLASSIFIER_SIMD 1
#else
#define LEXISCOPE_CLASSIFIER_SIMD 0
#endif

namespace lexiscope::alphabetic {
namespace {

// Projection buffer of one match.
using Projected = int16_t[kProjectedDimensions];

// Smallest L1 distance over the first d dimensions between projected and
// the class's prototypes, already dequantised.
uint32_t DequantisedClassDistance(const ModelSet& model, const int16_t* projected, uint16_t classIndex, int d) {
    // The offset counts int16 elements. The step from one prototype to the next is the full
    // kProjectedDimensions, even when just the first d are compared.
    const int16_t* proto = model.dequantisedPrototypes.data() + model.prototypeOffsets[classIndex];
    // A class without prototypes keeps this largest value and so ranks behind any class with a
    // real distance.
    uint32_t best = 0xFFFFFFFFu;
    for (int p = 0; p < model.prototypeCounts[classIndex]; ++p, proto += kProjectedDimensions) {
        uint32_t sum = 0;
        int i = 0;
#if LEXISCOPE_CLASSIFIER_SIMD
        // Eight dimensions a time: |a - b| is max - min, exact as an unsigned
        // 16-bit value, summed on 32-bit lanes.
        const __m128i zero = _mm_setzero_si128();
        __m128i lanes = zero;
        for (; i + 8 <= d; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(projected + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(proto + i));
            // For 30000 and -30000 the difference is 60000, which does not fit a signed 16-bit
            // lane but has the right bits as an unsigned one. That is why the next step widens by
            // interleaving with zero and not by sign extension.
            const __m128i diff = _mm_sub_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b));
            lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_unpacklo_epi16(diff, zero), _mm_unpackhi_epi16(diff, zero)));
        }
        // Folds four lanes into one: a, b, c, d plus c, d, a, b gives a+c and b+d in the low
        // lanes, and adding the swapped neighbours leaves the whole sum in lane 0.
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
        sum = uint32_t(_mm_cvtsi128_si32(lanes));
#endif
        // Takes what the eight-wide loop left over: with d = 20 that loop covers 16 dimensions and
        // this one the last 4. Without SIMD it starts at 0 and does them all.
        for (; i < d; ++i) {
            const int32_t diff = int32_t{projected[i]} - int32_t{proto[i]};
            sum += static_cast<uint32_t>(diff < 0 ? -diff : diff);
        }
        best = std::min(best, sum);
    }
    return best;
}

#if LEXISCOPE_CLASSIFIER_SIMD
// DequantisedClassDistance over a fixed count of dimensions (a multiple of
// eight): the projected vector stays in registers across the class's
// prototypes and each prototype's eight-dimension steps are laid out in full.
template <int D>
uint32_t DequantisedClassDistanceOf(const ModelSet& model, const int16_t* projected, uint16_t classIndex) {
    // There is no remainder loop here, so a D that is not a multiple of eight would lose its last
    // dimensions, and one above the row length would read into the next prototype.
    static_assert(D % 8 == 0 && D <= kProjectedDimensions);
    constexpr int kSteps = D / 8;
    const int16_t* proto = model.dequantisedPrototypes.data() + model.prototypeOffsets[classIndex];
    __m128i x[kSteps];
    for (int k = 0; k < kSteps; ++k) x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(projected + 8 * k));
    const __m128i zero = _mm_setzero_si128();
    uint32_t best = 0xFFFFFFFFu;
    for (int p = 0; p < model.prototypeCounts[classIndex]; ++p, proto += kProjectedDimensions) {
        __m128i lanes = zero;
        for (int k = 0; k < kSteps; ++k) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(proto + 8 * k));
            const __m128i diff = _mm_sub_epi16(_mm_max_epi16(x[k], b), _mm_min_epi16(x[k], b));
            lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_unpacklo_epi16(diff, zero), _mm_unpackhi_epi16(diff, zero)));
        }
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
        best = std::min(best, uint32_t(_mm_cvtsi128_si32(lanes)));
    }
    return best;
}

// The same sixteen dimensions a time, where the processor has AVX2.
template <int D>
__attribute__((target("avx2"))) uint32_t DequantisedClassDistanceWide(const ModelSet& model,
                                                                        const int16_t* projected,
                                                                        uint16_t classIndex) {
    static_assert(D % 16 == 0 && D <= kProjectedDimensions);
    constexpr int kSteps = D / 16;
    const int16_t* proto = model.dequantisedPrototypes.data() + model.prototypeOffsets[classIndex];
    __m256i x[kSteps];
    for (int k = 0; k < kSteps; ++k) x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(projected + 16 * k));
    const __m256i zero = _mm256_setzero_si256();
    uint32_t best = 0xFFFFFFFFu;
    for (int p = 0; p < model.prototypeCounts[classIndex]; ++p, proto += kProjectedDimensions) {
        __m256i lanes = zero;
        for (int k = 0; k < kSteps; ++k) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(proto + 16 * k));
            const __m256i diff = _mm256_sub_epi16(_mm256_max_epi16(x[k], b), _mm256_min_epi16(x[k], b));
            // The 256-bit unpacks work inside each 128-bit half, so the lanes do not follow the
            // order of the dimensions. That is harmless, as just the total of all lanes is used.
            lanes = _mm256_add_epi32(lanes, _mm256_add_epi32(_mm256_unpacklo_epi16(diff, zero),
                                                             _mm256_unpackhi_epi16(diff, zero)));
        }
        // The upper four lanes are added onto the lower four, after which the folding is the same
        // as in the 128-bit version.
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
        best = std::min(best, uint32_t(_mm_cvtsi128_si32(half)));
    }
    return best;
}

// Whether the processor has AVX2 (asked once).
bool HasWideLanes() {
    // Only functions marked for avx2 contain such instructions, so this answer must be asked
    // before calling DequantisedClassDistanceWide; on a processor without them the call would
    // fault. The local static is initialised once, also with several threads.
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#endif

uint32_t ClassDistance(const ClassifierParams& params, const int16_t* projected, uint16_t classIndex,
                       uint16_t dimensions) {
    const ModelSet& model = *params.model;
    // Equal sizes mean that every quantised element has its dequantised counterpart. Otherwise the
    // distance is taken from the quantised bytes through the level table, further down.
    if (model.dequantisedPrototypes.size() == model.prototypes.size()) {
#if LEXISCOPE_CLASSIFIER_SIMD
        // The two counts the matchers ask for.
        if (dimensions >= kProjectedDimensions)
            return HasWideLanes() ? DequantisedClassDistanceWide<kProjectedDimensions>(model, projected, classIndex)
                                  : DequantisedClassDistanceOf<kProjectedDimensions>(model, projected, classIndex);
        // Counts other than the full row and the two-stage prefix use the general loop, which
        // accepts any length and clamps it to the row.
        if (dimensions == kTwoStageDimensions)
            return HasWideLanes() ? DequantisedClassDistanceWide<kTwoStageDimensions>(model, projected, classIndex)
                                  : DequantisedClassDistanceOf<kTwoStageDimensions>(model, projected, classIndex);
#endif
        return DequantisedClassDistance(model, projected, classIndex, std::min<int>(dimensions, kProjectedDimensions));
    }
    return PrototypeDistance(params, projected, model.ClassPrototypes(classIndex), model.prototypeCounts[classIndex],
                             dimensions);
}

bool UsableClass(const ClassifierParams& params, uint16_t classIndex) {
    // Class subsets come from the caller and the model is loaded separately, so each index is
    // checked against the model before its offset and count are read. ClassDistance itself does
    // not check.
    return classIndex < params.model->classCount;
}

}  // namespace

ClassifierParams MakeClassifierParams(const ModelSet& model) {
    ClassifierParams params;
    params.classCount = model.classCount;
    params.projectionShift = model.projectionShift;
    // The parameters keep a pointer to the model and do not own it; the model must outlive them.
    params.model = &model;
    return params;
}

const ModelSet* InstanceModel(InstanceId id, bool secondSet) {
    const InstanceState& state = StateOf(id);
    if (!state.modelsLoaded) return nullptr;
    // Null here means that the instance's traits have no second set, while the test above means
    // nothing usable is loaded. The pointers lead into the instance's state, so a later load
    // changes or empties what they point to.
    if (secondSet) return TraitsOf(id).second.classCount > 0 ? &state.secondModel : nullptr;
    return &state.primaryModel;
}

void ProjectFeatures(int16_t* projected, const ClassifierParams& params, const uint8_t* features) {
    const ModelSet& model = *params.model;
    const int shift = std::min<int>(params.projectionShift, kMaxProjectionShift);
    auto store = [&](int k, int32_t sum) {
        // The mean is subtracted after the shift, so it must be on the shifted scale. The
        // subtraction runs in 64 bits and cannot overflow, and the clamp then brings the value
        // into the range of the 16-bit store.
        const int64_t value = int64_t{sum >> shift} - model.means[k];
        projected[k] = static_cast<int16_t>(std::clamp<int64_t>(value, -kProjectedLimit, kProjectedLimit));
    };
#if LEXISCOPE_CLASSIFIER_SIMD
    // The features widened to 16 bits once (zero padding to the row length),
    // then four weight rows a time, eight products a time: each pair of
    // products (at most 2 x 32768 x 255 in size) adds up exactly in a 32-bit
    // lane, and the lanes wrap as the plain 32-bit sum does.
    static_assert(kPaddedFeatureLength % 8 == 0 && kProjectedDimensions % 4 == 0);
    // The alignment is required by the aligned load in the loop below. The zero tail lets that
    // loop run in whole steps of eight without reading past the features or adding to the sums.
    alignas(16) int16_t wide[kPaddedFeatureLength] = {};
    for (int i = 0; i < kFeatureLength; ++i) wide[i] = features[i];
    const int16_t* weights = model.weights.data();
    for (int k = 0; k < kProjectedDimensions; k += 4) {
        const int16_t* rows[4];
        for (int j = 0; j < 4; ++j) rows[j] = weights + size_t(k + j) * kPaddedFeatureLength;
        __m128i sums[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
        for (int i = 0; i < kPaddedFeatureLength; i += 8) {
            const __m128i f = _mm_load_si128(reinterpret_cast<const __m128i*>(wide + i));
            for (int j = 0; j < 4; ++j)
                sums[j] = _mm_add_epi32(
                    sums[j], _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j] + i)), f));
        }
        // Four rows' lanes folded into one vector: lane j holds row j's sum.
        const __m128i low = _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpackhi_epi32(sums[0], sums[1]));
        // After this, low holds two partial sums each for rows 0 and 1, and high the same for rows
        // 2 and 3. Adding their lower and upper 64-bit halves completes the four sums in row
        // order.
        const __m128i high = _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]), _mm_unpackhi_epi32(sums[2], sums[3]));
        alignas(16) int32_t total[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(total),
                        _mm_add_epi32(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high)));
        for (int j = 0; j < 4; ++j) store(k + j, total[j]);
    }
#else
    // Zero-padded copy so that the inner loop runs over the padded row length.
    alignas(32) uint8_t padded[kPaddedFeatureLength] = {};
    // Just kFeatureLength bytes are read from the caller; the rest of the buffer stays zero, so
    // the padding columns of a weight row add nothing.
    std::memcpy(padded, features, kFeatureLength);
    for (int k = 0; k < kProjectedDimensions; ++k) {
        const int16_t* row = model.weights.data() + size_t(k) * kPaddedFeatureLength;
        int32_t sum = 0;
        for (int i = 0; i < kPaddedFeatureLength; ++i) sum += int32_t{row[i]} * int32_t{padded[i]};
        store(k, sum);
    }
#endif
}

uint32_t PrototypeDistance(const ClassifierParams& params, const int16_t* projected, const uint8_t* prototypes,
                           uint8_t prototypeCount, uint16_t dimensions) {
    // Prototype bytes are not distances or coordinates themselves but indices into this table of
    // levels, which must be applied before comparing with the projected vector.
    const std::array<int16_t, kDequantLevels>& dequant = params.model->dequant;
    const int d = std::min<int>(dimensions, kProjectedDimensions);
    uint32_t best = 0xFFFFFFFFu;
    for (int p = 0; p < prototypeCount; ++p) {
        const uint8_t* proto = prototypes + size_t(p) * kProjectedDimensions;
        uint32_t sum = 0;
        for (int i = 0; i < d; ++i) {
            const int32_t diff = int32_t{projected[i]} - int32_t{dequant[proto[i]]};
            sum += static_cast<uint32_t>(diff < 0 ? -diff : diff);
        }
        best = std::min(best, sum);
    }
    return best;
}

void InsertTopCandidate(int32_t& count, MatchCandidate* list, uint16_t classIndex, uint32_t distance, int32_t limit) {
    if (limit <= 0) return;
    // The list ascends by distance, and the strict comparison puts a newcomer behind entries of
    // equal distance. With 10, 20, 20 and a limit of 3, another 20 is dropped, while 15 gives 10,
    // 15, 20.
    if (count > 0 && list[count - 1].distance > distance) {
        // The scan needs no bound, because the last entry is known to be greater than distance.
        int32_t at = 0;
        while (list[at].distance <= distance) ++at;  // first entry greater than distance
        // In a full list the count stays, and the shift below overwrites the last entry. The shift
        // runs from the back so that each entry is copied before it is replaced.
        if (count < limit) ++count;
        for (int32_t k = count - 1; k > at; --k) list[k] = list[k - 1];
        list[at] = MatchCandidate{classIndex, distance};
    } else if (count < limit) {
        list[count++] = MatchCandidate{classIndex, distance};
    }
}

int MatchPrototypes(ClassifierParams& params, const uint8_t* features, const uint16_t* classes, int16_t classCount) {
    // A missing model or feature vector gives -1, an empty subset gives 0, so a caller can tell a
    // failed match from one without candidates.
    if (params.model == nullptr || features == nullptr) return -1;
    if (classCount <= 0 || classes == nullptr) return 0;
    Projected projected;
    ProjectFeatures(projected, params, features);
    // The caller may ask for fewer candidates than the array holds, but not for more; a negative
    // wish becomes 0 and keeps nothing.
    const int32_t limit = std::clamp(params.candidatesKept, 0, kCandidatesKept);
    int32_t found = 0;
    for (int16_t n = 0; n < classCount; ++n) {
        if (!UsableClass(params, classes[n])) continue;
        // The shift is applied before the insertion, so distances that differ just in the dropped
        // bits become ties, and the class that comes earlier in the subset stays ahead.
        // MatchAllClasses and MatchTwoStage store unshifted distances, which must not be compared
        // with these.
        const uint32_t distance = ClassDistance(params, projected, classes[n], kProjectedDimensions) >> kDistanceShift;
        InsertTopCandidate(found, params.candidates, classes[n], distance, limit);
    }
    return found;
}

int MatchAllClasses(ClassifierParams& params, const uint8_t* features) {
    if (params.model == nullptr || features == nullptr) return -1;
    Projected projected;
    ProjectFeatures(projected, params, features);
    const int32_t limit = std::clamp(params.candidatesKept, 0, kCandidatesKept);
    // The lower of the two counts is used, so a caller can restrict the range but cannot reach
    // classes the model does not have.
    const int32_t classCount = std::min(params.classCount, params.model->classCount);
    int32_t found = 0;
    for (int32_t c = 0; c < classCount; ++c) {
        const uint16_t classIndex = static_cast<uint16_t>(c);
        InsertTopCandidate(found, params.candidates, classIndex,
                           ClassDistance(params, projected, classIndex, kProjectedDimensions), limit);
    }
    return found;
}

// Takes a vector that is already projected and writes to the caller's list, leaving params
// unchanged. The list needs room for up to kCandidatesKept entries.
int MatchTwoStage(const ClassifierParams& params, const int16_t* projected, const uint16_t* classes,
                  int16_t classCount, MatchCandidate* list) {
    if (params.model == nullptr || projected == nullptr || list == nullptr) return -1;
    const int32_t limit = std::clamp(params.candidatesKept, 0, kCandidatesKept);
    int32_t found = 0;
    if (classCount <= 0 || classes == nullptr) return 0;
    // Small subsets skip the first stage and are measured over all dimensions at once.
    if (classCount < kTwoStageMinClasses) {
        for (int16_t n = 0; n < classCount; ++n) {
            if (!UsableClass(params, classes[n])) continue;
            InsertTopCandidate(found, list, classes[n],
                               ClassDistance(params, projected, classes[n], kProjectedDimensions), limit);
        }
        return found;
    }
    MatchCandidate firstStage[kTwoStageKept];
    int32_t kept = 0;
    for (int16_t n = 0; n < classCount; ++n) {
        if (!UsableClass(params, classes[n])) continue;
        // The first stage ranks by a prefix of the dimensions. A class that does not make the
        // kTwoStageKept best there is gone, even if its full distance would have been the
        // smallest.
        InsertTopCandidate(kept, firstStage, classes[n],
                           ClassDistance(params, projected, classes[n], kTwoStageDimensions), kTwoStageKept);
    }
    for (int32_t n = 0; n < kept; ++n) {
        const uint16_t c = firstStage[n].classIndex;
        // The survivors are measured again in full, since their prefix sums are not final
        // distances. The result holds at most kTwoStageKept entries, whatever limit says, and
        // equal full distances keep the first-stage order.
        InsertTopCandidate(found, list, c, ClassDistance(params, projected, c, kProjectedDimensions), limit);
    }
    return found;
}

void BuildConfusionGroups(ConfusionGroups& groups, const LookalikeGroups& source, int32_t classCount) {
    if (classCount < 0) classCount = 0;
    groups.partnerCounts.assign(size_t(classCount), 0);
    // Rows of the right size are reused without clearing, so entries past a class's partner count
    // may be left from an earlier build. Readers must go by partnerCounts.
    if (groups.partners.size() != size_t(classCount)) groups.partners.assign(size_t(classCount), {});
    for (int32_t g = 0; g < source.groupCount; ++g) {
        // Groups are stored as rows of fixed width, and the size is held within that width so that
        // no member is read from the next group's row.
        const int size = std::clamp<int>(source.sizes[g], 0, source.rowWidth);
        const uint16_t* row = source.members + size_t(g) * size_t(source.rowWidth);
        for (int m = 0; m < size; ++m) {
            const uint16_t member = row[m];
            // Members outside the class range get no row of their own, but they can still appear
            // among the partners of the others.
            if (member >= classCount) continue;
            int slot = 0;
            for (int other = 0; other < size && slot < kMaxPartners; ++other) {
                // Every other member of the group becomes a partner: in a group 5, 9, 12 class 5
                // gets 9 and 12, and class 9 gets 5 and 12. Slots start at 0 for each group, so a
                // class found in several groups ends with the partners of the last one.
                if (other != m) groups.partners[member][slot++] = row[other];
            }
            groups.partnerCounts[member] = static_cast<uint8_t>(slot);
        }
    }
}

namespace {

// Checks parsed sets against the instance's shapes and installs them. On an
// error the instance is left unloaded.
ModelError InstallModelSets(InstanceId id, ModelSet&& first, ModelSet&& other, bool haveSecond) {
    const InstanceTraits& traits = TraitsOf(id);
    InstanceState& state = StateOf(id);
    // The old sets are dropped before any check, so each early return below leaves the instance
    // unloaded and InstanceModel returns null.
    state.modelsLoaded = false;
    state.primaryModel = ModelSet{};
    state.secondModel = ModelSet{};
    if (first.classCount != traits.primary.classCount || first.projectionShift != traits.primary.projectionShift)
        return ModelError::kShapeMismatch;
    // The second set must be present exactly when the traits call for one; a surplus set is
    // refused just like an absent one.
    if (haveSecond != (traits.second.classCount > 0)) return ModelError::kShapeMismatch;
    if (haveSecond &&
        (other.classCount != traits.second.classCount || other.projectionShift != traits.second.projectionShift))
        return ModelError::kShapeMismatch;
    state.primaryModel = std::move(first);
    state.secondModel = std::move(other);
    // Set after both sets are in place, because InstanceModel hands out their addresses on the
    // strength of this flag.
    state.modelsLoaded = true;
    return ModelError::kOk;
}

}  // namespace

ModelError LoadInstanceModelSets(InstanceId id, const uint8_t* primary, size_t primarySize, const uint8_t* second,
                                 size_t secondSize) {
    // Parsing goes into local sets, so a half-parsed model never reaches the instance's state.
    ModelSet first, other;
    ModelError e = ParseModelSet(primary, primarySize, first);
    if (e == ModelError::kOk && second != nullptr) e = ParseModelSet(second, secondSize, other);
    if (e != ModelError::kOk) {
        // A failed parse also withdraws models loaded earlier: their data stays in the state, but
        // InstanceModel no longer returns it.
        StateOf(id).modelsLoaded = false;
        return e;
    }
    // Whether a second set was given is judged by the pointer, not by its size.
    return InstallModelSets(id, std::move(first), std::move(other), second != nullptr);
}

ModelError LoadInstanceModelFiles(InstanceId id, const char* primaryPath, const char* secondPath) {
    ModelSet first, other;
    ModelError e = ReadModelSetFile(primaryPath, first);
    // The second file is read just when the first one succeeded, so the error returned belongs to
    // the first file that failed.
    if (e == ModelError::kOk && secondPath != nullptr) e = ReadModelSetFile(secondPath, other);
    if (e != ModelError::kOk) {
        StateOf(id).modelsLoaded = false;
        return e;
    }
    return InstallModelSets(id, std::move(first), std::move(other), secondPath != nullptr);
}

}  // namespace lexiscope::alphabetic
