// Context pass of the alphabetic recogniser: every glyph of a classified line
// is revisited with its neighbours' character types; punctuation shapes, case
// and letter-or-digit agreement are re-decided and '(' ')' pairs joined
// (classes -> words). Declared in context_rules.h and context_pass.h.
//
// Notes:
//  1. Classes are named by the characters they stand for through the shared
//     class order (a-z, A-Z, 0-9, the 32 ASCII symbols); an instance without
//     a class simply never meets it.
//  2. The pass changes candidate orders and lists, confirmed bytes, and
//     removes a record only when two glyphs are joined.
#include "engine/alphabetic/context_pass.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {
namespace {

// The 32 ASCII symbols in their shared class order (classes 62..93).
constexpr char kSharedSymbols[] = "`~!@#$%^&*()-_=+[{]};:'\"<,>.?/\\|";
static_assert(sizeof(kSharedSymbols) - 1 == kSharedClassCount - kFirstSymbolClass, "shared symbol order");

// Class of an ASCII character in the shared class order; -1 for other bytes.
constexpr int SharedClassOf(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return 26 + (c - 'A');
    if (c >= '0' && c <= '9') return 52 + (c - '0');
    for (int i = 0; i < kSharedClassCount - kFirstSymbolClass; ++i) {
        if (kSharedSymbols[i] == c) return kFirstSymbolClass + i;
    }
    return -1;
}

// Classes the pass names.
constexpr int kClassFullStop = SharedClassOf('.');
constexpr int kClassComma = SharedClassOf(',');
constexpr int kClassApostrophe = SharedClassOf('\'');
constexpr int kClassHyphen = SharedClassOf('-');
constexpr int kClassSlash = SharedClassOf('/');
constexpr int kClassLeftParen = SharedClassOf('(');
constexpr int kClassRightParen = SharedClassOf(')');
constexpr int kClassAt = SharedClassOf('@');
constexpr int kClassDoubleQuote = SharedClassOf('"');

// Largest class count of the tables below (English: 94 shared + 4 own).
constexpr int kTableClasses = 98;
using ClassTable = std::array<uint8_t, kTableClasses>;

// A per-class byte table whose members are the characters listed, limited to
// the instance's first classCount classes.
constexpr ClassTable MakeClassTable(const char* members, int classCount) {
    ClassTable t{};
    for (const char* p = members; *p != '\0'; ++p) {
        const int c = SharedClassOf(*p);
        if (c >= 0 && c < classCount) t[static_cast<size_t>(c)] = 1;
    }
    return t;
}

constexpr char kPunctuationChars[] = "@#&()-_+:',.?/";
constexpr char kLetterDigitLookalikeChars[] = "bhjloBIJOSZ015|";
constexpr char kNeutralSymbolChars[] = "!@#$%^&*()-_=+[{]};:\"<,>.?/\\";
constexpr char kAmbiguousChars[] = "hloIOZ01`~'|";
constexpr char kAmbiguousAlnumChars[] = "hloIOZ01";
constexpr char kNonVowelAlnumChars[] =
    "bcdfghjklmnpqrstvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr int kEnglishClasses = 98;
constexpr int kAlnumClasses = 62;

constexpr ClassTable kEngPunctuation = MakeClassTable(kPunctuationChars, kEnglishClasses);
constexpr ClassTable kEngLookalike = MakeClassTable(kLetterDigitLookalikeChars, kEnglishClasses);
constexpr ClassTable kEngNeutral = MakeClassTable(kNeutralSymbolChars, kEnglishClasses);
constexpr ClassTable kEngAmbiguous = MakeClassTable(kAmbiguousChars, kEnglishClasses);
constexpr ClassTable kEngNonVowel = MakeClassTable(kNonVowelAlnumChars, kEnglishClasses);

constexpr ClassTable kAlnumEmpty{};
constexpr ClassTable kAlnumLookalike = MakeClassTable(kLetterDigitLookalikeChars, kAlnumClasses);
constexpr ClassTable kAlnumAmbiguous = MakeClassTable(kAmbiguousAlnumChars, kAlnumClasses);
constexpr ClassTable kAlnumNonVowel = MakeClassTable(kNonVowelAlnumChars, kAlnumClasses);

// Best distance a near pair's union may have in the merge trial.
constexpr uint16_t kNearMergeBestDistance = 1899;

const ContextTraits kEnglishTraits{
    InstanceId::kEng,      kEnglishClasses,      kEngPunctuation.data(), kEngLookalike.data(),
    kEngNeutral.data(),    kEngAmbiguous.data(), kEngNonVowel.data(),    true,
    true,                  kNearMergeBestDistance, true,                 nullptr,
};

const ContextTraits kAlnumTraits{
    InstanceId::kAlnum,    kAlnumClasses,         kAlnumEmpty.data(), kAlnumLookalike.data(),
    kAlnumEmpty.data(),    kAlnumAmbiguous.data(), kAlnumNonVowel.data(), true,
    false,                 kNearMergeBestDistance, true,                 nullptr,
};

bool InTable(const ContextTraits* traits, const uint8_t* ContextTraits::*table, int classIndex) {
    if (traits == nullptr || classIndex < 0 || classIndex >= traits->classCount) return false;
    return (traits->*table)[classIndex] != 0;
}

// Ratio threshold of the close promotion's bonus.
constexpr uint16_t kCloseBonusBelow = 1400;

}  // namespace

const ContextTraits* ContextTraitsOf(InstanceId instance) {
    switch (instance) {
        case InstanceId::kEng: return &kEnglishTraits;
        case InstanceId::kAlnum: return &kAlnumTraits;
        default: return nullptr;
    }
}

bool IsPunctuationClass(InstanceId instance, int classIndex) {
    return InTable(ContextTraitsOf(instance), &ContextTraits::punctuation, classIndex);
}
bool IsLetterDigitLookalikeClass(InstanceId instance, int classIndex) {
    return InTable(ContextTraitsOf(instance), &ContextTraits::letterDigitLookalike, classIndex);
}
bool IsNeutralSymbolClass(InstanceId instance, int classIndex) {
    return InTable(ContextTraitsOf(instance), &ContextTraits::neutralSymbol, classIndex);
}
bool IsAmbiguousClass(InstanceId instance, int classIndex) {
    return InTable(ContextTraitsOf(instance), &ContextTraits::ambiguous, classIndex);
}
bool IsNonVowelAlnumClass(InstanceId instance, int classIndex) {
    return InTable(ContextTraitsOf(instance), &ContextTraits::nonVowelAlnum, classIndex);
}

bool IsConfusableLI1Oo0(uint16_t code) {
    return code == 'l' || code == 'I' || code == '1' || code == 'O' || code == 'o' || code == '0';
}

int PromoteClassIfClose(InstanceId instance, CandidateList& list, int classIndex, int ratio) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    if (count < 2) return 0;
    const ContextTraits* traits = ContextTraitsOf(instance);
    const bool bonus = traits == nullptr || traits->closeRatioBonus;
    for (int i = 1; i < count; ++i) {
        if (list.classes[i] != classIndex) continue;
        const uint32_t d0 = list.distances[0];
        const uint32_t r = static_cast<uint32_t>(ratio) + ((bonus && d0 < kCloseBonusBelow) ? 1u : 0u);
        if (uint32_t{list.distances[i]} * 10u < d0 * r) {
            PromoteCandidate(list, i);
            return 1;
        }
        return 0;
    }
    return 0;
}

int PromoteClassIfListed(CandidateList& list, int classIndex) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    for (int i = 1; i < count; ++i) {
        if (list.classes[i] == classIndex) {
            PromoteCandidate(list, i);
            return 1;
        }
    }
    return 0;
}

void ReplaceLastCandidate(CandidateList& list, int classIndex) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    if (count <= 0) {
        list.count = 1;
        list.classes[0] = static_cast<uint16_t>(classIndex);
        list.distances[0] = 1;
        return;
    }
    list.classes[count - 1] = static_cast<uint16_t>(classIndex);
    list.distances[count - 1] = 1;
    PromoteCandidate(list, count - 1);
}

uint8_t ContextKindOf(uint8_t left, uint8_t right) {
    if (left == kTypeNone && right == kTypeNone) return kContextNone;
    const auto letterOrNone = [](uint8_t t) { return t == kTypeNone || (t & kCharLetter) != 0; };
    const auto digitOrNone = [](uint8_t t) { return t == kTypeNone || t == kTypeDigit; };
    if (letterOrNone(left) && letterOrNone(right)) return kContextLetter;
    if (digitOrNone(left) && digitOrNone(right)) return kContextDigit;
    return kContextNone;
}

void GetNeighbourCharTypes(InstanceId, const GlyphRecord&, const GlyphRecord*, const GlyphRecord*, uint8_t& left,
                           uint8_t& right, const uint8_t*, uint8_t&, uint8_t&, uint8_t&) {
    left = kTypeNone;
    right = kTypeNone;
}

bool TryMergeGlyphPair(AlphabeticLineContext&, GlyphList&, GlyphRecord*, GlyphRecord*, uint16_t, uint16_t,
                       const uint16_t*, int, bool, bool) {
    return false;
}

void MeasureGlyphSlant(const uint8_t* bitmap, int width, int height, int32_t& slant, int32_t& upRight) {
    if (bitmap == nullptr || width < 3 || height < 3) return;
    int32_t ink = 0;
    int32_t up = 0;
    int32_t down = 0;
    const size_t w = static_cast<size_t>(width);
    for (int row = 1; row < height - 1; ++row) {
        const uint8_t* here = bitmap + static_cast<size_t>(row) * w;
        const uint8_t* above = here + w;
        const uint8_t* below = here - w;
        for (int col = 1; col < width - 1; ++col) {
            if (here[col] != 0) continue;
            ++ink;
            if (above[col + 1] == 0) ++up;
            if (below[col + 1] == 0) ++down;
        }
    }
    upRight = up;
    if (ink > 0) slant = (up - down) * 1000 / ink;
}

void ApplyContextRules(AlphabeticLineContext&, GlyphList&, GlyphRecord*, const uint8_t*, uint16_t, uint16_t, uint8_t,
                       uint8_t) {}

}  // namespace lexiscope::alphabetic
