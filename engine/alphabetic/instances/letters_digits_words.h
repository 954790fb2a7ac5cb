// Word module of the letters-and-digits instance: its plain English list,
// and the attributed list of English base forms ("dicteng.dat") with the
// inflection rules its spelling suggestions use: which stems an inflected
// word reduces to (each with the suffix code that re-inflects it), and the
// repair of endings the recogniser misreads ("watchcs" -> "watches",
// "runnmg" -> "running") (words -> known / corrected).
//
//   LookupWord8                          the plain list, through the copied bucket table
//   LookupAttributedWord                 the attributed list with a requested mask
//   AppendEnglishSuffix                  suffix codes 1..15
//   StripEnglishInflections              stem records of an inflected word
//   RepairEnglishInflection              misread endings (c for e, h for fi, m for in, ...)
//   SetCandidateOperation                one operation of a record
//
// Notes
//  1. Both lists are the instance's mappings (engine.h: wordList,
//     bucketTable / wordArea, secondList). Every offset read from a header is
//     checked against the mapped size first; an unmapped list answers -2.
//  2. A stem record is a SpellingCandidate whose cost holds the attribute
//     mask in its upper 16 bits and the suffix code in its lower 16 bits.
#pragma once

#include <cstdint>

#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic::alnum {

// Attribute masks the rules ask for.
constexpr uint16_t kPluralMask = 5;    // -s forms
constexpr uint16_t kVerbMask = 4;      // -d, -ed, -ing
constexpr uint16_t kCompareMask = 2;   // -er, -est
constexpr uint16_t kAnyAttribute = 0xFFFF;
// Lengths of the two lists' lookups.
constexpr int kMinWordLength = 2;
constexpr int kMaxWordLength = 25;

// Suffix codes of AppendEnglishSuffix ("drop": the base form's last letter first).
enum EnglishSuffixCode : int {
    kSuffixS = 1,        // + s
    kSuffixEs = 2,       // + es
    kSuffixIes = 3,      // drop, + ies
    kSuffixD = 4,        // + d
    kSuffixEd = 5,       // + ed
    kSuffixIed = 6,      // drop, + ied
    kSuffixR = 7,        // + r
    kSuffixEr = 8,       // + er
    kSuffixIer = 9,      // drop, + ier
    kSuffixSt = 10,      // + st
    kSuffixEst = 11,     // + est
    kSuffixIest = 12,    // drop, + iest
    kSuffixIng = 13,     // + ing
    kSuffixEIng = 14,    // drop, + ing
    kSuffixDoubleIng = 15,  // repeat the last letter, + ing
};

// The plain list (list index 0; the instance holds one): 1 found, -1 not
// found, -2 no list (also after the list was unmapped), a length outside
// 2..25, an empty bucket or a bucket the mapping does not hold. A-Z compare
// without case.
int LookupWord8(const char* word, int listIndex = 0);

// The instance's word test: 1 when the plain list holds the word, else 0.
int AcceptsWord(int16_t mode, const char* word);

// The attributed list: 1 found with a shared attribute bit (0xFFFF accepts
// any entry), -1 not found or no shared bit (a capitalised entry matches only
// its own capitalisation), -2 a length outside 2..25, an empty bucket, no
// list, or offsets outside the mapping.
int LookupAttributedWord(const char* word, uint16_t mask);

// Appends the suffix of code (1..15) in place; other codes change nothing.
// word must hold four more bytes.
void AppendEnglishSuffix(char* word, int code);

// 1 when a stem of the word is listed under its family's mask; else 0 with
// the stems tried written into records (room for kMaxSpellingCandidates) and
// counted in *count.
int StripEnglishInflections(const char* word, SpellingCandidate* records, int* count);

// 1 when a misread ending repairs into a listed word: the word is written to
// out (kSpellingTextSize bytes) and record 0 carries its operations; else 0
// with the candidates tried written as records.
int RepairEnglishInflection(const char* word, SpellingCandidate* records, int* count, char* out);

// Sets operation i (0..4) of the record and counts it; i above 4 changes nothing.
void SetCandidateOperation(SpellingCandidate& record, int i, int16_t position, int16_t type);

}  // namespace lexiscope::alphabetic::alnum
