// Model set files of the prototype classifier: parsing with every size and
// count checked before it is used, and the writer the trainer shares, so both
// sides agree on one little-endian layout.
#include "engine/alphabetic/model_set.h"

#include "engine/base/file_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lexiscope::alphabetic {
namespace {

// Turns a byte buffer or a file into a ModelSet and turns a ModelSet back into the same bytes.
// ReadModelSetFile gathers the file in memory and hands it to ParseModelSet, which checks header,
// counts and total size in that order, fills a local model, and moves it to the caller once
// everything has passed. SerializeModelSet starts with ValidateModelSet, so the writer refuses
// arrays the parser would reject. A model built by hand goes through ShapeModelSet, then has its
// values filled in, then through PrepareModelSet, which derives the dequantised prototypes that
// are not stored in the file.
constexpr char kMagic[4] = {'L', 'X', 'M', 'S'};
// Counts kFeatureLength columns per row, not kPaddedFeatureLength: the padding columns exist in
// memory and are left out of the file.
constexpr size_t kWeightBytes = size_t{kProjectedDimensions} * kFeatureLength * 2;
constexpr size_t kMeanBytes = size_t{kProjectedDimensions} * 4;
constexpr size_t kDequantBytes = size_t{kDequantLevels} * 2;

// Assembles the value byte by byte, so neither host byte order nor the alignment of p matters: 10
// 27 00 00 gives 0x2710, which is 10000.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// The two bytes are joined as unsigned and then reinterpreted, which restores the sign: FE FF
// gives 0xFFFE, read as -2.
int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8)); }
int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutI16(uint8_t* p, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}

// Byte size of a file with these counts (64-bit, no overflow for valid counts).
uint64_t ExpectedFileSize(uint64_t classCount, uint64_t prototypeCount) {
    // The terms stand in file order: header, one count byte per class, prototypes at one byte per
    // dimension, weights, means, dequantisation table. A new section has to be added here as well
    // as in the parser and the writer.
    return kModelSetHeaderSize + classCount + prototypeCount * kProjectedDimensions + kWeightBytes + kMeanBytes +
           kDequantBytes;
}

// Takes 64-bit values so that raw header fields can be tested before they are narrowed. The class
// count is bounded first, which keeps the product in the prototype test small. With 3 classes, the
// prototype count must lie between 3 and 3 * kMaxPrototypesPerClass.
ModelError CheckCounts(uint64_t classCount, uint64_t prototypeCount, uint64_t shift) {
    if (classCount < 1 || classCount > kMaxModelClasses) return ModelError::kBadClassCount;
    if (prototypeCount < classCount || prototypeCount > classCount * kMaxPrototypesPerClass)
        return ModelError::kBadPrototypeCount;
    if (shift > kMaxProjectionShift) return ModelError::kBadShift;
    return ModelError::kOk;
}

// Reads classCount bytes from counts, so callers first make sure that many are there: the parser
// by the exact file size, the validator by the array length.
ModelError CheckPerClassCounts(const uint8_t* counts, int32_t classCount, int32_t prototypeCount) {
    int64_t total = 0;
    for (int32_t c = 0; c < classCount; ++c) {
        if (counts[c] == 0) return ModelError::kZeroPrototypes;
        if (counts[c] > kMaxPrototypesPerClass) return ModelError::kTooManyPrototypes;
        total += counts[c];
    }
    return total == prototypeCount ? ModelError::kOk : ModelError::kPrototypeTotal;
}

// Equal neighbours fail too, so two different levels cannot stand for the same value.
bool StrictlyIncreasing(const std::array<int16_t, kDequantLevels>& table) {
    for (int i = 1; i < kDequantLevels; ++i)
        if (table[i] <= table[i - 1]) return false;
    return true;
}

// Offsets count prototype values, not prototypes: classes with 2, 1 and 3 prototypes start at 0, 2
// * kProjectedDimensions and 3 * kProjectedDimensions. Must run again whenever prototypeCounts
// changes, since ValidateModelSet compares the two.
void FillOffsets(ModelSet& model) {
    model.prototypeOffsets.resize(model.prototypeCounts.size());
    uint32_t offset = 0;
    for (size_t c = 0; c < model.prototypeCounts.size(); ++c) {
        model.prototypeOffsets[c] = offset;
        offset += uint32_t{model.prototypeCounts[c]} * kProjectedDimensions;
    }
}

}  // namespace

const char* ModelErrorMessage(ModelError error) {
    switch (error) {
        case ModelError::kOk: return "model set is valid";
        case ModelError::kTooShort: return "model set is shorter than its header";
        case ModelError::kBadMagic: return "model set has the wrong magic (expected \"LXMS\")";
        case ModelError::kBadVersion: return "model set version is not supported";
        case ModelError::kBadDimensions: return "model set feature length or projected dimensions are wrong";
        case ModelError::kBadClassCount: return "model set class count is out of range";
        case ModelError::kBadPrototypeCount: return "model set prototype count is out of range";
        case ModelError::kBadShift: return "model set projection shift is out of range";
        case ModelError::kWrongSize: return "model set size does not match its counts";
        case ModelError::kZeroPrototypes: return "model set has a class without prototypes";
        // The limit is literal text here, so a change of kMaxPrototypesPerClass needs this message
        // changed as well.
        case ModelError::kTooManyPrototypes: return "model set has a class with more than 10 prototypes";
        case ModelError::kPrototypeTotal: return "model set prototypes per class do not add up to the total";
        case ModelError::kDequantNotIncreasing: return "model set dequantisation table is not increasing";
        case ModelError::kBadArrays: return "model set arrays have the wrong length";
        case ModelError::kFileUnreadable: return "model set file cannot be read";
        case ModelError::kFileTooLarge: return "model set file is too large";
        case ModelError::kShapeMismatch: return "model set class count or shift does not fit the recogniser";
    }
    // Reached only by a value outside the enumeration. With no default in the switch, compilers
    // can warn when a new error lacks its message.
    return "unknown model set error";
}

// Sizes every array from the per-class counts and zeroes the values, without checking the counts.
// The all-zero dequantisation table is not increasing, so ValidateModelSet rejects the model until
// the table has been filled.
void ShapeModelSet(ModelSet& model, uint8_t projectionShift, const std::vector<uint8_t>& prototypesPerClass) {
    model.classCount = static_cast<int32_t>(prototypesPerClass.size());
    model.projectionShift = projectionShift;
    model.prototypeCounts = prototypesPerClass;
    int32_t total = 0;
    for (uint8_t n : prototypesPerClass) total += n;
    model.prototypeCount = total;
    FillOffsets(model);
    model.prototypes.assign(size_t(total) * kProjectedDimensions, 0);
    model.weights.assign(size_t{kProjectedDimensions} * kPaddedFeatureLength, 0);
    model.means.fill(0);
    model.dequant.fill(0);
    model.dequantisedPrototypes.clear();
}

// Looks each prototype byte up in the dequantisation table and keeps the result at the same index,
// so prototypeOffsets serve both arrays. Call it again after changing prototypes or dequant, or
// the copy goes stale.
void PrepareModelSet(ModelSet& model) {
    model.dequantisedPrototypes.resize(model.prototypes.size());
    for (size_t i = 0; i < model.prototypes.size(); ++i)
        model.dequantisedPrototypes[i] = model.dequant[model.prototypes[i]];
}

ModelError ValidateModelSet(const ModelSet& model) {
    // Negative counts are raised to 0 before widening, so they fail as too small instead of
    // turning into huge unsigned numbers.
    if (ModelError e = CheckCounts(uint64_t(std::max(model.classCount, 0)), uint64_t(std::max(model.prototypeCount, 0)),
                                   model.projectionShift);
        e != ModelError::kOk)
        return e;
    // The lengths are settled before the loops below index these arrays by classCount and by the
    // dimensions.
    if (model.prototypeCounts.size() != size_t(model.classCount) ||
        model.prototypeOffsets.size() != size_t(model.classCount) ||
        model.prototypes.size() != size_t(model.prototypeCount) * kProjectedDimensions ||
        model.weights.size() != size_t{kProjectedDimensions} * kPaddedFeatureLength)
        return ModelError::kBadArrays;
    if (ModelError e = CheckPerClassCounts(model.prototypeCounts.data(), model.classCount, model.prototypeCount);
        e != ModelError::kOk)
        return e;
    uint32_t offset = 0;
    for (int32_t c = 0; c < model.classCount; ++c) {
        if (model.prototypeOffsets[c] != offset) return ModelError::kBadArrays;
        offset += uint32_t{model.prototypeCounts[c]} * kProjectedDimensions;
    }
    // Padding weights must be zero because the file does not hold them: a nonzero one would be
    // lost on writing and come back as 0.
    for (int k = 0; k < kProjectedDimensions; ++k)
        for (int i = kFeatureLength; i < kPaddedFeatureLength; ++i)
            if (model.Weight(k, i) != 0) return ModelError::kBadArrays;
    if (!StrictlyIncreasing(model.dequant)) return ModelError::kDequantNotIncreasing;
    return ModelError::kOk;
}

ModelError ParseModelSet(const uint8_t* bytes, size_t size, ModelSet& out) {
    // Cleared first, so after any error the caller holds an empty model rather than the previous
    // one.
    out = ModelSet{};
    if (bytes == nullptr || size < kModelSetHeaderSize) return ModelError::kTooShort;
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return ModelError::kBadMagic;
    if (ReadU32(bytes + 4) != kModelSetVersion) return ModelError::kBadVersion;
    const uint64_t classCount = ReadU32(bytes + 8);
    const uint64_t prototypeCount = ReadU32(bytes + 12);
    const uint64_t shift = ReadU32(bytes + 16);
    if (ReadU32(bytes + 20) != uint32_t{kFeatureLength} || ReadU32(bytes + 24) != uint32_t{kProjectedDimensions})
        return ModelError::kBadDimensions;
    if (ModelError e = CheckCounts(classCount, prototypeCount, shift); e != ModelError::kOk) return e;
    // The size must match exactly, so trailing bytes are refused as well as a short file. The
    // reads below advance p without further bounds checks and depend on this test.
    if (ExpectedFileSize(classCount, prototypeCount) != size) return ModelError::kWrongSize;

    const uint8_t* p = bytes + kModelSetHeaderSize;
    if (ModelError e = CheckPerClassCounts(p, int32_t(classCount), int32_t(prototypeCount)); e != ModelError::kOk)
        return e;
    ModelSet model;
    model.classCount = int32_t(classCount);
    model.prototypeCount = int32_t(prototypeCount);
    model.projectionShift = uint8_t(shift);
    model.prototypeCounts.assign(p, p + classCount);
    p += classCount;
    FillOffsets(model);
    model.prototypes.assign(p, p + prototypeCount * kProjectedDimensions);
    p += prototypeCount * kProjectedDimensions;
    // The whole padded matrix is zeroed first, since the loop below fills only the first
    // kFeatureLength columns of each row.
    model.weights.assign(size_t{kProjectedDimensions} * kPaddedFeatureLength, 0);
    for (int k = 0; k < kProjectedDimensions; ++k)
        for (int i = 0; i < kFeatureLength; ++i, p += 2) model.Weight(k, i) = ReadI16(p);
    for (int k = 0; k < kProjectedDimensions; ++k, p += 4) model.means[k] = ReadI32(p);
    for (int i = 0; i < kDequantLevels; ++i, p += 2) model.dequant[i] = ReadI16(p);
    if (!StrictlyIncreasing(model.dequant)) return ModelError::kDequantNotIncreasing;
    // Runs once both the prototypes and the table are in place, so a parsed model needs no further
    // call.
    PrepareModelSet(model);
    out = std::move(model);
    return ModelError::kOk;
}

ModelError ReadModelSetFile(const char* path, ModelSet& out) {
    out = ModelSet{};
    if (path == nullptr) return ModelError::kFileUnreadable;
    // The handle is owned here and closed on every return path, including the size and read
    // errors.
    std::unique_ptr<FILE, int (*)(FILE*)> file(base::OpenRegularFile(path), &std::fclose);
    if (!file) return ModelError::kFileUnreadable;
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        // Tested before the chunk is appended, so the buffer does not grow past the limit whatever
        // length the file has.
        if (bytes.size() + got > kMaxModelFileSize) return ModelError::kFileTooLarge;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 at the end of the file and on an error alike; this tells them apart, so a
    // partly read file is not parsed. An empty file passes here and comes back from the parser as
    // kTooShort.
    if (std::ferror(file.get())) return ModelError::kFileUnreadable;
    return ParseModelSet(bytes.data(), bytes.size(), out);
}

// An invalid model gives an empty vector, which a caller can tell from success because a written
// set has at least its header.
std::vector<uint8_t> SerializeModelSet(const ModelSet& model) {
    if (ValidateModelSet(model) != ModelError::kOk) return {};
    std::vector<uint8_t> out(size_t(ExpectedFileSize(uint64_t(model.classCount), uint64_t(model.prototypeCount))));
    uint8_t* p = out.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    p += sizeof kMagic;
    // The order fixes the offsets ParseModelSet reads: version at 4, class count at 8, prototype
    // count at 12, shift at 16, feature length at 20, dimensions at 24.
    for (uint32_t v : {kModelSetVersion, uint32_t(model.classCount), uint32_t(model.prototypeCount),
                       uint32_t{model.projectionShift}, uint32_t{kFeatureLength}, uint32_t{kProjectedDimensions}}) {
        PutU32(p, v);
        p += 4;
    }
    p = std::copy(model.prototypeCounts.begin(), model.prototypeCounts.end(), p);
    p = std::copy(model.prototypes.begin(), model.prototypes.end(), p);
    for (int k = 0; k < kProjectedDimensions; ++k)
        for (int i = 0; i < kFeatureLength; ++i, p += 2) PutI16(p, model.Weight(k, i));
    for (int32_t m : model.means) {
        // The cast keeps the bit pattern of a negative mean, so -1 is written as FF FF FF FF and
        // ReadI32 restores it.
        PutU32(p, static_cast<uint32_t>(m));
        p += 4;
    }
    for (int16_t d : model.dequant) {
        PutI16(p, d);
        p += 2;
    }
    return out;
}

}  // namespace lexiscope::alphabetic
