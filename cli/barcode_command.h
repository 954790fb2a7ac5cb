// lexiscope barcode: reads one 1-D barcode from a BMP or JPEG image through
// the engine's barcode entry and prints its text and symbology, as text or JSON.
// The formatting of the answer is inline here so that tests can check it
// without running the command.
//
//   RunBarcode           the subcommand (arguments after "barcode")
//   FormatBarcodeJson    the --json answer
//   BarcodeStatusMeaning a barcode status in words
#pragma once

#include <string>

#include "cli/ocr_command.h"
#include "engine/api/barcode_entry.h"

namespace lexiscope::cli {

// lexiscope barcode --image FILE [--json]
int RunBarcode(int argc, char** argv);

// {"status": N, "text": "...", "symbology": "..."}
inline std::string FormatBarcodeJson(int status, const std::string& text, const std::string& symbology) {
    return "{\"status\": " + std::to_string(status) + ", \"text\": " + JsonString(text) +
           ", \"symbology\": " + JsonString(symbology) + "}";
}

// A status of the barcode entry in words ("" for success).
inline const char* BarcodeStatusMeaning(int status) {
    switch (status) {
        case api::kBarcodeInvalid: return "invalid argument or out of memory";
        case api::kBarcodeUnreadable: return "the image cannot be read (not a BMP or JPEG the engine reads)";
        case api::kBarcodeNotFound: return "no barcode found";
        default: return status < 0 ? "engine error" : "";
    }
}

}  // namespace lexiscope::cli
