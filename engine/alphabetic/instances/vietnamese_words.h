// Word module of the Vietnamese instance (UTF-16): the list lookup with the
// instance's case folding and the word breaks of its spelling pass (words ->
// known / unknown).
//
//   LookupWord16             the instance's mapped list
//   IsWordBreakCode          codes that end a word in the spelling pass
//   SetListLookupForTests    test seam: record every lookup
#pragma once

#include <cstdint>
#include <functional>

namespace lexiscope::alphabetic::vi {

// Lengths the list lookup takes (UTF-16 units).
constexpr int kMinWordLength = 2;
constexpr int kMaxWordLength = 20;

// The instance's word list: 0 found, -1 not found or a length outside 2..20
// (tested first), -2 no list or an empty bucket. Both sides are compared
// unit by unit after ToLowerVietnamese.
int LookupWord16(const uint16_t* word);

// 0 when the code continues a word (a digit, A-Z, a-z, '(', '/', '\' or a
// Vietnamese letter of the instance's class set), 1 when it breaks it.
int IsWordBreakCode(uint16_t code);

// Tests only: every list lookup goes to `lookup` instead (null restores the list).
using ListLookup = std::function<int(const uint16_t* word)>;
void SetListLookupForTests(const ListLookup* lookup);

}  // namespace lexiscope::alphabetic::vi
