// Width tables of the eleven symbologies and the pattern arithmetic every
// scanline decoder shares (image -> binarise -> scanline runs -> [patterns] -> text).
//
//   Tables          kEanLPatterns, kEanGPatterns, kEan13FirstDigitParity,
//                   kUpceParity, kAddOn2Parity, kAddOn5Parity, kCode128Patterns,
//                   kCode128Stop, kCode128Alphabet, kCode93Patterns,
//                   kCode93Alphabet, kCode39Patterns, kCode39Alphabet,
//                   kTwoOfFivePatterns, kCodabarPatterns, kCodabarLetterPatterns,
//                   kCodabarAlphabet, kCodabarLetters, kPostnetPatterns
//   Lookups         FindPattern, WidthsToNumber
//   Measures        WindowDistance, NormalizeToModules
//   Text            SlotWriter
//
// Notes
//  1. Every pattern is stored as its element widths (modules, or 1 narrow and
//     2 wide) written as a decimal number in element order, bar first unless
//     the table says otherwise; a lookup compares those numbers exactly.
//  2. The tables are transcribed from the published symbology standards
//     (ISO/IEC 15420 EAN/UPC, ISO/IEC 15417 Code 128, ISO/IEC 16388 Code 39,
//     AIM USS Code 93, the 2-of-5 family, Codabar, USPS POSTNET) and are
//     checked by tests that decode images made by zint.
#pragma once

#include <array>
#include <cstdint>

#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// EAN/UPC digit sets, space first (the L set) or as the G set; right-hand
// (R set) digits read from their first bar match the L set.
extern const int kEanLPatterns[10];
extern const int kEanGPatterns[10];
// Left-half parity (1 = L, 2 = G) of EAN-13 for first digits 0-9.
extern const int kEan13FirstDigitParity[10];
// UPC-E parity for number system 0 and check digits 0-9, then number system 1.
extern const int kUpceParity[20];
// Add-on parity: 2-digit by value mod 4, 5-digit by its check value.
extern const int kAddOn2Parity[4];
extern const int kAddOn5Parity[10];

// Code 128: values 0-102, the three starts (103-105) and the stop.
constexpr int kCode128Values = 103;
extern const int kCode128Patterns[kCode128Values];
extern const int kCode128StartPatterns[3];
constexpr int kCode128StopPattern = 2331112;
// 206 characters: code set A at 0-102, code set B at 103-205.
extern const char kCode128Alphabet[2 * kCode128Values + 1];

// Code 93: 43 characters, the four shift characters (values 43-46).
constexpr int kCode93Values = 47;
extern const int kCode93Patterns[kCode93Values];
constexpr int kCode93StartPattern = 111141;
constexpr int kCode93StopPattern = 1111411;
extern const char kCode93Alphabet[kCode93Values + 1];

// Code 39: 43 data characters (1 narrow, 2 wide); the asterisk start/stop.
constexpr int kCode39Values = 43;
extern const int kCode39Patterns[kCode39Values];
constexpr int kCode39StartStopPattern = 121121211;
extern const char kCode39Alphabet[kCode39Values + 1];

// 2-of-5 family digits over five elements (1 narrow, 2 wide).
extern const int kTwoOfFivePatterns[10];

// Codabar: 16 data characters and the four start/stop letters, 7 elements.
constexpr int kCodabarValues = 16;
extern const int kCodabarPatterns[kCodabarValues];
extern const int kCodabarLetterPatterns[4];
extern const char kCodabarAlphabet[kCodabarValues + 1];
extern const char kCodabarLetters[5];

// POSTNET digits as five bars, 1 short and 2 tall.
extern const int kPostnetPatterns[10];

// Index of value in table[0..count), or -1.
int FindPattern(const int* table, int count, int value);

// widths[0..n) (each 1-9) as the decimal number w0 w1 ... w(n-1); -1 when an
// element is outside 1-9 or n is outside 1-9.
int WidthsToNumber(const int32_t* widths, int n);

// Distance of a candidate window of n pixel widths from a nominal pattern of n
// element widths (modules, first element a bar): bars divided by (sum of the
// bars / their module total), spaces likewise; the sum of
// |normalised width - nominal width|. A window whose bars or spaces sum to 0
// is infinitely far (returns kFarDistance).
constexpr double kFarDistance = 1e9;
double WindowDistance(const int32_t* window, int n, int nominal);

// The start value of every finder's best distance; a candidate replaces the
// best only when it is better by more than kCandidateMargin.
constexpr double kNoCandidate = 100.0;
constexpr double kCandidateMargin = 0.5;

// Converts pixel widths to whole modules 1-4 in place (EAN/UPC, Code 128,
// Code 93): module = (sum of every element but skip) / moduleTotal; the
// reference widths of one bar module and one space module must lie within
// half a module of it; each unit is pulled halfway to the module, and when the
// two units still differ by more than 2 pixels the one whose reference is
// further from the module is pulled halfway to the other; every element but
// skip becomes the k in 1-4 nearest k x its unit (the smaller on a tie), and
// fails when that distance exceeds a module. skip < 0: no element skipped.
// Even positions are bars.
bool NormalizeToModules(int32_t* widths, int n, int moduleTotal, double barRef, double spaceRef, int skip);

// Writes a reading into a BarcodeSlot: at most kBarcodeTextMax characters;
// Finish() refuses a longer reading (nothing past the slot is written).
class SlotWriter {
public:
    explicit SlotWriter(BarcodeSlot& slot) : slot_(slot) {}
    void Put(char c) {
        if (length_ >= kBarcodeTextMax) {
            overflow_ = true;
            return;
        }
        slot_[static_cast<size_t>(length_++)] = c;
    }
    // Terminates the text; false when it did not fit the slot.
    bool Finish() {
        if (overflow_) return false;
        slot_[static_cast<size_t>(length_)] = '\0';
        return true;
    }

private:
    BarcodeSlot& slot_;
    int length_ = 0;
    bool overflow_ = false;
};

}  // namespace lexiscope::barcode
