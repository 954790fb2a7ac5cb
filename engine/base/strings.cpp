// ASCII and UTF-16 string helpers shared by every engine subsystem: case
// folding, copying, comparison and search over zero-terminated strings.
#include "engine/base/strings.h"

#include <algorithm>

#include "engine/base/letter_case.h"

namespace lexiscope::base {

namespace {
constexpr int kCaseOffset = 0x20;  // distance between an ASCII capital and its small letter

bool IsUpper(uint16_t c) { return c >= 0x41 && c <= 0x5A; }
bool IsLower(uint16_t c) { return c >= 0x61 && c <= 0x7A; }
uint16_t FoldLower(uint16_t c) { return IsUpper(c) ? uint16_t(c + kCaseOffset) : c; }
uint16_t FoldUpper(uint16_t c) { return IsLower(c) ? uint16_t(c - kCaseOffset) : c; }
}  // namespace

char* AsciiToLowerInPlace(char* s) {
    for (char* p = s; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = char(*p + kCaseOffset);
    }
    return s;
}

char* AsciiToUpperInPlace(char* s) {
    for (char* p = s; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = char(*p - kCaseOffset);
    }
    return s;
}

const char* ReverseStringInPlace(char* s) {
    if (!s) return "";
    char* lo = s;
    char* hi = s;
    while (*hi) ++hi;
    // hi starts one past the next character to swap, so it steps down first. For "abc", a and c
    // swap, then hi meets lo at index 1 and the loop breaks.
    while (hi > lo) {
        --hi;
        if (hi <= lo) break;
        char t = *lo;
        *lo++ = *hi;
        *hi = t;
    }
    return s;
}

// Bytes are sign-extended: 0xE9 becomes 0xFFE9, while ASCII keeps its value. dst needs room for
// the text plus its 0 unit.
void AsciiToUtf16(const char* src, uint16_t* dst) {
    for (; *src; ++src, ++dst) {
        *dst = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(*src)));
    }
    *dst = 0;
}

// Each byte is widened without sign, so 0xE9 is looked up as 0x00E9; the result is cut back to its
// low byte.
char* LowerStringForLanguage(int language, char* s) {
    for (char* p = s; *p; ++p) {
        *p = static_cast<char>(
            ToLowerForLanguage(static_cast<uint16_t>(language), static_cast<uint8_t>(*p)));
    }
    return s;
}

int IsAsciiUpper(uint16_t c) { return IsUpper(c) ? 1 : 0; }
int IsAsciiLower(uint16_t c) { return IsLower(c) ? 1 : 0; }
int IsAsciiLetter(uint16_t c) { return IsUpper(c) || IsLower(c) ? 1 : 0; }
uint16_t UpperAsciiLetter(uint16_t c) { return FoldUpper(c); }
uint16_t LowerAsciiLetter(uint16_t c) { return FoldLower(c); }

namespace {
struct PlainLetterPair {
    uint16_t marked;
    uint16_t plain;
};
#include "engine/base/plain_letters.inc"
}  // namespace

// Binary search for the first entry whose marked is not below c, which relies on the table being
// sorted by marked in ascending order. A unit without an entry comes back unchanged.
uint16_t PlainLetter(uint16_t c) {
    const PlainLetterPair* end = kPlainLetters + sizeof kPlainLetters / sizeof kPlainLetters[0];
    const PlainLetterPair* at =
        std::lower_bound(kPlainLetters, end, c, [](const PlainLetterPair& p, uint16_t v) { return p.marked < v; });
    return at != end && at->marked == c ? at->plain : c;
}

int Utf16Length(const uint16_t* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

uint16_t* Utf16Copy(uint16_t* dst, const uint16_t* src) {
    if (!dst || !src) return nullptr;
    uint16_t* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

uint16_t* Utf16CopyN(uint16_t* dst, const uint16_t* src, int n) {
    if (!dst || !src) return nullptr;
    // Only the low 16 bits of n count, so 65537 copies one unit. A 0 in src does not stop the
    // copy, and none is added after it.
    const uint16_t count = static_cast<uint16_t>(n);
    for (uint16_t i = 0; i < count; ++i) dst[i] = src[i];
    return dst;
}

// Stops before the 0 unit of src and never writes one, so terminating dst is left to the caller.
// For "ab" and n = 5, two units are written.
uint16_t* Utf16CopyUpTo(uint16_t* dst, const uint16_t* src, int n) {
    for (int i = 0; i < n && src[i]; ++i) dst[i] = src[i];
    return dst;
}

// dst must already be terminated and have room for both texts plus one 0 unit; src's first unit
// replaces its old 0.
uint16_t* Utf16Concat(uint16_t* dst, const uint16_t* src) {
    if (!dst || !src) return nullptr;
    uint16_t* d = dst;
    while (*d) ++d;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

uint16_t* Utf16ToLowerInPlace(uint16_t* s) {
    for (uint16_t* p = s; *p; ++p) *p = FoldLower(*p);
    return s;
}

int Utf16Compare(const uint16_t* a, const uint16_t* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

int Utf16CompareNoCase(const uint16_t* a, const uint16_t* b) {
    for (;; ++a, ++b) {
        const uint16_t fa = FoldLower(*a);
        const uint16_t fb = FoldLower(*b);
        // The result is the difference of the lowered units, not just a sign: "a" against "C"
        // gives 0x61 - 0x63 = -2.
        if (fa != fb) return int(fa) - int(fb);
        if (fa == 0) return 0;
    }
}

namespace {
// Shared loop of the bounded comparisons; `fold` decides whether a pair of
// ASCII letters is compared in upper case.
template <bool FoldLetters>
int CompareBounded(const uint16_t* a, const uint16_t* b, int n) {
    const uint16_t count = static_cast<uint16_t>(n);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t ua = a[i];
        uint16_t ub = b[i];
        if (ua == 0) return ub == 0 ? 0 : -1;
        if (ub == 0) return 1;
        if constexpr (FoldLetters) {
            // Folding needs letters on both sides, so a letter facing a non-letter keeps its case:
            // 'A' (0x41) sorts before '_' (0x5F), but 'a' (0x61) after it.
            if (IsAsciiLetter(ua) && IsAsciiLetter(ub)) {
                ua = FoldUpper(ua);
                ub = FoldUpper(ub);
            }
        }
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    return 0;
}
}  // namespace

int Utf16CompareN(const uint16_t* a, const uint16_t* b, int n) { return CompareBounded<false>(a, b, n); }

int Utf16CompareNoCaseN(const uint16_t* a, const uint16_t* b, int n) {
    return CompareBounded<true>(a, b, n);
}

int Utf16CompareUnits(const uint16_t* a, const uint16_t* b, int n) {
    // A 0 unit is compared like any other and does not end the run.
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

const uint16_t* Utf16FindSubstring(const uint16_t* text, const uint16_t* pattern) {
    if (!*pattern) return text;
    for (const uint16_t* t = text; *t; ++t) {
        const uint16_t* p = pattern;
        const uint16_t* q = t;
        // *p is non-zero in the second test, so the 0 ending the text fails the match and q never
        // passes it.
        while (*p && *q == *p) {
            ++p;
            ++q;
        }
        if (!*p) return t;
    }
    return nullptr;
}

const uint16_t* Utf16FindSubstringBounded(const uint16_t* text, const uint16_t* pattern) {
    const int patternLength = Utf16Length(pattern);
    if (patternLength == 0) return text;
    const int textLength = Utf16Length(text);
    // The last start leaves exactly patternLength units: a text of 5 and a pattern of 2 try starts
    // 0 to 3.
    for (int start = 0; textLength - start >= patternLength; ++start) {
        if (Utf16CompareN(text + start, pattern, patternLength) == 0) return text + start;
    }
    return nullptr;
}

const uint16_t* Utf16FindAnyOf(const uint16_t* s, const uint16_t* set) {
    // Text order decides, not set order: "xba" with the set "ab" returns the b.
    for (; *s; ++s) {
        for (const uint16_t* c = set; *c; ++c) {
            if (*c == *s) return s;
        }
    }
    return nullptr;
}

}  // namespace lexiscope::base
