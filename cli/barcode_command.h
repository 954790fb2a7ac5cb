// lexiscope barcode: reads one 1-D barcode from a BMP or JPEG image through
// the engine's barcode entry and prints its text and symbology, as text or JSON.
//
//   RunBarcode           the subcommand (arguments after "barcode")
//   FormatBarcodeJson    the --json answer
//   BarcodeStatusMeaning a barcode status in words
#pragma once

#include <string>

namespace lexiscope::cli {

// lexiscope barcode --image FILE [--json]
int RunBarcode(int argc, char** argv);

// {"status": N, "text": "...", "symbology": "..."}
std::string FormatBarcodeJson(int status, const std::string& text, const std::string& symbology);

// A status of the barcode entry in words ("" for success).
const char* BarcodeStatusMeaning(int status);

}  // namespace lexiscope::cli
