// The recognition mode word (ModeMask) passed with every recognition call:
// named bit fields and small readers, so stages test "pen-camera path" or
// "language 28" by name instead of by shifting bits in place.
//
//   bits 0-6   language number          ModeLanguage
//   bits 12-13 text direction           ModeDirection
//   bits 14-15 orientation code         ModeOrientation
//   bits 20-22 binariser path bits      ModePathBits (20-21 the point path, 22 left hand)
#pragma once

#include <cstdint>

namespace lexiscope::api {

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

// Language numbers the image stages test.
constexpr int kLanguageArabic = 28;
constexpr int kLanguageNoPenMark = 33;  // a further right-to-left reading without pen-mark removal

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

}  // namespace lexiscope::api
