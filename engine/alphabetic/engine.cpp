// Entry operations of the alphabetic recogniser (see engine.h): instance
// loading and release with the word lists, the per-line classifier parameter
// blocks, and the conversion of a recognised glyph list into the line result.
#include "engine/alphabetic/engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/labelling.h"
#include "engine/alphabetic/single_glyph.h"
#include "engine/alphabetic/word_list_files.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"

namespace lexiscope::alphabetic {

namespace {

// F's second list, with its own 120-byte header of 30 bucket starts.
constexpr const char* kAlnumSecondListName = "dicteng.dat";
constexpr int32_t kSecondListHeaderEntries = 30;
constexpr int32_t kSecondListHeaderBytes = kSecondListHeaderEntries * 4;
// Word lists whose words are 16-bit units.
constexpr const char* kWideWordLists[] = {"dict_ar.dat", "dict_th.dat", "dict_vn.dat"};
// A plain list's header: h[0] unread, h[1] the word-area offset, h[2] the
// first bucket start; F reads entries up to h[26].
constexpr int32_t kMinHeaderEntries = 3;
// Two leading words and then the bucket starts. Demanding this many entries keeps the reads of
// CopyAlnumBuckets inside the header.
constexpr int32_t kAlnumHeaderEntries = 2 + kAlnumBucketCount;

// Builds the value byte by byte, so neither the alignment of p nor the byte order of the host
// matters: 78 00 00 00 (hex) reads as 120. A top byte of 0x80 or more gives a negative number,
// which the list checks below refuse.
int32_t ReadLe32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The first match wins and an entry with mode -1 matches every mode, so such an entry has to stand
// after the specific ones. Null means that the mode has no list.
const char* ListFor(const WordListName* lists, int count, int mode) {
    for (int i = 0; i < count; ++i) {
        if (lists[i].mode == mode || lists[i].mode == -1) return lists[i].fileName;
    }
    return nullptr;
}

// Names not in kWideWordLists count as one byte per unit. A new 16-bit list has to be added there,
// or its size check would count only half of the bytes its words take.
int UnitBytesOf(const char* fileName) {
    for (const char* wide : kWideWordLists) {
        if (std::strcmp(wide, fileName) == 0) return 2;
    }
    return 1;
}

// "dicteng.dat": 30 non-decreasing bucket starts after a 120-byte header,
// the last one inside the file.
bool IsUsableSecondList(const uint8_t* base, int32_t size) {
    if (base == nullptr || size < kSecondListHeaderBytes) return false;
    // Starting from 0 also refuses a negative first start.
    int64_t previous = 0;
    for (int32_t n = 0; n < kSecondListHeaderEntries; ++n) {
        const int64_t start = ReadLe32(base + 4 * n);
        if (start < previous) return false;
        previous = start;
    }
    // Starts count bytes from the end of the header. The sum is made in 64 bits, so a start close
    // to the int32_t limit cannot wrap round and pass.
    return kSecondListHeaderBytes + previous <= size;
}

void Unmap(MappedWordList& list) { ReleaseWordListFile(list); }

// Maps one data file (through the word-list files) and checks it; false
// (nothing held) when missing or unusable.
bool MapChecked(const char* fileName, MappedWordList& out, bool secondListLayout, int32_t minEntries) {
    // Works on a local copy, and out is assigned only after the check has passed: on failure the
    // caller's slot is as it was. The second-list layout has a fixed header, so minEntries is not
    // used for it.
    MappedWordList list = AcquireWordListFile(fileName);
    if (list.base == nullptr) return false;
    const bool usable = secondListLayout ? IsUsableSecondList(list.base, list.size)
                                         : WordListFitsItsSize(list.base, list.size, UnitBytesOf(fileName), minEntries);
    if (!usable) {
        ReleaseWordListFile(list);
        return false;
    }
    out = list;
    return true;
}

// The bucket table and word area of a plain "dict_eng.dat" mapping.
void CopyAlnumBuckets(InstanceState& state, const MappedWordList& list) {
    // Skips the two leading words, so bucket i comes from h[2 + i]. The starts are copied, but
    // wordArea points into the mapping itself and must not be used after the list is released.
    for (int i = 0; i < kAlnumBucketCount; ++i) state.bucketTable[i] = ReadLe32(list.base + 4 * (2 + i));
    state.wordArea = list.base + ReadLe32(list.base + 4);
}

void ClearBuckets(InstanceState& state) {
    std::fill(std::begin(state.bucketTable), std::end(state.bucketTable), 0);
    state.wordArea = nullptr;
}

// The plain English list is not released here; it has its own pair of calls. The buckets are
// cleared along with the lists because wordArea would otherwise point into a released mapping.
void ReleaseAll(const EngineConfig& config, InstanceState& state) {
    Unmap(state.wordList);
    Unmap(state.rootWordList);
    if (config.hasSecondList) {
        Unmap(state.secondList);
        ClearBuckets(state);
    }
}

// The first candidate's distance as a confidence.
uint16_t ConfidenceOf(uint16_t distance, uint16_t allOnes) {
    // The limit is tested before the shift, so a distance beyond it becomes the all-ones value of
    // the output's width (0xFF or 0xFFFF) and not a shifted number. The result keeps the sense of
    // a distance.
    return distance <= kMaxConfidenceDistance ? static_cast<uint16_t>(distance >> kConfidenceShift) : allOnes;
}

// The filter is compiled in only for record types that have piece.outputKind; records of other
// types are all written. Where the filter applies, separators still pass, and other records need
// kind 1 or 2.
template <class Record>
bool IsWrittenRecord(const EngineConfig& config, const Record& r) {
    if constexpr (requires { r.piece.outputKind; }) {
        if (config.writesOnlyPieces && !r.separator) return r.piece.outputKind == 1 || r.piece.outputKind == 2;
    }
    return true;
}

// Writes the glyph records of the first line of the first root into the buffer.
template <class Record>
void WriteLineResult(const EngineConfig& config, const BasicGlyphList<Record>& list, int32_t imageHeight,
                     LineResultBuffer& buffer) {
    // Counts entries written, not records visited: a filtered record takes no place, and a Thai
    // record can take several.
    int entries = 0;
    const Record* root = GetGlyphListRoot(list);
    const Record* line = root != nullptr ? root->firstChild : nullptr;
    for (const Record* r = line != nullptr ? line->firstChild : nullptr; r != nullptr && entries < config.maxEntries;
         r = r->next) {
        if (!IsWrittenRecord(config, *r)) continue;
        // Records count rows from the bottom of the image, the result from the top. In an image 40
        // rows high, top 30 becomes 40 - 1 - 30 = 9 and bottom 5 becomes 34, so top is the smaller
        // number in the result.
        const int16_t top = static_cast<int16_t>(imageHeight - 1 - r->top);
        const int16_t bottom = static_cast<int16_t>(imageHeight - 1 - r->bottom);
        // The separator flag goes before the candidates: whatever classes such a record holds, the
        // separator code is written, with confidence 0 in every form.
        const uint16_t code = r->separator ? kSeparatorCode : r->candidates.classes[0];
        switch (config.resultForm) {
            case ResultForm::kByteCode: {
                const uint8_t confidence =
                    r->separator ? 0 : static_cast<uint8_t>(ConfidenceOf(r->candidates.distances[0], 0xFF));
                // The byte form keeps only the low 8 bits of the class.
                WriteByteCodeEntry(buffer, entries++,
                                   ByteCodeEntry{static_cast<uint8_t>(code & 0xFF), confidence, r->left, r->right, top,
                                                 bottom});
                break;
            }
            case ResultForm::kWideCode: {
                const uint16_t confidence = r->separator ? 0 : ConfidenceOf(r->candidates.distances[0], 0xFFFF);
                WriteWideCodeEntry(buffer, entries++, WideCodeEntry{code, confidence, r->left, r->right, top, bottom});
                break;
            }
            case ResultForm::kThaiPoints: {
                // Handled before the lookup, because the separator code is already an output code
                // and not a class to be turned into code points.
                if (r->separator) {
                    WriteWideCodeEntry(buffer, entries++,
                                       WideCodeEntry{kSeparatorCode, 0, r->left, r->right, top, bottom});
                    break;
                }
                const uint16_t confidence = ConfidenceOf(r->candidates.distances[0], 0xFFFF);
                int16_t pointCount = 0;
                const uint16_t* points = ThaiCodePointsOfClass(code, &pointCount);
                // Each code point of a class gets an entry of its own with the same box and
                // confidence. The limit is tested here again since the outer loop tests it only
                // between records, and one record could run past the end. A class without code
                // points writes nothing.
                for (int i = 0; points != nullptr && i < pointCount && entries < config.maxEntries; ++i) {
                    WriteWideCodeEntry(buffer, entries++,
                                       WideCodeEntry{points[i], confidence, r->left, r->right, top, bottom});
                }
                break;
            }
        }
    }
    // Set after the loop so that it matches the entries really written; a list without a root or
    // line gives 0.
    SetLineResultCount(buffer, static_cast<int16_t>(entries));
}

template <class Record>
int RecognizeWith(InstanceId id, LineResultBuffer* buffer, uint16_t flags, int16_t mode, const base::BITMAPPTR& line) {
    const EngineConfig& config = EngineConfigOf(id);
    // An instance with no reading stages has no pipeline and can run only through the scripted
    // hook.
    const bool hasPipeline = !ProfileOf(id).readingStages.empty();
    if (buffer == nullptr || line.header == nullptr) return 0;
    // Label maps and byte maps are sized by the line: refuse absurd sizes up front.
    const int64_t pixels = int64_t{static_cast<uint16_t>(line.header->width)} * static_cast<uint16_t>(line.header->height);
    // The product is made in 64 bits because two 16-bit sides can reach 65535 * 65535 =
    // 4294836225, more than an int32_t holds.
    if (pixels > base::kMaxDibPixels) return 0;
    // The hook takes a list of GlyphRecord, so it is never used for an instance with another
    // record type.
    const bool scripted = static_cast<bool>(InstalledTestHooks().scriptedPipeline) && std::is_same_v<Record, GlyphRecord>;
    if (!hasPipeline && !scripted) return 0;

    AlphabeticLineContext context;
    context.instance = id;
    if (CreateClassifierParams(context) == 0) return 0;
    BasicGlyphList<Record> list;
    bool ok = false;
    // Has to be decided at compile time: both calls take the GlyphRecord list and would not
    // compile for another record type. The hook gets all 16 flag bits, the pipeline only the low
    // byte.
    if constexpr (std::is_same_v<Record, GlyphRecord>) {
        ok = scripted ? InstalledTestHooks().scriptedPipeline(context, line, list, flags, mode)
                      : RecognizeLineGlyphs(context, line, list, static_cast<uint8_t>(flags), mode);
    }
    // An instance with its own record type has no pipeline built yet: ok stays false.
    if (ok) WriteLineResult(config, list, static_cast<uint16_t>(line.header->height), *buffer);
    // Reached on success and on failure alike. The result is written before this point because the
    // writer reads the records that are released here.
    FreeGlyphList(list);
    DestroyClassifierParams(context);
    return ok ? 1 : 0;
}

// Each side has to fit int16_t because the glyph's box is stored in 16-bit coordinates. The area
// is multiplied in 64 bits before it is compared with the limit.
bool IsUsableGlyphImage(const base::BITMAPPTR& image) {
    return image.header != nullptr && image.bits != nullptr && image.header->bitsPerPixel == 1 &&
           image.header->width > 0 && image.header->height > 0 && image.header->width <= INT16_MAX &&
           image.header->height <= INT16_MAX &&
           int64_t{image.header->width} * image.header->height <= base::kMaxDibPixels;
}

}  // namespace

const EngineConfig& EngineConfigOf(InstanceId id) { return ProfileOf(id).engine; }

// The word-area offset h[1] is also the length of the header, so it tells how many bucket starts
// there are. With h[1] = 108 there are 108 / 4 = 27 entries, and h[2] to h[26] must not decrease.
// If h[26] is 1000 and units are 2 bytes, the file needs at least 108 + 2000 = 2108 bytes.
bool WordListFitsItsSize(const uint8_t* base, int64_t size, int unitBytes, int32_t minEntries) {
    // At least two entries are required since h[1] is read next; a smaller minimum would let that
    // read go past a tiny file.
    if (base == nullptr || minEntries < 2 || size < 4 * int64_t{minEntries}) return false;
    const int64_t wordArea = ReadLe32(base + 4);
    // Has to come before the loop: with the word area inside the file, every header entry the loop
    // reads is inside it too.
    if (wordArea < 4 * int64_t{minEntries} || wordArea % 4 != 0 || wordArea > size) return false;
    const int64_t entries = wordArea / 4;
    int64_t previous = 0;
    for (int64_t n = 2; n < entries; ++n) {
        const int64_t start = ReadLe32(base + 4 * n);
        if (start < previous) return false;
        previous = start;
    }
    return wordArea + previous * unitBytes <= size;
}

// Makes one parameter block for the primary set and a second one where the traits give the second
// set any classes. On failure both pointers are null, so the caller has nothing to release; after
// success the blocks live until DestroyClassifierParams.
int CreateClassifierParams(AlphabeticLineContext& context) {
    const InstanceTraits& traits = TraitsOf(context.instance);
    const InstanceState& models = StateOf(context.instance);
    auto make = [&](const ModelSetShape& shape, const ModelSet& model) -> ClassifierParams* {
        // Raw memory from the driver with the object constructed in place, so it cannot be
        // released with delete: DestroyClassifierParams runs the destructor and then DriverFree.
        void* block = DriverMalloc(sizeof(ClassifierParams));
        if (block == nullptr) return nullptr;
        auto* params = new (block) ClassifierParams{};
        params->classCount = shape.classCount;
        params->projectionShift = shape.projectionShift;
        // Points into the instance's state and is not owned by the block. Null when no trained
        // sets are installed, which lets a line run with its glyphs unclassified.
        params->model = models.modelsLoaded ? &model : nullptr;
        return params;
    };
    context.primary = make(traits.primary, models.primaryModel);
    if (context.primary == nullptr) {
        context.secondary = nullptr;
        return 0;
    }
    if (traits.second.classCount > 0) {
        context.secondary = make(traits.second, models.secondModel);
        if (context.secondary == nullptr) {
            // Gives back the primary block; the secondary pointer is null here and is skipped.
            DestroyClassifierParams(context);
            return 0;
        }
    } else {
        context.secondary = nullptr;
    }
    return 1;
}

int DestroyClassifierParams(AlphabeticLineContext& context) {
    // Goes over the addresses of the two pointers so that each can be set to null after its
    // release. A second call then finds nothing to do.
    for (ClassifierParams** params : {&context.primary, &context.secondary}) {
        if (*params != nullptr) {
            (*params)->~ClassifierParams();
            DriverFree(*params);
            *params = nullptr;
        }
    }
    return 1;
}

// Maps the list for the mode only when the slot is empty. While a list is held, another mode
// neither replaces it nor changes the stored sub-language; the slot has to be released first.
int MapWordListFile(InstanceId id, int16_t mode) {
    if (!IsInstance(id)) return 0;
    const EngineConfig& config = EngineConfigOf(id);
    InstanceState& state = StateOf(id);
    const char* fileName = ListFor(config.lists, config.listCount, mode);
    // A mode without a word list is not an error, and nothing is mapped for it.
    if (fileName == nullptr) return 1;
    const int32_t minEntries = config.hasSecondList ? kAlnumHeaderEntries : kMinHeaderEntries;
    if (state.wordList.base == nullptr) {
        if (!MapChecked(fileName, state.wordList, false, minEntries)) return 0;
        if (config.storesSubLanguage) state.subLanguage = mode;
        if (config.rootLists != nullptr) {
            const char* rootName = ListFor(config.rootLists, config.rootListCount, mode);
            // When the mode has a root list that cannot be mapped, the main list is given up with
            // it, so the instance does not keep running with words but without their roots.
            if (rootName != nullptr && state.rootWordList.base == nullptr &&
                !MapChecked(rootName, state.rootWordList, false, kMinHeaderEntries)) {
                Unmap(state.wordList);
                Unmap(state.rootWordList);
                return 0;
            }
        }
    }
    // Done on every call, also when the list was mapped before, because MapPlainEnglishWordList
    // writes to the same bucket table and word area.
    if (config.hasSecondList) CopyAlnumBuckets(state, state.wordList);
    return 1;
}

int UnmapWordListFile(InstanceId id) {
    InstanceState& state = StateOf(id);
    Unmap(state.wordList);
    Unmap(state.rootWordList);
    return 1;
}

// Returns 0 for an instance without the slot. Every successful call points the shared buckets at
// this list, even when it is already mapped, so they follow whichever list was asked for last.
int MapPlainEnglishWordList(InstanceId id) {
    if (!ProfileOf(id).plainEnglishSlot) return 0;
    InstanceState& state = StateOf(id);
    if (state.plainEnglishList.base == nullptr &&
        !MapChecked("dict_eng.dat", state.plainEnglishList, false, kAlnumHeaderEntries)) {
        return 0;
    }
    CopyAlnumBuckets(state, state.plainEnglishList);
    return 1;
}

int UnmapPlainEnglishWordList(InstanceId id) {
    InstanceState& state = StateOf(id);
    // Without a plain English list the buckets are left alone, since they may then belong to the
    // main word list.
    if (state.plainEnglishList.base != nullptr) {
        Unmap(state.plainEnglishList);
        ClearBuckets(state);
    }
    return 1;
}

// Installs the model sets if needed, then sets up class tables and word lists in the way the
// instance's load style asks. The results of the list mappings are not passed on: a missing list
// does not fail the load.
int EngineInit(InstanceId id, int16_t mode) {
    if (!IsInstance(id)) return 0;
    const EngineConfig& config = EngineConfigOf(id);
    InstanceState& state = StateOf(id);
    // The trained model sets are part of the instance: installed from the
    // engine's embedded bytes at the first load and kept for the process. An
    // instance without them (none trained yet) still loads; its glyphs then
    // stay unclassified. A set that is embedded but does not parse is
    // refused: the load fails and says why.
    if (!StateOf(id).modelsLoaded) {
        const ModelError error = LoadEmbeddedModelSets(id);
        // kFileUnreadable is the one error let through, as it stands for a set that is not
        // embedded.
        if (error != ModelError::kOk && error != ModelError::kFileUnreadable) {
            base::SetStatusCause(base::StatusCause::kModelSetInvalid);
            return 0;
        }
    }
    switch (config.load) {
        case LoadStyle::kCountedTablesFirst:
            // Only the first of several nested loads does any work, so the mode of that first call
            // decides which list is used until the last release.
            if (state.useCount == 0) {
                InitClassTables(id);
                MapWordListFile(id, mode);
            }
            // Counted even when no list could be mapped, so that each init is matched by exactly
            // one release.
            ++state.useCount;
            return 1;
        case LoadStyle::kCountedListFirst:
            if (state.useCount == 0) {
                MapWordListFile(id, mode);
                InitClassTables(id);
                if (config.hasSecondList && state.secondList.base == nullptr) {
                    // The minimum of 0 has no effect, since the fixed layout of this list is
                    // checked by its own rule. If the mapping fails, the load still succeeds and
                    // the slot stays as it was.
                    MapChecked(kAlnumSecondListName, state.secondList, true, 0);
                }
            }
            ++state.useCount;
            return 1;
        // No use count in this style: class tables are set up again on each call, and a single
        // release undoes any number of inits.
        case LoadStyle::kEveryCall:
            MapWordListFile(id, mode);
            return InitClassTables(id);
        case LoadStyle::kFixedMode:
            // The caller's mode is ignored in favour of the configured one.
            MapWordListFile(id, config.fixedMode);
            return InitClassTables(id);
    }
    return 1;
}

// Undoes EngineInit by load style. The trained model sets are not touched, so the next init does
// not have to parse them again.
int EngineRelease(InstanceId id) {
    if (!IsInstance(id)) return 0;
    const EngineConfig& config = EngineConfigOf(id);
    InstanceState& state = StateOf(id);
    switch (config.load) {
        case LoadStyle::kCountedTablesFirst:
        case LoadStyle::kCountedListFirst:
            if (state.useCount <= 0) return 1;  // no init to match
            if (--state.useCount == 0) {
                // The two tests around ReleaseAll keep the order in which the style set things up:
                // tables before lists for one, lists before tables for the other.
                if (config.load == LoadStyle::kCountedTablesFirst) ReleaseClassTables(id);
                ReleaseAll(config, state);
                if (config.load == LoadStyle::kCountedListFirst) ReleaseClassTables(id);
            }
            return 1;
        case LoadStyle::kEveryCall:
            UnmapWordListFile(id);
            ReleaseClassTables(id);
            return 1;
        // Unlike the other styles, this one leaves the class tables in place.
        case LoadStyle::kFixedMode:
            UnmapWordListFile(id);
            return 1;
    }
    return 1;
}

int EngineRecognize(InstanceId id, LineResultBuffer* buffer, uint16_t flags, int16_t mode, base::BITMAPPTR line) {
    if (!IsInstance(id)) return 0;
    const InstanceProfile& profile = ProfileOf(id);
    // For these instances the mode is replaced by 0, so what the caller passes cannot change how a
    // line is read.
    const int16_t lineMode = profile.linesIgnoreMode ? int16_t{0} : mode;
    // The record type is a template argument, so the choice made here fixes the list, the writer
    // and the pipeline branch for the whole line.
    if (profile.joiningRecords) return RecognizeWith<ArabicGlyphRecord>(id, buffer, flags, lineMode, line);
    return RecognizeWith<GlyphRecord>(id, buffer, flags, lineMode, line);
}

namespace {

// The single-glyph path: first = class flags, second = sub-language; the
// answer in the byte form.
int RecognizeGlyphByPieces(InstanceId id, uint8_t* out, size_t capacity, int first, int second,
                           const base::BITMAPPTR& glyph) {
    AlphabeticLineContext context;
    context.instance = id;
    context.subLanguage = static_cast<int16_t>(second);
    if (CreateClassifierParams(context) == 0) return 0;
    GlyphList list{};
    int result = RecognizeSingleGlyph(context, glyph, list, static_cast<uint16_t>(first), static_cast<int16_t>(second));
    if (result == 1) {
        GlyphRecord* root = GetGlyphListRoot(list);
        // The same descent as for a line result, from root to line to first glyph; null when any
        // of the three is missing.
        const GlyphRecord* record = root != nullptr && root->firstChild != nullptr ? root->firstChild->firstChild : nullptr;
        const CandidateList empty{};
        // No record, or a separator, is answered with an empty candidate list: count 0, then the
        // confidence made from kUnclassifiedDistance. Both choices are const objects, so c refers
        // to the record itself and is valid only until the list is freed below.
        const CandidateList& c = record != nullptr && !record->separator ? record->candidates : empty;
        const int count = std::clamp<int>(c.count, 0, kMaxCandidates);
        const uint16_t distance = count > 0 ? c.distances[0] : kUnclassifiedDistance;
        // One count byte, one byte per class and one confidence byte, so three candidates need 5
        // bytes. Checked before the first write, which leaves out untouched when it is too small.
        if (2 + static_cast<size_t>(count) > capacity) {
            result = 0;
        } else {
            out[0] = static_cast<uint8_t>(count);
            for (int i = 0; i < count; ++i) out[1 + i] = static_cast<uint8_t>(c.classes[i] & 0xFF);
            out[1 + count] = static_cast<uint8_t>(ConfidenceOf(distance, 0xFF));
        }
    }
    FreeGlyphList(list);
    DestroyClassifierParams(context);
    return result;
}

}  // namespace

// Classifies one glyph image and writes its candidates to out. The configured form decides what
// first and second mean, which classifier runs and how the answer is laid out. Returns 0 without
// writing anything when the image, the memory or the capacity will not do.
int EngineRecognizeGlyph(InstanceId id, uint8_t* out, size_t capacity, int first, int second, base::BITMAPPTR glyph) {
    const EngineConfig& config = EngineConfigOf(id);
    const GlyphEntryForm form = config.glyphEntry;
    if (form == GlyphEntryForm::kNone) return 0;
    if (out == nullptr || !IsUsableGlyphImage(glyph)) return 0;
    if (form == GlyphEntryForm::kSingleGlyphPath) return RecognizeGlyphByPieces(id, out, capacity, first, second, glyph);

    AlphabeticLineContext context;
    context.instance = id;
    if (CreateClassifierParams(context) == 0) return 0;
    const int32_t width = glyph.header->width;
    const int32_t height = glyph.header->height;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Owned by this block, so it is released on every way out, including the returns that follow.
    DriverBlock<uint8_t> bitmap(static_cast<uint8_t*>(DriverMalloc(bytes)));
    if (bitmap == nullptr) {
        DestroyClassifierParams(context);
        return 0;
    }
    // Gives every byte a defined value, whatever part of the mask the unpacking writes.
    std::memset(bitmap.get(), 0xFF, bytes);
    UnpackBitsToByteMask(glyph, bitmap.get());

    GlyphRecord record{};
    record.left = 0;
    record.bottom = 0;
    // Box sides are inclusive, and rows count from the bottom: an image of 20 by 30 gets right 19
    // and top 29, with left and bottom at 0.
    record.right = static_cast<int16_t>(width - 1);
    record.top = static_cast<int16_t>(height - 1);
    record.level = kLevelGlyph;
    record.candidates.distances[0] = kUnclassifiedDistance;
    record.bitmap = bitmap.get();

    ClassMask mask{};
    int shapeType = 0;
    // Forms not named here ignore both arguments and classify with shape type 0 and an empty mask.
    if (form == GlyphEntryForm::kShapeAndMask) {
        shapeType = first;
        mask.maskByte = static_cast<uint8_t>(second);
    } else if (form == GlyphEntryForm::kMaskAndLanguage) {
        context.subLanguage = static_cast<int16_t>(second);
        mask.requestTable = StaticLanguageMask(id, second);
        mask.maskWord = static_cast<uint16_t>(first);
    }
    if (form == GlyphEntryForm::kThaiCodePoints) ClassifyGlyphClasses(context, record, 0, mask);
    else ClassifyGlyphImage(context, record, shapeType, mask);
    // The record only borrowed the bitmap; the driver block above still owns it and frees it.
    record.bitmap = nullptr;

    const CandidateList& c = record.candidates;
    const int count = std::min<int>(c.count, kMaxCandidates);
    const uint16_t distance = count > 0 ? c.distances[0] : kUnclassifiedDistance;
    int result = 1;
    if (form == GlyphEntryForm::kThaiCodePoints) {
        // Adds up the answer first: count byte, 16-bit count and 16-bit confidence make 5 bytes,
        // and each candidate adds 2 for its length and 2 per code point. One candidate of two code
        // points needs 5 + 2 + 4 = 11.
        size_t needed = 1 + 2 + 2;
        for (int i = 0; i < count; ++i) {
            int16_t n = 0;
            // Has to give the same n as the write loop below, because put16 does not check the
            // capacity itself.
            if (record.separator || ThaiCodePointsOfClass(c.classes[i], &n) == nullptr) n = record.separator ? 1 : 0;
            needed += 2 + 2 * static_cast<size_t>(n);
        }
        if (needed > capacity) {
            result = 0;
        } else {
            size_t at = 0;
            // Writes the low byte first on any host and moves the position on by two.
            auto put16 = [&](uint16_t v) {
                out[at++] = static_cast<uint8_t>(v & 0xFF);
                out[at++] = static_cast<uint8_t>(v >> 8);
            };
            out[at++] = static_cast<uint8_t>(count);
            put16(static_cast<uint16_t>(count));
            for (int i = 0; i < count; ++i) {
                int16_t n = 0;
                const uint16_t* points = record.separator ? nullptr : ThaiCodePointsOfClass(c.classes[i], &n);
                if (record.separator) {
                    put16(1);
                    put16(kSeparatorCode);
                    continue;
                }
                // A class without code points still gets its length word, with 0 in it, so the
                // number of entries agrees with the count at the front.
                if (points == nullptr) n = 0;
                put16(static_cast<uint16_t>(n));
                for (int k = 0; k < n; ++k) put16(points[k]);
            }
            put16(ConfidenceOf(distance, 0xFFFF));
        }
    } else {
        // The same byte layout as RecognizeGlyphByPieces writes, so a caller can read both forms
        // alike.
        const size_t needed = 2 + static_cast<size_t>(count);
        if (needed > capacity) {
            result = 0;
        } else {
            out[0] = static_cast<uint8_t>(count);
            for (int i = 0; i < count; ++i) out[1 + i] = static_cast<uint8_t>(c.classes[i] & 0xFF);
            out[1 + count] = static_cast<uint8_t>(ConfidenceOf(distance, 0xFF));
        }
    }
    DestroyClassifierParams(context);
    return result;
}

// Passing an empty function turns the hook off, since RecognizeWith tests whether it holds
// anything.
void SetScriptedPipelineForTests(ScriptedPipeline pipeline) { InstalledTestHooks().scriptedPipeline = std::move(pipeline); }

// Releases the four list slots of every instance whatever its use count, and clears the state that
// loads and lines leave behind. Installed model sets and class tables are not reset here.
void ResetEnginesForTests() {
    for (int i = 0; i < kInstanceCount; ++i) {
        InstanceState& state = StateOf(static_cast<InstanceId>(i));
        for (MappedWordList* list :
             {&state.wordList, &state.rootWordList, &state.secondList, &state.plainEnglishList}) {
            Unmap(*list);
        }
        state.useCount = 0;
        state.subLanguage = 0;
        ClearBuckets(state);
        state.wordSpaceWidth = 0;
    }
    InstalledTestHooks().scriptedPipeline = nullptr;
}

}  // namespace lexiscope::alphabetic
