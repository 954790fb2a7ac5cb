// Word rules of the Western European instance: after its second spelling
// pass, fixed repairs of readings its recogniser is known to get wrong
// (read line codes -> repaired codes). Brackets read as E and J, a slash or a
// parenthesis read for i or l, an accented letter read for two letters,
// guillemets and double quotes read as letters, letters read inside numbers,
// two apostrophes that are one double quote; a few Italian readings.
//
//   FixBracketsAndDigits          the twelve walks over the line
//   ReplaceLetterPairIfAccepted   one pair of letters read for another pair
//   SetGlyphCodeAhead             writes a code some records further on
//
// Notes
//  1. A record's character is the low byte of its best code (Windows-1252);
//     a separator reads as a space. Each walk cuts the line into tokens,
//     runs of records whose characters are in the walk's set.
//  2. Most rules change a token only when the instance's word test rejects
//     it as read and accepts it repaired; with no word list nothing is
//     accepted and those rules change nothing.
//  3. Writing a character replaces the record's best code only: the distance
//     and the other candidates stay.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"

namespace lexiscope::alphabetic::weu {

// Runs the instance's word rules over the line for the sub-language: 1, or 0
// when the digit rule cannot get memory (the digit and double-quote rules
// are then left for the rest of the line).
int FixBracketsAndDigits(GlyphRecord* line, GlyphList& list, int16_t subLanguage);

// For every token (letters, digits, ( ) / [ \ - and the apostrophe) of at
// least 4 characters the word test rejects that holds the two-byte pattern:
// its first occurrence is replaced, and when the result or the result
// without its last character is accepted the replacement is written into
// the two records. The second argument is not read. Always 1.
int ReplaceLetterPairIfAccepted(GlyphRecord* line, const void* unused, int16_t subLanguage, const char* pattern,
                                const char* replacement);

// Walks count records along the next links from glyph (none when count <= 0)
// and writes code as that record's best code; nothing when the walk runs off
// the line.
void SetGlyphCodeAhead(GlyphRecord* glyph, int count, uint8_t code);

}  // namespace lexiscope::alphabetic::weu
