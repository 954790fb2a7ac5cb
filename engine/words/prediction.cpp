// Prefix prediction: for each word length from the prefix's up, a bisection
// finds one word of that length that begins with the prefix, steps back to the
// first such word and writes every consecutive match as a record, until the
// count or the caller's capacity is reached.
#include "engine/words/prediction.h"

#include "engine/alphabetic/word_dictionary.h"
#include "engine/base/code_tables.h"
#include "engine/base/languages.h"
#include "engine/base/letter_case.h"
#include "engine/base/mode_mask.h"
#include "engine/stardict/sorted_index.h"

namespace lexiscope::words {
namespace {

constexpr int32_t kUnusablePrefix = -1;
constexpr int32_t kNoSource = -2;
constexpr int kShortestListPrefix = 2;
constexpr int kShortestStarDictKey = 2;  // one-unit keys are never offered
constexpr int32_t kAttributedWordArea = 124;
constexpr uint16_t kLargestByte = 0xFF;

int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint16_t FoldAscii(uint16_t u) { return u >= 'A' && u <= 'Z' ? static_cast<uint16_t>(u + ('a' - 'A')) : u; }
uint16_t UpperAscii(uint16_t u) { return u >= 'a' && u <= 'z' ? static_cast<uint16_t>(u - ('a' - 'A')) : u; }

// Length of a 0-terminated prefix, or kPrefixMaxLength + 1 when longer.
int PrefixLength(const uint16_t* prefix) {
    int n = 0;
    while (n <= kPrefixMaxLength && prefix[n] != 0) ++n;
    return n;
}

// Writes records into the caller's buffer, keeping room for the final 0 unit.
class RecordWriter {
public:
    RecordWriter(uint16_t* out, int32_t capacity, int16_t maxCount)
        : out_(out), capacity_(capacity), maxCount_(maxCount) {}

    // False when a record of `length` units no longer fits (writing stops).
    bool Fits(int length) const { return static_cast<int64_t>(used_) + 1 + length + 1 <= capacity_; }
    // Starts a record; the caller then puts `length` units.
    void Begin(int length) {
        out_[used_++] = static_cast<uint16_t>(length);
        ++records_;
    }
    void Put(uint16_t unit) { out_[used_++] = unit; }
    bool Done() const { return maxCount_ > 0 && records_ >= maxCount_; }
    // Ends the list; returns the record bytes written.
    int32_t Finish() {
        out_[used_] = 0;
        return used_ * 2;
    }

private:
    uint16_t* out_;
    int32_t capacity_;
    int16_t maxCount_;
    int32_t used_ = 0;
    int32_t records_ = 0;
};

// The prefix's case, restored on every completion.
struct PrefixCase {
    bool allCapitals;
    bool firstCapital;
    bool Upper(int position) const { return allCapitals || (firstCapital && position == 0); }
};

// One sorted run of words of `length` units: Compare(i) orders the key against
// entry i over the prefix's units (-1, 0, 1); Emit(i) writes entry i.
// Returns false when writing stopped (count or capacity reached).
template <typename Run>
bool EmitMatches(const Run& run, int64_t count, RecordWriter& writer) {
    int64_t lo = 0, hi = count - 1, hit = -1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const int cmp = run.Compare(mid);
        if (cmp == 0) {
            hit = mid;
            break;
        }
        if (cmp < 0) hi = mid - 1; else lo = mid + 1;
    }
    if (hit < 0) return true;
    while (hit > 0 && run.Compare(hit - 1) == 0) --hit;
    for (int64_t i = hit; i < count && run.Compare(i) == 0; ++i) {
        if (!writer.Fits(run.length)) return false;
        run.Emit(i, writer);
        if (writer.Done()) return false;
    }
    return true;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A run of a code-page list: bytes compared with A-Z folded, unsigned.
struct ByteRun {
    const uint8_t* words;
    int length;
    const uint8_t* key;
    int keyLength;
    int language;
    PrefixCase letterCase;
    int Compare(int64_t i) const {
        const uint8_t* entry = words + i * length;
        for (int k = 0; k < keyLength; ++k) {
            const int d = FoldAscii(key[k]) - FoldAscii(entry[k]);
            if (d != 0) return Sign(d);
        }
        return 0;
    }
    void Emit(int64_t i, RecordWriter& writer) const {
        const uint8_t* entry = words + i * length;
        writer.Begin(length);
        for (int k = 0; k < length; ++k) {
            uint8_t b = entry[k];
            if (letterCase.Upper(k)) b = base::ToUpperForLanguage(static_cast<uint16_t>(language), b);
            writer.Put(base::CodePageToUnicode(b, language, base::kScriptAsIs));
        }
    }
};

// A run of little-endian UTF-16 words (a UTF-16 list, or StarDict records of
// recordBytes each), compared with ASCII letters folded.
struct UnitRun {
    const uint8_t* records;
    int32_t recordBytes;
    int length;
    const uint16_t* key;
    int keyLength;
    PrefixCase letterCase;
    int Compare(int64_t i) const {
        const uint8_t* entry = records + i * recordBytes;
        for (int k = 0; k < keyLength; ++k) {
            const int d = FoldAscii(key[k]) - FoldAscii(ReadU16(entry + 2 * k));
            if (d != 0) return Sign(d);
        }
        return 0;
    }
    void Emit(int64_t i, RecordWriter& writer) const {
        const uint8_t* entry = records + i * recordBytes;
        writer.Begin(length);
        for (int k = 0; k < length; ++k) {
            const uint16_t u = ReadU16(entry + 2 * k);
            writer.Put(letterCase.Upper(k) ? UpperAscii(u) : u);
        }
    }
};

// Writes an empty list and answers that the prefix is unusable.
int32_t EmptyList(uint16_t* out) {
    out[0] = 0;
    return kUnusablePrefix;
}

bool ArgumentsUsable(const uint16_t* prefix, const uint16_t* out, int32_t outCapacity) {
    return prefix != nullptr && out != nullptr && outCapacity >= 1;
}

}  // namespace

int32_t PredictFromStarDict(uint32_t, const uint16_t* prefix, uint16_t* out, int32_t outCapacity, int16_t maxCount) {
    if (!ArgumentsUsable(prefix, out, outCapacity)) return kUnusablePrefix;
    const stardict::StarDictMapping& mapping = stardict::CurrentStarDictMapping();
    if (mapping.index == nullptr) return kNoSource;
    const int n = PrefixLength(prefix);
    if (n == 0 || n > stardict::kMaxWordUnits) return EmptyList(out);
    bool all = true;
    for (int k = 0; k < n; ++k) all = all && prefix[k] >= 'A' && prefix[k] <= 'Z';
    const PrefixCase letterCase{all, prefix[0] >= 'A' && prefix[0] <= 'Z'};

    // The index passed its check when it was opened: header and bucket ends
    // lie inside the mapping.
    RecordWriter writer(out, outCapacity, maxCount);
    const uint8_t* records = mapping.index + stardict::kIndexHeaderSize;
    for (int length = n < kShortestStarDictKey ? kShortestStarDictKey : n; length <= stardict::kMaxWordUnits;
         ++length) {
        const int64_t start = ReadI32(mapping.index + 8 + 4 * (length - 2));
        const int64_t end = ReadI32(mapping.index + 8 + 4 * (length - 1));
        const int32_t recordBytes = stardict::IndexRecordBytes(length);
        const int64_t count = (end - start) / recordBytes;
        if (count <= 0) continue;
        const UnitRun run{records + start, recordBytes, length, prefix, n, letterCase};
        if (!EmitMatches(run, count, writer)) break;
    }
    return writer.Finish();
}

int32_t PredictFromPhraseDictionary(uint32_t, const uint16_t* prefix, uint16_t* out, int32_t outCapacity, int16_t) {
    if (!ArgumentsUsable(prefix, out, outCapacity)) return kUnusablePrefix;
    return kNoSource;
}

int32_t PredictFromUtf16WordList(uint32_t, const uint16_t* prefix, uint16_t* out, int32_t outCapacity,
                                 int16_t maxCount) {
    if (!ArgumentsUsable(prefix, out, outCapacity)) return kUnusablePrefix;
    const alphabetic::InterfaceWordList list = alphabetic::CurrentWordList();
    if (list.base == nullptr || !base::HasWideWordList(list.language)) return kNoSource;
    const int longest = list.entries - 2;
    const int n = PrefixLength(prefix);
    if (n < kShortestListPrefix || n > longest) return EmptyList(out);
    bool anySmall = false;
    for (int k = 0; k < n; ++k) anySmall = anySmall || (prefix[k] >= 'a' && prefix[k] <= 'z');
    const PrefixCase letterCase{!anySmall, prefix[0] >= 'A' && prefix[0] <= 'Z'};

    // Header entries up to h[entries - 1] were checked against the size when
    // the list was mapped; offsets count 16-bit units.
    RecordWriter writer(out, outCapacity, maxCount);
    const int64_t wordArea = ReadI32(list.base + 4);
    for (int length = n; length <= longest; ++length) {
        const int64_t first = ReadI32(list.base + 4 * length);
        const int64_t end = ReadI32(list.base + 4 * (length + 1));
        const int64_t count = (end - first) / length;
        if (count <= 0) continue;
        const UnitRun run{list.base + wordArea + 2 * first, 2 * length, length, prefix, n, letterCase};
        if (!EmitMatches(run, count, writer)) break;
    }
    return writer.Finish();
}

int32_t PredictFromWordList(uint32_t modeMask, const uint16_t* prefix, uint16_t* out, int32_t outCapacity,
                            int16_t maxCount) {
    if (!ArgumentsUsable(prefix, out, outCapacity)) return kUnusablePrefix;
    const alphabetic::InterfaceWordList list = alphabetic::CurrentWordList();
    if (list.base == nullptr || base::HasWideWordList(list.language)) return kNoSource;
    const int language = base::ModeLanguage(modeMask);
    const int n = PrefixLength(prefix);
    if (n > kPrefixMaxLength) return EmptyList(out);

    uint8_t key[kPrefixMaxLength + 1];
    for (int k = 0; k < n; ++k) {
        const uint16_t code = base::UnicodeToCodePage(prefix[k], language);
        // A unit the code page cannot hold would match words of another letter.
        if (code > kLargestByte) return EmptyList(out);
        key[k] = static_cast<uint8_t>(code);
    }
    bool anySmall = false;
    for (int k = 0; k < n; ++k) anySmall = anySmall || base::IsLowerForLanguage(static_cast<uint16_t>(language), key[k]);
    const PrefixCase letterCase{!anySmall, n > 0 && base::IsUpperForLanguage(static_cast<uint16_t>(language), key[0])};
    for (int k = 0; k < n; ++k) key[k] = base::ToLowerForLanguage(static_cast<uint16_t>(language), key[k]);
    if (n < kShortestListPrefix || n > kCodePageCompletionMaxLength) return EmptyList(out);

    // Attributed lists (English and the CJK languages) keep their words at
    // byte 124; plain lists at h[1]. Runs are checked against the size here,
    // as the header check covers only the plain addressing.
    RecordWriter writer(out, outCapacity, maxCount);
    const int64_t wordArea = base::IsEnglishOrCjk(language) ? kAttributedWordArea : ReadI32(list.base + 4);
    for (int length = n; length <= kCodePageCompletionMaxLength && length + 1 < list.entries; ++length) {
        const int64_t first = ReadI32(list.base + 4 * length);
        const int64_t end = ReadI32(list.base + 4 * (length + 1));
        const int64_t count = (end - first) / length;
        if (count <= 0 || wordArea + first + count * length > list.size) continue;
        const ByteRun run{list.base + wordArea + first, length, key, n, language, letterCase};
        if (!EmitMatches(run, count, writer)) break;
    }
    return writer.Finish();
}

}  // namespace lexiscope::words
