// KDString: the application's text operations: localised user-interface
// text, decoding of the HTML entities online dictionary pages carry, new
// GUIDs for imported dictionary folders, character-class tests, pattern
// tests, width shaping, Chinese script and kana conversions, formatting, and
// indexing by composed characters.
//
// Two text forms: operations that look at UTF-16 code units (the character
// tests, shaping, conversions, composed characters) take and answer
// std::u16string; the others take and answer UTF-8 std::string. Utf16 and
// Utf8 convert between them.
//
// Notes:
//  1. HTML entities are decoded in one pass over the text: each of the 40
//     known entities in the input is replaced once and the replacement is
//     never scanned again, so "&amp;lt;" becomes the text "&lt;", not "<".
//     The answer is plain text: whoever puts it into HTML escapes it.
//  2. Tag stripping removes, from the left, every "<...>" with at least one
//     character inside, again until none is left, as a repeated regular
//     expression search would, in linear time.
//  3. The Traditional and Simplified tables are generated from Unihan by
//     tools/gen_chinese_script_tables.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexiscope::platform {
class Bundle;
}

namespace lexiscope::foundation {

// The "not found" location and index.
inline constexpr size_t kNSNotFound = size_t(std::numeric_limits<int64_t>::max());

// A range of UTF-16 code units.
struct KDRange {
    size_t location = 0;
    size_t length = 0;
    friend bool operator==(const KDRange&, const KDRange&) = default;
};

// Search options of countOccurencesOf.
inline constexpr unsigned kKDCaseInsensitiveSearch = 1;
inline constexpr unsigned kKDLiteralSearch = 2;
// Shaping option bits.
inline constexpr unsigned kKDShapeLettersAndDigits = 1;
inline constexpr unsigned kKDShapeSymbolsAndSpace = 2;

struct KDString {
    // UTF-8 <-> UTF-16; invalid input gives the empty text.
    static std::u16string Utf16(std::string_view utf8);
    static std::string Utf8(std::u16string_view utf16);

    // Localised text: `key` in the main bundle's default table, a named table,
    // or a named table of another bundle; the key itself when there is no entry.
    static std::string localized(const std::string& key);
    static std::string localizedFromTable(const std::string& key, const std::string& table);
    static std::string localizedFromTable(const std::string& key, const std::string& table,
                                          const platform::Bundle& bundle);

    static std::string stringReplacingHtmlSpecialCharacters(std::string_view text);
    static std::string stringByStrippingHTMLTags(std::string_view text);
    // Backslash, ":", "*", "?", double quote, "<", ">", "|" and "/" each become "_".
    static std::string stringReplacingInvlidFileNameCharacters(std::string_view text);
    // Non-overlapping occurrences of `needle`, each search starting where the last match ended.
    static size_t countOccurencesOf(std::u16string_view text, std::u16string_view needle, unsigned options);

    static bool isCJK(std::u16string_view text);
    static bool isThai(std::u16string_view text);
    static bool hasKorean(std::u16string_view text);
    static bool hasInvalidCharacter(std::u16string_view text);
    static bool hasJapanese(std::u16string_view text);
    static bool isEmail(std::string_view text);
    static bool isGUID(std::string_view text);
    static bool isURL(std::string_view text);

    // Shaping and conversions: a new text when some unit changed, else the
    // text itself; nullopt for the empty text.
    static std::optional<std::u16string> semiShapedStringWithOptions(std::u16string_view text, unsigned options);
    static std::optional<std::u16string> fullShapedStringWithOptions(std::u16string_view text, unsigned options);
    static std::optional<std::u16string> traditionalChineseString(std::u16string_view text);
    static std::optional<std::u16string> simplifiedChineseString(std::u16string_view text);
    static std::optional<std::u16string> hiraganaString(std::u16string_view text);
    static std::optional<std::u16string> katakanaString(std::u16string_view text);

    // Bytes from pairs of hexadecimal digits; a trailing single character is
    // ignored; reading stops at the first pair that is not two hexadecimal digits.
    static std::vector<uint8_t> hexToData(std::string_view text);
    static std::string stringByTrimmingUnvisibleChar(std::string_view text);
    static std::string stringByReplacingNewLine(std::string_view text);
    // Case-insensitive, literal, numeric comparison: -1, 0 or 1.
    static int unicodeCompare(std::u16string_view a, std::u16string_view b);

    // A new UUID as 36 lower-case characters (8-4-4-4-12 hexadecimal digits).
    static std::string GUID();
    static std::string stringWithPoint(double x, double y);
    static std::string stringWithRect(double x, double y, double width, double height);
    static std::string stringWithSize(double width, double height);
    static std::string stringWithInteger(long value);
    static std::string stringWithData(const std::vector<uint8_t>& data);

    static bool isCJKCharacter(char16_t unit);
    static bool isThaiCharacter(char16_t unit);
    static bool isKoreanCharacter(char16_t unit);
    static bool isAlphabetCharacter(char16_t unit);
    static bool isInvalidCharacter(char16_t unit);
    static bool isSymbolCharacter(char16_t unit);

    // Composed characters (a base with its combining marks, a surrogate pair, CR LF).
    static size_t characterCount(std::u16string_view text);
    // The UTF-16 range of composed character `index`; {kNSNotFound, 0} past the end.
    static KDRange rangeOfStringAtUTF32Index(std::u16string_view text, size_t index);
    // The UTF-16 range covering composed characters [location, location + length);
    // {kNSNotFound, 0} when the range reaches past the end.
    static KDRange utf8RangeFromUTF32Range(std::u16string_view text, KDRange utf32Range);
    // The text of that range; nullopt when the range reaches past the end.
    static std::optional<std::u16string> substringWithUTF32Range(std::u16string_view text, KDRange utf32Range);
    // The composed-character index of a UTF-16 index, counting a Thai composed
    // character by its code units; -1 when the index is past the end.
    static int64_t utf32IndexFromUTF8Index(std::u16string_view text, size_t utf16Index);
    // The text with two composed characters exchanged; nullopt when an index is not below characterCount.
    static std::optional<std::u16string> swapedStringFromIndex(std::u16string_view text, size_t from, size_t to);
};

}  // namespace lexiscope::foundation
