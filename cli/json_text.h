// JSON text for the commands' answers.
#pragma once

#include <string>

namespace lexiscope::cli {

// `text` as a JSON string literal, quotes included: '"' and '\' escaped, line
// feed, carriage return and tab as \n \r \t, other control bytes as \u00XX;
// every other byte as it is (the caller gives valid UTF-8).
inline std::string JsonString(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        // A run of bytes that need no escape is copied in one go.
        size_t plain = i;
        while (plain < n) {
            const unsigned char b = static_cast<unsigned char>(text[plain]);
            if (b < 0x20 || b == '"' || b == '\\') break;
            ++plain;
        }
        if (plain > i) {
            out.append(text, i, plain - i);
            i = plain;
            if (i == n) break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace lexiscope::cli
