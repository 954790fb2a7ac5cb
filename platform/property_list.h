// Property-list values and their file form: the typed values the settings
// store keeps and the bundle's property-list resources hold, written and read
// as XML property lists (the open plist 1.0 format).
//
//   PlistValue                      a boolean, integer, real, string, data, date, array or dictionary
//   WritePropertyListXml            a value as the text of an XML property list
//   ParsePropertyListXml            the value of an XML property-list text, or a reason it was refused
//                                   (the writer's own form is read without an XML parser, anything
//                                   else through libxml2, with the same results)
//   ParsePropertyListXmlWithLibxml  the same, every text through libxml2
//   IsRepresentable                 whether a value survives a write and a read unchanged
//
// Notes:
//  1. The reader distrusts its input: it takes no network access, expands no
//     entities beyond the five predefined ones, refuses DTD-defined entities,
//     limits the nesting depth and the input size, and refuses any element or
//     text it does not expect.
//  2. Strings and keys must be valid UTF-8 without the control characters XML
//     cannot carry; a carriage return is written as a character reference so
//     the reader's line-end normalisation cannot turn it into a line feed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/date.h"

namespace lexiscope::platform {

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDict = std::map<std::string, PlistValue>;
using PlistData = std::vector<uint8_t>;

using PlistDate = Date;

struct PlistValue {
    using Storage = std::variant<bool, int64_t, double, std::string, PlistData, PlistDate, PlistArray, PlistDict>;
    Storage value;

    PlistValue() : value(false) {}
    PlistValue(bool b) : value(b) {}
    PlistValue(int v) : value(int64_t(v)) {}
    PlistValue(int64_t v) : value(v) {}
    PlistValue(double v) : value(v) {}
    PlistValue(const char* s) : value(std::string(s)) {}
    PlistValue(std::string s) : value(std::move(s)) {}
    PlistValue(PlistData d) : value(std::move(d)) {}
    PlistValue(PlistDate d) : value(d) {}
    PlistValue(PlistArray a) : value(std::move(a)) {}
    PlistValue(PlistDict d) : value(std::move(d)) {}

    // The number kinds of the platform's number class: boolean, integer, real.
    bool IsNumber() const {
        return std::holds_alternative<bool>(value) || std::holds_alternative<int64_t>(value) ||
               std::holds_alternative<double>(value);
    }
    template <class T> bool Is() const { return std::holds_alternative<T>(value); }
    template <class T> const T* As() const { return std::get_if<T>(&value); }

    friend bool operator==(const PlistValue&, const PlistValue&) = default;
};

// Largest property-list file the reader accepts.
constexpr size_t kMaxPropertyListBytes = 16u << 20;
// Deepest nesting of arrays and dictionaries the reader and writer accept.
constexpr int kMaxPropertyListDepth = 64;

// True when `value` can be written and read back unchanged: every string and
// key valid UTF-8 without NUL or other control characters except tab, line
// feed and carriage return, and nesting no deeper than kMaxPropertyListDepth.
bool IsRepresentable(const PlistValue& value);

// The XML property-list text of `value`. Call IsRepresentable first: a value
// that is not gives a text the reader refuses.
std::string WritePropertyListXml(const PlistValue& value);

// Parses an XML property list. Returns the value, or nullopt with a short
// reason in `*error` (when given) for anything malformed, oversized or unexpected.
std::optional<PlistValue> ParsePropertyListXml(std::string_view text, std::string* error);

// ParsePropertyListXml without its reader of the writer's own form: every
// text through libxml2. Both give the same value or the same reason.
std::optional<PlistValue> ParsePropertyListXmlWithLibxml(std::string_view text, std::string* error);

}  // namespace lexiscope::platform
