// Width tables of the symbologies and the pattern arithmetic the scanline
// decoders share: exact pattern lookups, the distance of a start or stop
// window from its nominal widths, and the conversion of widths to modules.
#include "engine/barcode/width_tables.h"

#include <cmath>
#include <cstdlib>

namespace lexiscope::barcode {

// ---------------------------------------------------------------------------
// EAN/UPC (ISO/IEC 15420)
// ---------------------------------------------------------------------------

const int kEanLPatterns[10] = {3211, 2221, 2122, 1411, 1132, 1231, 1114, 1312, 1213, 3112};
// Entry d is the L entry's widths in reverse order: digit 0 is 3211 there and 1123 here. No number
// occurs in both sets, so an exact lookup tells the set as well as the digit.
const int kEanGPatterns[10] = {1123, 1222, 2212, 1141, 2311, 1321, 4111, 2131, 3121, 2113};
// First digit 0 is all L; the others have three G digits and begin with L. The ten numbers differ,
// so the index at which a parity number is found is the first digit.
const int kEan13FirstDigitParity[10] = {111111, 112122, 112212, 112221, 121122,
                                        122112, 122211, 121212, 121221, 122121};
// The second ten are the first ten with 1 and 2 exchanged, so a match at index i means number
// system i / 10 and check digit i % 10: 112122 is at 11, system 1 and check digit 1.
const int kUpceParity[20] = {222111, 221211, 221121, 221112, 212211, 211221, 211122, 212121, 212112, 211212,
                             111222, 112122, 112212, 112221, 121122, 122112, 122211, 121212, 121221, 122121};
const int kAddOn2Parity[4] = {11, 12, 21, 22};
const int kAddOn5Parity[10] = {22111, 21211, 21121, 21112, 12211, 11221, 11122, 12121, 12112, 11212};

// ---------------------------------------------------------------------------
// Code 128 (ISO/IEC 15417)
// ---------------------------------------------------------------------------

const int kCode128Patterns[kCode128Values] = {
    212222, 222122, 222221, 121223, 121322, 131222, 122213, 122312, 132212, 221213,  // 0-9
    221312, 231212, 112232, 122132, 122231, 113222, 123122, 123221, 223211, 221132,  // 10-19
    221231, 213212, 223112, 312131, 311222, 321122, 321221, 312212, 322112, 322211,  // 20-29
    212123, 212321, 232121, 111323, 131123, 131321, 112313, 132113, 132311, 211313,  // 30-39
    231113, 231311, 112133, 112331, 132131, 113123, 113321, 133121, 313121, 211331,  // 40-49
    231131, 213113, 213311, 213131, 311123, 311321, 331121, 312113, 312311, 332111,  // 50-59
    314111, 221411, 431111, 111224, 111422, 121124, 121421, 141122, 141221, 112214,  // 60-69
    112412, 122114, 122411, 142112, 142211, 241211, 221114, 413111, 241112, 134111,  // 70-79
    111242, 121142, 121241, 114212, 124112, 124211, 411212, 421112, 421211, 212141,  // 80-89
    214121, 412121, 111143, 111341, 131141, 114113, 114311, 411113, 411311, 113141,  // 90-99
    114131, 311141, 411131,                                                          // 100-102
};
// A match at index i stands for value 103 + i; the index alone would collide with data values 0-2.
const int kCode128StartPatterns[3] = {211412, 211214, 211232};

// Code set A: space to underscore, then spaces (control characters); code
// set B: space to tilde, then spaces.
const char kCode128Alphabet[2 * kCode128Values + 1] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "                                       "
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "        ";

// ---------------------------------------------------------------------------
// Code 93 (AIM USS Code 93) and Code 39 (ISO/IEC 16388)
// ---------------------------------------------------------------------------

const int kCode93Patterns[kCode93Values] = {
    131112, 111213, 111312, 111411, 121113, 121212, 121311, 111114, 131211, 141111,  // 0-9
    211113, 211212, 211311, 221112, 221211, 231111, 112113, 112212, 112311, 122112,  // A-J
    132111, 111123, 111222, 111321, 121122, 131121, 212112, 212211, 211122, 211221,  // K-T
    221121, 222111, 112122, 112221, 122121, 123111,                                  // U-Z
    121131, 311112, 311211, 321111, 112131, 113121, 211131,                          // - . space $ / + %
    121221, 312111, 311121, 122211,                                                  // the four shifts
};
// The four trailing spaces only hold the places of the shifts. Value 38 is a real space, so a
// shift must be recognised by its value, not by its character here.
const char kCode93Alphabet[kCode93Values + 1] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%    ";

// Each pattern has three wide elements out of nine. Order must stay in step with kCode39Alphabet,
// since the index found here selects the character there.
const int kCode39Patterns[kCode39Values] = {
    111221211, 211211112, 112211112, 212211111, 111221112, 211221111, 112221111, 111211212, 211211211,
    112211211, 211112112, 112112112, 212112111, 111122112, 211122111, 112122111, 111112212, 211112211,
    112112211, 111122211, 211111122, 112111122, 212111121, 111121122, 211121121, 112121121, 111111222,
    211111221, 112111221, 111121221, 221111112, 122111112, 222111111, 121121112, 221121111, 122121111,
    121111212, 221111211, 122111211, 121212111, 121211121, 121112121, 111212121,
};
const char kCode39Alphabet[kCode39Values + 1] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// ---------------------------------------------------------------------------
// 2 of 5, Codabar, POSTNET
// ---------------------------------------------------------------------------

const int kTwoOfFivePatterns[10] = {11221, 21112, 12112, 22111, 11212, 21211, 12211, 11122, 21121, 12121};

const int kCodabarPatterns[kCodabarValues] = {
    1111122, 1111221, 1112112, 2211111, 1121121, 2111121, 1211112, 1211211,  // 0-7
    1221111, 2112111, 1112211, 1122111, 2111212, 2121112, 2121221, 1122222,  // 8, 9, - $ : / . +
};
const int kCodabarLetterPatterns[4] = {1122121, 1212112, 1112122, 1112221};
const char kCodabarAlphabet[kCodabarValues + 1] = "0123456789-$:/.+";
const char kCodabarLetters[5] = "ABCD";

// Two bars are tall in each digit. With bar weights 7, 4, 2, 1, 0 the tall ones add up to the
// digit (12112 gives 4 + 0 = 4), except that 0 is written as 7 + 4.
const int kPostnetPatterns[10] = {22111, 11122, 11212, 11221, 12112, 12121, 12211, 21112, 21121, 21211};

// ---------------------------------------------------------------------------
// Pattern arithmetic
// ---------------------------------------------------------------------------

int FindPattern(const int* table, int count, int value) {
    for (int i = 0; i < count; ++i)
        if (table[i] == value) return i;
    // No table holds -1, so a failed WidthsToNumber result can be passed straight in and ends here
    // as no match.
    return -1;
}

int WidthsToNumber(const int32_t* widths, int n) {
    // Nine digits reach at most 999999999, which fits a 32-bit int; a tenth could overflow.
    if (n < 1 || n > 9) return -1;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        // A width of 10 or more would carry into the digit before it and could imitate another
        // pattern: 1, 12 would read as 22.
        if (widths[i] < 1 || widths[i] > 9) return -1;
        value = value * 10 + widths[i];
    }
    return value;
}

// Worked example: window 8, 6, 4, 3 against 3211 has bars 12 / 4 = 3 and spaces 9 / 3 = 3 pixels
// per module, so the distance is 1/3 + 0 + 1/3 + 0, about 0.67.
double WindowDistance(const int32_t* window, int n, int nominal) {
    int digits[9];
    if (n < 1 || n > 9) return kFarDistance;
    // Digits come off the low end, so the array is filled from the back. nominal must have n
    // non-zero digits: missing leading ones would become 0 and distort the module totals.
    for (int i = n - 1; i >= 0; --i) {
        digits[i] = nominal % 10;
        nominal /= 10;
    }
    double barPixels = 0, spacePixels = 0;
    int barModules = 0, spaceModules = 0;
    for (int i = 0; i < n; ++i) {
        // Bars and spaces get separate scales, so a print whose bars are 4 pixels per module and
        // spaces 3 still measures 0 if its proportions are right.
        if (i % 2 == 0) {
            barPixels += window[i];
            barModules += digits[i];
        } else {
            spacePixels += window[i];
            spaceModules += digits[i];
        }
    }
    if (barPixels <= 0 || (n > 1 && spacePixels <= 0)) return kFarDistance;
    const double barUnit = barPixels / barModules;
    // A single element has no space; the 1.0 avoids 0 / 0 and is not used, because index 0 is a
    // bar.
    const double spaceUnit = n > 1 ? spacePixels / spaceModules : 1.0;
    double distance = 0;
    for (int i = 0; i < n; ++i) distance += std::fabs(window[i] / (i % 2 == 0 ? barUnit : spaceUnit) - digits[i]);
    return distance;
}

bool NormalizeToModules(int32_t* widths, int n, int moduleTotal, double barRef, double spaceRef, int skip) {
    constexpr int kWidestModules = 4;
    // Two units that differ by more than this many pixels are brought together.
    constexpr double kUnitSpread = 2.0;
    if (n < 1 || moduleTotal < 1) return false;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        if (i != skip) sum += widths[i];
    const double module = sum / moduleTotal;
    if (module <= 0) return false;
    // This also keeps both units at three quarters of a module or more, so they are positive
    // below.
    if (std::fabs(barRef - module) > module / 2 || std::fabs(spaceRef - module) > module / 2) return false;
    double barUnit = (barRef + module) / 2, spaceUnit = (spaceRef + module) / 2;
    // Example: module 10, barRef 14, spaceRef 9 give units 12 and 9.5. They differ by 2.5 and the
    // bar reference is further off, so barUnit becomes 10.75. When both references are equally far
    // off, neither unit moves.
    if (std::fabs(barUnit - spaceUnit) > kUnitSpread) {
        const double barOff = std::fabs(barRef - module), spaceOff = std::fabs(spaceRef - module);
        if (barOff > spaceOff) barUnit = (barUnit + spaceUnit) / 2;
        else if (spaceOff > barOff) spaceUnit = (spaceUnit + barUnit) / 2;
    }
    for (int i = 0; i < n; ++i) {
        if (i == skip) continue;
        const double unit = i % 2 == 0 ? barUnit : spaceUnit;
        int best = 1;
        double bestDistance = std::fabs(unit - widths[i]);
        for (int k = 2; k <= kWidestModules; ++k) {
            const double d = std::fabs(k * unit - widths[i]);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        // With unit and module both 10, a width of 52 is nearest to 4 modules but 12 pixels away,
        // so it fails. Elements before it have already been overwritten, so after false the caller
        // must not reuse widths as pixels.
        if (bestDistance > module) return false;
        widths[i] = best;
    }
    // Success means that each element fits by itself; the converted widths are not checked to add
    // up to moduleTotal.
    return true;
}

}  // namespace lexiscope::barcode
