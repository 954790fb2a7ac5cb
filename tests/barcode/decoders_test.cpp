// The scanline decoders on run lists built element by element: the width
// tables' own consistency, and each decoder's stated edge cases (code-set
// switches, shifts, check characters, least lengths, tolerances, ties,
// noise before the symbol, add-ons, upside-down lists, the 39-character slot).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "engine/barcode/barcode.h"
#include "engine/barcode/code128.h"
#include "engine/barcode/code39.h"
#include "engine/barcode/ean_upc.h"
#include "engine/barcode/two_of_five.h"
#include "engine/barcode/width_tables.h"
#include "tests/barcode/symbol_builder.h"

namespace {

using namespace lexiscope::barcode;
using namespace lexiscope::barcodetest;

using Decoder = bool (*)(BarcodeSlot&, int*, const BarcodeRunList&, int, BarcodeMask);

// One decoder call's outcome. The text stays empty on failure, so a test that compares only the
// text with a non-empty expectation also proves that the reading succeeded.
struct Result {
    bool read = false;
    std::string text;
    int score = 0;
};

// Runs one decoder on a zeroed slot. The score starts at -7, a value no test expects from a
// reading, so that a failing test case can also show that the decoder left the caller's score
// alone. The slot is read as a NUL-terminated string, and only after success.
Result ReadRuns(Decoder decoder, const Runs& runs, BarcodeMask mask = kAllSymbologies) {
    BarcodeSlot slot{};
    Result r;
    r.score = -7;  // untouched on failure
    r.read = decoder(slot, &r.score, runs.list, runs.count, mask);
    if (r.read) r.text = slot.data();
    return r;
}

// A pattern packs one element width per decimal digit, so the digit sum is its width in modules:
// 211214 gives 2+1+1+2+1+4 = 11. Zero gives 0.
int DigitSum(long long pattern) {
    int s = 0;
    for (; pattern > 0; pattern /= 10) s += int(pattern % 10);
    return s;
}

// The pattern as digits read from the other end, returned as text so that it compares digit by
// digit: 3211 becomes "1123".
std::string Reverse(long long pattern) {
    std::string s = std::to_string(pattern);
    std::reverse(s.begin(), s.end());
    return s;
}

// ---------------------------------------------------------------------------
// Width tables

TEST(WidthTables, PatternsHaveTheirSymbologysModuleCountsAndAreDistinct) {
    // The set is kept through the start patterns and cleared only afterwards: a start pattern
    // equal to a data pattern would make the two indistinguishable in a scan, so they must differ
    // from the data as well as from each other.
    std::set<int> seen;
    for (int v : kCode128Patterns) {
        EXPECT_EQ(DigitSum(v), 11) << v;
        EXPECT_TRUE(seen.insert(v).second) << v;
    }
    for (int v : kCode128StartPatterns) EXPECT_TRUE(seen.insert(v).second) << v;
    EXPECT_EQ(DigitSum(kCode128StopPattern), 13);
    seen.clear();
    for (int v : kCode93Patterns) {
        EXPECT_EQ(DigitSum(v), 9) << v;
        EXPECT_TRUE(seen.insert(v).second) << v;
    }
    EXPECT_EQ(seen.count(kCode93StartPattern), 0u);
    seen.clear();
    for (int v : kCode39Patterns) {
        // Narrow counts 1 and wide 2, so six narrow and three wide elements give 6 + 6 = 12. In
        // the same way the five-element tables below give 3 + 4 = 7.
        EXPECT_EQ(DigitSum(v), 12) << v;  // three wide of nine
        EXPECT_TRUE(seen.insert(v).second) << v;
    }
    EXPECT_EQ(seen.count(kCode39StartStopPattern), 0u);
    for (int v : kTwoOfFivePatterns) EXPECT_EQ(DigitSum(v), 7) << v;  // two wide of five
    for (int v : kPostnetPatterns) EXPECT_EQ(DigitSum(v), 7) << v;    // two tall of five
    // Parity digits are 1 for L and 2 for G, so exchanging the two turns each digit p into 3 - p.
    // The two rows for one check digit therefore add up to 3 in all six places, as in 222111 +
    // 111222 = 333333.
    for (int d = 0; d < 10; ++d) {
        EXPECT_EQ(DigitSum(kEanLPatterns[d]), 7);
        EXPECT_EQ(std::to_string(kEanGPatterns[d]), Reverse(kEanLPatterns[d])) << "G is R (= L) read backwards";
        // Number system 1 of UPC-E is number system 0 with L and G exchanged.
        EXPECT_EQ(kUpceParity[d] + kUpceParity[10 + d], 333333);
    }
    // Two halves of 103 characters, indexed by symbol value: set A first, then set B at an offset
    // of 103. Value 65 is a control character in set A but 'a' in set B, hence the lookup at 103 +
    // 65. A shift in either half would garble the texts without failing any pattern check.
    EXPECT_EQ(std::strlen(kCode128Alphabet), 206u);
    EXPECT_EQ(kCode128Alphabet[33], 'A');
    EXPECT_EQ(kCode128Alphabet[63], '_');
    EXPECT_EQ(kCode128Alphabet[103 + 65], 'a');
    EXPECT_EQ(kCode128Alphabet[103 + 94], '~');
    EXPECT_EQ(std::strlen(kCode93Alphabet), 47u);
    EXPECT_EQ(std::strlen(kCode39Alphabet), 43u);
}

// ---------------------------------------------------------------------------
// Code 128

TEST(Code128, CodeSetsShiftsAndSwitches) {
    // The set is 0, 1 or 2 for a start in A, B or C. The values are the data only, with code-set
    // switches and shifts among them; the builder adds start, check and stop.
    struct Case {
        const char* name;
        int set;
        std::vector<int> values;
        const char* text;
    };
    // In the first case 12 and 34 are digit pairs, 100 switches to set B, and 21 is then the
    // character 21 + 32 = 53, '5'. A shift covers one value, while a switch lasts: after 98 only
    // 65 is read in the other set. The value 7 in set C must give "07", with its leading zero.
    const Case cases[] = {
        {"set C, odd digits ended in set B", 2, {12, 34, 100, 21}, "12345"},
        {"SHIFT in set A reads one value from set B", 0, {33, 98, 65, 34, 35}, "AaBC"},
        {"SHIFT in set B reads one value from set A", 1, {65, 98, 73, 66}, "a b"},  // a control character reads as a space
        {"set B switches to set C and back to A", 1, {34, 99, 7, 101, 33}, "B07A"},
        {"set A switches to B", 0, {33, 100, 65, 66}, "Aab"},
    };
    for (const Case& c : cases) {
        const std::vector<int> w = Code128(c.set, c.values, 3);
        const Result up = ReadRuns(DecodeCode128, ToRuns(w));
        EXPECT_TRUE(up.read) << c.name;
        EXPECT_EQ(up.text, c.text) << c.name;
        // The score of a clean symbol is the number of elements it spans.
        EXPECT_EQ(up.score, int(w.size())) << c.name;
        const Result down = ReadRuns(DecodeCode128, Reversed(w));
        EXPECT_EQ(down.text, c.text) << c.name << " upside down";
    }
}

TEST(Code128, StartAtDistanceTwoAndAHalfReadsOnlyUpsideDown) {
    // Start B (211214) with its spaces printed 1, 4, 15 pixels instead of 4, 8, 16.
    std::vector<int> w = Code128(1, {33, 34, 35, 36, 37}, 4);
    // Only the spaces are bent; the bars keep their exact 8, 4 and 4 pixels. The distance can thus
    // be set without touching the rest of the symbol or its check value.
    w[1] = 1;
    w[3] = 4;
    w[5] = 15;
    // The spaces add up to 20 pixels over 7 modules. Scaled by that they measure 0.35, 1.4 and
    // 5.25 modules against 1, 2 and 4, so the deviations are 0.65 + 0.6 + 1.25 = 2.5. This lies
    // between the two limits, which is what makes the reading depend on direction.
    const double d = WindowDistance(w.data(), 6, kCode128StartPatterns[1]);
    EXPECT_NEAR(d, 2.5, 1e-9);
    EXPECT_FALSE(ReadRuns(DecodeCode128, ToRuns(w)).read);            // forward limit 2
    EXPECT_EQ(ReadRuns(DecodeCode128, Reversed(w)).text, "ABCDE");   // reverse limit 3
}

// The correct check value is (104 + 33 + 2 x 34 + 3 x 35 + 4 x 36 + 5 x 37) mod 103 = 639 mod 103
// = 21. The builder's fourth argument makes it print another one. Reading the good symbol first
// shows that nothing else causes the refusal.
TEST(Code128, WrongCheckValueFailsBothWays) {
    const std::vector<int> good = Code128(1, {33, 34, 35, 36, 37}, 3);
    ASSERT_TRUE(ReadRuns(DecodeCode128, ToRuns(good)).read);
    const std::vector<int> bad = Code128(1, {33, 34, 35, 36, 37}, 3, 5);
    const Result r = ReadRuns(DecodeCode128, ToRuns(bad));
    EXPECT_FALSE(r.read);
    EXPECT_EQ(r.score, -7);
    EXPECT_FALSE(ReadRuns(DecodeCode128, Reversed(bad)).read);
}

TEST(Code128, MaskBitAndLeastLength) {
    // The symbol itself is readable, so the mask alone decides the first two refusals: once no bit
    // is set, once every bit but this symbology's.
    const std::vector<int> w = Code128(1, {33, 34, 35, 36, 37}, 3);
    EXPECT_FALSE(ReadRuns(DecodeCode128, ToRuns(w), 0).read);
    EXPECT_FALSE(ReadRuns(DecodeCode128, ToRuns(w), static_cast<BarcodeMask>(kAllSymbologies & ~kCode128)).read);
    // Four data values make the least 43 elements; three make 37.
    EXPECT_EQ(ReadRuns(DecodeCode128, ToRuns(Code128(1, {33, 34, 35, 36}, 3))).text, "ABCD");
    // Start, check and stop take 6 + 6 + 7 = 19 elements and each data value 6 more: 19 + 4 x 6 =
    // 43, 19 + 3 x 6 = 37.
    EXPECT_FALSE(ReadRuns(DecodeCode128, ToRuns(Code128(1, {33, 34, 35}, 3))).read);
}

TEST(Code128, ReadingsLongerThanTheSlotAreRefused) {
    // Both symbols share the pairs 10 to 28, which is 38 digits. One more pair would jump from 38
    // to 40, so the 39-character text has to leave set C for its last digit. Its end "289" is the
    // pair 28 followed by the single 9.
    std::vector<int> digits39, digits40;
    for (int i = 0; i < 19; ++i) digits39.push_back(10 + i);  // 38 digits
    std::vector<int> v39 = digits39;
    v39.push_back(100);
    v39.push_back(25);  // "9" in set B: 39 characters
    digits40 = digits39;
    digits40.push_back(42);  // 40 digits
    const Result fits = ReadRuns(DecodeCode128, ToRuns(Code128(2, v39, 2)));
    EXPECT_TRUE(fits.read);
    EXPECT_EQ(fits.text.size(), 39u);
    EXPECT_EQ(fits.text.substr(36), "289");
    const Result refused = ReadRuns(DecodeCode128, ToRuns(Code128(2, digits40, 2)));
    EXPECT_FALSE(refused.read);
    EXPECT_EQ(refused.score, -7);
}

// ---------------------------------------------------------------------------
// Code 93 and Code 39

TEST(Code93, ShiftCharacterReadsAsSpaceBeforeTheShiftedCharacter) {
    // "(+)A" is how Code 93 writes 'a'; the reader returns the shift as a space.
    const Result r = ReadRuns(DecodeCode93, ToRuns(Code93({12, 46, 10, 13}, 3)));
    // Each value gives exactly one character: 12 is C, 46 the shift, 10 is A and 13 is D. The
    // shifted letter stays a capital; the pair is not combined into 'a'.
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.text, "C AD");
}

// Start, four characters and stop are six groups of nine elements with five gaps between them: 54
// + 5 = 59. Three characters give only 49.
TEST(Code39, FourCharactersAreTheLeastAndUpsideDownReads) {
    const std::vector<int> four = Code39("AB12", 3, 7);
    EXPECT_EQ(four.size(), 59u);
    const Result r = ReadRuns(DecodeCode39Row, ToRuns(four));
    EXPECT_EQ(r.text, "AB12");
    EXPECT_EQ(r.score, 59);
    EXPECT_EQ(ReadRuns(DecodeCode39Row, Reversed(four)).text, "AB12");
    EXPECT_FALSE(ReadRuns(DecodeCode39Row, ToRuns(Code39("AB1", 3, 7))).read);
}

TEST(Code39, ToleranceIsFourFifthsOfTheNarrowWidth) {
    // Four characters "0000": narrow bars 10 (one bent), wide 30.
    for (int bent : {18, 19}) {
        // Cutting 10 elements in front removes the start and its gap, and cutting 9 at the end
        // removes the stop. What remains is four characters of nine elements, each with its gap:
        // 40. With narrow bars of 10 the tolerance is 8, so 18 passes and 19 does not.
        std::vector<int> w = Code39("0000", 10, 30);
        std::vector<int> data(w.begin() + 10, w.end() - 9);
        ASSERT_EQ(data.size(), 40u);
        data[0] = bent;  // the first bar of the first "0" is narrow
        const bool accepted = NormalizeCode39Widths(data.data(), 40);
        EXPECT_EQ(accepted, bent == 18) << bent;
    }
}

// ---------------------------------------------------------------------------
// 2 of 5

TEST(TwoOfFive, HalfwayElementIsWideInIndustrialAndNarrowInInterleaved) {
    // Twenty bars: twelve narrow (one of them at the halfway width 15), eight wide.
    std::vector<int32_t> bars(20, 10);
    // Twenty bars are four digits of five bars with two wide each, hence eight wide ones. The bent
    // bar's 15 is midway between 10 and 20.
    for (int i = 0; i < 8; ++i) bars[size_t(12 + i)] = 20;
    bars[0] = 15;
    // The normalizer overwrites its input with 1 for narrow and 2 for wide, so it works on a copy;
    // the pixel widths are needed again below.
    std::vector<int32_t> industrial = bars;
    ASSERT_TRUE(NormalizeIndustrial2of5Bars(industrial.data(), 20));
    EXPECT_EQ(industrial[0], 2);
    // Bars take the even places and spaces the odd ones. The spaces get eight wide elements too,
    // so both halves have a digit's proportion of two wide in five.
    std::vector<int32_t> interleaved(40, 10);
    for (int i = 0; i < 20; ++i) interleaved[size_t(2 * i)] = bars[size_t(i)];
    for (int i = 0; i < 8; ++i) interleaved[size_t(2 * (12 + i) + 1)] = 20;
    ASSERT_TRUE(NormalizeInterleaved2of5Widths(interleaved.data(), 40));
    EXPECT_EQ(interleaved[0], 1);
}

TEST(TwoOfFive, InterleavedOfFourDigitsIsReadTwoAreTooShort) {
    // Each pass encodes two digits, the first in the bars and the second in the spaces between
    // them. The input must therefore have an even length, or digits[i + 1] is no digit and indexes
    // outside the table. Start 4, stop 3 and 10 per pair give 27 elements for four digits and 17
    // for two.
    auto build = [](const std::string& digits) {
        std::vector<int> w = {4, 4, 4, 4};
        for (size_t i = 0; i < digits.size(); i += 2) {
            const std::string a = std::to_string(kTwoOfFivePatterns[digits[i] - '0']);
            const std::string b = std::to_string(kTwoOfFivePatterns[digits[i + 1] - '0']);
            for (int k = 0; k < 5; ++k) {
                w.push_back(a[size_t(k)] == '1' ? 4 : 12);
                w.push_back(b[size_t(k)] == '1' ? 4 : 12);
            }
        }
        for (int v : {12, 4, 4}) w.push_back(v);
        return w;
    };
    const std::vector<int> four = build("1234");
    EXPECT_EQ(four.size(), 27u);
    const Result r = ReadRuns(DecodeInterleaved2of5Row, ToRuns(four));
    EXPECT_EQ(r.text, "1234");
    EXPECT_EQ(r.score, 27);
    EXPECT_EQ(ReadRuns(DecodeInterleaved2of5Row, Reversed(four)).text, "1234");
    EXPECT_FALSE(ReadRuns(DecodeInterleaved2of5Row, ToRuns(build("12"))).read);
}

// Matrix 2 of 5's narrow space is the mean of the six narrow spaces of start
// and stop, and its wide space follows the symbol's own bar ratio: prints of
// 2:1, 2.5:1 and 3:1 all read.
TEST(TwoOfFive, MatrixReadsAtWideToNarrowRatiosTwoToThree) {
    for (int wide : {8, 10, 12}) {
        const std::vector<int> w = Matrix2of5("90817263", 4, wide);
        const Result r = ReadRuns(DecodeMatrix2of5, ToRuns(w));
        EXPECT_EQ(r.text, "90817263") << "ratio " << wide / 4.0;
        EXPECT_EQ(r.score, int(w.size()));
        EXPECT_EQ(ReadRuns(DecodeMatrix2of5, Reversed(w)).text, "90817263") << "ratio " << wide / 4.0;
    }
}

// Only the bars carry data here; every space is 2 wide. Start 6, four digits of 10 and stop 5 make
// 51 elements, so the score is 62.
TEST(TwoOfFive, IndustrialScoresElevenAboveItsElementsAndPassesTwoNoiseBars) {
    std::vector<int> w;
    for (int v : {6, 2, 6, 2, 2, 2}) w.push_back(v);
    for (char c : std::string("2026")) {
        for (char e : std::to_string(kTwoOfFivePatterns[c - '0'])) {
            w.push_back(e == '1' ? 2 : 6);
            w.push_back(2);
        }
    }
    for (int v : {6, 2, 2, 2, 6}) w.push_back(v);
    const Result r = ReadRuns(Decode2of5Row, ToRuns(w));
    EXPECT_EQ(r.text, "2026");
    EXPECT_EQ(r.score, int(w.size()) + 11);
    // Two noise bars before the start are passed over; with three the symbol
    // is found from neither end (the stop then lies six elements from the end
    // of the reversed list).
    for (int noiseBars : {2, 3}) {
        std::vector<int> noisy;
        // Noise comes as bar and space together, which keeps the symbol's first bar at an even
        // index.
        for (int i = 0; i < noiseBars; ++i) {
            noisy.push_back(2);
            noisy.push_back(3);
        }
        noisy.insert(noisy.end(), w.begin(), w.end());
        int32_t buffer[kMaxRunElements];
        int copied = 0;
        // The forward search is tested by itself first. The row decoder below also tries the
        // reversed list, so its failure with three bars shows that the second direction does not
        // rescue the reading.
        EXPECT_EQ(FindIndustrial2of5Forward(buffer, &copied, ToRuns(noisy).list, int(noisy.size())), noiseBars == 2);
        EXPECT_EQ(ReadRuns(Decode2of5Row, ToRuns(noisy)).read, noiseBars == 2);
    }
}

// ---------------------------------------------------------------------------
// Codabar

TEST(Codabar, KeepsDifferentStartAndStopLetters) {
    // Narrow spaces separate the characters, and each one is found by its position in the
    // alphabet, so the text may hold only characters of that alphabet. The two letters differ on
    // purpose: were they swapped in an upside-down reading, equal ones would hide it.
    std::vector<int> w;
    AppendNarrowWide(w, kCodabarLetterPatterns[0], 3, 8);
    for (char c : std::string("40-56$")) {
        w.push_back(3);
        AppendNarrowWide(w, kCodabarPatterns[std::strchr(kCodabarAlphabet, c) - kCodabarAlphabet], 3, 8);
    }
    w.push_back(3);
    AppendNarrowWide(w, kCodabarLetterPatterns[1], 3, 8);
    const Result r = ReadRuns(DecodeCodabar, ToRuns(w));
    EXPECT_EQ(r.text, "A40-56$B");
    EXPECT_EQ(r.score, int(w.size()));
    EXPECT_EQ(ReadRuns(DecodeCodabar, Reversed(w)).text, "A40-56$B");
}

// ---------------------------------------------------------------------------
// EAN/UPC

TEST(EanUpc, NoiseBarsBeforeTheSymbol) {
    const std::vector<int> symbol = Ean13("5012345678900", 3);
    // Puts the given number of bar and space pairs before the symbol, so its first bar stays at an
    // even index.
    auto withNoise = [](int bars, std::vector<int> tail) {
        std::vector<int> w;
        for (int i = 0; i < bars; ++i) {
            w.push_back(2);
            w.push_back(5);
        }
        w.insert(w.end(), tail.begin(), tail.end());
        return w;
    };
    // Six noise bars are passed over, a seventh defeats the forward search.
    const Result six = ReadRuns(DecodeEan13Row, ToRuns(withNoise(6, symbol)));
    EXPECT_EQ(six.text, "5012345678900");
    // Guards of 3, 5 and 3 elements and twelve digits of 4 make 59; the twelve noise elements are
    // not counted.
    EXPECT_EQ(six.score, 59);
    EXPECT_FALSE(ReadRuns(DecodeEan13Row, ToRuns(withNoise(7, symbol))).read);
    // Before an upside-down symbol the reverse search finds it from the other end.
    const std::vector<int> upsideDown(symbol.rbegin(), symbol.rend());
    EXPECT_EQ(ReadRuns(DecodeEan13Row, ToRuns(withNoise(7, upsideDown))).text, "5012345678900");
}

TEST(EanUpc, UpcAAndWrongCheckDigit) {
    // An EAN-13 number that begins with 0 is returned as the twelve digits of UPC-A. Its weighted
    // sum is 58, so the check digit must be 2 and the symbol ending in 3 is refused.
    const Result upcA = ReadRuns(DecodeEan13Row, ToRuns(Ean13("0036000291452", 2)));
    EXPECT_EQ(upcA.text, "036000291452");
    EXPECT_EQ(ReadRuns(DecodeEan13Row, Reversed(Ean13("0036000291452", 2))).text, "036000291452");
    EXPECT_FALSE(ReadRuns(DecodeEan13Row, ToRuns(Ean13("0036000291453", 2))).read);
}

TEST(EanUpc, FiveDigitAddOnWithWrongParityRejectsTheWholeReading) {
    // 52495: check (3 x (5 + 4 + 5) + 9 x (2 + 9)) mod 10 = 1 -> parity 21211.
    std::vector<int> good = Ean13("9780306406157", 3);
    AppendAddOn5(good, "52495", kAddOn5Parity[1], 3);
    const Result r = ReadRuns(DecodeEan13Row, ToRuns(good));
    EXPECT_EQ(r.text, "978030640615752495");
    // The add-on has a guard of 3, five digits of 4 and four separators of 2, which is 31
    // elements. With the gap before it: 59 + 1 + 31 = 91.
    EXPECT_EQ(r.score, 91);
    std::vector<int> bad = Ean13("9780306406157", 3);
    AppendAddOn5(bad, "52495", kAddOn5Parity[2], 3);
    EXPECT_FALSE(ReadRuns(DecodeEan13Row, ToRuns(bad)).read);
}

TEST(EanUpc, TrailingElementsThatAreNoAddOnLeaveThePlainSymbol) {
    std::vector<int> w = Ean13("5012345678900", 3);
    for (int i = 0; i < 10; ++i) {  // 20 elements of even widths: no wide guard bar
        w.push_back(9);
        w.push_back(3);
    }
    // Removing the last bar leaves 19 trailing elements. Unlike the add-on with wrong parity, they
    // do not spoil the reading, and the score counts the main symbol only.
    w.pop_back();
    const Result r = ReadRuns(DecodeEan13Row, ToRuns(w));
    EXPECT_EQ(r.text, "5012345678900");
    EXPECT_EQ(r.score, 59);
}

TEST(EanUpc, UpceRefusesAScanlineWithMoreThanTwelveForeignElements) {
    // The check digit is not printed as bars; it shows only in which digits use L and which use G.
    // 425261 expands to 04210000526, whose weighted sum is 3 x 13 + 7 = 46, so the check digit is
    // 4 and the text is 0, the six digits and 4.
    auto upce = [](int foreignPairs) {
        std::vector<int> w;
        AppendPattern(w, 111, 3);
        const std::string parity = std::to_string(kUpceParity[4]);  // number system 0, check digit 4
        const std::string six = "425261";
        for (int i = 0; i < 6; ++i)
            AppendPattern(w, (parity[size_t(i)] == '1' ? kEanLPatterns : kEanGPatterns)[six[size_t(i)] - '0'], 3);
        AppendPattern(w, 111111, 3);
        for (int i = 0; i < foreignPairs; ++i) {
            w.push_back(20);
            w.push_back(3);
        }
        // The single extra element makes the foreign count odd: five pairs give 11 and six give
        // 13, one on each side of the limit of twelve.
        if (foreignPairs > 0) w.push_back(3);
        return w;
    };
    EXPECT_EQ(ReadRuns(DecodeEanUpc, ToRuns(upce(0))).text, "04252614");
    EXPECT_EQ(ReadRuns(DecodeEanUpc, ToRuns(upce(5))).text, "04252614");  // 11 foreign elements
    EXPECT_FALSE(ReadRuns(DecodeEanUpc, ToRuns(upce(6))).read);             // 13
}

}  // namespace
