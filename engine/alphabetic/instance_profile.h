// One profile per alphabetic instance: everything that differs between the
// ten instances (class counts and model-set shapes, loading and word lists,
// rule sets, per-instance tables, which passes run, the line pipeline), read through one ProfileOf(id). The profiles themselves are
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
//  3. RecognizeLineGlyphs (line_pipeline.h) is one function for every
//     instance: it cuts the glyphs out, then runs the profile's reading stages.
#pragma once

#include <cstdint>
#include <span>

#include "engine/alphabetic/engine_config.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instance_rules.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/line_context.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

struct ContextTraits;    // context_pass.h
struct MergeTraits;      // glyph_merge.h
struct SplitTraits;      // glyph_split.h
template <typename Unit>
struct BasicSpellingTables;  // word_check.h
using SpellingTables = BasicSpellingTables<char>;
using SpellingTables16 = BasicSpellingTables<char16_t>;
struct WordCheckTables;  // word_check.h
struct WordSplitRules;   // word_split_rules.h

struct LineRun;  // line_stages.h

// One reading stage of the line pipeline; false gives the line up.
using LineStage = bool (*)(LineRun& run);

struct InstanceProfile {
    InstanceId id;
    const char* name;                   // "AlphabeticEngineEng", ...
    InstanceTraits traits;              // class counts, model-set shapes, code form
    EngineConfig engine;                // loading, word lists and result forms at the entries
    // Rule sets of the shared passes.
    PositionRules position;
    LookalikeRules lookalike;
    WordPolicy words;
    CleanupPolicy cleanup;
    UrlRepairRules url;
    CutOutRules cutOut;
    WordGapRules wordGaps = {};          // the newer word-space insertion
    // Per-instance tables; null where the instance does not run the pass.
    const ContextTraits* context;       // context pass and its class tables
    const MergeTraits* merge;           // merging of broken glyphs
    const SplitTraits* split;           // splitting of touching glyphs
    const WordCheckTables* wordCheck;   // word check against the word list
    // The OCR-aware spelling search and its line pass, over code-page words
    // or (instances that read UTF-16) over UTF-16 words; both null where the
    // instance corrects no spelling, at most one set.
    const SpellingTables* spelling = nullptr;
    const SpellingTables16* spelling16 = nullptr;
    // The instance's word test (word-list mode, zero-terminated word): 1 when
    // the word is accepted, else 0; null for an instance without a word module.
    int (*acceptsWord)(int16_t mode, const char* word);
    // The instance's own word rules (brackets, digits, double quotes and the
    // rest) over a line of codes, run in place of the shared ones: 1, or 0
    // when they ran out of memory. Null: the shared rules.
    int (*fixBracketsAndDigits)(GlyphRecord* line, GlyphList& list, int16_t mode) = nullptr;
    // The instance's word breaks and split rules for the two word splits over
    // codes. Null: the English splits (the English instance, and the
    // instances whose own rules are not built yet).
    const WordSplitRules* wordSplits = nullptr;
    // The instance's mixed-script pass (Greek and Cyrillic letters among
    // Latin ones) and its look-alike letter-case pass, run as reading stages;
    // null: not run.
    LineStage mixedScriptRuns = nullptr;
    LineStage lookalikeCase = nullptr;
    // The letter of the instance's script a Latin look-alike code stands for
    // in its words (its word test reads a word of both scripts so); the code
    // itself where none does. Null: words are read in one script.
    uint8_t (*scriptLetterOf)(uint8_t code) = nullptr;
    // Smaller steps of the shared passes that only some instances take.
    bool closePromotionBonus;           // context pass: a close promotion earns the ratio bonus
    bool movePiSecond;                  // classification: pi moved to second place (Greek)
    bool rebuildsStrokeGlyphs;          // merge: n, m and h rebuilt from their strokes
    bool reportsWideFlag;               // baseline: the wide-glyph flag is reported
    bool plainEnglishSlot;              // a second slot for "dict_eng.dat" in the plain layout
    bool stackedClusters;               // classes past the single ones are stacked clusters (Thai)
    bool lettersDigitsMasks;            // the mask byte picks the second set and the letter J
    bool italianMask;                   // the Italian mask bit and sub-language take part
    bool arabicShapes;                  // shape categories of the Arabic letters
    // The reading stages of the line pipeline, in order (line_stages.h); empty
    // for instances whose pipeline is not built yet.
    std::span<const LineStage> readingStages;
    // The line's glyph records carry joining data (ArabicGlyphRecord); no
    // pipeline reads them yet, so such an instance gives every line up.
    bool joiningRecords = false;
    // The line entry reads every line with mode 0, whatever the request's.
    bool linesIgnoreMode = false;
};

// The profile of an instance.
const InstanceProfile& ProfileOf(InstanceId id);

}  // namespace lexiscope::alphabetic
