// Word-list readers (see word_lookup.h): locate the bucket of the word's
// length, checked against the mapping, then bisect it.
#include "engine/alphabetic/word_lookup.h"

#include "engine/alphabetic/engine.h"

namespace lexiscope::alphabetic {
namespace {

// Longest query kept for a folded copy (the longest bucket any instance reads).
constexpr int kLongestQuery = 40;

int64_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The n-letter bucket of a list: the byte offset of its first word and its
// word count; false when the header or the mapping does not hold it.
bool LocateBucket(const MappedWordList& list, int n, int unitBytes, int64_t& first, int64_t& count) {
    const int64_t size = list.size;
    if (list.base == nullptr || size < 8) return false;
    const int64_t wordArea = ReadI32(list.base + 4);
    // The header must hold h[n + 1]: entries 0 .. wordArea / 4 - 1.
    if (wordArea < 8 || wordArea > size || 4 * (int64_t{n} + 2) > wordArea) return false;
    const int64_t start = ReadI32(list.base + 4 * int64_t{n});
    const int64_t end = ReadI32(list.base + 4 * (int64_t{n} + 1));
    if (start < 0 || end < start) return false;
    count = (end - start) / n;
    if (count <= 0) return false;
    first = wordArea + start * unitBytes;
    return first + count * n * unitBytes <= size;
}

template <class Unit, class Fold>
int Compare(const Unit* key, const uint8_t* entry, int n, Fold fold) {
    for (int i = 0; i < n; ++i) {
        Unit e;
        if constexpr (sizeof(Unit) == 1) {
            e = entry[i];
        } else {
            e = static_cast<Unit>(entry[2 * i] | (entry[2 * i + 1] << 8));
        }
        const Unit a = fold ? fold(key[i]) : key[i];
        const Unit b = fold ? fold(e) : e;
        if (a != b) return a > b ? 1 : -1;
    }
    return 0;
}

// Bisection over count words of n units: lo, hi and their midpoint; the
// search ends when lo passes hi.
template <class Unit, class Fold>
int Bisect(const uint8_t* words, int64_t count, int n, const Unit* key, Fold fold, int hit) {
    const int64_t stride = int64_t{n} * static_cast<int64_t>(sizeof(Unit));
    int64_t lo = 0;
    int64_t hi = count - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const int c = Compare<Unit>(key, words + mid * stride, n, fold);
        if (c == 0) return hit;
        if (c < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

}  // namespace

int BoundedLength8(const char* word, int limit) {
    int n = 0;
    while (word != nullptr && n <= limit && word[n] != '\0') ++n;
    return n;
}

int BoundedLength16(const uint16_t* word, int limit) {
    int n = 0;
    while (word != nullptr && n <= limit && word[n] != 0) ++n;
    return n;
}

int LookupWordInList8(const MappedWordList& list, const char* word, const WordLookupForm8& form) {
    if (list.base == nullptr || word == nullptr) return -2;
    const int n = BoundedLength8(word, form.maxLength);
    if (n < form.minLength || n > form.maxLength || n > kLongestQuery) return -2;
    uint8_t key[kLongestQuery];
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(word[i]);
        key[i] = form.prepare != nullptr ? form.prepare(b) : b;
    }
    int64_t first = 0;
    int64_t count = 0;
    if (!LocateBucket(list, n, 1, first, count)) return -2;
    return Bisect<uint8_t>(list.base + first, count, n, key, form.compare, form.hit);
}

int LookupWordInList16(const MappedWordList& list, const uint16_t* word, const WordLookupForm16& form) {
    if (word == nullptr) return -1;
    const int n = BoundedLength16(word, form.maxLength);
    if (n < form.minLength || n > form.maxLength || n > kLongestQuery) return -1;
    if (list.base == nullptr) return -2;
    int64_t first = 0;
    int64_t count = 0;
    if (!LocateBucket(list, n, 2, first, count)) return -2;
    return Bisect<uint16_t>(list.base + first, count, n, word, form.compare, form.hit);
}

}  // namespace lexiscope::alphabetic
