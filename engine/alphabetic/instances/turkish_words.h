// Word module of the Turkish instance (Windows-1254): the list lookup and the
// instance's letter fold (the capitals to their small letters: I -> ı, İ -> i),
// the form in which its words are stored (words -> known / unknown).
//
//   FoldTurkish    one code as the word list stores it
//   LookupWord8    the instance's mapped list
//   AcceptsWord    the instance's word test
#pragma once

#include <cstdint>

namespace lexiscope::alphabetic::tr {

// I -> ı (0xFD), İ (0xDD) -> i, the other capitals (A-Z, Ç Ğ Ö Ü Ş) +0x20.
uint8_t FoldTurkish(uint8_t code);

// 1 found, -1 not found, -2 no list, a length outside 2..25 or an empty
// bucket. A-Z compare without case; bytes from 0x80 up must match.
int LookupWord8(const char* word);

// 1 when the list holds the word, else 0 (mode is not read).
int AcceptsWord(int16_t mode, const char* word);

}  // namespace lexiscope::alphabetic::tr
