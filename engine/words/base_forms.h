// Base word forms: turns a recognised or typed word into the form under which
// a dictionary lists it. A word that the open StarDict dictionary or the
// language's word list holds is its own base form; otherwise the language's
// suffix and compound rules reduce it to a listed word (word -> base form).
//
//   GetPrototypeWord   the service (StarDict first, then the language's lists and rules)
//
// Notes
//  1. The caller loads the language's resources first (LoadLanguageEngines for
//     the same language); the OCR bridge's entry GetPrototypeWordForMode
//     (engine/api/word_entries.h) does that around one call.
//  2. Alphabetic languages read the word in their single-byte code page. A unit
//     that the code page cannot hold makes the word unknown to every list: such
//     a word has no base form (its low 8 bits would name another letter).
//  3. Chinese, Japanese and Korean (phrase dictionary, de-inflection, particle
//     rules) and the UTF-16 lists of Arabic, Thai and Vietnamese are not read
//     here yet: those words have no base form unless StarDict holds them.
#pragma once

#include <cstdint>

namespace lexiscope::words {

// Room a caller gives GetPrototypeWord's output: the alphabetic path writes up
// to 63 units and a 0 unit.
constexpr int32_t kPrototypeWordMinCapacity = 64;
// Longest word the code-page path converts (longer words have no base form).
constexpr int kCodePageWordMaxLength = 255;

// Base form of `word` (UTF-16, 0-terminated) in the language of modeMask
// (bits 0-6). out receives the base form and a 0 unit; outCapacity is its size
// in units (a base form that does not fit is not written, and the answer is
// 0). strict 1 (the Japanese rules' own calls): with a StarDict dictionary
// open, a word it lacks has no base form. Returns 1 written, 0 none (out may
// hold partial data), -1 the language's word list is missing or holds no word
// of this length.
int32_t GetPrototypeWord(uint32_t modeMask, const uint16_t* word, uint16_t* out, int32_t outCapacity, int16_t strict);

}  // namespace lexiscope::words
