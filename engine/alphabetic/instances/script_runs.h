// Script runs of the Greek and Cyrillic instances: both classify every glyph
// among the Latin letters, digits and symbols and the letters of their own
// script, many of which look alike, so a word often comes out as a mixture.
// After the spelling correction a line is cut into runs (words and numbers
// between spaces and symbols), each run is decided Latin or script from the
// word list, an e-mail address's shape and its confident glyphs, and every
// look-alike glyph of the run takes that script (classes -> words).
//
//   gr::FoldGreekByte                                a code as the Greek list stores it
//   gr::LookupWord8, gr::LookupSpellingWord, ru::LookupWord8,
//   ru::LookupSpellingWord, ru::ToLowerCp1251        the instances' list lookups
//   gr::MapGreekToLatin, gr::MapLatinToGreek,
//   ru::MapCyrillicToLatin, ru::MapLatinToCyrillic   word maps between the scripts
//   ...Code, ...Class                                the same maps for one code or class
//   gr::IsScriptLookalike, ru::IsScriptLookalikeCode look-alike predicates
//   gr::ResolveMixedScriptRuns, ru::ResolveMixedScriptRuns   the line passes
//
// Notes
//  1. Codes are Windows-1253 (Greek) and Windows-1251 (Cyrillic) bytes;
//     classes 0..51 are Latin letters, 52..61 digits, 62..93 ASCII symbols,
//     94 and up the script's own.
//  2. Each map keeps the word's length: every byte maps to one byte; bytes
//     without a partner are copied. The maps are not inverses of each other.
//  3. One working allocation per line; when it cannot be had the line stays
//     as it is (the Cyrillic joins of step one stay).
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/line_context.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {
struct LabelMap;  // labelling.h
}

namespace lexiscope::alphabetic::gr {

// One code as the Greek list stores it: A-Z and the unaccented capitals
// 0xC1..0xDB lowered; the accented capitals stay.
uint8_t FoldGreekByte(uint8_t b);

// The Greek list: 1 found, -1 not found, -2 no list, a length outside 2..30
// or an empty bucket. Capitals A-Z and 0xC1..0xDB fold on both sides.
int LookupWord8(const char* word);
// The same search without a folded copy of the query first (the comparison
// still folds both sides).
int LookupSpellingWord(const char* word);

// The instance's word test: 1 when LookupWord8 finds the word, else 0.
int AcceptsWord(int16_t mode, const char* word);

// Word maps: write the mapped word (same length, zero-terminated) into out,
// which holds strlen(word) + 1 bytes. Answer 0.
int MapGreekToLatin(const char* word, char* out);
int MapLatinToGreek(const char* word, char* out);
// One code: the partner code, or the code unchanged. MapGreekToLatinCode
// applies no context rule.
uint8_t MapGreekToLatinCode(uint8_t code);
uint8_t MapLatinToGreekCode(uint8_t code);
// One class: the class of the partner code, or the class unchanged.
uint16_t MapGreekToLatinClass(uint16_t classIndex);
uint16_t MapLatinToGreekClass(uint16_t classIndex);

// 1 when the letter (code as a signed byte) has a twin in the other alphabet,
// judged where needed from its position flags, best distance, height and the
// typical glyph height; else 0.
int IsScriptLookalike(int8_t code, uint16_t positionFlags, int bestDistance, int height, int typicalHeight);

// The Greek line pass. typicalHeight and typicalWidth classify the halves of
// a split w; labelMap is the line's label map (the halves are cut from the
// glyph's own bitmap, so it may be null). italic is not used.
void ResolveMixedScriptRuns(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t typicalHeight,
                            uint16_t typicalWidth, uint8_t italic, const LabelMap* labelMap);

}  // namespace lexiscope::alphabetic::gr

namespace lexiscope::alphabetic::ru {

// cp1251 small letter: A-Z and 0xC0..0xDF +0x20, 0xA8 -> 0xB8.
uint8_t ToLowerCp1251(uint8_t byte);
// The Cyrillic list: 1 found, -1 not found, -2 no list, a length outside
// 2..25 or an empty bucket. The query is lower-cased with ToLowerCp1251.
int LookupWord8(const char* word);
// The same with lengths 2..21.
int LookupSpellingWord(const char* word);

// The instance's word test: 1 when LookupWord8 finds the word, else 0.
int AcceptsWord(int16_t mode, const char* word);

int MapCyrillicToLatin(const char* word, char* out);
int MapLatinToCyrillic(const char* word, char* out);
uint8_t MapCyrillicToLatinCode(uint8_t code);
uint8_t MapLatinToCyrillicCode(uint8_t code);
uint16_t MapCyrillicToLatinClass(uint16_t classIndex);
uint16_t MapLatinToCyrillicClass(uint16_t classIndex);

// 1 for the Cyrillic and Latin look-alike letters and the digits 0, 3, 6.
int IsScriptLookalikeCode(uint8_t code);

// The Cyrillic line pass: joins J+l into Л, b+I into Ы and << >> into
// guillemets, decides the runs, and joins a soft or hard sign followed by 1,
// l or i into Ы inside Cyrillic words. lineImage gives the image width (a Latin
// letter touching its right border counts as a look-alike). italic is not used.
void ResolveMixedScriptRuns(const base::BITMAPPTR& lineImage, GlyphRecord* line, GlyphList& list, uint8_t italic);

}  // namespace lexiscope::alphabetic::ru
