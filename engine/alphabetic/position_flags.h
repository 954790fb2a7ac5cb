// Glyph position flags and candidate re-ranking: each glyph's size and place
// between the line's reference rows become a GlyphPositionFlags word, which is
// compared with the placement every class expects; a candidate that fits the
// place is moved ahead of a better-scored one that does not when their
// distances are close (glyphs -> classes, after the line is measured).
//
//   ClassPositionWord, ThaiClassProperties,
//   IsCaseLookalikeClass                      the placement a class expects
//   ClassifyVerticalPosition                  flags of a box against a model
//   ComputeGlyphPositionFlags                 flags of a box against a neighbour's model
//   AssignPositionFlags                       flags and source of every glyph of a line
//   ClassFitsGlyphFlags, FirstFittingCandidate  class against flags
//   PromoteCandidate, IsConfusionPartner      list and look-alike helpers
//   RerankCandidatesByPosition                promote a fitting candidate
//
// Notes:
//  1. One implementation for all ten instances; what differs (height limit of
//     small marks, raised non-marks, re-ranking variants, vetoes) comes from
//     a per-instance rule record in position_flags.cpp.
//  2. Integer arithmetic with truncating division throughout; rows grow
//     upward (top >= bottom).
//  3. A glyph with fewer than two candidates is treated as having a second
//     distance of 65535 wherever a second distance is compared.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;
struct BaselineModel;

// GlyphPositionFlags bits: measured on a glyph, or expected by a class.
enum PositionFlag : uint16_t {
    kPosCaseBySize = 0x01,  // class words only: the two cases differ only in size
    kPosXHeight = 0x02,     // top at the x-height line, bottom on the baseline
    kPosTop = 0x04,         // reaches the top line
    kPosDescender = 0x08,   // reaches below the baseline
    kPosSmallMark = 0x10,
    kPosFlatMark = 0x20,
    kPosNarrow = 0x40,
    kPosRaised = 0x80,      // placed at the top of the line
    kPosLowered = 0x100,    // placed on the baseline
    kPosCentred = 0x200,    // placed at mid height
    kPosTall = 0x400,       // as tall as a capital or a descender letter, ends matching no rows
    kPosShort = 0x800,      // lower than the x-height on a line with an ascender part
};

// Source byte written when the flags reject the best candidate and no
// fitting candidate was promoted (the others are FlagsSource values).
constexpr uint8_t kFlagsRejectBest = 1;
// Neighbour scans: a source above this means the flags are known ...
constexpr uint8_t kFlagsKnownAbove = 32;
// ... and a source at least this means they were taken from the class.
constexpr uint8_t kFlagsFromClassMin = 129;
// Second distance of a glyph with fewer than two candidates.
constexpr uint16_t kMissingSecondDistance = 65535;

// Second distance of a list (kMissingSecondDistance below two candidates).
uint16_t SecondDistance(const CandidateList& list);

// The GlyphPositionFlags a class of the instance is expected to show (its
// ClassPropertyTable word; the Thai instance through ThaiClassProperties);
// 0 for a class outside the instance.
uint16_t ClassPositionWord(InstanceId id, int classIndex);

// Thai instance: the word of a single class (0..168), or for a stacked
// cluster the union over its code points (marks above 0x04, marks below
// 0x08, other code points their single class's word with 0x100 counted as
// 0x08 and 0x80 as 0x04). 0 outside 0..1108.
uint16_t ThaiClassProperties(int classIndex);

// Thai instance: the position look-alike byte of a single class, 0 for a
// cluster class.
uint8_t IsCaseLookalikeClass(int classIndex);

// Flags of a box against the model, with typical width W and height H.
// Pure.
uint16_t ClassifyVerticalPosition(InstanceId id, const base::Rect16& box, const BaselineModel& model, uint16_t typicalWidth,
                                  uint16_t typicalHeight, uint8_t italic);

// Flags of a box that would sit between `previous` and `next` (either may be
// null): the model is moved to a reference neighbour first. Reads the line
// only.
uint16_t ComputeGlyphPositionFlags(InstanceId id, const base::Rect16& box, const GlyphRecord* previous,
                                   const GlyphRecord* next, const BaselineModel& model, uint16_t typicalWidth,
                                   uint16_t typicalHeight, uint8_t italic);

// Sets flags and source byte of every glyph of the line: confident glyphs
// take their class's word (source 255), the others are measured (128, or 0
// when the measure is empty).
void AssignPositionFlags(InstanceId id, GlyphRecord* line, const BaselineModel& model, uint16_t typicalWidth,
                         uint16_t typicalHeight, uint8_t italic);

// 1 when the class fits the flags, else 0. subLanguage and position are read
// by the Western European instance only (Italian raised marks a and o).
int ClassFitsGlyphFlags(InstanceId id, int classIndex, uint16_t flags, int subLanguage = 0, int position = 0);

// Position of the first of classes[start..count-1] that fits the flags;
// count when none fits (start when start >= count).
int FirstFittingCandidate(InstanceId id, const uint16_t* classes, int count, uint16_t flags, int start,
                          int subLanguage = 0);

// Moves candidate k (class and distance) to the head; those before it move
// down by one. k outside 1..count-1 leaves the list unchanged.
void PromoteCandidate(CandidateList& list, int k);

// 1 when b is among the look-alike partners of a in the instance's
// ConfusionGroups (filled by InitClassTables), else 0.
int IsConfusionPartner(InstanceId id, int a, int b);

// Promotes the first candidate that fits the glyph's flags when its distance
// is close enough to the best, or sets the source byte to 1 when none fits or
// none is close enough. Separators and empty lists are left alone. Reads the
// context's instance and sub-language.
void RerankCandidatesByPosition(AlphabeticLineContext& context, GlyphRecord& glyph);

}  // namespace lexiscope::alphabetic
