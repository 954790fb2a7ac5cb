// Per-language case rules over code-page bytes. Each code page is a small list
// of (first, last, delta) ranges; a byte outside every range is unchanged.
#include "engine/base/letter_case.h"

#include <span>

#include "engine/base/languages.h"

namespace lexiscope::base {

namespace {

// Bytes first..last move by delta (a single byte when first == last).
struct CaseRange {
    uint8_t first;
    uint8_t last;
    int delta;
};

// Windows-1251 (Russian).
constexpr CaseRange kLowerCyrillic[] = {{0x41, 0x5A, 0x20}, {0xC0, 0xDF, 0x20}, {0xA8, 0xA8, 0x10}};
constexpr CaseRange kUpperCyrillic[] = {{0x61, 0x7A, -0x20}, {0xE0, 0xFF, -0x20}, {0xB8, 0xB8, -0x10}};
// Windows-1250 (Central European).
constexpr CaseRange kLowerCentral[] = {{0x41, 0x5A, 0x20}, {0x80, 0x8F, 0x10}, {0xA0, 0xA4, 0x10},
                                       {0xA5, 0xA5, 0x14}, {0xA6, 0xAF, 0x10}, {0xBC, 0xBC, 0x02},
                                       {0xC0, 0xDE, 0x20}};
constexpr CaseRange kUpperCentral[] = {{0x61, 0x7A, -0x20}, {0x90, 0x9F, -0x10}, {0xB0, 0xB8, -0x10},
                                       {0xB9, 0xB9, -0x14}, {0xBA, 0xBD, -0x10}, {0xBE, 0xBE, -0x02},
                                       {0xBF, 0xBF, -0x10}, {0xE0, 0xFE, -0x20}};
// Windows-1253 (Greek).
constexpr CaseRange kLowerGreek[] = {{0x41, 0x5A, 0x20}, {0xA2, 0xA2, 0x3A}, {0xB8, 0xBA, 0x25},
                                     {0xBC, 0xBC, 0x40}, {0xBE, 0xBF, 0x3F}, {0xC1, 0xDB, 0x20}};
constexpr CaseRange kUpperGreek[] = {{0x61, 0x7A, -0x20}, {0xDC, 0xDC, -0x3A}, {0xDD, 0xDF, -0x25},
                                     {0xE1, 0xFB, -0x20}, {0xFC, 0xFC, -0x40}, {0xFD, 0xFE, -0x3F}};
// Windows-1254 (Turkish): I and the dotless i, the dotted capital and i are
// case partners, as the Turkish word lists store their words; otherwise as
// Windows-1252.
constexpr CaseRange kLowerTurkish[] = {{0x49, 0x49, 0xB4}, {0xDD, 0xDD, -0x74}, {0x41, 0x5A, 0x20},
                                       {0xC0, 0xDE, 0x20}};
constexpr CaseRange kUpperTurkish[] = {{0x69, 0x69, 0x74}, {0xFD, 0xFD, -0xB4}, {0x61, 0x7A, -0x20},
                                       {0xE0, 0xFE, -0x20}};
// Every other language (Windows-1252 style): 0xDF and 0xFF have no partner.
constexpr CaseRange kLowerLatin[] = {{0x41, 0x5A, 0x20}, {0xC0, 0xDE, 0x20}};
constexpr CaseRange kUpperLatin[] = {{0x61, 0x7A, -0x20}, {0xE0, 0xFE, -0x20}};

uint8_t Apply(std::span<const CaseRange> ranges, uint8_t byte) {
    for (const CaseRange& r : ranges) {
        if (byte >= r.first && byte <= r.last) return static_cast<uint8_t>(byte + r.delta);
    }
    return byte;
}

bool InRange(uint8_t byte, uint8_t first, uint8_t last) { return byte >= first && byte <= last; }

}  // namespace

uint8_t ToLowerForLanguage(uint16_t language, uint8_t byte) {
    if (language == kLanguageRussian) return Apply(kLowerCyrillic, byte);
    if (IsCentralEuropean(language)) return Apply(kLowerCentral, byte);
    if (language == kLanguageGreek) return Apply(kLowerGreek, byte);
    if (language == kLanguageTurkish) return Apply(kLowerTurkish, byte);
    return Apply(kLowerLatin, byte);
}

uint8_t ToUpperForLanguage(uint16_t language, uint8_t byte) {
    if (language == kLanguageRussian) return Apply(kUpperCyrillic, byte);
    if (IsCentralEuropean(language)) return Apply(kUpperCentral, byte);
    if (language == kLanguageGreek) return Apply(kUpperGreek, byte);
    if (language == kLanguageTurkish) return Apply(kUpperTurkish, byte);
    return Apply(kUpperLatin, byte);
}

int IsUpperForLanguage(uint16_t language, uint8_t byte) {
    if (InRange(byte, 0x41, 0x5A) || InRange(byte, 0xC0, 0xDF)) return 1;
    if (language == kLanguageRussian && byte == 0xA8) return 1;
    if (IsCentralEuropean(language) &&
        (InRange(byte, 0x80, 0x8F) || InRange(byte, 0xA0, 0xAF) || byte == 0xBC)) {
        return 1;
    }
    if (language == kLanguageGreek && InRange(byte, 0xA0, 0xBF)) return 1;
    return 0;
}

int IsLowerForLanguage(uint16_t language, uint8_t byte) {
    if (InRange(byte, 0x61, 0x7A) || InRange(byte, 0xE0, 0xFF)) return 1;
    if (language == kLanguageRussian && byte == 0xB8) return 1;
    if (IsCentralEuropean(language) &&
        (InRange(byte, 0x90, 0x9F) || InRange(byte, 0xB0, 0xBB) || InRange(byte, 0xBD, 0xBF))) {
        return 1;
    }
    if (language == kLanguageGreek && InRange(byte, 0xDC, 0xDF)) return 1;
    return 0;
}

}  // namespace lexiscope::base
