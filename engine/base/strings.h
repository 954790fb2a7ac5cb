// String helpers of the engine: ASCII byte strings, single 16-bit characters and
// zero-terminated UTF-16 strings (u16 arrays ended by a 0 unit; lengths and
// counts are in units). Used by the dictionaries, word forms and result text.
//
//   ASCII strings   AsciiToLowerInPlace, AsciiToUpperInPlace, ReverseStringInPlace,
//                   AsciiToUtf16, LowerStringForLanguage
//   characters      IsAsciiUpper, IsAsciiLower, IsAsciiLetter, UpperAsciiLetter,
//                   LowerAsciiLetter, PlainLetter
//   UTF-16          Utf16Length, Utf16Copy, Utf16CopyN, Utf16CopyUpTo, Utf16Concat,
//                   Utf16ToLowerInPlace, Utf16Compare, Utf16CompareNoCase,
//                   Utf16CompareN, Utf16CompareNoCaseN, Utf16CompareUnits,
//                   Utf16FindSubstring, Utf16FindSubstringBounded, Utf16FindAnyOf
//
// Unless a comment says otherwise, pointers must be valid (not null) and strings
// terminated; the helpers report nothing.
#pragma once

#include <cstdint>

namespace lexiscope::base {

// --- ASCII byte strings (zero-terminated) ---

// Bytes 'A'..'Z' gain 32 in place; returns s.
char* AsciiToLowerInPlace(char* s);
// Bytes 'a'..'z' lose 32 in place; returns s.
char* AsciiToUpperInPlace(char* s);
// Reverses the bytes before the terminator in place and returns s; a null s
// returns a constant empty string.
const char* ReverseStringInPlace(char* s);
// Widens each byte of src to one unit, sign-extended (0x80..0xFF become
// 0xFF80..0xFFFF), and ends dst with a 0 unit. dst needs strlen(src) + 1 units.
void AsciiToUtf16(const char* src, uint16_t* dst);
// Replaces every byte of the code-page string s in place by its lower-case form
// in the language's code page (ToLowerForLanguage); returns s.
char* LowerStringForLanguage(int language, char* s);

// --- single 16-bit characters ---

int IsAsciiUpper(uint16_t c);         // 1 for 0x41..0x5A
int IsAsciiLower(uint16_t c);         // 1 for 0x61..0x7A
int IsAsciiLetter(uint16_t c);        // 1 for either range
uint16_t UpperAsciiLetter(uint16_t c);  // a..z to A..Z, others unchanged
uint16_t LowerAsciiLetter(uint16_t c);  // A..Z to a..z, others unchanged
// The letter a marked letter is written on (á, Á, č, ő, ά, ё to a, A, c, o,
// α, е: Latin-1, Latin Extended-A, Greek tonos and dialytika, Ё and Й);
// others, letters with a stroke (ø, ł) among them, unchanged.
uint16_t PlainLetter(uint16_t c);

// --- zero-terminated UTF-16 strings ---

// Number of units before the 0 unit.
int Utf16Length(const uint16_t* s);
// Copies src and its 0 unit to dst; returns dst, or null when either is null.
uint16_t* Utf16Copy(uint16_t* dst, const uint16_t* src);
// Copies exactly n units (n taken as 16 bits), 0 units included, no terminator
// added; returns dst, or null when either pointer is null.
uint16_t* Utf16CopyN(uint16_t* dst, const uint16_t* src, int n);
// Copies units until a 0 unit or n units, whichever comes first; writes no
// terminator; returns dst.
uint16_t* Utf16CopyUpTo(uint16_t* dst, const uint16_t* src, int n);
// Appends src (with its 0 unit) over dst's 0 unit; returns dst, or null when
// either pointer is null.
uint16_t* Utf16Concat(uint16_t* dst, const uint16_t* src);
// Units 0x41..0x5A gain 32 in place; returns s.
uint16_t* Utf16ToLowerInPlace(uint16_t* s);
// -1, 0 or 1 comparing units as unsigned values; a string that ends first is less.
int Utf16Compare(const uint16_t* a, const uint16_t* b);
// Units folded to lower case (A..Z only); the difference of the folded units at
// the first mismatch, 0 when both end together.
int Utf16CompareNoCase(const uint16_t* a, const uint16_t* b);
// Compares at most n units (n taken as 16 bits; 0 gives 0): a 0 unit in a gives
// -1 unless b's unit is 0 too (then 0); a 0 unit in b alone gives 1; otherwise
// -1 or 1 at the first difference.
int Utf16CompareN(const uint16_t* a, const uint16_t* b, int n);
// As Utf16CompareN, but when both units are ASCII letters they are folded to
// upper case first.
int Utf16CompareNoCaseN(const uint16_t* a, const uint16_t* b, int n);
// Compares exactly n units as numbers, not stopping at 0 units: -1, 0 or 1.
int Utf16CompareUnits(const uint16_t* a, const uint16_t* b, int n);
// First occurrence of pattern in text, or null; an empty pattern gives text.
const uint16_t* Utf16FindSubstring(const uint16_t* text, const uint16_t* pattern);
// Tries each start with at least the pattern's length left, comparing with
// Utf16CompareN over the pattern length; the first match or null (also when the
// text is shorter than the pattern); an empty pattern gives text.
const uint16_t* Utf16FindSubstringBounded(const uint16_t* text, const uint16_t* pattern);
// First unit of s that occurs in set, or null (also for an empty s or set).
const uint16_t* Utf16FindAnyOf(const uint16_t* s, const uint16_t* set);

}  // namespace lexiscope::base
