// Recognition dispatch: reads
// one text line of a layout tree with the language's recogniser (the CJK line
// recogniser, the alphabetic one, or both), post-processes it and writes its
// characters as LineRecords with Unicode candidates
// (lines -> [recognise line] -> word / phrase at the point).
//
//   RecognizeLine                                  the one line reader of every road
//   RecognizeCjkLine, RecognizeAlphabeticLine,
//   RecognizeMixedCjkLine, StoreLineResult         the three readings
//   CopyLineToNewBlock, FindLineByIndex            tree helpers
//   WriteLineRecords, LineCodesToBytes             output of a read line
//   RecognizeLineText, RecognizeLineByIndex,
//   RecognizeLineTextByIndex                       text and by-index forms
//   LineResultToBytes, LineResultToLineRecords     raw line results
//   LineLetterHeights, JapaneseCodeClass           measures and classes
//
// Notes
//  1. Every reading works on a copy of the line in a new block at the head of
//     the tree; the copy's block is freed before RecognizeLine returns.
//  2. What a language needs is loaded beforehand by LoadLanguageEngines
//     (resources.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/alphabetic/line_result.h"
#include "engine/api/resources.h"
#include "engine/base/bitmap.h"
#include "engine/base/engine_state.h"
#include "engine/base/mode_mask.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::api {

// One character (or end record) of a recognised line.
struct LineRecord {
    int32_t left;    // box in pixels of the analysed image, origin top left, inclusive
    int32_t top;
    int32_t right;
    int32_t bottom;
    int16_t count;   // candidates; 0 in the end record
    uint16_t candidates[11];  // best first, UTF-16
};
static_assert(sizeof(LineRecord) == 40, "LineRecord is 40 bytes");

// Most candidates a LineRecord carries from a node (the node holds ten).
constexpr int kLineRecordCandidates = 10;
// Line marks set by a reading.
constexpr int16_t kMarkAlphabeticReading = 64;
constexpr int16_t kMarkCjkReading = 128;
// A reading of this many characters or more is rejected when they average
// kRejectMaxCharWidth pixels of line width or less.
constexpr int kRejectMinChars = 21;
constexpr int kRejectMaxCharWidth = 6;


// Tests only: releases everything loaded and returns the loaded marks, the
// current language (ResetLanguageResourcesForTests) and the CJK stand-in to
// their start values.
void ResetDispatchStateForTests();

// Reads a copy of line with the recogniser the mode chooses, post-processes it
// and writes its characters and the end record into records (capacity
// records, caller-owned). tree: the line-finder buffer holding the line (a
// block is added and freed again); image: the analysed 1-bit image (only
// read). Polls the cancel flag first. Returns kStatusOk; kStatusCancelled
// (nothing written); kStatusInvalid no record array or capacity below 1;
// kStatusNoLine no tree or line; kStatusNothingRecognised nothing recognised
// or the records did not suffice.
base::EngineStatus RecognizeLine(layout::LayoutTree* tree, layout::LayoutNode* line, base::ModeMask mode, LineRecord* records,
                  int32_t capacity, base::BITMAPPTR image);

// Reads the line with the language's CJK recogniser (characters replaced).
// 1 read; 0 not. Languages outside 1-4 read nothing and answer 1.
int RecognizeCjkLine(layout::LayoutTree* tree, const base::RecogOptions& options, layout::LayoutNode* line, int language,
                     base::BITMAPPTR image);

// Reads the line with the language's alphabetic instance. 1 read; 0 not read
// or rejected (21 or more characters of 6 px or less each).
int RecognizeAlphabeticLine(const base::RecogOptions& options, layout::LayoutTree* tree, layout::LayoutNode* line,
                            uint16_t classFlags, base::BITMAPPTR image);

// Reads a CJK line with both recognisers where it may hold Latin text.
// 1 when the line holds a reading, 0 when neither read it.
int RecognizeMixedCjkLine(layout::LayoutTree* tree, const base::RecogOptions& options, layout::LayoutNode* line,
                          base::BITMAPPTR image);

// A copy of line in a new line node of a new block at the head of the tree;
// null when nodes run out (nothing is left behind).
layout::LayoutNode* CopyLineToNewBlock(layout::LayoutTree* tree, layout::LayoutNode* line);

// Replaces the line's characters by the buffer's entries, moved into the image.
void StoreLineResult(const base::BITMAPPTR& image, const base::RecogOptions& options, layout::LayoutTree* tree,
                     layout::LayoutNode* line, const alphabetic::LineResultBuffer& buffer);

// Writes the line's characters and the end record. At most capacity - 1
// records are touched. 1 all written; 0 cut short, no line, or no room.
int WriteLineRecords(layout::LayoutNode* line, const base::BITMAPPTR& image, const base::RecogOptions& options,
                     LineRecord* records, int32_t capacity);

// The index-th line over all blocks in tree order, or null.
layout::LayoutNode* FindLineByIndex(const layout::LayoutTree* tree, int index);

// Capital height and x-height of the line's confident Latin letters.
void LineLetterHeights(const layout::LayoutNode* line, int* capitalHeight, int* xHeight);

// The first candidate of each character as code-page bytes (low byte, then
// the high byte when not 0), zero-terminated. 1 complete; 0 cut short.
int LineCodesToBytes(layout::LayoutNode* line, const base::RecogOptions& options, uint8_t* bytes, int32_t capacity);

// The line's best reading as zero-terminated UTF-16 in out (capacity units,
// caller-owned). kStatusOk; kStatusInvalid no output or no memory;
// kStatusNoLine no tree or line; kStatusNothingRecognised nothing recognised.
base::EngineStatus RecognizeLineText(layout::LayoutTree* tree, layout::LayoutNode* line, base::ModeMask mode, uint16_t* out,
                      int32_t capacity, base::BITMAPPTR image);

// Load the language, read line `index` (counted over all blocks in tree
// order) with RecognizeLine / RecognizeLineText, unload. kStatusInvalid no
// tree; kStatusNoResources not loadable; kStatusNoLine no such line; else as
// the reader.
base::EngineStatus RecognizeLineByIndex(layout::LayoutTree* tree, int index, base::ModeMask mode, LineRecord* records, int32_t capacity,
                         base::BITMAPPTR image);
base::EngineStatus RecognizeLineTextByIndex(layout::LayoutTree* tree, int index, base::ModeMask mode, uint16_t* out, int32_t capacity,
                             base::BITMAPPTR image);

// The 8-bit codes of a byte-form line result, zero-terminated, at most
// capacity - 1 codes. Returns 1 (0 for no output).
int LineResultToBytes(const alphabetic::LineResultBuffer& buffer, uint8_t* bytes, int32_t capacity);

// One record per byte-form entry (code as the single candidate, converted for
// languages above 15), boxes moved into the image, then the end record.
// 1 when every entry fit; 0 otherwise.
int LineResultToLineRecords(const alphabetic::LineResultBuffer& buffer, const base::BITMAPPTR& image,
                            const base::RecogOptions& options, const layout::LayoutNode* line, LineRecord* records,
                            int32_t capacity);

// Tests only: a stand-in for the CJK line recognisers (null restores "reads
// nothing"). It replaces the line's characters by its reading and answers 1,
// or 0 when it read nothing.
using CjkLineReader = int (*)(layout::LayoutTree* tree, layout::LayoutNode* line, const base::RecogOptions& options,
                              int language, base::BITMAPPTR image);
void SetCjkLineReaderForTests(CjkLineReader reader);

// Class of a Shift-JIS engine code: -1 for 0, 0 single byte, 2 kana, 3 other double byte.
int JapaneseCodeClass(uint16_t code);

}  // namespace lexiscope::api
