// The ten instances of the alphabetic recogniser: one design, instantiated per
// language group through its profile (instance_profile.h: class counts,
// model-set shapes, code form, rule sets, passes) and one process-wide state
// record per instance (look-alike partners, character types, model sets, load
// count, word lists, word-space width).
//
//   InstanceId, AlphabeticEngineEng .. AlphabeticEngineVi   names of the instances
//   TraitsOf                                               constants and tables of one instance
//   StateOf, ResetInstanceStatesForTests                   process-wide state of one instance
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/alphabetic/model_set.h"
#include "engine/alphabetic/word_list_files.h"

namespace lexiscope::alphabetic {

// Instances in their fixed order (A to J).
enum class InstanceId : uint8_t { kEng, kAr, kEeu, kGr, kWeu, kAlnum, kRu, kTh, kTr, kVi };
constexpr int kInstanceCount = 10;
// An id outside the ten: what the per-instance look-ups answer for a bad id
// (no instance, empty tables), never another instance's row.
constexpr InstanceId kNoInstanceId = static_cast<InstanceId>(kInstanceCount);

// True for one of the ten instances.
constexpr bool IsInstance(InstanceId id) { return static_cast<int>(id) < kInstanceCount; }

// Output code form of an instance's ClassCodeTable.
enum class CodeForm : uint8_t { kWindows1252, kWindows1250, kWindows1253, kWindows1251, kWindows1254, kAscii, kUtf16 };

// Shape of one model set; classCount 0 means the instance has no such set.
struct ModelSetShape {
    int32_t classCount;
    uint8_t projectionShift;
    int32_t trainedPrototypes;  // prototype total of the reference training
};

// Class counts, model-set shapes and code form of one instance (a part of its
// profile, instance_profile.h).
struct InstanceTraits {
    int32_t classCount;               // classes of the primary set
    int32_t partnerClassCount;        // classes covered by ConfusionGroups (Th: 169 single classes)
    ModelSetShape primary;
    ModelSetShape second;
    CodeForm codeForm;
    int32_t codeClassSize;            // entries of CodeClassTable (0: code-point maps instead)
};

// Tag types naming the instances, for code templated over an instance.
template <InstanceId Id>
struct AlphabeticEngine {
    static constexpr InstanceId kId = Id;
};
using AlphabeticEngineEng = AlphabeticEngine<InstanceId::kEng>;
using AlphabeticEngineAr = AlphabeticEngine<InstanceId::kAr>;
using AlphabeticEngineEeu = AlphabeticEngine<InstanceId::kEeu>;
using AlphabeticEngineGr = AlphabeticEngine<InstanceId::kGr>;
using AlphabeticEngineWeu = AlphabeticEngine<InstanceId::kWeu>;
using AlphabeticEngineAlnum = AlphabeticEngine<InstanceId::kAlnum>;
using AlphabeticEngineRu = AlphabeticEngine<InstanceId::kRu>;
using AlphabeticEngineTh = AlphabeticEngine<InstanceId::kTh>;
using AlphabeticEngineTr = AlphabeticEngine<InstanceId::kTr>;
using AlphabeticEngineVi = AlphabeticEngine<InstanceId::kVi>;

// Partner slots per class in ConfusionGroups.
constexpr int kMaxPartners = 10;

// Look-alike partners of every class (the instance's ConfusionGroups).
struct ConfusionGroups {
    std::vector<uint8_t> partnerCounts;                        // per class
    std::vector<std::array<uint16_t, kMaxPartners>> partners;  // per class
};

// Header entries the letters-and-digits instance copies from "dict_eng.dat"
// (entries 2 .. 26).
constexpr int kAlnumBucketCount = 25;

// Process-wide state of one instance, all of it: one record per instance in
// one array (instances.cpp), read through StateOf. Starts empty.
struct InstanceState {
    // Class tables and trained model sets: filled by InitClassTables and
    // LoadInstanceModelSets at first use, kept for the process, read-only
    // during recognition.
    ConfusionGroups confusion;
    std::vector<uint8_t> charTypes;  // CharTypeTable, one byte per class
    bool tablesReady = false;
    ModelSet primaryModel;
    ModelSet secondModel;
    bool modelsLoaded = false;

    // Loading and word lists (engine.cpp); the lists are mappings held
    // through word_list_files.h.
    int16_t useCount = 0;         // EngineInit calls not yet released (counting instances)
    MappedWordList wordList;      // the list of the mode it was first mapped for
    int16_t subLanguage = 0;      // the mode the list was mapped for (Central and Western European)
    MappedWordList rootWordList;  // Western European only
    MappedWordList secondList;    // letters and digits only: "dicteng.dat"
    int32_t bucketTable[kAlnumBucketCount] = {};  // "dict_eng.dat" header entries 2 .. 26 (letters and digits;
                                                  // English and Arabic: their plain English slot)
    const uint8_t* wordArea = nullptr;            // "dict_eng.dat" word area, read with the bucket table
    MappedWordList plainEnglishList;              // English, Arabic: "dict_eng.dat" read through the bucket table

    // The word-space width of the instance's last line, for its word passes (word_spaces.cpp).
    uint16_t wordSpaceWidth = 0;
};

// Traits of an instance (its profile's traits); an id outside the ten reads
// the traits of no instance (no classes).
const InstanceTraits& TraitsOf(InstanceId id);
// Process-wide state of an instance; an id outside the ten reads a state that
// is empty at every call (nothing loaded, nothing kept).
InstanceState& StateOf(InstanceId id);
// Every instance state back to its start, its word lists released (tests only).
void ResetInstanceStatesForTests();

}  // namespace lexiscope::alphabetic
