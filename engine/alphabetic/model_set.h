// Model sets of the prototype classifier: the trained projection (weights,
// means), the dequantisation table and the prototypes of every class, with
// the little-endian file format the trainer writes and the engine loads.
//
//   ParseModelSet, ReadModelSetFile    bytes or a file -> validated ModelSet
//   SerializeModelSet                  ModelSet -> file bytes (the trainer's side)
//   ValidateModelSet                   the checks both sides share
//   ModelErrorMessage                  text of a ModelError
//
// File layout (all values little-endian):
//   0   "LXMS"                     magic
//   4   u32 version                1
//   8   u32 class count            1 .. kMaxModelClasses
//   12  u32 prototype count        class count .. 10 x class count
//   16  u32 projection shift       0 .. 31
//   20  u32 feature length         385
//   24  u32 projected dimensions   64
//   28  u8  prototypes per class   [class count], each 1 .. 10
//   ..  u8  prototypes             [prototype count][64], class after class
//   ..  i16 weights                [64][385], row k gives projected dimension k
//   ..  i32 means                  [64]
//   ..  i16 dequantisation table   [256], strictly increasing
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/alphabetic/glyph_features.h"

namespace lexiscope::alphabetic {

constexpr int kProjectedDimensions = 64;
constexpr int kDequantLevels = 256;
constexpr int kMaxPrototypesPerClass = 10;
constexpr int kMaxModelClasses = 2048;
constexpr int kMaxProjectionShift = 31;
// Weight rows are stored padded with zero weights to this length so that the
// projection loop has a trip count the compiler vectorises without a tail.
constexpr int kPaddedFeatureLength = 400;
static_assert(kPaddedFeatureLength >= kFeatureLength && kPaddedFeatureLength % 16 == 0);

constexpr uint32_t kModelSetVersion = 1;
constexpr size_t kModelSetHeaderSize = 28;
// Largest model file accepted from disk.
constexpr size_t kMaxModelFileSize = size_t{64} << 20;

// One trained model set.
struct ModelSet {
    int32_t classCount = 0;
    uint8_t projectionShift = 0;
    int32_t prototypeCount = 0;
    std::vector<uint8_t> prototypeCounts;    // per class, 1 .. 10
    std::vector<uint32_t> prototypeOffsets;  // per class, byte offset of its first prototype
    std::vector<uint8_t> prototypes;         // prototypeCount x 64 dequantisation indices
    std::vector<int16_t> weights;            // 64 rows x kPaddedFeatureLength (zero tail)
    std::array<int32_t, kProjectedDimensions> means{};
    std::array<int16_t, kDequantLevels> dequant{};
    // Prototypes with their dequantisation already applied (prototypeCount x
    // 64 values), made by PrepareModelSet so that distances need no table
    // look-ups. Empty until prepared; stale if prototypes or dequant change
    // afterwards (call PrepareModelSet again).
    std::vector<int16_t> dequantisedPrototypes;

    int16_t& Weight(int row, int feature) { return weights[size_t(row) * kPaddedFeatureLength + feature]; }
    int16_t Weight(int row, int feature) const { return weights[size_t(row) * kPaddedFeatureLength + feature]; }
    const uint8_t* ClassPrototypes(int classIndex) const { return prototypes.data() + prototypeOffsets[classIndex]; }
};

enum class ModelError : int {
    kOk = 0,
    kTooShort,              // shorter than the header
    kBadMagic,
    kBadVersion,
    kBadDimensions,         // feature length or projected dimensions not 385 / 64
    kBadClassCount,
    kBadPrototypeCount,
    kBadShift,
    kWrongSize,             // byte count does not match the header's counts
    kZeroPrototypes,        // a class without prototypes
    kTooManyPrototypes,     // a class with more than 10
    kPrototypeTotal,        // per-class counts do not add up to the prototype count
    kDequantNotIncreasing,
    kBadArrays,             // in-memory arrays of the wrong length (writer side)
    kFileUnreadable,
    kFileTooLarge,
    kShapeMismatch,         // class count or shift not those of the instance
};

// A short English description of the error.
const char* ModelErrorMessage(ModelError error);

// Sizes and sets prototypeCounts/prototypeOffsets/prototypes/weights for the
// given class count and per-class prototype counts; values are zero (tests and
// the trainer fill them in).
void ShapeModelSet(ModelSet& model, uint8_t projectionShift, const std::vector<uint8_t>& prototypesPerClass);

// Fills model.dequantisedPrototypes from prototypes and dequant. ParseModelSet
// does this for every set it returns.
void PrepareModelSet(ModelSet& model);

// Checks a model set: counts in range, arrays of the right length, offsets the
// running sum of the counts, dequantisation table strictly increasing.
ModelError ValidateModelSet(const ModelSet& model);

// Reads a model set from size bytes. On any error out is left empty and the
// error returned; nothing is read outside [bytes, bytes + size).
ModelError ParseModelSet(const uint8_t* bytes, size_t size, ModelSet& out);

// Reads a whole model file (at most kMaxModelFileSize bytes) and parses it.
ModelError ReadModelSetFile(const char* path, ModelSet& out);

// The file bytes of a valid model set; empty when ValidateModelSet fails.
std::vector<uint8_t> SerializeModelSet(const ModelSet& model);

}  // namespace lexiscope::alphabetic
