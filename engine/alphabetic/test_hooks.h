// The alphabetic recogniser's test seams in one record: what a test installs
// to script or watch a stage, and the armed allocation failure. Each stage
// reads its field; tests write them through the Set...ForTests functions
// beside each stage, and ResetTestHooks returns them all to their start.
//
//   TestHooks, InstalledTestHooks, ResetTestHooks   the record, its one instance, its reset
//   ScriptedPipeline                                a stand-in for every line pipeline
#pragma once

#include <functional>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/line_context.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

struct LineTestHooks;       // line_pipeline.h
struct MergeFormTestHooks;  // broken_glyph_merge.h

// Replaces every instance's line pipeline; receives what the pipeline would.
using ScriptedPipeline = std::function<bool(AlphabeticLineContext& context, const base::BITMAPPTR& image,
                                            GlyphList& list, uint16_t flags, int16_t mode)>;
// Answers a word-list lookup in place of the mapped list.
using ListLookupHook = std::function<int(const char* word)>;
// The same for a UTF-16 list (zero-terminated UTF-16 word).
using ListLookupHook16 = std::function<int(const uint16_t* word)>;

// Every seam starts empty (the stage runs as built). Pointed-to hooks are not owned.
struct TestHooks {
    ScriptedPipeline scriptedPipeline;                // engine.cpp: SetScriptedPipelineForTests
    const LineTestHooks* line = nullptr;              // line_pipeline.cpp: SetLineTestHooks
    const MergeFormTestHooks* mergeForm = nullptr;    // broken_glyph_merge.cpp: SetMergeFormTestHooks
    const ListLookupHook* weuWords = nullptr;         // Western European list: weu::SetListLookupsForTests
    const ListLookupHook* weuRoots = nullptr;         // Western European root list, the same
    const ListLookupHook* eeuWords = nullptr;         // Central European list: eeu::SetListLookupForTests
    const ListLookupHook16* viWords = nullptr;        // Vietnamese list: vi::SetListLookupForTests
    int driverAllocationCountdown = -1;               // driver_memory.cpp: FailDriverAllocationForTests
};

// The one record the stages read.
TestHooks& InstalledTestHooks();

// Every seam back to its start (tests only).
void ResetTestHooks();

}  // namespace lexiscope::alphabetic
