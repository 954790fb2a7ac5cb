// Character rules of the broken-glyph pass (broken_glyph_merge.h): per form,
// the ways its characters are known to fall apart and the look-alikes that
// scores alone get wrong. They act at three points of a tested pair:
//
//   GateSideRule      send a pair the geometric gate turned away to the union
//   VetoOrRescue      turn the score verdict of a two-piece merge around
//
// Internal to the merge passes.
#pragma once

#include <cstdint>

#include "engine/alphabetic/broken_glyph_merge.h"
#include "engine/alphabetic/glyph_pool.h"

namespace lexiscope::alphabetic {

// Everything the rules read of one tested pair: first piece r, second piece
// s, the glyph t after s (null when none), their readings and measures.
struct MergePairFacts {
    const MergeFormTraits* form = nullptr;
    GlyphRecord* first = nullptr;   // r
    GlyphRecord* second = nullptr;  // s
    GlyphRecord* third = nullptr;   // t, or null
    uint8_t firstChar = 0;          // r's best class as a code-page byte
    uint8_t secondChar = 0;         // s's
    uint8_t mergedChar = 0;         // the union's best class
    int pairScore = 0;              // P: the union's distance (after the word bonus)
    int firstScore = 0;             // Z: r's best fitting distance
    int secondScore = 0;            // Y: s's
    int rowGap = 0;                 // R
    int sameRowGap = 0;             // G
    int boxGap = 0;                 // g = s.left - r.right - 1
    int unionWidth = 0;             // W
    int unionHeight = 0;            // H
    int firstWidth = 0, secondWidth = 0;    // w_r, w_s
    int firstHeight = 0, secondHeight = 0;  // h_r, h_s
    int typicalWidth = 0;           // tw
    int typicalHeight = 0;          // th
    int mergedHeight = 0;           // height of the union's box
    bool secondPlacedLow = false;   // at: s's flags hold 0x100 or 0x200
    bool italic = false;
    bool gateOneToFivePassed = false;  // gate conditions 1 to 5 all held
    bool gatePassed = false;           // the whole geometric gate held
};

// What a gate-side rule decided.
enum class GateRule : uint8_t {
    kNone,         // no rule holds
    kUnion,        // the pair goes to the union path and is judged as usual
    kForced,       // ... and takes the two-piece branch without the triple comparison
    kForcedQuote,  // kForced, and the union is read as the double quote
};

GateRule GateSideRule(const MergePairFacts& facts);

// The final verdict of the two-piece branch from the base verdict: the
// form's veto rules (accept) or rescue rules (reject) may turn it. Sets
// *readAsQuote when an accepting rule reads the union as the double quote.
bool VetoOrRescue(const MergePairFacts& facts, bool baseAccept, bool* readAsQuote);

}  // namespace lexiscope::alphabetic
