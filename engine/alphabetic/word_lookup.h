// Word-list readers shared by the alphabetic instances: one binary search in
// one length bucket of a mapped word list, in the 8-bit form (code-page
// bytes) and the UTF-16 form. Each instance's lookup is one of these with its
// own length range, case folding and hit code (words -> known / unknown).
//
//   WordLookupForm8, LookupWordInList8     8-bit lists (Windows code pages)
//   WordLookupForm16, LookupWordInList16   UTF-16 lists (bucket offsets in units)
//   BoundedLength8, BoundedLength16        length of a zero-terminated word
//
// Notes
//  1. A list is an int32 little-endian header h[]: h[1] the byte offset of the
//     word area, bucket n = [h[n], h[n+1]) relative to it (bytes, or 16-bit
//     units in UTF-16 lists), holding (h[n+1] - h[n]) / n words of n letters.
//  2. Every offset a lookup needs is checked against the mapped size before it
//     is read: a header that does not cover the bucket, or a bucket that
//     leaves the file, answers -2 like an empty bucket. Nothing is allocated.
#pragma once

#include <cstdint>

namespace lexiscope::alphabetic {

struct MappedWordList;  // word_list_files.h

// How an 8-bit instance looks a word up. `prepare` folds the query once
// before the search (null: the query as it stands); `compare` folds both
// sides of every comparison (null: bytes compare as they stand).
struct WordLookupForm8 {
    int minLength;
    int maxLength;
    uint8_t (*prepare)(uint8_t);
    uint8_t (*compare)(uint8_t);
    int hit;  // the code a found word answers (0 or 1)
};

// Looks the zero-terminated word up in list. Answers form.hit when found, -1
// when not found, -2 when no list is mapped, the length lies outside the
// form's range, the bucket is empty or the header does not cover it.
int LookupWordInList8(const MappedWordList& list, const char* word, const WordLookupForm8& form);

// How a UTF-16 instance looks a word up: both sides of every comparison
// folded by `compare` (null: units compare as they stand).
struct WordLookupForm16 {
    int minLength;
    int maxLength;
    uint16_t (*compare)(uint16_t);
    int hit;
};

// UTF-16 form: a length outside the range answers -1 (tested first); -2 no
// list, an empty bucket or a header that does not cover it.
int LookupWordInList16(const MappedWordList& list, const uint16_t* word, const WordLookupForm16& form);

// Length of a zero-terminated word, counting at most limit + 1 letters.
int BoundedLength8(const char* word, int limit);
int BoundedLength16(const uint16_t* word, int limit);

}  // namespace lexiscope::alphabetic
