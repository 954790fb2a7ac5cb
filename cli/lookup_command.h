// lexiscope lookup: a word looked up through the lookup controller, in an
// imported dictionary (--dict) or an engine (--engine), printed as text, as
// the styled HTML page, or as one JSON object; --stdin answers one word per
// input line with one JSON object per output line, in order.
//
//   RunLookup          the subcommand (arguments after "lookup")
//   EntryText          an HTML fragment as terminal text
//   FormatLookupJson   the --json answer
//   ValidUtf8          text with every byte that is not valid UTF-8 as U+FFFD
//
// The formatting is inline here so that tests check it without running the command.
#pragma once

#include <cstdint>
#include <string>

#include "cli/json_text.h"

namespace lexiscope::cli {

// lexiscope lookup WORD [--from LANG] [--to LANG] [--engine NAME] [--dict NAME] [--json | --html] [--data DIR]
// lexiscope lookup --stdin [--from LANG] [--to LANG] [--engine NAME] [--dict NAME] [--json] [--data DIR]
int RunLookup(int argc, char** argv);

// JSON "status" values of an answer.
constexpr int kLookupStatusFound = 0;
constexpr int kLookupStatusNotFound = 1;
constexpr int kLookupStatusBadWord = 2;       // an empty word
constexpr int kLookupStatusNetworkFailed = 3;  // an online engine could not be reached

// `text` with every byte sequence that is not valid UTF-8 replaced by U+FFFD.
inline std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        // A run of ASCII bytes is copied in one go.
        size_t ascii = i;
        while (ascii < n && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        if (ascii > i) {
            out.append(text, i, ascii - i);
            i = ascii;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) len = 1, cp = c;
        else if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong three- and four-byte forms, surrogates and values past U+10FFFF are refused.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// {"status": N, "found": true|false, "html": "..."}
inline std::string FormatLookupJson(int status, bool found, const std::string& html) {
    return "{\"status\": " + std::to_string(status) + ", \"found\": " + (found ? "true" : "false") +
           ", \"html\": " + JsonString(ValidUtf8(html)) + "}";
}

// The text a terminal shows of an HTML fragment: line breaks ("<br>",
// "<br/>", "<br />", any case) and the ends of paragraphs and list items
// become line feeds, every other tag is dropped, the HTML entities are
// decoded, and blank lines at the ends are trimmed.
std::string EntryText(const std::string& fragment);

}  // namespace lexiscope::cli
