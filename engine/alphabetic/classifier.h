// Prototype classifier of the alphabetic recogniser: projects a glyph's 385
// feature bytes onto 64 dimensions with the instance's model set, measures the
// L1 distance to each class's prototypes and keeps the ten nearest classes of
// the caller's subset. Also builds each instance's look-alike partner table
// and loads the instance's model sets.
//
//   MakeClassifierParams                          per-line parameter block of one model set
//   ProjectFeatures, PrototypeDistance            the two halves of a class distance
//   InsertTopCandidate                            sorted insertion into a short list
//   MatchPrototypes                               the matcher the recogniser uses
//   MatchAllClasses, MatchTwoStage                two further matchers (not on the main road)
//   BuildConfusionGroups                          look-alike groups -> per-class partners
//   LoadInstanceModelSets, LoadInstanceModelFiles model bytes -> an instance's loaded sets
//
// Notes:
//  1. Integer arithmetic throughout: projected value = (sum >> shift) - mean,
//     clamped to -32767..32767; class distance = smallest L1 sum over the
//     class's prototypes; the recogniser's distance is that sum >> 6.
//  2. Among equal distances the class that came first in the subset stays
//     ahead, and a full list drops a newcomer equal to its last entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/model_set.h"

namespace lexiscope::alphabetic {

constexpr int kCandidatesKept = 10;
// The recogniser's distance is the L1 sum divided by 64 (shift by 6).
constexpr int kDistanceShift = 6;
// Projected values stay within +-kProjectedLimit.
constexpr int32_t kProjectedLimit = 32767;
// MatchTwoStage: subsets above this size take the two-stage path.
constexpr int kTwoStageMinClasses = 81;
constexpr int kTwoStageKept = 40;
constexpr int kTwoStageDimensions = 32;

struct MatchCandidate {
    uint16_t classIndex;
    uint32_t distance;
};

// One block per model set in use, made for each recognised line.
struct ClassifierParams {
    int32_t classCount = 0;
    int32_t featureLength = kFeatureLength;
    int32_t projectedDimensions = kProjectedDimensions;
    int32_t candidatesKept = kCandidatesKept;
    uint8_t projectionShift = 0;
    const ModelSet* model = nullptr;  // not owned; outlives the block
    MatchCandidate candidates[kCandidatesKept] = {};
};

// A parameter block for model (class count and shift taken from it).
ClassifierParams MakeClassifierParams(const ModelSet& model);

// The loaded primary or second model set of an instance; null when the
// instance's sets are not loaded or it has no second set.
const ModelSet* InstanceModel(InstanceId id, bool secondSet);

// projected[0..63] = clamp((sum_i weight[k][i] * features[i] >> shift) - mean[k]).
void ProjectFeatures(int16_t* projected, const ClassifierParams& params, const uint8_t* features);

// Smallest L1 distance over the first `dimensions` dimensions between projected
// and the prototypeCount prototypes starting at prototypes (64 bytes apart),
// through the block's dequantisation table. 0xFFFFFFFF when prototypeCount is 0.
uint32_t PrototypeDistance(const ClassifierParams& params, const int16_t* projected, const uint8_t* prototypes,
                           uint8_t prototypeCount, uint16_t dimensions);

// Inserts (classIndex, distance) into list (count entries, ascending distance),
// keeping at most limit entries; count is updated.
void InsertTopCandidate(int32_t& count, MatchCandidate* list, uint16_t classIndex, uint32_t distance, int32_t limit);

// Ranks the classCount classes of the subset classes against features with the
// block's model; the nearest ten go into params.candidates. Returns the number
// of candidates (0 for an empty subset), or -1 when the block has no model.
// Class indices at or above the model's class count are skipped.
int MatchPrototypes(ClassifierParams& params, const uint8_t* features, const uint16_t* classes, int16_t classCount);

// As MatchPrototypes over every class of the model, distances not shifted.
int MatchAllClasses(ClassifierParams& params, const uint8_t* features);

// Two-stage matcher over an already projected vector into the caller's list
// (kCandidatesKept entries): full distances for small subsets; for 81 classes
// or more the 40 best over the first 32 dimensions are re-measured in full.
// Returns the entries written.
int MatchTwoStage(const ClassifierParams& params, const int16_t* projected, const uint16_t* classes,
                  int16_t classCount, MatchCandidate* list);

// Look-alike groups of an instance: groupCount groups, group g has sizes[g]
// members in members[g * rowWidth ..].
struct LookalikeGroups {
    const int8_t* sizes;
    const uint16_t* members;
    int32_t groupCount;
    int32_t rowWidth;
};

// Fills groups for classes 0..classCount-1: each member of a group lists the
// other members in group order; a class in two groups keeps the later group.
void BuildConfusionGroups(ConfusionGroups& groups, const LookalikeGroups& source, int32_t classCount);

// Parses and checks an instance's model sets (second may be null for the
// instances without one) against the instance's class counts and shifts, and
// installs them. On any error nothing is installed, the instance stays
// unloaded and the error is returned.
ModelError LoadInstanceModelSets(InstanceId id, const uint8_t* primary, size_t primarySize, const uint8_t* second,
                                 size_t secondSize);
// The same from files (secondPath may be null).
ModelError LoadInstanceModelFiles(InstanceId id, const char* primaryPath, const char* secondPath);

}  // namespace lexiscope::alphabetic
