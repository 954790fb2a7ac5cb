// Word dictionary of the engine interface: the one word list (and, for German,
// Swedish and Finnish, the root-word list) mapped for the language of the
// current recognition call. The language loader maps it at the start of a call
// and releases it at the end; word services look words up in it.
//
//   LoadWordDictionary, UnloadWordDictionary   map / release the lists
//   LookupWord, LookupRootWord                 bucket + bisection search
//   CurrentWordList                            the mapped word list, for readers of whole runs
//   WordDictionaryFileFor                      which file a language reads
//   WordDictionaryLoaded                       state query (tests, callers)
//
// Notes
//  1. A list is an int32 header of bucket offsets by word length (h[1] the
//     word area's byte offset, h[n] the bucket of length n) followed by the
//     words. Every header entry is checked against the mapped size when the
//     list is mapped; a list whose offsets do not fit counts as unloadable.
//  2. The lists are mapped through word_list_files.h: a file an instance
//     already holds ("dict_eng.dat" for the English instance) is not mapped
//     a second time.
//  3. Codes 1-5 read the attributed list (a mask per word after the words);
//     the masks are checked against the size at each look-up.
#pragma once

#include <cstdint>

namespace lexiscope::alphabetic {

// Longest word the engine interface looks up, and the shortest root word.
constexpr int kMaxLookupWordLength = 25;
constexpr int kMinRootWordLength = 4;
// Header entries of an attributed list (h[0..30]) and its fixed word-area offset.
constexpr int kAttributedHeaderEntries = 31;
constexpr int32_t kAttributedWordArea = 124;
// A plain look-up's attribute mask: accepts every word whose mask is not 0.
constexpr uint16_t kAnyWordAttribute = 0xFFFF;

// File names of a language's word list and root-word list (null when none).
struct WordDictionaryFiles {
    const char* wordList;
    const char* rootList;
};
WordDictionaryFiles WordDictionaryFileFor(int language);

// Maps the language's word list (and root-word list) from the engine data
// folder, first unmapping a list of another language. Returns 1 when mapped
// or when the language has no list; 0 when a file is missing, cannot be mapped
// or its header does not fit its size (a failed root list unmaps both).
int LoadWordDictionary(uint16_t language);

// Unmaps both lists and clears the slots; returns 1.
int UnloadWordDictionary();

// Looks up a zero-terminated code-page word (lower-cased with the language's
// case table). Returns 0 found (attributed lists: and its mask shares a bit
// with mask), -1 not found or a length outside 2..25, -2 no list or an
// empty bucket.
int LookupWord(uint16_t language, const char* word, uint16_t mask);

// Looks up a zero-terminated code-page word in the root-word list (German,
// Swedish and Finnish compound tails), folded as LookupWord does. Returns 0
// found, -1 not found, -2 no root list, a length outside 4..25 or an empty
// bucket. An attributed list accepts any found word for mask 0xFFFF.
int LookupRootWord(uint16_t language, const char* word, uint16_t mask);

// The mapped word list as its reader validated it: base and size of the
// mapping, the number of header entries h[0..entries-1] that were checked
// against the size, and the language it was mapped for. base is null when no
// list is mapped.
struct InterfaceWordList {
    const uint8_t* base = nullptr;
    int32_t size = 0;
    int32_t entries = 0;
    int language = 0;
};
InterfaceWordList CurrentWordList();

// True while a word list is mapped.
bool WordDictionaryLoaded();

}  // namespace lexiscope::alphabetic
