// Text operations of the application: localisation, entities, tags,
// character classes, shaping, script conversions, composed characters.
#include "app/foundation/kd_string.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/bundle.h"

namespace lexiscope::foundation {
namespace {

// Implements the application's text operations as stateless functions over UTF-8 or UTF-16 input.
// Private helpers do the shared work and the KDString methods sit on top of them. The width, kana
// and Han conversions all go through ConvertUnits, which maps one code unit to one code unit. The
// composed-character methods all start from ComposedRanges, so they agree on where a character
// begins and ends. The only state kept between calls is the pair of Han tables, each filled on its
// first use and constant afterwards.
struct ScriptPair {
    char16_t from;
    char16_t to;
};
#include "app/foundation/chinese_script_tables.inc"

constexpr char16_t kHanFirst = 0x4E00;
constexpr char16_t kHanLast = 0x9FA5;
constexpr size_t kHanCount = kHanLast - kHanFirst + 1;  // 20,902
using HanTable = std::array<char16_t, kHanCount>;

// Builds a direct lookup table indexed by `unit - kHanFirst`. Every slot first maps to itself, so
// a character without a row converts to itself; the rows then overwrite their own slots. Each
// `row.from` must lie in kHanFirst..kHanLast, because the index is not checked. If two rows share
// a `from`, the later one wins.
template <size_t N>
HanTable BuildTable(const ScriptPair (&rows)[N]) {
    HanTable table;
    for (size_t i = 0; i < kHanCount; ++i) table[i] = char16_t(kHanFirst + i);
    for (const ScriptPair& row : rows) table[row.from - kHanFirst] = row.to;
    return table;
}

// The function-local static is built on the first call, and the language makes that initialisation
// thread-safe. The reference stays valid for later calls, so callers may hold it without copying
// some 20,000 entries.
const HanTable& TraditionalTable() {
    static const HanTable table = BuildTable(kTraditionalRows);
    return table;
}

const HanTable& SimplifiedTable() {
    static const HanTable table = BuildTable(kSimplifiedRows);
    return table;
}

// The 40 entities and their characters (UTF-8), all ending in ";".
struct Entity {
    // Each name ends in ";" and has no other ";", so no name is a prefix of another and the table
    // order does not affect which one matches.
    std::string_view name;
    std::string_view text;
};
constexpr Entity kEntities[] = {
    {"&quot;", "\""},        {"&amp;", "&"},          {"&apos;", "'"},         {"&lt;", "<"},
    {"&gt;", ">"},           {"&nbsp;", " "},         {"&copy;", "\u00A9"},    {"&reg;", "\u00AE"},
    {"&circ;", "^"},         {"&tilde;", "~"},        {"&ndash;", "-"},        {"&mdash;", "\u2014"},
    {"&lsquo;", "\u2018"},   {"&rsquo;", "\u2019"},   {"&sbquo;", "\u201A"},   {"&ldquo;", "\u201C"},
    {"&rdquo;", "\u201D"},   {"&euro;", "\u20AC"},    {"&trade;", "\u2122"},   {"&permil;", "\u2030"},
    {"&#34;", "\""},         {"&#38;", "&"},          {"&#39;", "'"},          {"&#60;", "<"},
    {"&#62;", ">"},          {"&#160;", " "},         {"&#169;", "\u00A9"},    {"&#174;", "\u00AE"},
    {"&#710;", "^"},         {"&#732;", "~"},         {"&#8211;", "-"},        {"&#8212;", "\u2014"},
    {"&#8216;", "\u2018"},   {"&#8217;", "\u2019"},   {"&#8218;", "\u201A"},   {"&#8220;", "\u201C"},
    {"&#8221;", "\u201D"},   {"&#8364;", "\u20AC"},   {"&#8482;", "\u2122"},   {"&#8240;", "\u2030"},
};

bool InRange(char16_t u, char16_t lo, char16_t hi) { return u >= lo && u <= hi; }

bool IsHex(char c) { return g_ascii_isxdigit(c); }

// Code points of a UTF-8 text; false when it is not valid UTF-8.
bool CodePoints(std::string_view text, std::vector<gunichar>* out) {
    // Validation has to come first: g_utf8_next_char and g_utf8_get_char assume well-formed input.
    // On failure `out` is left as it was.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return false;
    out->clear();
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
        out->push_back(g_utf8_get_char(p));
    return true;
}

// Works on Unicode properties, so letters and digits of any script count, not only ASCII ones.
// isURL relies on this to accept non-ASCII hosts and paths.
bool IsWordCharacter(gunichar c) {
    return g_unichar_isalnum(c) || g_unichar_ismark(c) || g_unichar_type(c) == G_UNICODE_CONNECT_PUNCTUATION;
}

bool IsUnvisible(gunichar c) {
    // Tab, line feed, carriage return and U+0085 are control characters in Unicode, not
    // separators, so the category test below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const GUnicodeType t = g_unichar_type(c);
    return t == G_UNICODE_SPACE_SEPARATOR || t == G_UNICODE_LINE_SEPARATOR || t == G_UNICODE_PARAGRAPH_SEPARATOR;
}

// The code point at unit i and how many units it takes.
gunichar UnitAt(std::u16string_view s, size_t i, size_t* units) {
    const char16_t u = s[i];
    // The bounds test precedes the read of `s[i + 1]`. For D83D DE00 the sum is 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600, taking two units.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        *units = 2;
        return 0x10000 + ((gunichar(u) - 0xD800) << 10) + (gunichar(s[i + 1]) - 0xDC00);
    }
    *units = 1;
    // A surrogate without its partner is returned as its own value with a length of one, so a scan
    // moves forward even over malformed UTF-16.
    return u;
}

// The end of the composed character that starts at unit i.
size_t ComposedEnd(std::u16string_view s, size_t i) {
    // CR LF is one character of two units and is returned at once, so marks after it are not
    // attached to it.
    if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') return i + 2;
    size_t units;
    UnitAt(s, i, &units);
    size_t j = i + units;
    while (j < s.size()) {
        const gunichar c = UnitAt(s, j, &units);
        if (!g_unichar_ismark(c) && c != 0x200D) break;  // combining marks and the zero-width joiner
        j += units;
    }
    return j;
}

// The ranges are in order, have no gaps, are at least one unit long and together cover the whole
// text. Callers depend on this: the end of range k is the start of range k + 1. An empty text
// gives an empty list.
std::vector<KDRange> ComposedRanges(std::u16string_view s) {
    std::vector<KDRange> ranges;
    for (size_t i = 0; i < s.size();) {
        const size_t end = ComposedEnd(s, i);
        ranges.push_back(KDRange{i, end - i});
        i = end;
    }
    return ranges;
}

// The text converted unit by unit (equal to the text when no unit changed); nullopt for the empty text.
template <class Convert>
std::optional<std::u16string> ConvertUnits(std::u16string_view text, Convert convert) {
    if (text.empty()) return std::nullopt;
    std::u16string out(text);
    for (char16_t& u : out) u = convert(u);
    return out;
}

}  // namespace

std::u16string KDString::Utf16(std::string_view utf8) {
    glong written = 0;
    gunichar2* units = g_utf8_to_utf16(utf8.data(), glong(utf8.size()), nullptr, &written, nullptr);
    // GLib returns null for malformed input, which becomes the empty text here, so a caller cannot
    // tell it from an empty input by the result alone.
    if (!units) return std::u16string();
    // `written` counts units without the terminator. The copy must be made before g_free, since
    // GLib allocated the buffer and the caller owns it.
    std::u16string out(reinterpret_cast<const char16_t*>(units), size_t(written));
    g_free(units);
    return out;
}

std::string KDString::Utf8(std::u16string_view utf16) {
    glong written = 0;
    gchar* bytes = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(utf16.data()), glong(utf16.size()), nullptr,
                                   &written, nullptr);
    if (!bytes) return std::string();
    std::string out(bytes, size_t(written));
    g_free(bytes);
    return out;
}

std::string KDString::localized(const std::string& key) { return platform::Bundle::Main().LocalizedString(key, ""); }

std::string KDString::localizedFromTable(const std::string& key, const std::string& table) {
    return platform::Bundle::Main().LocalizedString(key, table);
}

std::string KDString::localizedFromTable(const std::string& key, const std::string& table,
                                         const platform::Bundle& bundle) {
    return bundle.LocalizedString(key, table);
}

std::string KDString::stringReplacingHtmlSpecialCharacters(std::string_view text) {
    std::string out;
    // The longest replacement is three bytes and the shortest entity name four, so the output
    // never outgrows the input and this one reservation is enough.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            const std::string_view rest = text.substr(i);
            const Entity* found = nullptr;
            for (const Entity& e : kEntities) {
                // `substr` clamps at the end of the text, so a name longer than what remains
                // simply fails to compare. The match is case-sensitive.
                if (rest.substr(0, e.name.size()) == e.name) {
                    found = &e;
                    break;
                }
            }
            if (found) {
                out += found->text;  // never scanned again
                i += found->name.size();
                continue;
            }
        }
        // Reached for ordinary bytes and for an "&" that starts no known entity; both are copied
        // as they are.
        out += text[i++];
    }
    return out;
}

std::string KDString::stringByStrippingHTMLTags(std::string_view text) {
    std::string s(text);
    size_t from = 0;
    for (;;) {
        // A cut runs from the first "<" to the next ">", even with another "<" between them:
        // "a<b<c>d" becomes "ad". A "<" with no ">" after it stays in the text.
        const size_t open = s.find('<', from);
        if (open == std::string::npos) break;
        const size_t close = s.find('>', open + 1);
        if (close == std::string::npos) break;  // no match here or anywhere after
        if (close == open + 1) {                // "<>" is not a tag
            from = open + 1;
            continue;
        }
        // Nothing before `open` can match after the cut: keep searching from it.
        s.erase(open, close - open + 1);
        from = open;
    }
    return s;
}

std::string KDString::stringReplacingInvlidFileNameCharacters(std::string_view text) {
    std::string out(text);
    // The replaced characters are all ASCII, and ASCII bytes never occur inside a multi-byte UTF-8
    // sequence, so working byte by byte cannot split a character.
    for (char c : {'\\', ':', '*', '?', '"', '<', '>', '|', '/'}) std::replace(out.begin(), out.end(), c, '_');
    return out;
}

size_t KDString::countOccurencesOf(std::u16string_view text, std::u16string_view needle, unsigned options) {
    // The empty needle must be refused here: it would match at once and advance `i` by zero, so
    // the loop below would never end.
    if (needle.empty() || needle.size() > text.size()) return 0;
    const bool fold = options & kKDCaseInsensitiveSearch;
    auto same = [fold](char16_t a, char16_t b) {
        if (a == b) return true;
        // Half of a surrogate pair is not a character of its own, so surrogates match only when
        // identical. Folding is done per unit and never changes the length of a match.
        if (!fold || (a >= 0xD800 && a <= 0xDFFF) || (b >= 0xD800 && b <= 0xDFFF)) return false;
        return g_unichar_tolower(a) == g_unichar_tolower(b);
    };
    size_t count = 0;
    size_t i = 0;
    while (i + needle.size() <= text.size()) {
        size_t k = 0;
        while (k < needle.size() && same(text[i + k], needle[k])) ++k;
        if (k == needle.size()) {
            ++count;
            // Skipping the whole match keeps occurrences from overlapping: "aa" in "aaaa" matches
            // at 0 and 2 and counts 2, not 3.
            i += needle.size();
        } else {
            ++i;
        }
    }
    return count;
}

// One matching unit is enough for this test and the ones after it, so mixed text can satisfy
// several of them, and the empty text satisfies none.
bool KDString::isCJK(std::u16string_view text) { return std::any_of(text.begin(), text.end(), isCJKCharacter); }
bool KDString::isThai(std::u16string_view text) { return std::any_of(text.begin(), text.end(), isThaiCharacter); }
bool KDString::hasKorean(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), isKoreanCharacter);
}
bool KDString::hasInvalidCharacter(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), isInvalidCharacter);
}
bool KDString::hasJapanese(std::u16string_view text) {
    // Covers the hiragana and katakana blocks only; a text written purely in Han characters is not
    // reported as Japanese.
    return std::any_of(text.begin(), text.end(), [](char16_t u) { return InRange(u, 0x3040, 0x30FF); });
}

bool KDString::isEmail(std::string_view text) {
    // local@domain.tld: local of A-Z a-z 0-9 . _ % + -, domain of A-Z a-z 0-9 . -,
    // tld of 1 to 23 letters (after the last dot, as no tld letter is a dot).
    const size_t at = text.find('@');
    // Demands exactly one "@" with at least one character before it.
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) return false;
    for (char c : text.substr(0, at))
        if (!(g_ascii_isalnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-')) return false;
    const std::string_view rest = text.substr(at + 1);
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view tld = rest.substr(dot + 1);
    if (tld.empty() || tld.size() > 23) return false;
    for (char c : tld)
        if (!g_ascii_isalpha(c)) return false;
    for (char c : rest.substr(0, dot))
        if (!(g_ascii_isalnum(c) || c == '.' || c == '-')) return false;
    return true;
}

bool KDString::isGUID(std::string_view text) {
    if (!text.empty() && text.front() == '{') text.remove_prefix(1);
    if (!text.empty() && text.back() == '}') text.remove_suffix(1);
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The hyphen positions follow from groups of 8-4-4-4-12 digits: 8, then 8 + 1 + 4 = 13,
        // then 18 and 23.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !IsHex(text[i])) return false;
    }
    return true;
}

bool KDString::isURL(std::string_view text) {
    std::vector<gunichar> cp;
    if (!CodePoints(text, &cp)) return false;
    size_t k;
    auto startsWith = [&](const char* scheme) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (cp.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (cp[i] != gunichar(scheme[i])) return false;
        // `k` gets a value only when a scheme matches, and it is read only after one has, so the
        // check that returns false must stay ahead of that read.
        k = n;
        return true;
    };
    if (!startsWith("https://") && !startsWith("http://")) return false;
    const std::vector<gunichar> rest(cp.begin() + long(k), cp.end());
    const size_t n = rest.size();
    auto isPart = [](gunichar c) { return IsWordCharacter(c) || c == '-' || c == '|' || c == '_'; };
    auto isSeparator = [](gunichar c) { return c == '.' || c == '|' || c == '/'; };
    auto isTail = [](gunichar c) {
        // The `c < 0x80` test must come before the cast to char: U+2023 would otherwise be cut to
        // 0x23 and pass as "#".
        return IsWordCharacter(c) || (c < 0x80 && std::string_view("#!:.?+=&%-/()@").find(char(c)) != std::string_view::npos);
    };
    // tailFrom[p]: every code point from p on may follow the final slash.
    std::vector<bool> tailFrom(n + 1, true);
    // Filled from right to left so that each later tail check is a single lookup. Entry n stands
    // for the empty tail, which lets a final "/" pass and keeps index `p + 1` in range.
    for (size_t p = n; p-- > 0;) tailFrom[p] = tailFrom[p + 1] && isTail(rest[p]);
    // What may follow the host parts: nothing, ":digits", then nothing or "/" and a tail.
    auto afterParts = [&](size_t p) {
        if (p < n && rest[p] == ':') {
            size_t q = p + 1;
            while (q < n && g_unichar_isdigit(rest[q])) ++q;
            // A colon must be followed by at least one digit.
            if (q == p + 1) return false;
            p = q;
        }
        if (p == n) return true;
        return rest[p] == '/' && tailFrom[p + 1];
    };
    // Host parts: a run of part characters with at least one separator; try every end.
    bool sawSeparator = false;
    for (size_t end = 0; end < n; ++end) {
        if (!isPart(rest[end]) && !isSeparator(rest[end])) break;
        sawSeparator = sawSeparator || isSeparator(rest[end]);
        if (sawSeparator && afterParts(end + 1)) return true;
    }
    return false;
}

std::optional<std::u16string> KDString::semiShapedStringWithOptions(std::u16string_view text, unsigned options) {
    return ConvertUnits(text, [options](char16_t u) -> char16_t {
        // The ideographic space lies outside the FF01-FF5E block and has no fixed offset to ASCII,
        // so it is handled on its own.
        if (u == 0x3000) return (options & kKDShapeSymbolsAndSpace) ? u' ' : u;
        if (!InRange(u, 0xFF01, 0xFF5E)) return u;
        const bool alnum = InRange(u, 0xFF10, 0xFF19) || InRange(u, 0xFF21, 0xFF3A) || InRange(u, 0xFF41, 0xFF5A);
        const unsigned bit = alnum ? kKDShapeLettersAndDigits : kKDShapeSymbolsAndSpace;
        // FF01-FF5E mirrors ASCII 21-7E at a distance of 0xFEE0: 0xFF21 becomes 0x41, "A". A unit
        // whose class is not selected in `options` stays as it is.
        return (options & bit) ? char16_t(u - 0xFEE0) : u;
    });
}

std::optional<std::u16string> KDString::fullShapedStringWithOptions(std::u16string_view text, unsigned options) {
    return ConvertUnits(text, [options](char16_t u) -> char16_t {
        // The space must be caught before the offset rule: 0x20 + 0xFEE0 would be 0xFF00, not the
        // ideographic space 0x3000.
        if (u == u' ') return (options & kKDShapeSymbolsAndSpace) ? char16_t(0x3000) : u;
        if (!InRange(u, 0x21, 0x7E)) return u;
        const bool alnum = g_ascii_isalnum(char(u));
        const unsigned bit = alnum ? kKDShapeLettersAndDigits : kKDShapeSymbolsAndSpace;
        return (options & bit) ? char16_t(u + 0xFEE0) : u;
    });
}

std::optional<std::u16string> KDString::traditionalChineseString(std::u16string_view text) {
    const HanTable& table = TraditionalTable();
    // The range test guards the table index; kana, Latin letters, surrogates and Han characters
    // outside 4E00-9FA5 pass through. One character maps to one character, so the surrounding
    // words play no part in the choice.
    return ConvertUnits(text, [&table](char16_t u) { return InRange(u, kHanFirst, kHanLast) ? table[u - kHanFirst] : u; });
}

std::optional<std::u16string> KDString::simplifiedChineseString(std::u16string_view text) {
    const HanTable& table = SimplifiedTable();
    return ConvertUnits(text, [&table](char16_t u) { return InRange(u, kHanFirst, kHanLast) ? table[u - kHanFirst] : u; });
}

std::optional<std::u16string> KDString::hiraganaString(std::u16string_view text) {
    // The two kana blocks run in parallel 96 positions apart: 0x30A2 becomes 0x3042. Katakana
    // signs beyond 0x30F6, such as the long-vowel mark 0x30FC, are left alone.
    return ConvertUnits(text, [](char16_t u) { return InRange(u, 0x30A1, 0x30F6) ? char16_t(u - 96) : u; });
}

std::optional<std::u16string> KDString::katakanaString(std::u16string_view text) {
    return ConvertUnits(text, [](char16_t u) { return InRange(u, 0x3041, 0x3096) ? char16_t(u + 96) : u; });
}

std::vector<uint8_t> KDString::hexToData(std::string_view text) {
    std::vector<uint8_t> bytes;
    // Written as `i + 2 <= size` because `size - 2` would wrap around for texts shorter than two
    // characters. "4F6" gives the single byte 0x4F.
    for (size_t i = 0; i + 2 <= text.size(); i += 2) {
        if (!IsHex(text[i]) || !IsHex(text[i + 1])) break;
        bytes.push_back(uint8_t(g_ascii_xdigit_value(text[i]) * 16 + g_ascii_xdigit_value(text[i + 1])));
    }
    return bytes;
}

std::string KDString::stringByTrimmingUnvisibleChar(std::string_view text) {
    std::vector<gunichar> cp;
    // Text that is not valid UTF-8 cannot be walked by code point, so it is returned untrimmed.
    if (!CodePoints(text, &cp)) return std::string(text);
    size_t first = 0, last = cp.size();
    while (first < last && IsUnvisible(cp[first])) ++first;
    while (last > first && IsUnvisible(cp[last - 1])) --last;
    // Map code-point positions back to bytes.
    const char* begin = text.data();
    // `first` and `last` count code points, which can be one to four bytes long, so the byte
    // positions are found by walking. A text made only of trimmed characters ends with first ==
    // last and gives the empty string.
    for (size_t k = 0; k < first; ++k) begin = g_utf8_next_char(begin);
    const char* end = begin;
    for (size_t k = first; k < last; ++k) end = g_utf8_next_char(end);
    return std::string(begin, size_t(end - begin));
}

std::string KDString::stringByReplacingNewLine(std::string_view text) {
    std::string out(text);
    // Each character is replaced separately, so CR LF turns into two spaces and the byte length
    // does not change.
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// Orders texts the way people order numbered names: "file9" comes before "file10". A result of 0
// does not mean the texts are identical, since case and leading zeros are ignored: "A01" and "a1"
// compare equal.
int KDString::unicodeCompare(std::u16string_view a, std::u16string_view b) {
    auto isDigit = [](char16_t u) { return u >= u'0' && u <= u'9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Numeric: runs of digits compare by value.
            size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            // Leading zeros are skipped, but the last digit is always kept, so "0" and "00" both
            // reduce to one zero.
            size_t is = i, js = j;
            while (is + 1 < ie && a[is] == u'0') ++is;
            while (js + 1 < je && b[js] == u'0') ++js;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // are decided by their first differing digit. No number is ever computed, so long runs
            // cannot overflow.
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            for (; is < ie; ++is, ++js)
                if (a[is] != b[js]) return a[is] < b[js] ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        // Surrogates are compared by their raw unit value, as a lone half has no lower case.
        const gunichar x = (a[i] >= 0xD800 && a[i] <= 0xDFFF) ? a[i] : g_unichar_tolower(a[i]);
        const gunichar y = (b[j] >= 0xD800 && b[j] <= 0xDFFF) ? b[j] : g_unichar_tolower(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One text has run out with everything before it equal, so the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string KDString::GUID() {
    gchar* uuid = g_uuid_string_random();
    if (!uuid) return std::string();
    std::string text(uuid);
    g_free(uuid);
    // Fixes the letter case of the hexadecimal digits; the hyphens are unaffected.
    for (char& c : text) c = g_ascii_tolower(c);
    return text;
}

std::string KDString::stringWithPoint(double x, double y) {
    char buf[128];
    // %f prints six decimals: 1.5 and 2 give "(x:1.500000 y:2.000000)". The decimal mark follows
    // the C locale in force. snprintf cuts the text at the buffer size if the values are extremely
    // large.
    std::snprintf(buf, sizeof buf, "(x:%f y:%f)", x, y);
    return buf;
}

std::string KDString::stringWithRect(double x, double y, double width, double height) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "(x:%f y:%f w:%f h:%f)", x, y, width, height);
    return buf;
}

std::string KDString::stringWithSize(double width, double height) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(w:%f h:%f)", width, height);
    return buf;
}

std::string KDString::stringWithInteger(long value) { return std::to_string(value); }

std::string KDString::stringWithData(const std::vector<uint8_t>& data) {
    std::string out;
    // Two digits plus the terminator that snprintf writes.
    char hex[3];
    for (uint8_t b : data) {
        // The zero padding keeps every byte two characters wide, so 10 gives "0A" and hexToData
        // can read the result back.
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    return out;
}

// Tests one unit, so characters stored as surrogate pairs never match. The three ranges of
// isKoreanCharacter are all included here; a change to one list should keep that relation.
bool KDString::isCJKCharacter(char16_t u) {
    return InRange(u, 0x1100, 0x11FF) || InRange(u, 0x3040, 0x30FF) || InRange(u, 0x3100, 0x312F) ||
           InRange(u, 0x3130, 0x318F) || InRange(u, 0x31F0, 0x31FF) || InRange(u, 0x3400, 0x4DB5) ||
           InRange(u, 0x4E00, 0x9FBB) || InRange(u, 0xAC00, 0xD7AF) || InRange(u, 0xF900, 0xFA2D) ||
           InRange(u, 0xFA30, 0xFA6A) || InRange(u, 0xFA70, 0xFAD9) || InRange(u, 0xFF66, 0xFF9D) ||
           InRange(u, 0xFFA1, 0xFFDC);
}

bool KDString::isThaiCharacter(char16_t u) { return InRange(u, 0x0E00, 0x0E7F); }

bool KDString::isKoreanCharacter(char16_t u) {
    return InRange(u, 0x1100, 0x11FF) || InRange(u, 0x3130, 0x318F) || InRange(u, 0xAC00, 0xD7AF);
}

bool KDString::isAlphabetCharacter(char16_t u) {
    return InRange(u, u'1', u'9') || InRange(u, u'A', u'Z') || InRange(u, u'a', u'z');
}

bool KDString::isInvalidCharacter(char16_t u) { return u == 0xFFFF; }

// The ASCII ranges are the gaps around digits and letters, including the space, and FF01-FF0F and
// the three ranges from FF1A on begin with their full-width counterparts. The ideographic space
// 0x3000 is not included, as that range starts at 0x3001.
bool KDString::isSymbolCharacter(char16_t u) {
    return InRange(u, 0x0020, 0x002F) || InRange(u, 0x003A, 0x0040) || InRange(u, 0x005B, 0x0060) ||
           InRange(u, 0x007B, 0x007E) || InRange(u, 0x3001, 0x301F) || InRange(u, 0xFE10, 0xFE19) ||
           InRange(u, 0xFE30, 0xFE6B) || InRange(u, 0xFF01, 0xFF0F) || InRange(u, 0xFF1A, 0xFF20) ||
           InRange(u, 0xFF3B, 0xFF40) || InRange(u, 0xFF5B, 0xFF65) || InRange(u, 0xFFE9, 0xFFEE);
}

size_t KDString::characterCount(std::u16string_view text) { return ComposedRanges(text).size(); }

// Splits the whole text on each call, as the other composed-character methods do. A loop over all
// indexes therefore costs quadratic time.
KDRange KDString::rangeOfStringAtUTF32Index(std::u16string_view text, size_t index) {
    const std::vector<KDRange> ranges = ComposedRanges(text);
    if (index >= ranges.size()) return KDRange{kNSNotFound, 0};
    return ranges[index];
}

// Input counts composed characters and the answer counts UTF-16 units, whatever the method name
// suggests. For "e", U+0301, "x" the ranges are {0,2} and {2,1}, so {1,1} gives {2,1}.
KDRange KDString::utf8RangeFromUTF32Range(std::u16string_view text, KDRange utf32Range) {
    const std::vector<KDRange> ranges = ComposedRanges(text);
    const size_t s = utf32Range.location, n = utf32Range.length;
    // Subtracting after checking `s` avoids overflow in `s + n`. `s` may equal the character count
    // as long as `n` is 0, which gives an empty range at the end of the text.
    if (s > ranges.size() || n > ranges.size() - s) return KDRange{kNSNotFound, 0};
    // Uses the end of the previous character, because `ranges[s]` does not exist when `s` is the
    // character count.
    const size_t location = s == 0 ? 0 : ranges[s - 1].location + ranges[s - 1].length;
    g_debug("utf8Location:%zu", location);
    if (n == 0) return KDRange{location, 0};
    const KDRange& last = ranges[s + n - 1];
    g_debug("utf8Length:%zu", last.location + last.length - location);
    return KDRange{location, last.location + last.length - location};
}

std::optional<std::u16string> KDString::substringWithUTF32Range(std::u16string_view text, KDRange utf32Range) {
    const KDRange r = utf8RangeFromUTF32Range(text, utf32Range);
    // Must be tested before `substr`, which throws when the position is past the end. A valid
    // empty range gives an empty text, not nullopt.
    if (r.location == kNSNotFound) return std::nullopt;
    return std::u16string(text.substr(r.location, r.length));
}

int64_t KDString::utf32IndexFromUTF8Index(std::u16string_view text, size_t utf16Index) {
    int64_t counter = 0;
    for (const KDRange& r : ComposedRanges(text)) {
        const bool inside = utf16Index >= r.location && utf16Index < r.location + r.length;
        if (inside) return counter;  // a Thai composed character answers the same way
        // A Thai composed character adds its unit count, others add one. For U+0E01 U+0E31 "x",
        // unit 1 answers 0 and unit 2 answers 2, so after Thai text the answer is no longer an
        // index into ComposedRanges.
        counter += isThai(text.substr(r.location, r.length)) ? int64_t(r.length) : 1;
    }
    return -1;
}

std::optional<std::u16string> KDString::swapedStringFromIndex(std::u16string_view text, size_t from, size_t to) {
    const std::vector<KDRange> ranges = ComposedRanges(text);
    // Also covers the empty text, which has no valid index. Equal indexes are allowed and give the
    // text back.
    if (from >= ranges.size() || to >= ranges.size()) return std::nullopt;
    std::vector<std::u16string> pieces;
    // The two characters may differ in length, which would shift everything between them, so the
    // text is cut into pieces and joined again.
    for (const KDRange& r : ranges) pieces.emplace_back(text.substr(r.location, r.length));
    std::swap(pieces[from], pieces[to]);
    std::u16string out;
    for (const std::u16string& p : pieces) out += p;
    return out;
}

}  // namespace lexiscope::foundation
