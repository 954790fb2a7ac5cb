// One profile per alphabetic instance: everything that differs between the
// ten instances (rule sets, per-instance tables, which passes run, the line
// pipeline), read through one ProfileOf(id). The profiles themselves are
// written one file per instance under instances/.
//
//   InstanceProfile   what one instance is made of
//   ProfileOf         the profile of an instance
//
// Notes
//  1. A pass an instance does not run is a null pointer in its profile; the
//     pass then does nothing. No instance falls back on another's tables.
//  2. Adding an instance's rules is one file under instances/ and its row in
//     ProfileOf's table.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instance_rules.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/line_context.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

struct ContextTraits;    // context_pass.h
struct MergeTraits;      // glyph_merge.h
struct SplitTraits;      // glyph_split.h
struct WordCheckTables;  // word_check.h

// Reads one line image into glyph records: flags is the request's class mask
// byte, mode the sub-language. False when the line cannot be read.
using LinePipeline = bool (*)(AlphabeticLineContext& context, const base::BITMAPPTR& image, GlyphList& list,
                              uint8_t flags, int16_t mode);

struct InstanceProfile {
    InstanceId id;
    const char* name;                   // "AlphabeticEngineEng", ...
    // Rule sets of the shared passes.
    PositionRules position;
    LookalikeRules lookalike;
    WordPolicy words;
    CleanupPolicy cleanup;
    UrlRepairRules url;
    // Per-instance tables; null where the instance does not run the pass.
    const ContextTraits* context;       // context pass and its class tables
    const MergeTraits* merge;           // merging of broken glyphs
    const SplitTraits* split;           // splitting of touching glyphs
    const WordCheckTables* wordCheck;   // word check against the word list
    // Smaller steps of the shared passes that only some instances take.
    bool closePromotionBonus;           // context pass: a close promotion earns the ratio bonus
    bool movePiSecond;                  // classification: pi moved to second place (Greek)
    bool rebuildsStrokeGlyphs;          // merge: n, m and h rebuilt from their strokes
    bool reportsWideFlag;               // baseline: the wide-glyph flag is reported
    bool plainEnglishSlot;              // a second slot for "dict_eng.dat" in the plain layout
    // The line pipeline; null for instances whose pipeline is not built yet.
    LinePipeline pipeline;
};

// The profile of an instance.
const InstanceProfile& ProfileOf(InstanceId id);

}  // namespace lexiscope::alphabetic
