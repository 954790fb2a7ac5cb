// English instance's word module (see english_words.h): attributed-list
// look-up with name-aware comparison, and the English suffix rules that
// accept inflected forms of listed stems.
#include "engine/alphabetic/english_words.h"

#include <cstring>

#include "engine/alphabetic/engine.h"

namespace lexiscope::alphabetic {
namespace {

// Attributed layout: 31 header entries, the words at byte 124, h[30] the end
// of the words; after them 30 first-word indexes, then one mask per word.
constexpr int64_t kWordArea = 124;
constexpr int kLastHeaderEntry = 30;
constexpr int kLongestAttributedWord = 29;
constexpr int64_t kFirstIndexBytes = 120;

int64_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

uint8_t FoldAscii(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + ('a' - 'A')) : b; }
bool IsCapital(uint8_t b) { return b >= 'A' && b <= 'Z'; }

// Case-insensitive order of n bytes (A-Z folded, bytes unsigned).
int CompareFolded(const uint8_t* key, const uint8_t* entry, int n) {
    for (int i = 0; i < n; ++i) {
        const int d = FoldAscii(key[i]) - FoldAscii(entry[i]);
        if (d != 0) return d;
    }
    return 0;
}

// Length of a zero-terminated word, counting at most limit + 1 bytes.
int BoundedLength(const char* word, int limit) {
    int n = 0;
    while (n <= limit && word[n] != '\0') ++n;
    return n;
}

const MappedWordList& EnglishList() { return StateOf(InstanceId::kEng).wordList; }

// Whether the folded copy w of length n ends in the given tail.
bool EndsWith(const char* w, int n, const char* tail) {
    const int t = static_cast<int>(std::strlen(tail));
    return n >= t && std::memcmp(w + n - t, tail, static_cast<size_t>(t)) == 0;
}

// The stems of one word: each try copies the first k bytes of the word (its
// case kept), appends an ending and looks the result up under a mask.
class StemTrials {
public:
    StemTrials(int16_t mode, const char* word) : mode_(mode), word_(word) {}

    // True when word[0..k) + tail is listed under mask.
    bool Try(int k, const char* tail, uint16_t mask) { return TryFrom(0, k, tail, mask); }
    // As Try, for the bytes word[from..k).
    bool TryFrom(int from, int k, const char* tail, uint16_t mask) {
        if (k <= from) return false;
        const int t = static_cast<int>(std::strlen(tail));
        std::memcpy(stem_, word_ + from, static_cast<size_t>(k - from));
        std::memcpy(stem_ + (k - from), tail, static_cast<size_t>(t));
        stem_[k - from + t] = '\0';
        return LookupWord8(mode_, stem_, mask) == 0;
    }

private:
    int16_t mode_;
    const char* word_;
    char stem_[kSuffixWordMaxLength + 2];
};

}  // namespace

bool LocateAttributedBucket(const uint8_t* base, int64_t size, int length, bool withMasks, AttributedBucket& out) {
    out = AttributedBucket{};
    if (base == nullptr || length < 1 || length > kLongestAttributedWord || size < kWordArea) return false;
    // Bucket of length n: [h[n], h[n+1]) after the header; length 1 starts at 0.
    const int64_t start = length == 1 ? 0 : ReadI32(base + 4 * length);
    const int64_t end = ReadI32(base + 4 * (length + 1));
    if (start < 0 || end < start) return false;
    const int64_t count = (end - start) / length;
    if (count <= 0 || count > INT32_MAX) return false;
    if (kWordArea + start + count * length > size) return false;
    out.words = base + kWordArea + start;
    out.count = static_cast<int32_t>(count);
    if (!withMasks) return true;

    const int64_t attributes = kWordArea + ReadI32(base + 4 * kLastHeaderEntry);
    if (attributes < kWordArea || attributes + kFirstIndexBytes > size) return false;
    // The whole mask array must be there (a list cut inside it counts as
    // unusable): it ends with the masks of the longest words.
    const int64_t lastFirst = ReadI32(base + attributes + 4 * (kLongestAttributedWord - 1));
    const int64_t lastCount = (ReadI32(base + 4 * kLastHeaderEntry) - ReadI32(base + 4 * kLongestAttributedWord)) /
                              kLongestAttributedWord;
    if (lastFirst < 0 || lastCount < 0 || attributes + kFirstIndexBytes + 2 * (lastFirst + lastCount) > size)
        return false;
    const int64_t first = ReadI32(base + attributes + 4 * (length - 1));
    const int64_t masks = attributes + kFirstIndexBytes + 2 * first;
    if (first < 0 || masks + 2 * count > size) return false;
    out.masks = base + masks;
    return true;
}

int LookupWord8(int16_t mode, const char* word, uint16_t mask) {
    const MappedWordList& list = EnglishList();
    if (list.base == nullptr || word == nullptr) return -2;
    const int n = BoundedLength(word, kEnglishLookupMaxLength);
    if (n == 1) return word[0] == 'a' || word[0] == 'A' ? 0 : -2;
    if (n < kEnglishLookupMinLength || n > kEnglishLookupMaxLength) return -2;

    const bool useMasks = mode == kEnglishWordMode;
    AttributedBucket bucket;
    if (!LocateAttributedBucket(list.base, list.size, n, useMasks, bucket)) return -2;

    const auto* key = reinterpret_cast<const uint8_t*>(word);
    // Indexes are 32-bit: a bucket of more than 32767 words stays searchable.
    int32_t lo = 0, hi = bucket.count - 1;
    int32_t found = -1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const uint8_t* entry = bucket.words + static_cast<int64_t>(mid) * n;
        const int order = CompareFolded(key, entry, n);
        if (IsCapital(entry[0]) && order == 0) {
            // A capitalised entry (a name) matches only its own spelling.
            if (std::memcmp(key, entry, static_cast<size_t>(n)) == 0) found = mid;
            break;
        }
        if (order == 0) {
            found = mid;
            break;
        }
        if (order < 0) hi = mid - 1; else lo = mid + 1;
    }
    if (found < 0) return -1;
    if (!useMasks) return 0;
    const uint8_t* m = bucket.masks + 2 * static_cast<int64_t>(found);
    const uint16_t wordMask = static_cast<uint16_t>(m[0] | (m[1] << 8));
    return (wordMask & mask) != 0 ? 0 : -1;
}

int StripEnglishSuffixes(int16_t mode, const char* word) {
    if (word == nullptr) return -1;
    const int n = BoundedLength(word, kSuffixWordMaxLength);
    if (n < kSuffixWordMinLength || n > kSuffixWordMaxLength) return -1;
    char w[kSuffixWordMaxLength + 1];
    for (int i = 0; i < n; ++i) w[i] = static_cast<char>(FoldAscii(static_cast<uint8_t>(word[i])));
    w[n] = '\0';
    StemTrials stems(mode, word);
    const auto doubled = [&](int i) { return w[i] == w[i + 1]; };  // w[i] = w[i+1]

    if (EndsWith(w, n, "s")) {
        if (stems.Try(n - 1, "", kAttrInflected)) return 0;
        if (EndsWith(w, n, "es")) {
            if (stems.Try(n - 2, "", kAttrInflected)) return 0;
            if (n >= 4 && EndsWith(w, n, "ies") && stems.Try(n - 3, "y", kAttrInflected)) return 0;
        }
    }
    if (EndsWith(w, n, "ed")) {
        if (stems.Try(n - 1, "", kAttrInflected) || stems.Try(n - 2, "", kAttrInflected)) return 0;
        if (n >= 4 && EndsWith(w, n, "ied") && stems.Try(n - 3, "y", kAttrInflected)) return 0;
        if (n >= 5 && doubled(n - 4) && stems.Try(n - 3, "", kAttrInflected)) return 0;
    }
    if (EndsWith(w, n, "er")) {
        if (stems.Try(n - 1, "", kAttrCompared) || stems.Try(n - 2, "", kAttrCompared)) return 0;
        if (n >= 4 && EndsWith(w, n, "ier") && stems.Try(n - 3, "y", kAttrCompared)) return 0;
        if (n >= 5 && doubled(n - 4) && stems.Try(n - 3, "", kAttrCompared)) return 0;
    }
    if (EndsWith(w, n, "ly") && stems.Try(n - 2, "", kAttrCompared)) return 0;

    const bool begunWithUn = n >= 4 && w[0] == 'u' && w[1] == 'n';
    if (n > 4) {
        if (EndsWith(w, n, "est")) {
            if (stems.Try(n - 2, "", kAttrCompared) || stems.Try(n - 3, "", kAttrCompared)) return 0;
            if (EndsWith(w, n, "iest") && stems.Try(n - 4, "y", kAttrCompared)) return 0;
            if (n >= 6 && doubled(n - 5) && stems.Try(n - 4, "", kAttrCompared)) return 0;
        }
        if (EndsWith(w, n, "ing")) {
            if (stems.Try(n - 3, "", kAttrInflected) || stems.Try(n - 3, "e", kAttrInflected)) return 0;
            if (n >= 6 && doubled(n - 5) && stems.Try(n - 4, "", kAttrInflected)) return 0;
        }
        if (n >= 6) {
            if (EndsWith(w, n, "able")) {
                if (stems.Try(n - 4, "", kAttrCompared)) return 0;
                if (begunWithUn && stems.TryFrom(2, n - 4, "", kAttrCompared)) return 0;
            }
            if (EndsWith(w, n, "ness") && stems.Try(n - 4, "", kAttrDerived)) return 0;
            if (EndsWith(w, n, "less") && stems.Try(n - 4, "", kAttrDerived)) return 0;
        }
    }
    if (begunWithUn && stems.TryFrom(2, n, "", kAttrCompared)) return 0;
    if (n > 4 && (EndsWith(w, n, "'s") || EndsWith(w, n, "s'")) && stems.Try(n - 2, "", kAttrPossessive)) return 0;
    return -1;
}

int IsKnownWord(int16_t mode, const char* word) {
    if (LookupWord8(mode, word, kAttrAnyWord) == 0) return 1;
    if (mode == kEnglishWordMode && StripEnglishSuffixes(mode, word) == 0) return 1;
    return 0;
}

int AsciiLetterCase(uint8_t byte) {
    if (byte >= 'A' && byte <= 'Z') return 2;
    if (byte >= 'a' && byte <= 'z') return 1;
    return 0;
}

}  // namespace lexiscope::alphabetic
