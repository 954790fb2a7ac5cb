// The bounded JSON parser.
#include "platform/json.h"

#include <glib.h>

#include <cmath>
#include <unordered_map>

namespace lexiscope::platform {
namespace {

// Stands in for a surrogate escape that has no partner; a lone surrogate has no valid UTF-8 form.
constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    // Six bytes is the room g_unichar_to_utf8 asks for; the code points passed here need at most
    // four.
    char buffer[6];
    const gint n = g_unichar_to_utf8(gunichar(c), buffer);
    out.append(buffer, size_t(n));
}

// One pass over the text with a single cursor, pos_. Each reader starts on the first character of
// its construct and, on success, leaves pos_ just past the last one. After a false the cursor and
// the output may be half-way, so callers give up at once and Document discards the partial value.
// An instance serves one Document call, as pos_ and values_ are not reset.
class Parser {
public:
    Parser(std::string_view text, const JsonLimits& limits) : text_(text), limits_(limits) {}

    std::optional<JsonValue> Document() {
        JsonValue value;
        SkipSpace();
        if (!Value(value, 0)) return std::nullopt;
        SkipSpace();
        // Catches leftovers that the value readers don't look at: "truex" passes Literal and "01"
        // passes Number after its zero, and both fail here.
        if (pos_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    // Needs !AtEnd(); there is no bounds check of its own.
    char Peek() const { return text_[pos_]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
    }

    bool Literal(std::string_view word) {
        // substr clamps at the end of the text, so a cut-off "tru" simply compares unequal.
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool Value(JsonValue& out, int depth) {
        // The outermost value has depth 0 and a depth equal to maxDepth still passes: with
        // maxDepth 1, "[1]" parses but "[[1]]" fails on the inner number at depth 2. The check
        // comes before any recursion. Values replaced by a duplicate key still count towards
        // maxValues; keys don't.
        if (AtEnd() || depth > limits_.maxDepth || ++values_ > limits_.maxValues) return false;
        switch (Peek()) {
            case '{': return Object(out, depth);
            case '[': return Array(out, depth);
            case '"': out.kind = JsonValue::Kind::kString; return String(out.string);
            case 't': out.kind = JsonValue::Kind::kBool; out.boolean = true; return Literal("true");
            case 'f': out.kind = JsonValue::Kind::kBool; out.boolean = false; return Literal("false");
            case 'n': out.kind = JsonValue::Kind::kNull; return Literal("null");
            // Any other character lands here, stray punctuation included; Number rejects what
            // doesn't start like a number.
            default: out.kind = JsonValue::Kind::kNumber; return Number(out.number);
        }
    }

    bool Object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::kObject;
        // Finds duplicates without scanning the members again, which would be quadratic for large
        // objects. Positions stay right because members are appended or overwritten, not removed.
        std::unordered_map<std::string, size_t> index;  // key -> member position
        ++pos_;  // '{'
        SkipSpace();
        if (!AtEnd() && Peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipSpace();
            std::string key;
            // After a comma this demands another key, so {"a":1,} is refused.
            if (AtEnd() || Peek() != '"' || !String(key)) return false;
            SkipSpace();
            if (AtEnd() || Peek() != ':') return false;
            ++pos_;
            SkipSpace();
            JsonValue member;
            if (!Value(member, depth + 1)) return false;
            // try_emplace copies the key, which leaves it intact for the move below. For
            // {"a":1,"b":2,"a":3} the second "a" finds position 0, giving a=3, b=2.
            auto [at, added] = index.try_emplace(key, out.object.size());
            if (added)
                out.object.push_back(JsonMember{std::move(key), std::move(member)});
            else
                out.object[at->second].second = std::move(member);
            SkipSpace();
            if (AtEnd()) return false;
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() != '}') return false;
            ++pos_;
            return true;
        }
    }

    bool Array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::kArray;
        ++pos_;  // '['
        SkipSpace();
        if (!AtEnd() && Peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipSpace();
            JsonValue element;
            // For "[1,]" Value meets the ']' and fails in Number, so a trailing comma is refused
            // here too.
            if (!Value(element, depth + 1)) return false;
            out.array.push_back(std::move(element));
            SkipSpace();
            if (AtEnd()) return false;
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() != ']') return false;
            ++pos_;
            return true;
        }
    }

    bool Hex4(uint32_t& value) {
        // pos_ is at most the text size, so the subtraction can't wrap.
        if (text_.size() - pos_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = g_ascii_xdigit_value(text_[pos_ + size_t(i)]);
            if (digit < 0) return false;
            value = value * 16 + uint32_t(digit);
        }
        pos_ += 4;
        return true;
    }

    bool String(std::string& out) {
        ++pos_;  // opening quote
        for (;;) {
            if (AtEnd()) return false;
            // Unsigned, so that bytes of multi-byte characters (0x80 and up) don't count as
            // control characters below. They are copied as they are, ParseJson having validated
            // the UTF-8 already.
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                out += char(c);
                ++pos_;
                continue;
            }
            ++pos_;
            if (AtEnd()) return false;
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t unit;
                    if (!Hex4(unit)) return false;
                    char32_t code = unit;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        code = kReplacementCharacter;
                        if (text_.substr(pos_, 2) == "\\u") {
                            const size_t save = pos_;
                            pos_ += 2;
                            uint32_t low;
                            if (!Hex4(low)) return false;
                            if (low >= 0xDC00 && low <= 0xDFFF)
                                code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                            else
                                pos_ = save;  // not a pair: the next escape is read on its own
                        }
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        code = kReplacementCharacter;
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default: return false;
            }
        }
    }

    bool Number(double& out) {
        const size_t start = pos_;
        if (!AtEnd() && Peek() == '-') ++pos_;
        if (AtEnd() || !g_ascii_isdigit(Peek())) return false;
        // A leading zero stands alone; digits after it are left for the caller, which finds no
        // separator and fails.
        if (Peek() == '0') {
            ++pos_;
        } else {
            while (!AtEnd() && g_ascii_isdigit(Peek())) ++pos_;
        }
        if (!AtEnd() && Peek() == '.') {
            ++pos_;
            if (AtEnd() || !g_ascii_isdigit(Peek())) return false;
            while (!AtEnd() && g_ascii_isdigit(Peek())) ++pos_;
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++pos_;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
            if (AtEnd() || !g_ascii_isdigit(Peek())) return false;
            while (!AtEnd() && g_ascii_isdigit(Peek())) ++pos_;
        }
        // The view isn't NUL-terminated, hence the copy. g_ascii_strtod reads '.' as the decimal
        // point whatever the locale.
        const std::string token(text_.substr(start, pos_ - start));
        out = g_ascii_strtod(token.c_str(), nullptr);
        // Overflow is no parse error: 1e999 yields positive infinity, so users of number must
        // expect it.
        if (!std::isfinite(out)) out = out > 0 ? HUGE_VAL : -HUGE_VAL;
        return true;
    }

    std::string_view text_;
    // A reference: the limits must outlive the parser, as they do within ParseJson.
    const JsonLimits& limits_;
    size_t pos_ = 0;
    size_t values_ = 0;
};

}  // namespace

// Returns a pointer into this value's own members; it dangles once the object is changed or
// destroyed.
const JsonValue* JsonValue::Find(std::string_view key) const {
    if (kind != Kind::kObject) return nullptr;
    for (const auto& [k, v] : object)
        if (k == key) return &v;
    return nullptr;
}

// For "a.b" the first round looks up "a" and cuts the path to "b"; the second finds no dot, looks
// up "b" and stops. Arrays can't be stepped into, and a key that itself contains a dot can't be
// reached.
const JsonValue* JsonValue::AtPath(std::string_view path) const {
    const JsonValue* value = this;
    while (value) {
        const size_t dot = path.find('.');
        value = value->Find(path.substr(0, dot));
        if (dot == std::string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    return value;
}

std::optional<JsonValue> ParseJson(std::string_view text, const JsonLimits& limits) {
    // The size test comes first so that an oversized text isn't even scanned.
    if (text.size() > limits.maxBytes) return std::nullopt;
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::nullopt;  // NUL bytes included
    return Parser(text, limits).Document();
}

}  // namespace lexiscope::platform
