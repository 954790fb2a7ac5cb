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
#include "app/ui/preference_controller.h"
#include "app/ui/recognizer_controller.h"
#include "cli/commands.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/base/image_files.h"
#include "engine/base/mode_mask.h"
#include "engine/api/phrase_at_point.h"
#include "engine/base/phrase_buffer.h"

namespace lexiscope::cli {
namespace {

// Turns the command line into one OCR request and the answer into text or JSON. RunOcr reads the
// options, ParsePoint and ParseLanguage convert their values, and OcrModeMask packs language and
// source into the mode word; with --calibrated, CalibratedPenRequest then replaces mode and point
// from the settings. The data folder has to reach the shared OCR controller before the image is
// recognised. Failures leave through Fail, with status -1 before recognition or with the engine's
// negative status, worded by OcrFailureMessage, after it.
constexpr const char* kCommand = "ocr";


// Language names are the OCR language table's identifiers without their
// "MLS_" prefix ("English", "ChineseTraditional"); the "(Landscape)" and
// "(Portrait)" forms are not offered here.
constexpr const char* kLanguageKeyPrefix = "MLS_";

// Compares byte by byte, so it suits the ASCII language identifiers. The casts to unsigned char
// are needed because std::tolower is undefined for negative values other than EOF, which a plain
// char above 0x7F can give.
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
        "[--data DIR]\n"
        "       lexiscope ocr --image FILE --calibrated [--lang NAME] [--json] [--data DIR]\n\n"
        "Reads the word at the point (pixels, origin at the top left) of a BMP or JPEG image and prints it\n"
        "with its box, followed by the phrase that starts with it when there is one.\n\n"
        "  --image FILE    the image, BMP or JPEG (told apart by the file's first bytes)\n"
        "  --point X,Y     the point\n"
        "  --lang NAME     language by English name (English, French, ..., ChineseTraditional,\n"
        "                  ChineseSimplified, Japanese, Korean, Thai) or number; default English\n"
        "  --source S      pen (camera-pen still), screen (screenshot) or file (default)\n"
        "  --json          print {\"status\": N, \"records\": [...], \"line_height\": N}; a failure prints\n"
        "                  {\"status\": -N, \"message\": \"...\", \"records\": [], \"line_height\": 0}\n"
        "  --data DIR      the engine's data folder (default: the built-in data folder)\n"
        "  --calibrated    read a pen still as the application does: the pen point is the calibrated\n"
        "                  point of the settings ((640,580) when there is none) and the mode adds the\n"
        "                  Hong Kong, hand and text-direction settings to the language's; the language\n"
        "                  is --lang, else the dictionary's source language, else English\n");
}

// Accepts an optional '-' and digits only, and leaves *out untouched on failure. ParseLanguage and
// LanguageIdentifier use the result to tell a language number from a name.
bool ParseInt(const std::string& text, int* out) {
    // Nine characters at most keep the value within a 32-bit int (999999999 is below 2147483647),
    // so std::atoi cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and is refused.
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    *out = std::atoi(text.c_str());
    return true;
}

}  // namespace

// Coordinates are the engine's signed 16-bit pixel values.
constexpr long long kLowestCoordinate = -32768;
// The negative side reaches one further, to -32768, which is why ParseCoordinate compares its
// unsigned magnitude with this value plus one.
constexpr long long kHighestCoordinate = 32767;

// One coordinate: an optional '-' and decimal digits within the 16-bit range.
static PointParse ParseCoordinate(const std::string& text, int* out) {
    const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    // Catches both the empty text and a lone "-". ParsePoint depends on this for input such as
    // "12," or ",5".
    if (first == text.size()) return PointParse::kMalformed;
    long long value = 0;
    for (size_t k = first; k < text.size(); ++k) {
        // The digit check goes on after the value has become too big, so "999999x" is reported as
        // malformed and not as out of range.
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return PointParse::kMalformed;
        // A value of at most 32768 takes one more digit, so it ends no higher than 327689 and
        // cannot overflow however long the text is. "9999999" stops at 99999, which is still out
        // of range.
        if (value <= kHighestCoordinate + 1) value = value * 10 + (text[k] - '0');  // stops growing once too big
    }
    // The sign is applied before the range check, so "-32768" passes while "32768" does not.
    if (first == 1) value = -value;
    if (value < kLowestCoordinate || value > kHighestCoordinate) return PointParse::kOutOfRange;
    *out = static_cast<int>(value);
    return PointParse::kOk;
}

// Splits at the first comma only: in "1,2,3" the second part is "2,3", whose comma makes it
// malformed. Spaces are refused too. *x may already be written when the y part fails, so callers
// should use the two values only after kOk.
PointParse ParsePoint(const std::string& text, int* x, int* y) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return PointParse::kMalformed;
    const PointParse px = ParseCoordinate(text.substr(0, comma), x);
    const PointParse py = ParseCoordinate(text.substr(comma + 1), y);
    // Malformed wins over out of range, whichever coordinate has it: "99999,abc" is malformed.
    // Both parts are parsed before either result is judged.
    if (px == PointParse::kMalformed || py == PointParse::kMalformed) return PointParse::kMalformed;
    return px == PointParse::kOk && py == PointParse::kOk ? PointParse::kOk : PointParse::kOutOfRange;
}

namespace {

// Status of the --json answer for a failure found before the engine runs.
constexpr int kStatusBeforeEngine = -1;

// Reports a failure: one line on stderr (usage errors point to --help) and,
// with --json, the one JSON object of the answer with its message.
int Fail(bool json, int exitCode, int status, const std::string& message) {
    // The JSON object goes to stdout and the plain line to stderr, so a program reading stdout
    // gets JSON alone. The records are empty for every failure.
    if (json) std::printf("%s\n", FormatOcrJson(status, {}, message).c_str());
    if (exitCode == kExitUsage) return UsageError(kCommand, message);
    std::fprintf(stderr, "lexiscope ocr: %s\n", message.c_str());
    return exitCode;
}

}  // namespace

// Words the cause first and the status second. The x, y, language and dataFolder arguments appear
// only in the messages that concern them; the number in brackets is always the engine's status,
// not the cause.
std::string OcrFailureMessage(int status, int cause, const std::string& path, const std::string& language,
                              const std::string& dataFolder, int x, int y) {
    using base::StatusCause;
    const std::string file = "'" + path + "'";
    std::string text;
    // The cause arrives as a plain integer and the switch has no default. A value without a case
    // here leaves text empty, and the check after the switch falls back to the status's meaning.
    switch (static_cast<StatusCause>(cause)) {
        case StatusCause::kFileCannotOpen: text = "cannot open the image file " + file; break;
        case StatusCause::kFileNotImage: text = file + " is neither a BMP nor a JPEG file (by its first bytes)"; break;
        case StatusCause::kBmpUnreadable:
            text = file + " is a BMP file with a header or palette the engine does not read";
            break;
        case StatusCause::kBmpRowsShort: text = "the BMP file " + file + " ends before all its rows"; break;
        case StatusCause::kJpegUnreadable:
            text = "the JPEG data in " + file + " is damaged or in a form the engine does not read";
            break;
        case StatusCause::kJpegTruncated:
            text = "the JPEG file " + file + " is cut short: its data ends before the picture does";
            break;
        case StatusCause::kJpegTooManyScans:
            text = "the JPEG file " + file + " has more than " + std::to_string(base::kMaxJpegScans) +
                   " progressive scans";
            break;
        case StatusCause::kImageTooLarge:
            text = "the image is too large (at most 32767 pixels a side and " +
                   std::to_string(base::kMaxImagePixels) + " pixels)";
            break;
        case StatusCause::kImageTooSmall: text = "the image is too small to hold a text line"; break;
        case StatusCause::kPointOutsideImage:
            text = "point " + std::to_string(x) + "," + std::to_string(y) + " is outside the image";
            break;
        case StatusCause::kNoMemory: text = "out of memory"; break;
        case StatusCause::kLanguageNotBuilt:
            text = "the language '" + language + "' has no recogniser in this build yet";
            break;
        case StatusCause::kLanguageDataMissing:
            text = "a data file of the language '" + language + "' cannot be loaded from the data folder '" +
                   dataFolder + "'";
            break;
        case StatusCause::kModelSetInvalid:
            text = "a model set built into this lexiscope is invalid: rebuild it from valid data/models files";
            break;
        case StatusCause::kNone: text = StatusMeaning(status); break;
    }
    if (text.empty()) text = StatusMeaning(status);
    return text + " (status " + std::to_string(status) + ")";
}

// Overwrites all three outputs, so RunOcr calls it after OcrModeMask and the mode made there is
// dropped. An empty language selects the source language of the dictionary preference, or
// MLS_English when there is none. The pen source (1) is shifted to the path bits and joined to the
// mask from the settings.
void CalibratedPenRequest(const std::string& language, uint32_t* mode, int* x, int* y) {
    ui::PreferenceController::setDefaultPreference();
    // The source language of the dictionary preference unless a language is named.
    const std::string id = !language.empty()
                               ? LanguageIdentifier(language)
                               : ui::RecognizerController::sharedInstance().sourceLanguage().value_or("MLS_English");
    *mode = ui::RecognizerController::sharedInstance().modeMaskFronOCRLanguageAndUserSetting(id) |
            (static_cast<uint32_t>(OcrSource::kPen) << base::kModePathShift);
    const ocr::KDPoint pen = ui::RecognizerController::penPoint();
    *x = ocr::EngineCoordinate(pen.x);
    *y = ocr::EngineCoordinate(pen.y);
}

// A number is checked against the range only, not against the table of offered languages. A name
// gets the "MLS_" prefix unless it has one in any case: "french" becomes "MLS_french" and matches
// "MLS_French", and "mls_french" is compared as it stands. Names shorter than four characters are
// fine, since substr(0, 4) returns what there is.
int ParseLanguage(const std::string& name) {
    int number = 0;
    if (ParseInt(name, &number)) return number >= 1 && number <= base::kHighestNamedLanguage ? number : 0;
    const std::string key = SameIgnoringCase(name.substr(0, 4), kLanguageKeyPrefix) ? name : kLanguageKeyPrefix + name;
    for (const std::string& offered : ocr::KDOCRController::arrayOfAvailableOCRLanguages()) {
        // Identifiers with a bracket are the orientation variants; skipping them means a name can
        // only select the plain form.
        if (offered.find('(') != std::string::npos || !SameIgnoringCase(offered, key)) continue;
        // The table yields a whole mode mask, from which only the language number is kept;
        // OcrModeMask adds the other bits again.
        return base::ModeLanguage(ocr::KDOCRController::modeMaskFromLanguageID(offered));
    }
    return 0;
}

// Follows the same name matching as ParseLanguage but returns the table's own spelling. A number
// is not range-checked here; RunOcr has already put the same text through ParseLanguage. A change
// to the matching rules has to be made in both functions.
std::string LanguageIdentifier(const std::string& name) {
    int number = 0;
    if (ParseInt(name, &number)) return ocr::KDOCRController::stringFromModeMask(uint32_t(number)).value_or("");
    const std::string key = SameIgnoringCase(name.substr(0, 4), kLanguageKeyPrefix) ? name : kLanguageKeyPrefix + name;
    for (const std::string& offered : ocr::KDOCRController::arrayOfAvailableOCRLanguages())
        if (offered.find('(') == std::string::npos && SameIgnoringCase(offered, key)) return offered;
    return "";
}

uint32_t OcrModeMask(int language, OcrSource source) {
    // The mask keeps a language number from spilling into the flag and path bits.
    uint32_t mode = static_cast<uint32_t>(language) & base::kModeLanguageMask;
    if (language == base::kLanguageJapanese) mode |= base::kModeVariantA;
    // The source's enum value is the path field itself: kFile is 0 and adds no bits, kPen adds 1
    // and kScreen 2 at kModePathShift. Renumbering the enum would change the mode word.
    return mode | (static_cast<uint32_t>(source) << base::kModePathShift);
}

// Works from cheap checks to costly ones: option syntax, values, data folder, image file, and only
// then recognition. Bad arguments return the usage exit code, later problems kExitFailed, so a
// caller can tell them apart.
int RunOcr(int argc, char** argv) {
    std::string image, point, language = "English", source, data;
    bool calibrated = false, languageGiven = false;
    // --json is known before any argument is checked, so every failure is answered in JSON.
    bool json = false;
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--json") == 0) json = true;
    auto usage = [&](const std::string& message) { return Fail(json, kExitUsage, kStatusBeforeEngine, message); };
    auto failed = [&](const std::string& message) { return Fail(json, kExitFailed, kStatusBeforeEngine, message); };
    // The fourth member of the --lang entry reports whether the option was present. It is needed
    // because language starts as "English" and its text alone cannot show that.
    const OptionsRead read = ReadOptions(argc, argv,
                                         {{"--json", &json, nullptr},
                                          {"--calibrated", &calibrated, nullptr},
                                          {"--image", nullptr, &image},
                                          {"--point", nullptr, &point},
                                          {"--lang", nullptr, &language, &languageGiven},
                                          {"--source", nullptr, &source},
                                          {"--data", nullptr, &data}});
    // Help is answered before the required options are checked, so "ocr --help" works without an
    // image.
    if (read.result == OptionRead::kHelp) {
        PrintHelp();
        return kExitOk;
    }
    if (read.result != OptionRead::kTaken) return usage(OptionProblem(read));
    if (image.empty()) return usage("--image FILE is required");
    if (calibrated && !point.empty()) return usage("--calibrated takes the pen point from the settings; drop --point");
    // An explicit "--source pen" agrees with --calibrated and is let through.
    if (calibrated && !source.empty() && source != "pen") return usage("--calibrated reads pen stills; drop --source");
    if (!calibrated && point.empty()) return usage("--point X,Y is required");
    int x = 0, y = 0;
    if (!calibrated) {
        const PointParse parsed = ParsePoint(point, &x, &y);
        if (parsed == PointParse::kMalformed) return usage("--point must be X,Y in pixels, not '" + point + "'");
        if (parsed == PointParse::kOutOfRange)
            return usage("--point '" + point + "' is out of range (each coordinate from -32768 to 32767)");
    }
    const int languageNumber = ParseLanguage(language);
    if (languageNumber == 0) return usage("unknown language '" + language + "'");
    // The default depends on --calibrated, so it is filled in only after the conflict check above
    // has seen what the user typed.
    if (source.empty()) source = calibrated ? "pen" : "file";
    OcrSource from;
    if (source == "pen") from = OcrSource::kPen;
    else if (source == "screen") from = OcrSource::kScreen;
    else if (source == "file") from = OcrSource::kFile;
    else return usage("--source must be pen, screen or file, not '" + source + "'");
    uint32_t mode = OcrModeMask(languageNumber, from);
    // Passes an empty language when --lang was not given, so that the default "English" does not
    // hide the dictionary's source language.
    if (calibrated) CalibratedPenRequest(languageGiven ? language : "", &mode, &x, &y);

#ifdef LEXISCOPE_DEFAULT_DATA_DIR
    // The built-in folder exists only when the build defines the macro; otherwise an empty path
    // goes on to DataFolderProblem.
    if (data.empty()) data = LEXISCOPE_DEFAULT_DATA_DIR;
#endif
    if (const std::string problem = DataFolderProblem(data); !problem.empty()) {
        return failed(problem);
    }
    ocr::KDOCRController& bridge = ocr::KDOCRController::sharedInstance();
    // The controller is a shared instance, and the folder has to be set on it before the
    // recognition call further down.
    if (!bridge.setEngineDataDirectory(data)) {
        return failed("data folder path '" + data + "' is too long");
    }
    if (const std::string problem = ImageFileProblem(image); !problem.empty()) {
        return failed(problem);
    }

    // The bridge hands the engine the file with the mask as given (the path
    // bit of --source already in it); the engine takes the format from the
    // file's first bytes and answers for the point, inside the image or not.
    ocr::KDOCRRoadAnswer answer;
    const ocr::KDPoint at{double(x), double(y)};
    bridge.recognizePhraseInImageFileBySignature(image, at, mode, &answer);
    const int status = answer.status;
    std::vector<OcrRecord> records;
    for (const ocr::KDPhraseInfo& phrase : answer.phrases) {
        // The controller gives origin and size while OcrRecord holds edges, so right is x + width:
        // x 100 and width 40 give 140. The sum is made first and cut to an int afterwards.
        const ocr::KDRect& r = phrase.phraseRect;
        records.push_back(OcrRecord{phrase.phraseString.value_or(""), int(r.x), int(r.y), int(r.x + r.width),
                                    int(r.y + r.height)});
    }
    // A negative status is a failure, and any records collected above are left out of the answer.
    // Zero or more is success and carries the line height.
    if (status < 0)
        return Fail(json, kExitFailed, status, OcrFailureMessage(status, answer.cause, image, language, data, x, y));
    // For status 25 at analysis scale 2 this gives (25 + 1) / 2 = 13; at other scales it stays 25.
    const int lineHeight = LineHeightInImagePixels(status, answer.analysisScale);
    if (json) {
        std::printf("%s\n", FormatOcrJson(status, records, "", lineHeight).c_str());
        return kExitOk;
    }
    // The first record is the word at the point and later ones are phrases. With no records only
    // the line height is printed.
    for (size_t i = 0; i < records.size(); ++i) {
        const OcrRecord& r = records[i];
        std::printf("%s: %s  box %d,%d,%d,%d\n", i == 0 ? "word" : "phrase", r.text.c_str(), r.left, r.top, r.right,
                    r.bottom);
    }
    std::printf("line height: %d\n", lineHeight);
    // Shows the point and mode actually used, since with --calibrated the user typed neither.
    if (calibrated) std::printf("pen point: %d,%d  mode: 0x%X\n", x, y, mode);
    return kExitOk;
}

}  // namespace lexiscope::cli
