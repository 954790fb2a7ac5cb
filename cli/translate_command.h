// lexiscope translate: the tap-to-translate road from the command line: the
// word at a point of a pen still read through the OCR bridge's pen road,
// then looked up through the lookup controller, in one go.
#pragma once

#include <string>

#include "cli/lookup_command.h"

namespace lexiscope::cli {

// lexiscope translate --image FILE --point X,Y [--lang NAME] [--dict NAME] [--json] [--data DIR]
int RunTranslate(int argc, char** argv);

// {"status": N, "word": "...", "found": true|false, "html": "..."}: the lookup
// status (0 found, 1 not found, 3 network failure), or the engine's negative
// status when no word was read (then "word" and "html" are empty).
inline std::string FormatTranslateJson(int status, const std::string& word, bool found, const std::string& html) {
    return "{\"status\": " + std::to_string(status) + ", \"word\": " + JsonString(ValidUtf8(word)) +
           ", \"found\": " + (found ? "true" : "false") + ", \"html\": " + JsonString(ValidUtf8(html)) + "}";
}

}  // namespace lexiscope::cli
