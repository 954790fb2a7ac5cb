// lexiscope ocr: the word at a point of an image, read through the engine's
// phrase-at-point road (RecognizePhraseFromImageFile). The formatting of the
// answer is inline here so that tests can check it without running the command.
//
//   RunOcr            the subcommand (arguments after "ocr")
//   ParseLanguage     English name or language number -> language number
//   OcrModeMask       language and source -> ModeMask
//   ReadOcrRecords    PhraseBuffer -> records with UTF-8 text
//   FormatOcrJson     the --json answer
//   StatusMeaning     an engine result code in words
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/json_text.h"
#include "engine/base/engine_state.h"

namespace lexiscope::cli {

// lexiscope ocr --image FILE --point X,Y [--lang NAME] [--source pen|screen|file] [--json] [--data DIR]
// lexiscope ocr --image FILE --calibrated [--lang NAME] [--json] [--data DIR]
int RunOcr(int argc, char** argv);

// Units of the PhraseBuffer the command hands the engine (as the application does).
constexpr int kOcrPhraseUnits = 1530;

// Where the image came from: the point path of the mode word.
enum class OcrSource { kFile = 0, kPen = 1, kScreen = 2 };

// How a --point value parsed.
enum class PointParse { kOk, kMalformed, kOutOfRange };
// "X,Y" with each coordinate an optional '-' and decimal digits in the
// engine's signed 16-bit range.
PointParse ParsePoint(const std::string& text, int* x, int* y);

// A pen still read as the application reads it: the mode mask of the
// language (the dictionary's source language when `language` is empty) with
// the settings' Hong Kong, hand and direction choices on the pen road, and
// the calibrated pen point ((640,580) when none is stored).
void CalibratedPenRequest(const std::string& language, uint32_t* mode, int* x, int* y);

// Language number for an English language name (case-insensitive, e.g.
// "english", "ChineseTraditional") or a number 1-32; 0 when unknown.
int ParseLanguage(const std::string& name);

// The OCR language table's identifier for a --lang value ("english" ->
// "MLS_English", "5" -> the table's identifier of language 5); "" when unknown.
std::string LanguageIdentifier(const std::string& name);

// Mode word for a language and source (Japanese takes its variant flag).
uint32_t OcrModeMask(int language, OcrSource source);

// One record of the answer.
struct OcrRecord {
    std::string text;  // UTF-8
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Appends the UTF-8 form of a code point.
inline void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 text to UTF-8. The engine hands a character above U+FFFF out as two
// units with the low surrogate first; both orders are accepted. A lone
// surrogate becomes U+FFFD.
inline std::string Utf16ToUtf8(const uint16_t* units, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) {
        const uint16_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
        if ((high || low) && i + 1 < length) {
            const uint16_t v = units[i + 1];
            const bool vHigh = v >= 0xD800 && v <= 0xDBFF, vLow = v >= 0xDC00 && v <= 0xDFFF;
            if ((high && vLow) || (low && vHigh)) {
                const uint16_t hi = high ? u : v, lo = high ? v : u;
                AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(hi) - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (high || low) ? 0xFFFD : u);
    }
    return out;
}

// The records of a PhraseBuffer of `capacity` units: a 4-unit box, the text,
// 0 and 0xFFFF each; 0xFFFE ends the stream. Nothing is read at or past the
// capacity; a record cut off by it ends the list.
inline std::vector<OcrRecord> ReadOcrRecords(const uint16_t* units, int capacity) {
    std::vector<OcrRecord> records;
    int pos = 0;
    while (units != nullptr && pos < capacity && units[pos] != 0xFFFE) {
        if (units[pos] == 0xFFFF) {
            ++pos;
            continue;
        }
        if (pos + 4 > capacity) break;
        OcrRecord r;
        r.left = units[pos];
        r.top = units[pos + 1];
        r.right = units[pos + 2];
        r.bottom = units[pos + 3];
        int end = pos + 4;
        while (end + 1 < capacity && !(units[end] == 0 && units[end + 1] == 0xFFFF)) ++end;
        if (end + 1 >= capacity) break;
        r.text = Utf16ToUtf8(units + pos + 4, end - (pos + 4));
        records.push_back(std::move(r));
        pos = end + 2;
    }
    return records;
}

// {"status": N, "records": [{"text": "...", "box": [l, t, r, b]}, ...], "line_height": H}
// H is lineHeight when given (0 or more), else the status when it is 0 or more
// (the chosen line's height), else 0. A failure carries its message after the
// status: {"status": -N, "message": "...", "records": [], "line_height": 0}.
inline std::string FormatOcrJson(int status, const std::vector<OcrRecord>& records, const std::string& message = "",
                                 int lineHeight = -1) {
    std::string out = "{\"status\": " + std::to_string(status);
    if (!message.empty()) out += ", \"message\": " + JsonString(message);
    out += ", \"records\": [";
    for (size_t i = 0; i < records.size(); ++i) {
        const OcrRecord& r = records[i];
        if (i > 0) out += ", ";
        out += "{\"text\": " + JsonString(r.text) + ", \"box\": [" + std::to_string(r.left) + ", " +
               std::to_string(r.top) + ", " + std::to_string(r.right) + ", " + std::to_string(r.bottom) + "]}";
    }
    const int height = lineHeight >= 0 ? lineHeight : (status >= 0 ? status : 0);
    out += "], \"line_height\": " + std::to_string(height) + "}";
    return out;
}

// The line height the command shows: the engine's height (in the pixels of
// the image it analysed) in the caller's pixels, halved when the engine read
// the image at double size (analysisScale 2), rounding to the nearest pixel.
inline int LineHeightInImagePixels(int status, int analysisScale) {
    if (status < 0) return 0;
    return analysisScale == 2 ? (status + 1) / 2 : status;
}

// A failed request in words: the engine's cause (base::StatusCause as an
// integer, 0 for none) when it named one, else the status's meaning. path is
// the image, language the --lang text; the status follows in brackets.
std::string OcrFailureMessage(int status, int cause, const std::string& path, const std::string& language,
                              const std::string& dataFolder, int x, int y);

// An engine result code in words ("" for success).
inline const char* StatusMeaning(int status) {
    switch (status) {
        case base::kStatusInvalid: return "invalid argument, unreadable JPEG or out of memory";
        case base::kStatusNoResources: return "the language's resources cannot be loaded, or the input is not supported";
        case base::kStatusNoLine: return "no text line at or near the point";
        case base::kStatusNothingRecognised: return "no word recognised at the point";
        case base::kStatusCancelled: return "cancelled";
        case base::kStatusNotOneBit: return "layout analysis was given an image that is not 1 bit per pixel";
        default: return status < 0 ? "engine error" : "";
    }
}

}  // namespace lexiscope::cli
