// Geometric steps of the newer context rules: glyphs that the segmentation
// cut at the wrong column are re-divided, glued pairs joined, a wide badly
// read glyph cut into letters, and an o with two dots over it re-read as one
// glyph (classes -> words; called from the Greek and Western European rule
// sets in newer_context_rules.cpp).
//
//   PromoteOrInsertClass        a class to the head, inserted when missing
//   RecutGlyphPair              two neighbours re-divided at one column of a source bitmap
//   ExtentValleyCutColumn       the cut column of a pair at the valley of its column extents
//   MiddleRowCutColumn          the cut column between the 2nd and 3rd stroke of the middle row
//   ForceJoinWithNext           a glyph and its next as one record, whatever it reads
//   JoinPercentSign             o / o as one record
//   CutWideGlyph                a wide M W m w cut at its stroke valleys
//   RecoverOUmlaut              o or O with two dots above it read again as one glyph
//   PromoteAccentedVowelClasses Italian raised a and o marks
//
// Notes:
//  1. Every step makes all it needs (unions, crops, profiles, records) before
//     it changes any record: when something cannot be allocated the records
//     stay exactly as they were.
//  2. A record changed here gets a bitmap the size of its new box, its ink
//     recounted and new position flags (source byte 64 after a cut, re-cut or
//     forced join, 128 after the percent join).
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/base/bitmap.h"
#include "engine/base/rect16.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Flag source byte of a record made or changed by a cut, re-cut or forced join.
constexpr uint8_t kCutFlagsSource = 64;
// ... and by the percent join.
constexpr uint8_t kJoinFlagsSource = 128;

// Moves classIndex to the head of list: promoted when it stands at place 1
// or later, else inserted at the head with the former best distance (the
// list shifts down, the tenth candidate falls off). Returns 1.
int PromoteOrInsertClass(CandidateList& list, int classIndex);

// Gives `first` columns 0..c and first->next columns c+1..w-1 of a source
// bitmap (box `box`, exactly its size; it may be first->next's own bitmap).
// Each piece is cropped to its inked rows, classified with the mask's class
// byte replaced by 7, flagged against its own neighbours with the context's
// typical size (source 64) and its ink counted. Both crops are made before
// either record changes: false (and nothing changed) when c is outside
// 0..w-2, there is no next record or a crop cannot be allocated.
// dropAfterCrop (may be null): a third record whose ink the source holds;
// it is removed from the list once both crops are made.
bool RecutGlyphPair(AlphabeticLineContext& context, uint16_t typicalHeight, uint16_t typicalWidth,
                    const ClassMask& mask, GlyphList& list, GlyphRecord* first, const uint8_t* source,
                    const base::Rect16& box, int c, GlyphRecord* dropAfterCrop = nullptr);

// Cut column of a union bitmap (width x height) at the valley of its column
// ink extents between the first and third quarter; -1 when the profile
// cannot be made or the bitmap is narrower than 4 columns.
int ExtentValleyCutColumn(const uint8_t* bitmap, int width, int height);

// Cut column halfway between the end of the second and the start of the
// third ink run of the middle row; -1 when the row has no third run or the
// gap is a single column.
int MiddleRowCutColumn(const uint8_t* bitmap, int width, int height);

// Makes glyph and glyph->next one record (glyph survives): union box and
// bitmap, classified (class byte 7), flagged non-italic with the context's
// typical size (source 64), ink recounted. False (nothing changed) when
// there is no next record or the union cannot be made.
bool ForceJoinWithNext(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, uint16_t typicalHeight,
                       uint16_t typicalWidth, const ClassMask& mask);

// Makes glyph, its next and the one after one record (the o / o of a
// percent sign): classified as a trial (class byte 7), merged mark set,
// grouped mark cleared, flagged with the line's italic flag (source 128),
// ink recounted. When the classification fails the record gets the
// placeholder candidate (0x20 at distance 1) and its separator flag, as a
// glyph the line classifier cannot read. False (nothing changed) when a
// record is missing or the union cannot be made.
bool JoinPercentSign(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, uint16_t typicalHeight,
                     uint16_t typicalWidth, uint8_t italic, const ClassMask& mask);

// Which wide-glyph cut: the Greek one (two cut tests, one to four cuts) or
// the Western European one (the strict test only; a single cut is checked
// by reading both pieces).
enum class WideCutForm { kGreek, kWesternEuropean };

// Cuts a wide glyph at the columns where its column extents and ink counts
// bend most (see the notes in context_recut.cpp). Pieces are inserted
// before the glyph, which keeps the columns right of the last cut. Returns
// the number of records inserted (0: nothing changed).
int CutWideGlyph(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, uint16_t typicalHeight,
                 uint16_t typicalWidth, const ClassMask& mask, WideCutForm form);

// Result of the o-umlaut recovery.
enum class OUmlautResult { kUnchanged, kJoined, kFailed };

// The glyph (best class o or O) and the two mark records after it are read
// again from the line image as one glyph; when that reads as o-umlaut the
// marks are removed and the glyph becomes o-umlaut in its own case, with
// the union of the three bitmaps and its box. The box is clipped to the
// line image. kFailed when the single-glyph recognition fails (the line
// fails); kUnchanged when the cut or the union cannot be made or the
// reading is something else. maskWord is the line's class mask word (the
// sub-language's own letters carry a bit of their own in it; 0: letters,
// digits and symbols of every language).
OUmlautResult RecoverOUmlaut(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph,
                             const base::BITMAPPTR& lineImage, int16_t subLanguage, uint16_t maskWord);

// Italian lines: a raised small or flat mark read a or o becomes the
// accented class (see the note in context_recut.cpp). Other sub-languages:
// nothing.
void PromoteAccentedVowelClasses(AlphabeticLineContext& context, GlyphRecord* line);

}  // namespace lexiscope::alphabetic
