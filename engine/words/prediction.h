// Prefix prediction: completes a typed prefix to whole words of the current
// language from the keys of the open StarDict dictionary, the language's
// UTF-16 word list or its code-page word list (prefix -> completions).
//
//   PredictFromStarDict, PredictFromPhraseDictionary,
//   PredictFromUtf16WordList, PredictFromWordList        the sources
//
// Notes
//  1. Output: records of a uint16 length L and L UTF-16 units, then a 0 unit
//     (a record of length 0 ends the list). Every source writes only records
//     that fit, with the final 0 unit, in the capacity it is given (in units);
//     the search stops at the first record that would not fit.
//  2. From the word lists and StarDict, records come shortest word first and,
//     within a length, in the list's order. Completions get the prefix's case
//     back: no small letter in the prefix makes every letter a capital,
//     otherwise a capital first letter makes the completion's first a capital.
//  3. maxCount: records after which a source stops; 0 or less sets no limit.
//  4. Sources answer the number of record bytes written (2 + 2L per record, the
//     final 0 unit not counted); -1 for an unusable prefix (empty list written)
//     or a capacity below one unit; -2 when the source is not mapped (nothing
//     written).
#pragma once

#include <cstdint>

namespace lexiscope::words {

// Longest prefix any source takes.
constexpr int kPrefixMaxLength = 255;
// Longest completion of the code-page word lists.
constexpr int kCodePageCompletionMaxLength = 25;

int32_t PredictFromStarDict(uint32_t modeMask, const uint16_t* prefix, uint16_t* out, int32_t outCapacity,
                            int16_t maxCount);
// The phrase dictionaries of Chinese, Japanese and Korean are not read yet:
// answers -2 (no source).
int32_t PredictFromPhraseDictionary(uint32_t modeMask, const uint16_t* prefix, uint16_t* out, int32_t outCapacity,
                                    int16_t maxCount);
int32_t PredictFromUtf16WordList(uint32_t modeMask, const uint16_t* prefix, uint16_t* out, int32_t outCapacity,
                                 int16_t maxCount);
int32_t PredictFromWordList(uint32_t modeMask, const uint16_t* prefix, uint16_t* out, int32_t outCapacity,
                            int16_t maxCount);

}  // namespace lexiscope::words
