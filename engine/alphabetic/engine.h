// Entry operations of the alphabetic recogniser: the door through which the
// recognition dispatch reaches the ten instances (AlphabeticEngineEng ..
// AlphabeticEngineVi). The language loader calls EngineInit before a request's
// first line and EngineRelease when the request ends; the line dispatcher calls
// EngineRecognize once per text line (line image -> LineResultBuffer);
// context rules call EngineRecognizeGlyph on single glyph images.
//
//   EngineInit, EngineRelease                      load / release an instance
//   EngineRecognize, EngineRecognizeGlyph          one line / one glyph image
//   MapWordListFile, UnmapWordListFile             the instance's word lists
//   MapPlainEnglishWordList, UnmapPlainEnglishWordList   A's and B's plain English slot
//   EngineConfig, EngineConfigOf                  what differs between instances
//   SetScriptedPipelineForTests, ResetEnginesForTests   test seams
//
// Notes:
//  1. One implementation serves every instance. What differs comes from the
//     instance's profile (instance_profile.h): its EngineConfig (word lists
//     by mode, use counting, result form, entry limit, single-glyph form;
//     engine_config.h), the line's record type, the mode its lines are read
//     with and the line pipeline; an instance whose pipeline is not built yet
//     gives every line up (0). Each instance keeps its load count and word lists
//     in its InstanceState (instances.h).
//  2. The state is process-wide and unguarded: the engine's callers serialise
//     every engine call, and one instance never runs two lines at once.
//  3. Word lists are mapped read-only through word_list_files.h (a file that
//     the engine interface's dictionary also reads is mapped once) and
//     checked before use: a file whose header offsets do not fit its size
//     counts as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/alphabetic/engine_config.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/line_result.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

// Confidence of a result entry: the best distance / 32, all ones above this.
constexpr uint16_t kMaxConfidenceDistance = 4095;
constexpr int kConfidenceShift = 5;
// The configuration of an instance (its profile's engine part); an id outside
// the ten reads one with no word lists and no entries.
const EngineConfig& EngineConfigOf(InstanceId id);

// Loads the instance on first use: trained model sets (from the engine's
// embedded bytes, once per process), class tables and word list (the result
// of the word-list mapping is ignored: an instance without its list still
// loads). mode selects the list where the instance has several; D, F, G and I
// ignore it, H and J use their own. Returns 1 (0 for an id outside the ten).
int EngineInit(InstanceId id, int16_t mode);

// Releases what EngineInit loaded when the last user goes (E, H, J: every
// time). A release without a matching init changes nothing. Returns 1 (0 for
// an id outside the ten).
int EngineRelease(InstanceId id);

// Maps the instance's word list for mode from the engine data folder, once.
// 1 when the list is mapped, was already mapped or the mode has no list; 0
// when the file is missing, cannot be mapped or its header does not fit its
// size (nothing stays mapped then), and for an id outside the ten.
int MapWordListFile(InstanceId id, int16_t mode);

// Unmaps the instance's word lists (E: also its root-word list). Returns 1.
int UnmapWordListFile(InstanceId id);

// Whether a word list's header fits the mapped bytes: the word-area offset
// h[1] is a whole number of header entries (at least minEntries) inside the
// file, the bucket starts h[2] .. h[K-1] do not decrease, and the last one
// (counted in unitBytes-wide units) ends inside the file. Every mapping of a
// word list passes this check before anything reads it.
bool WordListFitsItsSize(const uint8_t* base, int64_t size, int unitBytes, int32_t minEntries);

// A and B keep a second slot for "dict_eng.dat" read in the plain layout
// through a bucket table, as the letters-and-digits instance reads it (no
// road uses it yet). Maps it once and copies header entries 2 .. 26 into the
// bucket table: 1 when mapped, 0 when missing or unusable or for another
// instance.
int MapPlainEnglishWordList(InstanceId id);
// Unmaps that slot and clears the bucket table. Returns 1.
int UnmapPlainEnglishWordList(InstanceId id);

// Recognises one 1-bit line image into `buffer`. flags is the request's class
// mask (A, B, F read its low byte); mode the sub-language. Returns 1 with the
// buffer written (count 0 when no glyph record is left), or 0 with the buffer
// untouched when the line cannot be recognised, memory runs out or the id is
// outside the ten.
// Everything allocated for the line is freed before return. The line image's
// pixels may be rewritten (gap filling).
int EngineRecognize(InstanceId id, LineResultBuffer* buffer, uint16_t flags, int16_t mode, base::BITMAPPTR line);

// Recognises one glyph image (1 bit per pixel) into `out` (capacity bytes).
// A, B, F: first = shape type (1 narrow, 2 flat mark, 3 small mark, other any),
// second = class mask byte; E, J: first = class mask, second = sub-language.
// Byte form: candidate count, one byte per candidate code, confidence byte.
// Thai form: count byte, count as uint16, per candidate a uint16 n and n
// UTF-16 code points, uint16 confidence. Returns 1; 0 when the instance has
// no such entry, the image is unusable, memory runs out or the output does
// not fit in capacity (nothing is written then).
int EngineRecognizeGlyph(InstanceId id, uint8_t* out, size_t capacity, int first, int second, base::BITMAPPTR glyph);

// Tests only: replaces every instance's line pipeline (null function
// restores them); kept in the test hooks (test_hooks.h).
void SetScriptedPipelineForTests(ScriptedPipeline pipeline);

// Tests only: releases every instance's word lists and returns its load count,
// lists and word-space width to their start (class tables and model sets
// stay), and removes the scripted pipeline.
void ResetEnginesForTests();

}  // namespace lexiscope::alphabetic
