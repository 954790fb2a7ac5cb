// lexiscope ocr: reads the word at a point of an image file through the OCR
// bridge (the pen road for pen stills and files, the click road for
// screenshots) and prints it with its box, as text or JSON.
// Checks the command line, the file, the image and the point first, so that
// each problem is named in one line.
#include "cli/ocr_command.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ocr/kd_ocr_controller.h"
#include "cli/commands.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/base/image_files.h"
#include "engine/base/mode_mask.h"
#include "engine/api/phrase_at_point.h"
#include "engine/base/phrase_buffer.h"

namespace lexiscope::cli {
namespace {

constexpr const char* kCommand = "ocr";


// Language names are the OCR language table's identifiers without their
// "MLS_" prefix ("English", "ChineseTraditional"); the "(Landscape)" and
// "(Portrait)" forms are not offered here.
constexpr const char* kLanguageKeyPrefix = "MLS_";

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void PrintHelp() {
    std::printf(
        "usage: lexiscope ocr --image FILE --point X,Y [--lang NAME] [--source pen|screen|file] [--json] "
        "[--data DIR]\n\n"
        "Reads the word at the point (pixels, origin at the top left) of a BMP or JPEG image and prints it\n"
        "with its box, followed by the phrase that starts with it when there is one.\n\n"
        "  --image FILE    the image (.bmp, .jpg, or a file name without extension read as JPEG)\n"
        "  --point X,Y     the point\n"
        "  --lang NAME     language by English name (English, French, ..., ChineseTraditional,\n"
        "                  ChineseSimplified, Japanese, Korean, Thai) or number; default English\n"
        "  --source S      pen (camera-pen still), screen (screenshot) or file (default)\n"
        "  --json          print {\"status\": N, \"records\": [...], \"line_height\": N}\n"
        "  --data DIR      the engine's data folder (default: the built-in data folder)\n");
}

bool ParseInt(const std::string& text, int* out) {
    if (text.empty() || text.size() > 9) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    *out = std::atoi(text.c_str());
    return true;
}

bool ParsePoint(const std::string& text, int* x, int* y) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    return ParseInt(text.substr(0, comma), x) && ParseInt(text.substr(comma + 1), y);
}

// Reads the image once to learn its size; false when it cannot be read.
bool ImageSize(const std::string& path, int* width, int* height) {
    switch (api::ImageFileKindOf(path.c_str())) {
        case api::ImageFileKind::kBmp: {
            base::BITMAPPTR bmp{};
            if (base::ReadBmpFile(path.c_str(), &bmp) != base::kBmpReadOk) return false;
            *width = bmp.header->width;
            *height = bmp.header->height;
            base::FreeDib(&bmp);
            return true;
        }
        case api::ImageFileKind::kJpeg: {
            base::BITMAPPTR* jpeg = base::ReadJpegFile(path.c_str(), 1, 1);
            if (jpeg == nullptr) return false;
            *width = jpeg->header->width;
            *height = jpeg->header->height;
            base::FreeJpegImage(jpeg);
            return true;
        }
        case api::ImageFileKind::kUnsupported: break;
    }
    return false;
}

}  // namespace

int ParseLanguage(const std::string& name) {
    int number = 0;
    if (ParseInt(name, &number)) return number >= 1 && number <= base::kHighestNamedLanguage ? number : 0;
    const std::string key = SameIgnoringCase(name.substr(0, 4), kLanguageKeyPrefix) ? name : kLanguageKeyPrefix + name;
    for (const std::string& offered : ocr::KDOCRController::arrayOfAvailableOCRLanguages()) {
        if (offered.find('(') != std::string::npos || !SameIgnoringCase(offered, key)) continue;
        return base::ModeLanguage(ocr::KDOCRController::modeMaskFromLanguageID(offered));
    }
    return 0;
}

uint32_t OcrModeMask(int language, OcrSource source) {
    uint32_t mode = static_cast<uint32_t>(language) & base::kModeLanguageMask;
    if (language == base::kLanguageJapanese) mode |= base::kModeVariantA;
    return mode | (static_cast<uint32_t>(source) << base::kModePathShift);
}

int RunOcr(int argc, char** argv) {
    std::string image, point, language = "English", source = "file", data;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kExitOk;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--image" || arg == "--point" || arg == "--lang" || arg == "--source" || arg == "--data") {
            std::string* target = arg == "--image" ? &image : arg == "--point" ? &point : arg == "--lang" ? &language
                                  : arg == "--source" ? &source : &data;
            if (!value(target)) return UsageError(kCommand, arg + " needs a value");
        } else {
            return UsageError(kCommand, "unknown option '" + arg + "'");
        }
    }
    if (image.empty()) return UsageError(kCommand, "--image FILE is required");
    if (point.empty()) return UsageError(kCommand, "--point X,Y is required");
    int x = 0, y = 0;
    if (!ParsePoint(point, &x, &y)) return UsageError(kCommand, "--point must be X,Y in pixels, not '" + point + "'");
    const int languageNumber = ParseLanguage(language);
    if (languageNumber == 0) return UsageError(kCommand, "unknown language '" + language + "'");
    OcrSource from;
    if (source == "pen") from = OcrSource::kPen;
    else if (source == "screen") from = OcrSource::kScreen;
    else if (source == "file") from = OcrSource::kFile;
    else return UsageError(kCommand, "--source must be pen, screen or file, not '" + source + "'");

#ifdef LEXISCOPE_DEFAULT_DATA_DIR
    if (data.empty()) data = LEXISCOPE_DEFAULT_DATA_DIR;
#endif
    if (const std::string problem = DataFolderProblem(data); !problem.empty()) {
        std::fprintf(stderr, "lexiscope ocr: %s\n", problem.c_str());
        return kExitFailed;
    }
    ocr::KDOCRController& bridge = ocr::KDOCRController::sharedInstance();
    if (!bridge.setEngineDataDirectory(data)) {
        std::fprintf(stderr, "lexiscope ocr: data folder path '%s' is too long\n", data.c_str());
        return kExitFailed;
    }
    if (const std::string problem = ImageFileProblem(image); !problem.empty()) {
        std::fprintf(stderr, "lexiscope ocr: %s\n", problem.c_str());
        return kExitFailed;
    }
    if (api::ImageFileKindOf(image.c_str()) == api::ImageFileKind::kUnsupported) {
        std::fprintf(stderr, "lexiscope ocr: '%s' is not a BMP or JPEG file name (.bmp, .jpg or no extension)\n",
                     image.c_str());
        return kExitFailed;
    }
    int width = 0, height = 0;
    if (!ImageSize(image, &width, &height)) {
        std::fprintf(stderr, "lexiscope ocr: cannot read the image in '%s'\n", image.c_str());
        return kExitFailed;
    }
    if (x < 0 || y < 0 || x >= width || y >= height) {
        std::fprintf(stderr, "lexiscope ocr: point %d,%d is outside the %dx%d image\n", x, y, width, height);
        return kExitFailed;
    }

    // The bridge hands the engine the file with the mask as given (the path
    // bit of --source already in it) and reports every record it answered.
    ocr::KDOCRRoadAnswer answer;
    const ocr::KDPoint at{double(x), double(y)};
    const uint32_t mode = OcrModeMask(languageNumber, from);
    if (from == OcrSource::kScreen)
        bridge.snapshptRecognizeSinglePhraseFromImageFile(image, at, mode, &answer);
    else
        bridge.snapwandRecognizeSinglePhraseFromImageFilePath(image, mode, at, &answer);
    const int status = answer.status;
    std::vector<OcrRecord> records;
    for (const ocr::KDPhraseInfo& phrase : answer.phrases) {
        const ocr::KDRect& r = phrase.phraseRect;
        records.push_back(OcrRecord{phrase.phraseString.value_or(""), int(r.x), int(r.y), int(r.x + r.width),
                                    int(r.y + r.height)});
    }
    if (json) {
        std::printf("%s\n", FormatOcrJson(status, records).c_str());
        if (status < 0) std::fprintf(stderr, "lexiscope ocr: %s (status %d)\n", StatusMeaning(status), status);
        return status >= 0 ? kExitOk : kExitFailed;
    }
    if (status < 0) {
        std::fprintf(stderr, "lexiscope ocr: %s (status %d)\n", StatusMeaning(status), status);
        return kExitFailed;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const OcrRecord& r = records[i];
        std::printf("%s: %s  box %d,%d,%d,%d\n", i == 0 ? "word" : "phrase", r.text.c_str(), r.left, r.top, r.right,
                    r.bottom);
    }
    std::printf("line height: %d\n", status);
    return kExitOk;
}

}  // namespace lexiscope::cli
