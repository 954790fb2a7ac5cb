// lexiscope barcode: reads the barcode in an image file through the engine's
// barcode entry (ReadBarcodeFromFile) and prints its text and symbology.
// Checks the command line and the file first, so that each problem is named
// in one line.
#include "cli/barcode_command.h"

#include <sys/stat.h>

#include <cstdio>

#include "cli/commands.h"
#include "engine/api/barcode_entry.h"
#include "engine/api/phrase_at_point.h"

namespace lexiscope::cli {
namespace {

// Turns a command line into one barcode reading. Arguments are parsed first, then the path must
// lead to a regular file with a supported file name, and only after that is the engine called. Its
// status steers the rest: below 0 it is put in words on stderr, from 0 up the text and symbology
// are printed. With --json an engine failure still prints an object on stdout, while a failure
// before the engine call prints none.
constexpr const char* kCommand = "barcode";

void PrintHelp() {
    std::printf(
        "usage: lexiscope barcode --image FILE [--json]\n\n"
        "Reads one 1-D barcode (EAN-13, UPC-A, EAN-8, UPC-E with add-ons, Code 128, Code 93, Code 39,\n"
        "Industrial, Interleaved and Matrix 2 of 5, Codabar, POSTNET) from a BMP or JPEG image and\n"
        "prints its text and symbology.\n\n"
        "  --image FILE    the image (.bmp, .jpg, or a file name without extension read as JPEG)\n"
        "  --json          print {\"status\": N, \"text\": \"...\", \"symbology\": \"...\"};\n"
        "                  status >= 0: a barcode was read, < 0: none (its meaning on stderr)\n");
}

}  // namespace

// Arguments are read left to right and the first --help or bad option ends the run. When --image
// is repeated, the last value counts.
int RunBarcode(int argc, char** argv) {
    std::string image;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kExitOk;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--image") {
            // The next argument is taken whatever it looks like: in "--image --json" the file name
            // becomes --json.
            if (i + 1 >= argc) return UsageError(kCommand, "--image needs a value");
            image = argv[++i];
        } else {
            return UsageError(kCommand, "unknown option '" + arg + "'");
        }
    }
    if (image.empty()) return UsageError(kCommand, "--image FILE is required");
    if (const std::string problem = ImageFileProblem(image); !problem.empty()) {
        std::fprintf(stderr, "lexiscope barcode: %s\n", problem.c_str());
        return kExitFailed;
    }
    if (api::ImageFileKindOf(image.c_str()) == api::ImageFileKind::kUnsupported) {
        std::fprintf(stderr, "lexiscope barcode: '%s' is not a BMP or JPEG file name (.bmp, .jpg or no extension)\n",
                     image.c_str());
        return kExitFailed;
    }
    api::BarcodeReading reading;
    const int status = api::ReadBarcodeFromFile(image.c_str(), &reading);
    if (status < 0)
        std::fprintf(stderr, "lexiscope barcode: %s (status %d)\n", BarcodeStatusMeaning(status), status);
    // The fields of reading are used only for a status of 0 or more; a failed read gives empty
    // strings, so the object keeps its three keys.
    if (json) {
        std::printf("%s\n", FormatBarcodeJson(status, status >= 0 ? reading.text : "",
                                              status >= 0 ? reading.symbology : "")
                                .c_str());
        return status >= 0 ? kExitOk : kExitFailed;
    }
    if (status < 0) return kExitFailed;
    std::printf("%s\nsymbology: %s\n", reading.text, reading.symbology);
    return kExitOk;
}

}  // namespace lexiscope::cli
