// Look-alike resolution by bitmap measures: the prototype classifier confuses
// a few pairs whose shapes differ in one stroke (c/e, G/C, A/R, A/H, Q/O,
// F/E, H/R, some Greek accented letters and Thai stacked letters). After
// every match the glyph itself is examined for exactly that stroke and, when
// the evidence is there, the other member of the pair is moved to the head of
// the candidate list (glyph -> candidates -> resolved candidates).
//
//   ResolveLookalikeCandidates     the rules of the instance keyed to the best class
//
// Notes:
//  1. One rule set, switched per instance: which rules run, their order and
//     the few thresholds that differ come from a rule record per instance.
//  2. Characters are named by code and looked up as classes of the instance
//     at run time; Greek keys its own rules by the best class's output code.
//  3. The rules never add or remove candidates and change a distance only in
//     the G -> C rule (the promoted C takes the displaced G's distance - 1).
//  4. Bitmap measures use temporary arrays from the driver's working memory;
//     when one cannot be had the list is left as it was.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

// Reorders `list` in place.
//   grid    the glyph on the 64 x 64 grid (1 ink, row 0 the top)
//   query   width, height and byte bitmap of the glyph (0 ink, rows bottom-up)
//   strict  English and letters-and-digits instances: narrows the c/C -> e
//           rule to partners within 1.1 times the best distance
// The Arabic instance has no look-alike rules: its list is left unchanged.
void ResolveLookalikeCandidates(InstanceId id, const uint8_t* grid, const GlyphQuery& query, CandidateList& list,
                                bool strict = false);

}  // namespace lexiscope::alphabetic
