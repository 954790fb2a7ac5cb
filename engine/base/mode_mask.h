// The recognition mode word (ModeMask) passed with every recognition call:
// named bit fields and small readers, so stages test "pen-camera path" or
// "language 28" by name instead of by shifting bits in place.
//
//   bits 0-6   language number          ModeLanguage
//   bits 12-13 text direction           ModeDirection
//   bits 14-15 orientation code         ModeOrientation
//   bits 20-22 binariser path bits      ModePathBits (20-21 the point path, 22 left hand)
//   RecogOptions, ParseModeMask         the parsed form the recognisers read
#pragma once

#include <cstdint>

#include "engine/base/languages.h"

namespace lexiscope::base {

using ModeMask = uint32_t;

constexpr ModeMask kModeLanguageMask = 0x7F;
constexpr int kModeDirectionShift = 12;
constexpr ModeMask kModeDirectionMask = 0x3;
constexpr int kModeOrientationShift = 14;
constexpr ModeMask kModeOrientationMask = 0x3;
constexpr int kModePathShift = 20;
constexpr ModeMask kModePathMask = 0x7;  // bits 20-22 as the binariser sees them

// Values of the path bits (ModePathBits): the two low bits name the point path.
constexpr int kPathPointMask = 0x3;
constexpr int kPathPenCamera = 1;  // ModeMask 0x100000: a pen-camera still
constexpr int kPathScreenshot = 2; // ModeMask 0x200000: a screenshot
constexpr int kPathLeftHand = 4;   // ModeMask 0x400000: left-hand pen use

constexpr ModeMask kModePenCamera = ModeMask(kPathPenCamera) << kModePathShift;
constexpr ModeMask kModeScreenshot = ModeMask(kPathScreenshot) << kModePathShift;
constexpr ModeMask kModeLeftHand = ModeMask(kPathLeftHand) << kModePathShift;

// Language number, bits 0-6.
constexpr int ModeLanguage(ModeMask mask) { return int(mask & kModeLanguageMask); }
// Text direction, bits 12-13: 1 horizontal, 2 vertical, 3 automatic (0 counts as horizontal).
constexpr int ModeDirection(ModeMask mask) { return int((mask >> kModeDirectionShift) & kModeDirectionMask); }
// Orientation code, bits 14-15.
constexpr int ModeOrientation(ModeMask mask) { return int((mask >> kModeOrientationShift) & kModeOrientationMask); }
// Path bits of the binariser: bits 20-22 shifted down (0-7).
constexpr int ModePathBits(ModeMask mask) { return int((mask >> kModePathShift) & kModePathMask); }
// The point path alone (bits 20-21): 0, kPathPenCamera or kPathScreenshot (3 is unused).
constexpr int ModePath(ModeMask mask) { return ModePathBits(mask) & kPathPointMask; }
// True for a pen-camera still.
constexpr bool ModeIsPenCamera(ModeMask mask) { return ModePath(mask) == kPathPenCamera; }
// True for a screenshot.
constexpr bool ModeIsScreenshot(ModeMask mask) { return ModePath(mask) == kPathScreenshot; }
// True when the pen is held in the left hand (bit 22).
constexpr bool ModeIsLeftHand(ModeMask mask) { return (ModePathBits(mask) & kPathLeftHand) != 0; }

// Single bits of the mode word.
constexpr ModeMask kModeOtherScript = 1u << 7;      // Chinese output in the other script
constexpr ModeMask kModeCjkClasses = 1u << 8;       // languages 1-4: use the CJK character classes
constexpr ModeMask kModeClassBit9 = 1u << 9;        // class bits: 0x40 (CJK) / 1 (alphabetic)
constexpr ModeMask kModeClassBit10 = 1u << 10;      // 0x80 (CJK) / 2 (alphabetic)
constexpr ModeMask kModeClassBit11 = 1u << 11;      // 4 (alphabetic only)
constexpr ModeMask kModeVerticalText = 1u << 13;    // the "vertical" flag of the window and options
constexpr ModeMask kModeVariantA = 1u << 16;        // Japanese and Hong Kong modes
constexpr ModeMask kModeVariantB = 1u << 17;        // Hong Kong and Korean-with-Hanja modes
constexpr ModeMask kModeMixedReading = 1u << 18;    // languages 1-4: CJK and alphabetic readings judged
constexpr ModeMask kModeLineGrouping = 1u << 19;    // line grouping of full pages

// Class flags handed to the recognisers (RecogOptions::classFlags).
constexpr uint16_t kClassCjkTraditional = 0x10;  // CJK classes, not Simplified Chinese
constexpr uint16_t kClassCjkSimplified = 0x20;   // CJK classes of Simplified Chinese
constexpr uint16_t kClassCjkBit9 = 0x40;
constexpr uint16_t kClassCjkBit10 = 0x80;
constexpr uint16_t kClassCjkDefault = 0xD0;      // no CJK class bit given (not language 2)
constexpr uint16_t kClassCjkDefaultSimplified = 0xE0;
constexpr uint16_t kClassMixed = 0x100;          // read with both recognisers and judge
constexpr uint16_t kClassAlphabeticAll = 7;      // alphabetic: every class bit

// Script flags (RecogOptions::scriptFlag; CodePageToUnicode's third argument).
constexpr int16_t kScriptFlagTraditional = 16;
constexpr int16_t kScriptFlagSimplified = 32;

// The parsed mode the recognisers, post-processing and the judges read
// (18 bytes, field order fixed).
struct RecogOptions {
    int16_t reserved0;
    uint8_t vertical;         // bit 13
    uint8_t orientation;      // bits 14-15
    uint16_t language;        // bits 0-6
    int16_t scriptFlag;       // 16 / 32 for Chinese output, else 0
    uint16_t classFlags;      // see ParseModeMask
    int16_t constant;         // always 1
    int16_t variantA;         // bit 16
    int16_t reserved1;
    int16_t variantB;         // bit 17
};
static_assert(sizeof(RecogOptions) == 18, "RecogOptions is 18 bytes");

// Parses a mode word into its RecogOptions. Class flags: for language 5 and
// above bits 9-11 as a number (7 when none is set); for 0-4 the CJK class bits
// (0x10 or 0x20 from bit 8, 0x40 and 0x80 from bits 9 and 10), 0xD0 (0xE0 for
// Simplified Chinese) when none is set, plus 0x100 for a mixed reading.
constexpr RecogOptions ParseModeMask(ModeMask mask) {
    RecogOptions o{};
    const int language = ModeLanguage(mask);
    o.vertical = (mask & kModeVerticalText) ? 1 : 0;
    o.orientation = static_cast<uint8_t>(ModeOrientation(mask));
    o.language = static_cast<uint16_t>(language);
    const bool otherScript = (mask & kModeOtherScript) != 0;
    if (language == kLanguageTraditionalChinese)
        o.scriptFlag = otherScript ? kScriptFlagSimplified : kScriptFlagTraditional;
    else if (language == kLanguageSimplifiedChinese)
        o.scriptFlag = otherScript ? kScriptFlagTraditional : kScriptFlagSimplified;
    uint16_t classes = 0;
    if (language >= kLanguageEnglish) {
        classes = static_cast<uint16_t>((mask >> 9) & 7);
        if (classes == 0) classes = kClassAlphabeticAll;
    } else {
        if (mask & kModeCjkClasses)
            classes |= (language == kLanguageSimplifiedChinese) ? kClassCjkSimplified : kClassCjkTraditional;
        if (mask & kModeClassBit9) classes |= kClassCjkBit9;
        if (mask & kModeClassBit10) classes |= kClassCjkBit10;
        if (classes == 0)
            classes = (language == kLanguageSimplifiedChinese) ? kClassCjkDefaultSimplified : kClassCjkDefault;
        if ((mask & kModeMixedReading) && IsCjkLanguage(language)) classes |= kClassMixed;
    }
    o.classFlags = classes;
    o.constant = 1;
    o.variantA = (mask & kModeVariantA) ? 1 : 0;
    o.variantB = (mask & kModeVariantB) ? 1 : 0;
    return o;
}

}  // namespace lexiscope::base
