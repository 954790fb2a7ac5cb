// String additions: entities (one pass), tags, file names, character
// classes, pattern tests, shaping, script and kana conversions, formatting,
// GUIDs and composed characters.
#include "app/foundation/kd_string.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "platform/bundle.h"
#include "tests/platform/temp_folder.h"

using namespace lexiscope::foundation;
using lexiscope::testing::TempFolder;

namespace {

// Decoding is a single pass: output is not scanned again, so "&amp;lt;" becomes "&lt;" and stops
// there. Named and decimal forms give the same text, and a few characters are simplified: the
// no-break space becomes a plain space and the en dash a hyphen.
TEST(KDStringTest, EntitiesAreDecodedOnceEach) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&nbsp;b", "a b"},
        {"&quot;x&quot; &amp; &apos;y&apos;", "\"x\" & 'y'"},
        {"&lt;b&gt;", "<b>"},
        {"&copy;&reg;&circ;&tilde;&ndash;&mdash;", "\u00A9\u00AE^~-\u2014"},
        {"&lsquo;&rsquo;&sbquo;&ldquo;&rdquo;&euro;&trade;&permil;", "\u2018\u2019\u201A\u201C\u201D\u20AC\u2122\u2030"},
        {"&#34;&#38;&#39;&#60;&#62;&#160;&#169;&#174;&#710;&#732;", "\"&'<> \u00A9\u00AE^~"},
        {"&#8211;&#8212;&#8216;&#8217;&#8218;&#8220;&#8221;&#8364;&#8482;&#8240;",
         "-\u2014\u2018\u2019\u201A\u201C\u201D\u20AC\u2122\u2030"},
        // An escaped entity is decoded once: it stays an entity's text.
        {"&amp;lt;script&amp;gt;", "&lt;script&gt;"},
        {"&amp;quot;", "&quot;"},
        {"&amp;amp;", "&amp;"},
        {"&#38;lt;", "&lt;"},
        // Unknown, upper-case and hexadecimal entities stay.
        {"&AMP; &Lt; &#x3C; &hellip; &amp", "&AMP; &Lt; &#x3C; &hellip; &amp"},
        {"&&amp;&", "&&&"},
    };
    for (const auto& c : cases) EXPECT_EQ(KDString::stringReplacingHtmlSpecialCharacters(c.in), c.out) << c.in;
}

// The same removal as a repeated search for "<[^>]+>" from the start.
std::string StripByRegex(std::string s) {
    // At least one character is needed between the brackets, so "<>" is no tag. "[^>]" also takes
    // "<" and line breaks. The expression is static so that it is compiled once for the many calls
    // below.
    static const std::regex tag("<[^>]+>");
    // The match refers into the string that the loop erases from. Position and length are taken
    // before the erase, and the next search fills the match again.
    std::smatch m;
    while (std::regex_search(s, m, tag)) s.erase(size_t(m.position(0)), size_t(m.length(0)));
    return s;
}

TEST(KDStringTest, TagStripping) {
    // A tag runs from the first "<" to the next ">", whatever lies between. "<<b>>" loses "<<b>"
    // and keeps ">", and "<a<b>c>" loses "<a<b>" and keeps "c>". A "<" that is never closed stays.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<b>word</b>", "word"},
        {"a <span class=\"x\">b</span> c", "a b c"},
        {"<>kept<>", "<>kept<>"},
        {"<<b>>", ">"},
        {"<a<b>c>", "c>"},
        {"x < y", "x < y"},
        {"<br\n/>line", "line"},
        {"<p>\xE4\xB8\xAD</p>", "\xE4\xB8\xAD"},
    };
    // The regular expression is checked against the same table, so that it can be relied on as the
    // reference for the random texts.
    for (const auto& c : cases) {
        EXPECT_EQ(KDString::stringByStrippingHTMLTags(c.in), c.out) << c.in;
        EXPECT_EQ(StripByRegex(c.in), c.out) << c.in;
    }
    // Random texts over the interesting characters agree with the regular expression.
    std::mt19937 rng(18);
    // The array also holds a terminating zero; taking the remainder by 5 keeps that out of the
    // texts. The fixed seed gives the same texts on each run.
    const char alphabet[] = "<>ab ";
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        // Lengths run from 0 to 11, so the empty text is among them.
        const int n = int(rng() % 12);
        for (int i = 0; i < n; ++i) s += alphabet[rng() % 5];
        EXPECT_EQ(KDString::stringByStrippingHTMLTags(s), StripByRegex(s)) << s;
    }
}

TEST(KDStringTest, FileNameCharacters) {
    // Each of the nine characters becomes one underscore, so the length stays the same. Different
    // names can therefore end up equal.
    EXPECT_EQ(KDString::stringReplacingInvlidFileNameCharacters("a\\b:c*d?e\"f<g>h|i/j"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(KDString::stringReplacingInvlidFileNameCharacters("fine name.txt"), "fine name.txt");
}

// The search goes on after the end of each match: "aaaa" has matches at 0 and 2, while "aaa" has
// one at 0 and a single letter left. An empty pattern counts 0.
TEST(KDStringTest, CountOccurrencesDoNotOverlap) {
    EXPECT_EQ(KDString::countOccurencesOf(u"abab", u"ab", 0), 2u);
    EXPECT_EQ(KDString::countOccurencesOf(u"aaaa", u"aa", 0), 2u);
    EXPECT_EQ(KDString::countOccurencesOf(u"aaa", u"aa", 0), 1u);
    EXPECT_EQ(KDString::countOccurencesOf(u"AbaB", u"ab", 0), 0u);
    EXPECT_EQ(KDString::countOccurencesOf(u"AbaB", u"ab", kKDCaseInsensitiveSearch), 2u);
    EXPECT_EQ(KDString::countOccurencesOf(u"abc", u"", 0), 0u);
}

TEST(KDStringTest, CharacterClasses) {
    // The rows sit on the edges of the ranges: U+9FBB is the last of its block to count as CJK and
    // U+9FBC is already outside. The classes overlap, since Hangul is both CJK and Korean, and
    // some units belong to none.
    const struct {
        char16_t unit;
        bool cjk, thai, korean, alphabet, symbol, invalid;
    } cases[] = {
        {0x3002, false, false, false, false, true, false},   // ideographic full stop
        {0x30FB, true, false, false, false, false, false},   // katakana middle dot
        {0x4E00, true, false, false, false, false, false},
        {0x9FBB, true, false, false, false, false, false},
        {0x9FBC, false, false, false, false, false, false},
        {0xAC00, true, false, true, false, false, false},
        {0x1100, true, false, true, false, false, false},
        {0x0E01, false, true, false, false, false, false},
        {u'0', false, false, false, false, false, false},
        {u'9', false, false, false, true, false, false},
        {u'z', false, false, false, true, false, false},
        {u' ', false, false, false, false, true, false},
        {0xFF01, false, false, false, false, true, false},
        {0xFF21, false, false, false, false, false, false},  // full-width A: neither
        {0xFFFF, false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KDString::isCJKCharacter(c.unit), c.cjk) << std::hex << int(c.unit);
        EXPECT_EQ(KDString::isThaiCharacter(c.unit), c.thai) << std::hex << int(c.unit);
        EXPECT_EQ(KDString::isKoreanCharacter(c.unit), c.korean) << std::hex << int(c.unit);
        EXPECT_EQ(KDString::isAlphabetCharacter(c.unit), c.alphabet) << std::hex << int(c.unit);
        EXPECT_EQ(KDString::isSymbolCharacter(c.unit), c.symbol) << std::hex << int(c.unit);
        EXPECT_EQ(KDString::isInvalidCharacter(c.unit), c.invalid) << std::hex << int(c.unit);
    }
    // One matching unit is enough for the whole text, and an empty text has none.
    EXPECT_TRUE(KDString::isCJK(u"abc\u4E2D"));
    EXPECT_FALSE(KDString::isCJK(u""));
    EXPECT_TRUE(KDString::isThai(u"x\u0E01"));
    EXPECT_TRUE(KDString::hasKorean(u"\uD55C"));
    EXPECT_TRUE(KDString::hasJapanese(u"\u3042"));
    // A Chinese character alone is not taken as Japanese; the text that passes contains kana.
    EXPECT_FALSE(KDString::hasJapanese(u"\u4E2D"));
    EXPECT_TRUE(KDString::hasInvalidCharacter(std::u16string(1, char16_t(0xFFFF))));
}

TEST(KDStringTest, EmailGuidAndUrlPatterns) {
    // The last part of the address may have from 1 to 23 letters: the third address ends in 23,
    // and the refused one below ends in 24.
    for (const char* yes : {"a.b_c%d+e-f@example.co.uk", "x@y.z", "user@host-1.abcdefghijklmnopqrstuvw"})
        EXPECT_TRUE(KDString::isEmail(yes)) << yes;
    // The refusals are a missing name, no dot, an empty host label, a digit in the last part, a
    // space, a second "@", a last part that is too long, and an empty text.
    for (const char* no : {"@x.com", "a@b", "a@.com", "a@b.c1", "a b@c.com", "a@b@c.com",
                           "user@host.abcdefghijklmnopqrstuvwx", ""})
        EXPECT_FALSE(KDString::isEmail(no)) << no;
    // Either brace may be present without the other, and upper and lower case digits both pass.
    for (const char* yes : {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}",
                            "{6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430c8}"})
        EXPECT_TRUE(KDString::isGUID(yes)) << yes;
    // The second text has the usual 36 characters but lacks the first hyphen, so length alone does
    // not decide. Two opening braces are one too many.
    for (const char* no : {"6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b8109dad-11d1-80b4-00c04fd430c8x",
                           "gba7b810-9dad-11d1-80b4-00c04fd430c8", "{{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"})
        EXPECT_FALSE(KDString::isGUID(no)) << no;
    for (const char* yes : {"http://example.com", "https://www.example.com:8080/path/to?q=1&r=2#top",
                            "http://a.b/", "http://host|x", "https://dict.example.org/word(s)@x"})
        EXPECT_TRUE(KDString::isURL(yes)) << yes;
    // These fail for another scheme, a host without a dot, a colon without a port number, a space
    // in the path, no scheme, and a letter straight after the port.
    for (const char* no : {"ftp://example.com", "http://localhost", "http://a.b:/x", "http://a.b/x y",
                           "example.com", "http://a.b:80x"})
        EXPECT_FALSE(KDString::isURL(no)) << no;
}

// The options are bits: 1 converts letters and 2 converts symbols and the space, so 3 does both.
// Empty input gives nullopt and not an empty text.
TEST(KDStringTest, WidthShaping) {
    EXPECT_EQ(*KDString::semiShapedStringWithOptions(u"\uFF21\uFF22\uFF01", 1), u"AB\uFF01");
    EXPECT_EQ(*KDString::semiShapedStringWithOptions(u"\uFF21\uFF22\uFF01", 3), u"AB!");
    EXPECT_EQ(*KDString::semiShapedStringWithOptions(u"a\u3000b", 2), u"a b");
    EXPECT_EQ(*KDString::semiShapedStringWithOptions(u"a\u3000b", 1), u"a\u3000b");
    EXPECT_EQ(*KDString::fullShapedStringWithOptions(u"a b", 2), u"a\u3000b");
    EXPECT_EQ(*KDString::fullShapedStringWithOptions(u"a b", 1), u"\uFF41 \uFF42");
    // Full-width forms lie 0xFEE0 above ASCII: 0x21 becomes 0xFF01 and 0x7E becomes 0xFF5E. The
    // space does not follow this rule and maps to U+3000.
    EXPECT_EQ(*KDString::fullShapedStringWithOptions(u"!9~", 3), u"\uFF01\uFF19\uFF5E");
    EXPECT_FALSE(KDString::semiShapedStringWithOptions(u"", 3));
    EXPECT_FALSE(KDString::fullShapedStringWithOptions(u"", 3));
}

// The two directions do not undo each other. U+767C and U+9AEE both simplify to U+53D1, which goes
// back to U+767C alone, so a text converted there and back may differ from the original.
TEST(KDStringTest, TraditionalAndSimplifiedTables) {
    const struct {
        char16_t from, to;
    } traditional[] = {{0x56FD, 0x570B}, {0x53D1, 0x767C}, {0x540E, 0x5F8C}, {0x91CC, 0x88E1},
                       {0x4E3A, 0x70BA}, {0x53F0, 0x53F0}, {0x4E00, 0x4E00}},
      simplified[] = {{0x570B, 0x56FD}, {0x767C, 0x53D1}, {0x9AEE, 0x53D1}, {0x5F8C, 0x540E},
                      {0x88CF, 0x91CC}, {0x81FA, 0x53F0}, {0x4E00, 0x4E00}};
    for (const auto& r : traditional)
        EXPECT_EQ(*KDString::traditionalChineseString(std::u16string(1, r.from)), std::u16string(1, r.to))
            << std::hex << int(r.from);
    for (const auto& r : simplified)
        EXPECT_EQ(*KDString::simplifiedChineseString(std::u16string(1, r.from)), std::u16string(1, r.to))
            << std::hex << int(r.from);
    // Units outside U+4E00..U+9FA5 stay; the empty text gives nothing.
    EXPECT_EQ(*KDString::traditionalChineseString(u"ab\u9FA6"), u"ab\u9FA6");
    EXPECT_EQ(*KDString::simplifiedChineseString(u"\u570B\u767Cx"), u"\u56FD\u53D1x");
    EXPECT_FALSE(KDString::traditionalChineseString(u""));
}

TEST(KDStringTest, Utf8AndUtf16) {
    // The last character lies outside the basic plane: four bytes in UTF-8 and a surrogate pair in
    // UTF-16.
    EXPECT_EQ(KDString::Utf16("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"a\u4E2D\U0001F600");
    EXPECT_EQ(KDString::Utf8(u"a\u4E2D\U0001F600"), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
    // 0xC3 must be followed by a continuation byte, and 0x28 is none. The whole result is empty;
    // the valid "(" is not kept.
    EXPECT_EQ(KDString::Utf16("\xC3\x28"), u"");
}

TEST(KDStringTest, KanaConversions) {
    // The two scripts lie 0x60 apart: U+30A1 becomes U+3041 and U+30F6 becomes U+3096. U+30F7 has
    // no partner and stays.
    EXPECT_EQ(*KDString::hiraganaString(u"\u30A1\u30AB\u30F6\u30F7"), u"\u3041\u304B\u3096\u30F7");
    EXPECT_EQ(*KDString::katakanaString(u"\u3041\u304B\u3096\u3097"), u"\u30A1\u30AB\u30F6\u3097");
    EXPECT_FALSE(KDString::hiraganaString(u""));
}

TEST(KDStringTest, HexBytesAndDataText) {
    // Digits are read in pairs, in either case. The last digit has no partner and is dropped, so a
    // single digit gives no bytes.
    EXPECT_EQ(KDString::hexToData("0aFF1"), (std::vector<uint8_t>{0x0A, 0xFF}));
    EXPECT_EQ(KDString::hexToData("a"), std::vector<uint8_t>{});
    EXPECT_EQ(KDString::hexToData("01zz02"), (std::vector<uint8_t>{0x01}));  // stops at a pair that is not hex
    // Each byte is written as two upper-case digits, with a leading zero where needed.
    EXPECT_EQ(KDString::stringWithData({0x01, 0xAB}), "01AB");
    EXPECT_EQ(KDString::stringWithData({}), "");
}

TEST(KDStringTest, TrimmingNewLinesAndFormatting) {
    // Trimming also removes the ideographic and the no-break space at the ends, while the space
    // between the words stays.
    EXPECT_EQ(KDString::stringByTrimmingUnvisibleChar(" \t\r\n\u3000word one\u00A0\n"), "word one");
    EXPECT_EQ(KDString::stringByTrimmingUnvisibleChar("   "), "");
    // Carriage return and line feed are replaced separately, so a CR LF pair leaves two spaces.
    EXPECT_EQ(KDString::stringByReplacingNewLine("a\r\nb\nc"), "a  b c");
    EXPECT_EQ(KDString::stringWithPoint(1, 2.5), "(x:1.000000 y:2.500000)");
    EXPECT_EQ(KDString::stringWithRect(1, 2, 3, 4), "(x:1.000000 y:2.000000 w:3.000000 h:4.000000)");
    EXPECT_EQ(KDString::stringWithSize(3, 4), "(w:3.000000 h:4.000000)");
    EXPECT_EQ(KDString::stringWithInteger(-42), "-42");
}

// Runs of digits compare by value, so 2 comes before 10 and "007" equals "7". Case is ignored, and
// a text comes before a longer one that begins with it. A result of 0 therefore does not mean
// identical texts.
TEST(KDStringTest, UnicodeCompare) {
    EXPECT_EQ(KDString::unicodeCompare(u"file2", u"file10"), -1);
    EXPECT_EQ(KDString::unicodeCompare(u"File10", u"file10"), 0);
    EXPECT_EQ(KDString::unicodeCompare(u"b", u"A"), 1);
    EXPECT_EQ(KDString::unicodeCompare(u"a", u"ab"), -1);
    EXPECT_EQ(KDString::unicodeCompare(u"x007", u"x7"), 0);
}

TEST(KDStringTest, GuidFormat) {
    const std::string a = KDString::GUID(), b = KDString::GUID();
    // This must stop the test on failure, because the next line reads positions up to 23.
    ASSERT_EQ(a.size(), 36u);
    for (size_t pos : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[pos], '-');  // positions 9, 14, 19, 24 counted from 1
    for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') << a;
    EXPECT_TRUE(KDString::isGUID(a));
    EXPECT_NE(a, b);
}

TEST(KDStringTest, ComposedCharacters) {
    // e + combining acute, a surrogate pair, CR LF, x.
    const std::u16string text = u"e\u0301\U0001F600\r\nx";
    // The text has 7 code units but 4 composed characters, starting at units 0, 2, 4 and 6.
    // Despite the method names, the indexes below count composed characters and UTF-16 units.
    EXPECT_EQ(KDString::characterCount(text), 4u);
    EXPECT_EQ(KDString::rangeOfStringAtUTF32Index(text, 1), (KDRange{2, 2}));
    // The index equals the count and is already out of range.
    EXPECT_EQ(KDString::rangeOfStringAtUTF32Index(text, 4), (KDRange{kNSNotFound, 0}));
    // Characters 1 and 2 are the surrogate pair and CR LF, two units each, so the range is 4 units
    // from unit 2.
    EXPECT_EQ(KDString::utf8RangeFromUTF32Range(text, {1, 2}), (KDRange{2, 4}));
    // An empty range keeps its position: character 2 starts at unit 4.
    EXPECT_EQ(KDString::utf8RangeFromUTF32Range(text, {2, 0}), (KDRange{4, 0}));
    EXPECT_EQ(*KDString::substringWithUTF32Range(text, {0, 1}), u"e\u0301");
    // Only one character is left from index 3. The range is refused and not shortened to fit.
    EXPECT_EQ(KDString::utf8RangeFromUTF32Range(text, {3, 2}), (KDRange{kNSNotFound, 0}));
    EXPECT_FALSE(KDString::substringWithUTF32Range(text, {5, 0}));
    // Unit 3 is the second half of the surrogate pair and still belongs to character 1. Unit 7 is
    // the length of the text, hence the -1.
    EXPECT_EQ(KDString::utf32IndexFromUTF8Index(text, 3), 1);
    EXPECT_EQ(KDString::utf32IndexFromUTF8Index(text, 6), 3);
    EXPECT_EQ(KDString::utf32IndexFromUTF8Index(text, 7), -1);
    // Whole composed characters change places even when their lengths differ: "e" with its accent
    // is two units and "x" is one, so the middle part shifts.
    EXPECT_EQ(*KDString::swapedStringFromIndex(text, 0, 3), u"x\U0001F600\r\ne\u0301");
    EXPECT_FALSE(KDString::swapedStringFromIndex(text, 0, 4));
    // A Thai composed character advances the count by its code units.
    const std::u16string thai = u"\u0E01\u0E34a";  // ko kai + sara i (a mark), then a
    EXPECT_EQ(KDString::characterCount(thai), 2u);
    // The letter "a" is the second of two characters, yet the answer is 2 and not 1, because the
    // Thai character before it adds its two units.
    EXPECT_EQ(KDString::utf32IndexFromUTF8Index(thai, 2), 2);
}

// The table name is the file name without its extension. A key missing from the table comes back
// unchanged, so a caller gets text to show in either case.
TEST(KDStringTest, LocalizedFromABundle) {
    TempFolder dir;
    TempFolder::Write(dir / "KDDictionaryTranslationController.strings",
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>MLS_DictionaryNoResult</key>"
                      "<string>No result</string></dict></plist>");
    lexiscope::platform::Bundle bundle(dir.path(), {});
    EXPECT_EQ(KDString::localizedFromTable("MLS_DictionaryNoResult", "KDDictionaryTranslationController", bundle),
              "No result");
    EXPECT_EQ(KDString::localizedFromTable("MLS_Other", "KDDictionaryTranslationController", bundle), "MLS_Other");
    // A key the main bundle's table does not have answers the key.
    EXPECT_EQ(KDString::localized("MLS_NoSuchKey"), "MLS_NoSuchKey");
}

}  // namespace
