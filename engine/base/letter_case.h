// Letter case of single code-page bytes per language: Windows-1251 for Russian
// (17), Windows-1250 for the Central European languages (18-24), the Greek
// letters of Windows-1253 (25) and the Latin-1 style rule for every other
// language. Used by word look-ups, prediction and line post-processing.
//
//   ToLowerForLanguage, ToUpperForLanguage   map one byte
//   IsUpperForLanguage, IsLowerForLanguage   classify one byte (wide ranges)
#pragma once

#include <cstdint>

namespace lexiscope::base {

// Lower-case form of `byte` in the code page of `language`; bytes that are not
// capitals of that code page come back unchanged.
uint8_t ToLowerForLanguage(uint16_t language, uint8_t byte);
// Upper-case form of `byte` in the code page of `language`; others unchanged.
uint8_t ToUpperForLanguage(uint16_t language, uint8_t byte);
// 1 when `byte` lies in the capital ranges used to restore a word's case, else 0.
// The ranges are wider than the letters (0xD7 counts in Windows-1252).
int IsUpperForLanguage(uint16_t language, uint8_t byte);
// 1 when `byte` lies in the small-letter ranges, else 0.
int IsLowerForLanguage(uint16_t language, uint8_t byte);

}  // namespace lexiscope::base
