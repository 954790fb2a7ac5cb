// ASCII and UTF-16 string helpers, and the per-language letter case.
#include "engine/base/strings.h"

#include "engine/base/letter_case.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace lexiscope::base;

namespace {

// A zero-terminated UTF-16 copy of an ASCII literal (plus any extra units).
std::vector<uint16_t> U(const char* s, std::vector<uint16_t> extra = {}) {
    std::vector<uint16_t> v;
    // The cast goes through unsigned char so that a byte above 0x7F would widen to 0x0080..0x00FF
    // and not be sign-extended where char is signed.
    for (; *s; ++s) v.push_back(static_cast<unsigned char>(*s));
    v.push_back(0);
    // The extra units go behind the terminator: U("ab", {5}) is a, b, 0, 5. A zero-terminated
    // reader stops before them, while a counted one can reach them.
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
}

TEST(AsciiStringsTest, ReverseInPlace) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"wxyz", "zyxw"}, {"xyz", "zyx"}, {"a", "a"}, {"", ""}};
    for (const Case& c : cases) {
        // The reversal writes through the pointer, so it gets a string of its own; a literal must
        // not be written to.
        std::string s = c.in;
        EXPECT_STREQ(ReverseStringInPlace(s.data()), c.out) << c.in;
    }
    // Null is accepted and answered with an empty string, not with null.
    EXPECT_STREQ(ReverseStringInPlace(nullptr), "");
}

TEST(AsciiStringsTest, CaseAndWidening) {
    // The signs @ [ ` { sit directly outside A-Z and a-z in ASCII, so a range that is one too wide
    // would change them.
    std::string s = "Hello, World @[`{";
    EXPECT_STREQ(AsciiToLowerInPlace(s.data()), "hello, world @[`{");
    // This call works on the text the line above has already lowered, so it also shows that the
    // small letters come back as capitals.
    EXPECT_STREQ(AsciiToUpperInPlace(s.data()), "HELLO, WORLD @[`{");

    const char bytes[] = {'A', char(0xE9), char(0x80), 0};
    // The ones are there so that the zero expected in out[3] must have been written by the call.
    uint16_t out[4] = {1, 1, 1, 1};
    AsciiToUtf16(bytes, out);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0xFFE9);  // sign-extended
    EXPECT_EQ(out[2], 0xFF80);
    EXPECT_EQ(out[3], 0);

    // The last hex escape ends at z because z is no hex digit; a letter from a to f there would be
    // read as part of the escape.
    std::string russian = "AB\xC0\xDF\xA8z";
    // Language 17 lowers 0xC0 and 0xDF by adding 0x20, but 0xA8 by adding 0x10, which gives 0xB8.
    LowerStringForLanguage(17, russian.data());
    EXPECT_EQ(russian, "ab\xE0\xFF\xB8z");
    std::string western = "\xC0\xDE\xDF";
    LowerStringForLanguage(6, western.data());
    // For language 6 the byte 0xDF stays as it is, although language 17 above turns the same byte
    // into 0xFF.
    EXPECT_EQ(western, "\xE0\xFE\xDF");
}

TEST(CharHelpersTest, AsciiLetterTests) {
    struct Case {
        uint16_t c;
        // The three tests are compared with exactly 0 or 1, so a helper that returns some other
        // non-zero value for true would fail. The rows 0x0141 and 0xFF41 have the low byte of 'A';
        // a helper that cut the unit to 8 bits would take them for a letter.
        int upper, lower, letter;
        uint16_t toUpper, toLower;
    } cases[] = {
        {'A', 1, 0, 1, 'A', 'a'},       {'Z', 1, 0, 1, 'Z', 'z'},      {'a', 0, 1, 1, 'A', 'a'},
        {'z', 0, 1, 1, 'Z', 'z'},       {'@', 0, 0, 0, '@', '@'},      {'[', 0, 0, 0, '[', '['},
        {'`', 0, 0, 0, '`', '`'},       {'{', 0, 0, 0, '{', '{'},      {0x0141, 0, 0, 0, 0x0141, 0x0141},
        {0xFF41, 0, 0, 0, 0xFF41, 0xFF41},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAsciiUpper(c.c), c.upper) << c.c;
        EXPECT_EQ(IsAsciiLower(c.c), c.lower) << c.c;
        EXPECT_EQ(IsAsciiLetter(c.c), c.letter) << c.c;
        EXPECT_EQ(UpperAsciiLetter(c.c), c.toUpper) << c.c;
        EXPECT_EQ(LowerAsciiLetter(c.c), c.toLower) << c.c;
    }
}

TEST(CharHelpersTest, PlainLetterIsTheLetterAMarkIsWrittenOn) {
    const std::pair<char16_t, char16_t> cases[] = {
        {u'\u00ED', u'i'},  // í
        {u'\u00C0', u'A'},  // À, the first of Latin-1's marked letters
        {u'\u00FF', u'y'},  // ÿ, its last
        {u'\u010D', u'c'},  // č
        {u'\u0151', u'o'},  // ő
        {u'\u0130', u'I'},  // İ
        {u'\u017E', u'z'},  // ž, the last of Latin Extended-A's
        {u'\u03AC', u'\u03B1'},  // ά
        {u'\u0390', u'\u03B9'},  // ΐ
        {u'\u0451', u'\u0435'},  // ё
        {u'\u0419', u'\u0418'},  // Й
        {u'\u00F8', u'\u00F8'},  // ø: a stroke, no mark
        {u'\u0142', u'\u0142'},  // ł
        {u'\u00DF', u'\u00DF'},  // ß
        {u'i', u'i'},
        {u'\u0438', u'\u0438'},  // и
        {u'\u4E00', u'\u4E00'},
    };
    // The cast makes a failure print the code as a number.
    for (const auto& [marked, plain] : cases) EXPECT_EQ(PlainLetter(marked), plain) << int(marked);
}

// The committed table of marked letters is what its generator makes from
// Python's Unicode database.
TEST(CharHelpersTest, PlainLetterTableIsWhatItsGeneratorMakes) {
    // The shell's command -v finds out whether python3 can be run; a non-zero status skips the
    // test, so a machine without Python does not fail it.
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const std::string source = LEXISCOPE_SOURCE_DIR;
    // -B keeps Python from writing bytecode files into the source tree, and the quotes keep a path
    // with spaces in one argument.
    const std::string command = "python3 -B '" + source + "/tools/gen_plain_letters.py' --check '" + source + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(Utf16StringsTest, Comparisons) {
    enum Op { kCompare, kNoCase, kN, kNoCaseN, kUnits };
    struct Case {
        Op op;
        std::vector<uint16_t> a, b;
        // Used by the counted comparisons only; the other rows put 0 here.
        int n;
        int expected;  // for kNoCase only the sign matters unless exact is set
        bool exact;
    } cases[] = {
        {kCompare, U("abc"), U("abc"), 0, 0, true},
        {kCompare, U("ab"), U("abc"), 0, -1, true},
        {kCompare, U("abd"), U("abc"), 0, 1, true},
        {kCompare, {0xFFFF, 0}, {0x41, 0}, 0, 1, true},  // unsigned units
        {kNoCase, U("Apple"), U("aPPLE"), 0, 0, true},
        {kNoCase, U("_"), U("A"), 0, 0x5F - 0x61, true},
        {kNoCase, U("ab"), U("abc"), 0, -0x63, true},
        {kN, U("xy"), U("xyz"), 2, 0, true},
        {kN, U("xy"), U("xyz"), 3, -1, true},
        {kN, U("xyz"), U("xy"), 3, 1, true},
        {kN, U("abc"), U("abd"), 0, 0, true},
        {kN, U("abc"), U("abd"), 0x10000, 0, true},  // n taken as 16 bits
        {kN, U("abc"), U("abd"), 0x10003, -1, true},
        {kNoCaseN, U("_"), U("A"), 1, 1, true},
        {kNoCaseN, U("hello"), U("HELLO"), 5, 0, true},
        {kNoCaseN, U("a"), U("B"), 1, -1, true},
        {kUnits, U("ab", {5}), U("ab", {5}), 4, 0, true},  // goes past the 0 unit
        {kUnits, U("ab", {5}), U("ab", {6}), 4, -1, true},
        {kUnits, U("ab", {5}), U("ab", {6}), 3, 0, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        int got = 0;
        switch (c.op) {
            case kCompare: got = Utf16Compare(c.a.data(), c.b.data()); break;
            // The result is the difference of the two lowered units: '_' against 'A' is 0x5F -
            // 0x61 = -2, and the end of "ab" against the c of "abc" is 0 - 0x63.
            case kNoCase: got = Utf16CompareNoCase(c.a.data(), c.b.data()); break;
            // A string that ends early sorts first: with n = 3, the 0 of "xy" meets the z of "xyz"
            // and gives -1. The count is cut to 16 bits, so 0x10000 compares nothing and 0x10003
            // compares three units.
            case kN: got = Utf16CompareN(c.a.data(), c.b.data(), c.n); break;
            // Unlike the uncounted form, this one puts '_' after 'A' and answers only -1, 0 or 1.
            // The rows fit a comparison of capitals: 0x5F is above 0x41, and 'a' against 'B' is
            // 0x41 against 0x42.
            case kNoCaseN: got = Utf16CompareNoCaseN(c.a.data(), c.b.data(), c.n); break;
            // Here n counts plain units and a zero does not end the comparison, so both buffers
            // must hold n units. The 5 and 6 behind the terminator differ at n = 4 and are not
            // reached at n = 3.
            case kUnits: got = Utf16CompareUnits(c.a.data(), c.b.data(), c.n); break;
        }
        EXPECT_EQ(got, c.expected) << "case " << i;
    }
}

TEST(Utf16StringsTest, CopiesStopWhereEachSays) {
    const std::vector<uint16_t> src = U("a", {'b', 'c'});  // a 0 b c
    // A unit that still holds this value after a call was not written, which shows where the copy
    // stopped.
    constexpr uint16_t kFill = 0x7777;

    std::vector<uint16_t> dst(5, kFill);
    // The plain counted copy takes exactly three units and carries on through the zero, so the b
    // behind it arrives too.
    EXPECT_EQ(Utf16CopyN(dst.data(), src.data(), 3), dst.data());
    EXPECT_EQ(dst, (std::vector<uint16_t>{'a', 0, 'b', kFill, kFill}));

    dst.assign(5, kFill);
    // This copy ends at the zero and does not write it, so the caller has to terminate the result.
    Utf16CopyUpTo(dst.data(), src.data(), 3);
    EXPECT_EQ(dst, (std::vector<uint16_t>{'a', kFill, kFill, kFill, kFill}));

    dst.assign(5, kFill);
    // Now the count ends the copy, again with no terminator. The temporary vector lives until the
    // end of the statement, so its pointer is valid during the call.
    Utf16CopyUpTo(dst.data(), U("abcdef").data(), 3);
    EXPECT_EQ(dst, (std::vector<uint16_t>{'a', 'b', 'c', kFill, kFill}));

    dst.assign(5, kFill);
    EXPECT_EQ(Utf16Copy(dst.data(), U("xy").data()), dst.data());
    EXPECT_EQ(dst, (std::vector<uint16_t>{'x', 'y', 0, kFill, kFill}));
    EXPECT_EQ(Utf16Length(dst.data()), 2);

    // The joined text needs 2 + 2 + 1 = 5 units. The first c replaces the old terminator, and the
    // sixth unit must keep its fill.
    std::vector<uint16_t> cat = U("ab", {kFill, kFill, kFill});
    EXPECT_EQ(Utf16Concat(cat.data(), U("cd").data()), cat.data());
    EXPECT_EQ(cat, (std::vector<uint16_t>{'a', 'b', 'c', 'd', 0, kFill}));

    // A null on either side gives null back, not the destination.
    EXPECT_EQ(Utf16Copy(nullptr, src.data()), nullptr);
    EXPECT_EQ(Utf16Copy(dst.data(), nullptr), nullptr);
    EXPECT_EQ(Utf16CopyN(nullptr, src.data(), 1), nullptr);
    EXPECT_EQ(Utf16Concat(dst.data(), nullptr), nullptr);

    std::vector<uint16_t> mixed = U("AbZ[");
    Utf16ToLowerInPlace(mixed.data());
    EXPECT_EQ(mixed, U("abz["));
}

TEST(Utf16StringsTest, Searches) {
    // The text is kept in a variable because the results are pointers into this very buffer; a
    // second U("hello world") would have other addresses.
    const std::vector<uint16_t> text = U("hello world");
    EXPECT_EQ(Utf16FindSubstring(text.data(), U("world").data()), text.data() + 6);
    EXPECT_EQ(Utf16FindSubstring(text.data(), U("worlds").data()), nullptr);
    EXPECT_EQ(Utf16FindSubstring(text.data(), U("").data()), text.data());
    // The l at index 2 is followed by another l, so the search must give up there and start again
    // at index 3.
    EXPECT_EQ(Utf16FindSubstring(text.data(), U("lo").data()), text.data() + 3);

    EXPECT_EQ(Utf16FindSubstringBounded(text.data(), U("world").data()), text.data() + 6);
    EXPECT_EQ(Utf16FindSubstringBounded(text.data(), U("hello world!").data()), nullptr);
    EXPECT_EQ(Utf16FindSubstringBounded(text.data(), U("").data()), text.data());
    // The match begins at the last letter, index 10, so the bounded search must still try the last
    // possible start.
    EXPECT_EQ(Utf16FindSubstringBounded(text.data(), U("d").data()), text.data() + 10);

    // The earliest hit in the text counts: w at 6 comes before r at 8. An empty set finds nothing,
    // whereas an empty substring above matches at the start.
    EXPECT_EQ(Utf16FindAnyOf(text.data(), U("wr").data()), text.data() + 6);
    EXPECT_EQ(Utf16FindAnyOf(text.data(), U("xyz").data()), nullptr);
    EXPECT_EQ(Utf16FindAnyOf(text.data(), U("").data()), nullptr);
    EXPECT_EQ(Utf16FindAnyOf(U("").data(), U("a").data()), nullptr);
}

TEST(LetterCaseTest, LowerUpperAndTests) {
    struct Case {
        uint16_t language;
        uint8_t byte;
        uint8_t lower, upper;
        // The flags are checked apart from the mappings because they do not follow from them: for
        // language 5, 0xDF maps to itself both ways and still counts as upper, and for language
        // 25, 0xDC counts as both.
        int isUpper, isLower;
    } cases[] = {
        // Windows-1252 style rule for the other languages.
        {5, 'A', 'a', 'A', 1, 0},
        {5, 0xD7, 0xF7, 0xD7, 1, 0},
        {5, 0xDF, 0xDF, 0xDF, 1, 0},
        {5, 0xFF, 0xFF, 0xFF, 0, 1},
        {5, 0xFE, 0xFE, 0xDE, 0, 1},
        {6, 0xC9, 0xE9, 0xC9, 1, 0},
        {5, 0xA8, 0xA8, 0xA8, 0, 0},
        // Windows-1251.
        {17, 0xDF, 0xFF, 0xDF, 1, 0},
        {17, 0xFF, 0xFF, 0xDF, 0, 1},
        {17, 0xA8, 0xB8, 0xA8, 1, 0},
        {17, 0xB8, 0xB8, 0xA8, 0, 1},
        // Windows-1250.
        {18, 0x8A, 0x9A, 0x8A, 1, 0},
        {20, 0xA5, 0xB9, 0xA5, 1, 0},
        {24, 0xB9, 0xB9, 0xA5, 0, 1},
        {22, 0xBC, 0xBE, 0xAC, 1, 0},
        {22, 0xBE, 0xBE, 0xBC, 0, 1},
        {22, 0xBF, 0xBF, 0xAF, 0, 1},
        {19, 0xDE, 0xFE, 0xDE, 1, 0},
        // Windows-1253.
        {25, 0xA2, 0xDC, 0xA2, 1, 0},
        {25, 0xDC, 0xDC, 0xA2, 1, 1},
        {25, 0xB8, 0xDD, 0xB8, 1, 0},
        {25, 0xBC, 0xFC, 0xBC, 1, 0},
        {25, 0xBF, 0xFE, 0xBF, 1, 0},
        {25, 0xFD, 0xFD, 0xBE, 0, 1},
        {25, 0xC1, 0xE1, 0xC1, 1, 0},
        {25, 0xDD, 0xDD, 0xB8, 1, 1},
        // Windows-1254: I and the dotless i (0xFD), the dotted capital (0xDD)
        // and i are partners, as the Turkish lists store their words.
        {16, 'I', 0xFD, 'I', 1, 0},
        {16, 0xFD, 0xFD, 'I', 0, 1},
        {16, 0xDD, 'i', 0xDD, 1, 0},
        {16, 'i', 'i', 0xDD, 0, 1},
        {16, 'A', 'a', 'A', 1, 0},
        {16, 0xDE, 0xFE, 0xDE, 1, 0},
        {16, 0xE7, 0xE7, 0xC7, 0, 1},
    };
    for (const Case& c : cases) {
        // The byte is cast to int because a uint8_t would be streamed as a character. The trace
        // names the row for the four checks below it.
        SCOPED_TRACE(testing::Message() << "language " << c.language << " byte " << int(c.byte));
        EXPECT_EQ(ToLowerForLanguage(c.language, c.byte), c.lower);
        EXPECT_EQ(ToUpperForLanguage(c.language, c.byte), c.upper);
        EXPECT_EQ(IsUpperForLanguage(c.language, c.byte), c.isUpper);
        EXPECT_EQ(IsLowerForLanguage(c.language, c.byte), c.isLower);
    }
}

}  // namespace
