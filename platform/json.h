// JSON reading for answers from web services: a bounded recursive-descent
// parser into a small value tree.
//
//   JsonValue      null, boolean, number, string, array or object (members in document order)
//   JsonLimits     the input size, nesting depth and value count a parse accepts
//   ParseJson      the value of a whole text, or nullopt
//
// Notes:
//  1. The input must be UTF-8 with one value and nothing but white space
//     around it (RFC 8259). Anything else, a truncated text included, gives
//     nullopt.
//  2. Limits are checked as the parser goes: the nesting depth bounds the
//     recursion, the value count bounds the memory a small text can ask for.
//  3. "\u" escapes are decoded to UTF-8; an unpaired surrogate becomes U+FFFD.
//  4. An object member whose key was seen before replaces the earlier value
//     where it stood, so each key appears once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexiscope::platform {

struct JsonMember;

struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<JsonValue> array;
    std::vector<JsonMember> object;  // in document order

    bool IsString() const { return kind == Kind::kString; }
    bool IsArray() const { return kind == Kind::kArray; }
    bool IsObject() const { return kind == Kind::kObject; }
    // The member `key` of an object; null when this is not an object or has no such member.
    const JsonValue* Find(std::string_view key) const;
    // The value at a dotted key path of objects ("a.b.c"); null when a step is missing.
    const JsonValue* AtPath(std::string_view path) const;
};

struct JsonMember {
    std::string first;  // the key
    JsonValue second;   // the value
};

struct JsonLimits {
    size_t maxBytes = size_t(4) << 20;
    int maxDepth = 64;
    size_t maxValues = size_t(1) << 20;
};

std::optional<JsonValue> ParseJson(std::string_view text, const JsonLimits& limits = {});

}  // namespace lexiscope::platform
