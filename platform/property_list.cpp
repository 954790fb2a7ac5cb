// XML property lists: writer, a reader of the form the writer produces, and
// a strict reader over libxml2 for everything else.
#include "platform/property_list.h"

#include <glib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/xml_library.h"

namespace lexiscope::platform {
namespace {

// ---- Dates as "YYYY-MM-DDTHH:MM:SS[.ffffff]Z" -------------------------------

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February belong to the year before. 1970-01-01 becomes year 1969, month index 10.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted first to get the
    // floor: year -1 falls in era -1 as year 399, and yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Turns the month index into days before that month: March gives 0, April 31. The -3 wraps in
    // unsigned arithmetic and the sum comes out right.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the distance from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 the sum is 4 * 146097 + 135080 = 719468, so the result is 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same eras and March-based years. Day 0 gives era 4, day
// 135080 of the era, year 369, day 306 of the year, month index 10, and so 1970-01-01.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Leap days are taken out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

// Rounds toward minus infinity where C++ rounds toward zero, so the remainders in FormatIsoDate
// are not negative for times before 1970.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string FormatIsoDate(PlistDate date) {
    // One microsecond before 1970 splits into second -1 and 999999 microseconds, then day -1 and
    // second 86399, and is written as 1969-12-31T23:59:59.999999Z.
    const int64_t seconds = FloorDiv(date.microseconds, kMicrosPerSecond);
    const int64_t micros = date.microseconds - seconds * kMicrosPerSecond;
    const int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const int64_t secOfDay = seconds - days * kSecondsPerDay;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02u-%02uT%02d:%02d:%02d", y, m, d,
                          int(secOfDay / 3600), int(secOfDay / 60 % 60), int(secOfDay % 60));
    std::string text(buf, size_t(n));
    // The fraction is left out for whole seconds and otherwise has six digits, so 500000
    // microseconds become ".500000".
    if (micros != 0) {
        std::snprintf(buf, sizeof buf, ".%06d", int(micros));
        text += buf;
    }
    return text + "Z";
}

bool ParseDigits(std::string_view s, size_t pos, size_t count, int64_t* out) {
    // The bounds are checked before any read, and *out is set only on success.
    if (pos + count > s.size()) return false;
    int64_t v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

bool ParseIsoDate(std::string_view s, PlistDate* out) {
    int64_t y, mo, d, h, mi, se;
    // The length test comes first because the fixed positions up to index 19 are read without
    // further checks. The || chain stops at the first mismatch, so the fields below are used only
    // when all six were parsed.
    if (s.size() < 20 || !ParseDigits(s, 0, 4, &y) || s[4] != '-' || !ParseDigits(s, 5, 2, &mo) ||
        s[7] != '-' || !ParseDigits(s, 8, 2, &d) || s[10] != 'T' || !ParseDigits(s, 11, 2, &h) ||
        s[13] != ':' || !ParseDigits(s, 14, 2, &mi) || s[16] != ':' || !ParseDigits(s, 17, 2, &se))
        return false;
    // ParseDigits takes no sign, so the time fields need no lower bound. Second 60 is let through
    // for leap seconds and counts as the start of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
    size_t pos = 19;
    int64_t micros = 0;
    if (s[pos] == '.') {
        ++pos;
        size_t digits = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits after the sixth are read but dropped: ".1234567" gives 123456. Shorter
            // fractions are padded below, so ".5" gives 500000.
            if (digits < 6) micros = micros * 10 + (s[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return false;
        for (; digits < 6; ++digits) micros *= 10;
    }
    // Exactly one character, the "Z", may remain. The length is compared first, so s[pos] is not
    // read when the text ends after the fraction.
    if (pos + 1 != s.size() || s[pos] != 'Z') return false;
    const int64_t days = DaysFromCivil(y, unsigned(mo), unsigned(d));
    out->microseconds = ((days * kSecondsPerDay) + h * 3600 + mi * 60 + se) * kMicrosPerSecond + micros;
    return true;
}

// ---- Writer -----------------------------------------------------------------

bool IsXmlSafeText(std::string_view s) {
    // The length is passed because a string_view need not end in NUL; with a length given, GLib
    // also refuses a NUL inside the text.
    if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return false;
    // The bytes are taken as unsigned, as those of a multi-byte character would compare below 0x20
    // where char is signed.
    for (unsigned char c : s)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

// Escaping ">" keeps "]]>" out of the text, which XML forbids there. A carriage return is written
// as a reference because a parser turns a raw one into a line feed.
void AppendEscaped(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
}

void Indent(std::string& out, int depth) { out.append(size_t(depth), '\t'); }

// Writes one value as whole lines: its own indentation first, a newline last. Containers recurse
// with depth + 1. Neither the depth nor the characters are checked here; that is the work of
// Representable.
void WriteValue(std::string& out, const PlistValue& v, int depth) {
    Indent(out, depth);
    if (const bool* b = v.As<bool>()) {
        out += *b ? "<true/>\n" : "<false/>\n";
    } else if (const int64_t* i = v.As<int64_t>()) {
        out += "<integer>" + std::to_string(*i) + "</integer>\n";
    } else if (const double* r = v.As<double>()) {
        char buf[G_ASCII_DTOSTR_BUF_SIZE];
        out += "<real>";
        // g_ascii_dtostr writes a point as the decimal sign in any locale, which matches
        // g_ascii_strtod in LeafValue.
        out += g_ascii_dtostr(buf, sizeof buf, *r);
        out += "</real>\n";
    } else if (const std::string* s = v.As<std::string>()) {
        out += "<string>";
        AppendEscaped(out, *s);
        out += "</string>\n";
    } else if (const PlistData* d = v.As<PlistData>()) {
        gchar* b64 = g_base64_encode(d->data(), d->size());
        out += "<data>";
        out += b64;
        out += "</data>\n";
        g_free(b64);
    } else if (const PlistDate* t = v.As<PlistDate>()) {
        out += "<date>" + FormatIsoDate(*t) + "</date>\n";
    } else if (const PlistArray* a = v.As<PlistArray>()) {
        if (a->empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const PlistValue& e : *a) WriteValue(out, e, depth + 1);
        Indent(out, depth);
        out += "</array>\n";
    } else if (const PlistDict* m = v.As<PlistDict>()) {
        if (m->empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, e] : *m) {
            // The key is indented here, while WriteValue indents the value, so both stand one
            // level below their dict.
            Indent(out, depth + 1);
            out += "<key>";
            AppendEscaped(out, key);
            out += "</key>\n";
            WriteValue(out, e, depth + 1);
        }
        Indent(out, depth);
        out += "</dict>\n";
    }
}

// Counts depth as both readers do: the top value is 0 and a value at exactly kMaxPropertyListDepth
// still passes. Kinds without text or children need no check of their own and reach the final
// true.
bool Representable(const PlistValue& v, int depth) {
    if (depth > kMaxPropertyListDepth) return false;
    if (const std::string* s = v.As<std::string>()) return IsXmlSafeText(*s);
    if (const PlistArray* a = v.As<PlistArray>()) {
        for (const PlistValue& e : *a)
            if (!Representable(e, depth + 1)) return false;
    }
    if (const PlistDict* m = v.As<PlistDict>()) {
        for (const auto& [key, e] : *m)
            if (!IsXmlSafeText(key) || !Representable(e, depth + 1)) return false;
    }
    return true;
}

// ---- Reader -----------------------------------------------------------------

struct DocFree {
    // unique_ptr does not call this for a null document, and a document exists only after Xml()
    // gave a library, so the pointer is not tested again.
    void operator()(xmlDoc* d) const { Xml()->FreeDoc(d); }
};

bool IsName(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Tells layout from content between elements: comments, processing instructions and white space
// are skipped, while any other text makes the caller fail.
bool IsIgnorable(const xmlNode* n) {
    if (n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) return true;
    if (n->type != XML_TEXT_NODE) return false;
    for (const xmlChar* p = n->content; p && *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
    return true;
}

// The character content of an element: text and CDATA children only.
bool TextOf(const xmlNode* element, std::string* out) {
    out->clear();
    // A comment may split the text into several nodes, which are joined: "ab", a comment and "cd"
    // read as "abcd".
    for (const xmlNode* c = element->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content) *out += reinterpret_cast<const char*>(c->content);
        } else if (c->type != XML_COMMENT_NODE) {
            return false;  // nested elements, entity references
        }
    }
    return true;
}

bool ParseInteger(const std::string& s, int64_t* out) {
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) i = 1;
    // Refuses the empty text and a lone sign. White space is not trimmed, so " 5" fails at the
    // digit test.
    if (i == s.size()) return false;
    uint64_t v = 0;
    // The magnitude is gathered unsigned, with room for one more on the negative side, so that
    // INT64_MIN can be read.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        const unsigned digit = unsigned(s[i] - '0');
        // Tests before multiplying, so v cannot overflow. With v at 922337203685477580 and a
        // positive number, digit 7 still fits, while digit 8 lowers the bound to
        // 922337203685477579 and is refused.
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

// The value of a leaf element other than true and false from its character
// content; none with the reason in *why for content the kind refuses or an
// unknown element name.
std::optional<PlistValue> LeafValue(std::string_view name, std::string&& text, const char** why) {
    // The reasons are string literals, so *why stays valid after the return.
    auto fail = [&](const char* reason) -> std::optional<PlistValue> {
        *why = reason;
        return std::nullopt;
    };
    if (name == "string") return PlistValue(std::move(text));
    if (name == "integer") {
        int64_t v;
        if (!ParseInteger(text, &v)) return fail("bad integer");
        return PlistValue(v);
    }
    if (name == "real") {
        // Needed because g_ascii_strtod consumes nothing from an empty text: the end test below
        // would then pass and give 0.
        if (text.empty()) return fail("empty real");
        char* end = nullptr;
        errno = 0;
        const double v = g_ascii_strtod(text.c_str(), &end);
        // The number must reach the end of the text, so "1.5x" is refused and not read as 1.5.
        if (end != text.c_str() + text.size()) return fail("bad real");
        return PlistValue(v);
    }
    if (name == "data") {
        std::string compact;
        // White space is dropped because base64 is often wrapped over lines. Other foreign
        // characters are refused here, since g_base64_decode would skip them silently.
        for (char c : text) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            if (!(g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=')) return fail("bad data");
            compact += c;
        }
        // Padding is required: "TQ==" passes, "TQ" does not.
        if (compact.size() % 4 != 0) return fail("bad data length");
        gsize len = 0;
        guchar* bytes = g_base64_decode(compact.c_str(), &len);
        PlistData d(bytes, bytes + len);
        g_free(bytes);
        return PlistValue(std::move(d));
    }
    if (name == "date") {
        PlistDate d;
        if (!ParseIsoDate(text, &d)) return fail("bad date");
        return PlistValue(d);
    }
    return fail("unexpected element");
}

// ---- The writer's own form, read without an XML parser ----------------------
//
// Settings are read by every command, and an XML parser is a library to load.
// This reader takes only the form WritePropertyListXml produces: that XML
// declaration and plist element, the elements it writes with nothing but
// white space between them, and character content with the five predefined
// entities and "&#13;". Anything else (comments, CDATA, other references,
// attributes, control characters, a bare ">", text that is not UTF-8 or that
// XML forbids, a value the kind refuses, a duplicate key, deep nesting, a
// large file) makes it give up, and the libxml2 reader decides. Whatever it
// accepts, the libxml2 reader reads as the same value.

constexpr size_t kMaxOwnFormBytes = 1u << 20;  // well below libxml2's limits on one text

// A cursor over text it does not own, so the text must outlive the reader. Its methods move pos_
// forward as they match, and a failure in Text or Value ends the whole attempt without stepping
// back.
class OwnFormReader {
public:
    explicit OwnFormReader(std::string_view text) : s_(text) {}

    std::optional<PlistValue> Document() {
        // Matched byte for byte: a declaration with single quotes or other spacing goes to the
        // libxml2 reader.
        if (!Take("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) return std::nullopt;
        SkipSpace();
        if (!Take("<plist version=\"1.0\">")) return std::nullopt;
        SkipSpace();
        std::optional<PlistValue> value = Value(0);
        if (!value) return std::nullopt;
        SkipSpace();
        if (!Take("</plist>")) return std::nullopt;
        SkipSpace();
        if (pos_ != s_.size()) return std::nullopt;
        return value;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;

    // Moves the cursor only on a full match, so callers can try one literal after another at the
    // same place. As it advances by matched text alone, pos_ never passes the end, which compare
    // would answer with an exception.
    bool Take(std::string_view literal) {
        if (s_.compare(pos_, literal.size(), literal) != 0) return false;
        pos_ += literal.size();
        return true;
    }

    void SkipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    // Character content up to and including the end tag of `name`.
    bool Text(std::string_view name, std::string* out) {
        out->clear();
        bool closed = false;
        while (pos_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '<') {
                // Any other "<" gives up here, be it a nested element, a comment or CDATA.
                if (!Take("</" + std::string(name) + ">")) return false;
                closed = true;
                break;
            }
            if (c == '&') {
                static constexpr struct {
                    std::string_view reference;
                    char character;
                } kReferences[] = {{"&amp;", '&'}, {"&lt;", '<'},   {"&gt;", '>'},
                                   {"&quot;", '"'}, {"&apos;", '\''}, {"&#13;", '\r'}};
                bool known = false;
                for (const auto& r : kReferences) {
                    // Take has moved past the reference already, so its result is not looked at
                    // again: "&amp;lt;" yields the text "&lt;".
                    if (Take(r.reference)) {
                        *out += r.character;
                        known = true;
                        break;
                    }
                }
                if (!known) return false;
                continue;
            }
            // A bare '>' may close "]]>"; a raw carriage return is turned into a
            // line feed by an XML parser; other control characters are not XML.
            if (c == '>' || (c < 0x20 && c != '\t' && c != '\n')) return false;
            *out += char(c);
            ++pos_;
        }
        // The input ran out before the end tag.
        if (!closed) return false;
        // XML characters only: valid UTF-8 (no surrogates) without U+FFFE and U+FFFF.
        if (!g_utf8_validate(out->data(), gssize(out->size()), nullptr)) return false;
        return out->find("\xEF\xBF\xBE") == std::string::npos && out->find("\xEF\xBF\xBF") == std::string::npos;
    }

    std::optional<PlistValue> Value(int depth) {
        // Bounds the recursion, so deeply nested input cannot use up the stack.
        if (depth > kMaxPropertyListDepth) return std::nullopt;
        if (Take("<true/>")) return PlistValue(true);
        if (Take("<false/>")) return PlistValue(false);
        if (Take("<array/>")) return PlistValue(PlistArray());
        if (Take("<dict/>")) return PlistValue(PlistDict());
        if (Take("<array>")) {
            PlistArray a;
            SkipSpace();
            // The loop ends on broken input too: each turn reads a value or returns, and at the
            // end of the text no literal matches.
            while (!Take("</array>")) {
                std::optional<PlistValue> v = Value(depth + 1);
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
                SkipSpace();
            }
            return PlistValue(std::move(a));
        }
        if (Take("<dict>")) {
            PlistDict m;
            SkipSpace();
            while (!Take("</dict>")) {
                std::string key;
                if (!Take("<key>") || !Text("key", &key)) return std::nullopt;
                SkipSpace();
                std::optional<PlistValue> v = Value(depth + 1);
                if (!v) return std::nullopt;
                // emplace does not replace an existing entry, so a false `second` means a
                // duplicate key.
                if (!m.emplace(std::move(key), std::move(*v)).second) return std::nullopt;
                SkipSpace();
            }
            return PlistValue(std::move(m));
        }
        // The start tag is matched whole, so an empty element such as "<string/>" is left to the
        // libxml2 reader.
        for (std::string_view name : {"string", "integer", "real", "data", "date"}) {
            if (!Take("<" + std::string(name) + ">")) continue;
            std::string text;
            if (!Text(name, &text)) return std::nullopt;
            const char* why = nullptr;
            // The reason in why is dropped: after a failure here the libxml2 reader reads the text
            // again and reports its own.
            return LeafValue(name, std::move(text), &why);
        }
        return std::nullopt;
    }
};

// ---- Any XML property list, over libxml2 --------------------------------------

class Reader {
public:
    std::string error;

    std::optional<PlistValue> Value(const xmlNode* n, int depth) {
        if (depth > kMaxPropertyListDepth) return Fail("nesting too deep");
        std::string text;
        if (IsName(n, "dict")) return Dict(n, depth);
        if (IsName(n, "array")) {
            PlistArray a;
            for (const xmlNode* c = n->children; c; c = c->next) {
                if (IsIgnorable(c)) continue;
                auto v = Value(c, depth + 1);
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
            }
            return PlistValue(std::move(a));
        }
        if (IsName(n, "true") || IsName(n, "false")) {
            // Even white space counts as content here, so a boolean must be truly empty.
            if (!TextOf(n, &text) || !text.empty()) return Fail("content in a boolean");
            return PlistValue(IsName(n, "true"));
        }
        if (!TextOf(n, &text)) return Fail("unexpected content");
        // Stray text inside a container ends up here: for "abc" in an array, TextOf finds no
        // children and succeeds, and the node type gives it away.
        if (n->type != XML_ELEMENT_NODE) return Fail("unexpected element");
        const char* why = nullptr;
        std::optional<PlistValue> leaf = LeafValue(reinterpret_cast<const char*>(n->name), std::move(text), &why);
        if (!leaf) return Fail(why);
        return leaf;
    }

private:
    std::optional<PlistValue> Fail(const char* why) {
        // The first reason is kept, so the message names the fault that stopped the reading.
        if (error.empty()) error = why;
        return std::nullopt;
    }

    // Walks the children as pairs, a key and then its value, with ignorable nodes allowed before,
    // between and after them.
    std::optional<PlistValue> Dict(const xmlNode* n, int depth) {
        PlistDict m;
        const xmlNode* c = n->children;
        while (c) {
            if (IsIgnorable(c)) {
                c = c->next;
                continue;
            }
            std::string key;
            if (!IsName(c, "key") || !TextOf(c, &key)) return Fail("expected a key");
            c = c->next;
            while (c && IsIgnorable(c)) c = c->next;
            if (!c) return Fail("key without a value");
            auto v = Value(c, depth + 1);
            if (!v) return std::nullopt;
            if (!m.emplace(std::move(key), std::move(*v)).second) return Fail("duplicate key");
            c = c->next;
        }
        return PlistValue(std::move(m));
    }
};

}  // namespace

bool IsRepresentable(const PlistValue& value) { return Representable(value, 0); }

std::string WritePropertyListXml(const PlistValue& value) {
    // OwnFormReader::Document expects these two tags exactly. If they change here alone, each file
    // written takes the slower way through libxml2.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    WriteValue(out, value, 0);
    out += "</plist>\n";
    return out;
}

std::optional<PlistValue> ParsePropertyListXml(std::string_view text, std::string* error) {
    // A failure of the quick reader is not an error: nothing is written to *error, and the libxml2
    // reader decides. A text of exactly 1048576 bytes is still tried.
    if (text.size() <= kMaxOwnFormBytes)
        if (std::optional<PlistValue> value = OwnFormReader(text).Document()) return value;
    return ParsePropertyListXmlWithLibxml(text, error);
}

std::optional<PlistValue> ParsePropertyListXmlWithLibxml(std::string_view text, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<PlistValue> {
        // The caller may pass null when the reason is of no interest.
        if (error) *error = why;
        return std::nullopt;
    };
    if (text.size() > kMaxPropertyListBytes) return fail("file too large");
    if (text.empty()) return fail("empty file");
    const XmlLibrary* xml = Xml();
    if (!xml) return fail("no XML parser (libxml2 cannot be loaded)");
    // No network, no entity substitution, no DTD loading, no messages on stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    // Entity references stay nodes of their own without substitution, and TextOf refuses them. The
    // nodes used below belong to doc, so it must live until the value is built.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xml->ReadMemory(text.data(), int(text.size()), nullptr, "UTF-8", options));
    if (!doc) return fail("not well-formed XML");
    const xmlNode* root = xml->DocGetRootElement(doc.get());
    if (!root || !IsName(root, "plist")) return fail("no plist element");
    const xmlNode* top = nullptr;
    // Exactly one value may stand in the plist element, with white space, comments and processing
    // instructions around it.
    for (const xmlNode* c = root->children; c; c = c->next) {
        if (IsIgnorable(c)) continue;
        if (top) return fail("more than one top value");
        top = c;
    }
    if (!top) return fail("no top value");
    Reader reader;
    auto value = reader.Value(top, 0);
    // fail copies the message into *error while reader, which owns the string, is still alive.
    if (!value) return fail(reader.error.empty() ? "malformed" : reader.error.c_str());
    return value;
}

}  // namespace lexiscope::platform
