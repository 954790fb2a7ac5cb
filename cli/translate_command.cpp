// lexiscope translate: pen still + point -> the word (OCR bridge, pen road)
// -> the lookup (lookup controller) -> the entry as text, or one JSON line.
#include "cli/translate_command.h"

#include <cstdio>
#include <cstring>

#include "app/dictionary/language_ids.h"
#include "app/ocr/stardict_mapping_hold.h"
#include "app/ocr/kd_ocr_controller.h"
#include "cli/commands.h"
#include "cli/lookup_command.h"
#include "cli/lookup_setup.h"
#include "cli/ocr_command.h"
#include "engine/api/phrase_at_point.h"
#include "engine/base/mode_mask.h"

namespace lexiscope::cli {
namespace {

// Runs the whole road from still to dictionary entry in one call: it checks the options, gives the
// OCR bridge its data folder, settles mode and point, chooses the dictionary, reads the phrase at
// the point and looks it up. The bridge and the lookup controller are shared instances, so they
// must be set up in this order before they are used. Usage errors print no JSON, but once the
// options are accepted every outcome under --json puts one line on standard output.
constexpr const char* kCommand = "translate";

void PrintHelp() {
    std::printf(
        "usage: lexiscope translate --image FILE --point X,Y [--lang NAME] [--dict NAME] [--json] [--data DIR]\n"
        "       lexiscope translate --image FILE --calibrated [--lang NAME] [--dict NAME] [--json] [--data DIR]\n\n"
        "Reads the word at the point of a camera-pen still (the pen road, as 'lexiscope ocr --source pen')\n"
        "and looks it up, as the pen's snapshot key does.\n\n"
        "  --image FILE    the still (.jpg, .bmp)\n"
        "  --point X,Y     the pen point in pixels\n"
        "  --calibrated    read the still as the application does: the calibrated pen point of the\n"
        "                  settings ((640,580) when none) and the settings' mode for the language\n"
        "  --lang NAME     the language of the text (English name, as for 'lexiscope ocr'); default English\n"
        "  --dict NAME     the imported dictionary (see 'lexiscope dicts'); default: as 'lexiscope lookup'\n"
        "  --json          one line {\"status\": N, \"word\": \"...\", \"found\": true|false, \"html\": \"...\"}\n"
        "  --data DIR      the engine's data folder (default: the built-in data folder)\n"
        "Exit status: 0 found, 1 no word read or not found, 2 usage.\n");
}

// The message goes to standard error, so standard output holds nothing but the JSON line. Callers
// pass -1 for problems found before recognition, the engine's own negative status when it fails,
// and -4 when it ran but gave no word.
int Failed(bool json, int status, const std::string& message) {
    if (json) std::printf("%s\n", FormatTranslateJson(status, "", false, "").c_str());
    std::fprintf(stderr, "lexiscope translate: %s\n", message.c_str());
    return kExitFailed;
}

}  // namespace

int RunTranslate(int argc, char** argv) {
    std::string image, point, language = "English", dict, data;
    bool json = false, calibrated = false, languageGiven = false;
    const OptionsRead read = ReadOptions(argc, argv,
                                         {{"--calibrated", &calibrated, nullptr},
                                          {"--json", &json, nullptr},
                                          {"--image", nullptr, &image},
                                          {"--point", nullptr, &point},
                                          {"--lang", nullptr, &language, &languageGiven},
                                          {"--dict", nullptr, &dict},
                                          {"--data", nullptr, &data}});
    if (read.result == OptionRead::kHelp) {
        PrintHelp();
        return kExitOk;
    }
    if (read.result != OptionRead::kTaken) return UsageError(kCommand, OptionProblem(read));
    if (image.empty()) return UsageError(kCommand, "--image FILE is required");
    // Exactly one source of the point is allowed: this test refuses both, and the next refuses
    // neither. An empty --point value counts as not given.
    if (calibrated && !point.empty())
        return UsageError(kCommand, "--calibrated takes the pen point from the settings; drop --point");
    if (!calibrated && point.empty()) return UsageError(kCommand, "--point X,Y is required");
    int x = 0, y = 0;
    if (!calibrated) {
        // The two kinds of bad point get separate messages: "40000,10" is well formed but out of
        // range, as 40000 exceeds 32767.
        const PointParse parsed = ParsePoint(point, &x, &y);
        if (parsed == PointParse::kMalformed)
            return UsageError(kCommand, "--point must be X,Y in pixels, not '" + point + "'");
        if (parsed == PointParse::kOutOfRange)
            return UsageError(kCommand, "--point '" + point + "' is out of range (each coordinate from -32768 to 32767)");
    }
    const int languageNumber = ParseLanguage(language);
    // Zero is the parser's answer for an unknown name. The check also applies with --calibrated,
    // where the number still supplies the initial mode.
    if (languageNumber == 0) return UsageError(kCommand, "unknown language '" + language + "'");

#ifdef LEXISCOPE_DEFAULT_DATA_DIR
    // A build without this macro leaves the path empty, and the folder check below decides what to
    // report.
    if (data.empty()) data = LEXISCOPE_DEFAULT_DATA_DIR;
#endif
    // The folder is checked before the bridge receives it, so a bad path is named here instead of
    // surfacing later as a recognition failure.
    if (const std::string problem = DataFolderProblem(data); !problem.empty()) return Failed(json, -1, problem);
    ocr::KDOCRController& bridge = ocr::KDOCRController::sharedInstance();
    if (!bridge.setEngineDataDirectory(data)) return Failed(json, -1, "data folder path '" + data + "' is too long");
    if (const std::string problem = ImageFileProblem(image); !problem.empty()) return Failed(json, -1, problem);

    // The calibrated request registers the settings' defaults: it comes before the lookup is chosen.
    uint32_t mode = OcrModeMask(languageNumber, OcrSource::kPen);
    // Replaces mode, x and y through the pointers; until here x and y are still 0 on this road. An
    // empty language is passed when --lang was not typed, so that the default English does not
    // pass for a choice of the user.
    if (calibrated) CalibratedPenRequest(languageGiven ? language : "", &mode, &x, &y);

    // The lookup is chosen before the engine runs, so a missing dictionary is named at once.
    dictionary::KDDictionaryTranslationController& controller =
        dictionary::KDDictionaryTranslationController::sharedInstance();
    PrepareLookupController(controller);
    std::string problem;
    // The lookup's source language: the first OCR language identifier of that language number.
    std::string sourceId;
    // The empty test keeps the first match. Ids with a parenthesis, such as a "(Portrait)"
    // variant, are skipped in favour of the plain id. The comparison uses mode instead of
    // languageNumber because --calibrated may have replaced the mode. Without a match sourceId
    // stays empty and is passed on like that.
    for (const std::string& id : ocr::KDOCRController::arrayOfAvailableOCRLanguages())
        if (sourceId.empty() && id.find('(') == std::string::npos &&
            base::ModeLanguage(ocr::KDOCRController::modeMaskFromLanguageID(id)) == base::ModeLanguage(mode))
            sourceId = id;
    if (!ChooseLookupEngine(controller, dict, dictionary::kEngineTypeUnknown, sourceId, "", "MLS_English", &problem))
        return Failed(json, -1, problem);

    ocr::KDOCRRoadAnswer road;
    // The pen road; the engine takes the format from the file's first bytes.
    const ocr::KDPoint at{double(x), double(y)};
    bridge.recognizePhraseInImageFileBySignature(image, at, mode, &road);
    // The outcome is read from road, which the call fills in. Only a negative status is a failure;
    // with any other the phrases are examined.
    if (road.status < 0)
        return Failed(json, road.status, OcrFailureMessage(road.status, road.cause, image, language, data, x, y));
    // Only the first phrase is used. An empty list and a phrase without a string both give an
    // empty word, and so end in the same failure.
    const std::string word = road.phrases.empty() ? "" : road.phrases.front().phraseString.value_or("");
    if (word.empty()) return Failed(json, -4, "no word recognised at the point");

    // It has a name so that it lives until the function returns; an unnamed temporary would be
    // gone before the lookup starts.
    const ocr::StarDictMappingHold hold;
    const LookupAnswer answer = LookUpWord(controller, word);
    // A word that was read but not found still gets its full JSON line with the lookup's status;
    // the exit code depends on found alone.
    if (json) {
        std::printf("%s\n", FormatTranslateJson(answer.status, word, answer.found, answer.html).c_str());
        return answer.found ? kExitOk : kExitFailed;
    }
    if (!answer.found) {
        // The word is passed through ValidUtf8 because it comes from recognition, and the colon is
        // printed only when there is a problem text to follow it.
        std::fprintf(stderr, "lexiscope translate: '%s' not found%s%s\n", ValidUtf8(word).c_str(),
                     answer.problem.empty() ? "" : ": ", answer.problem.c_str());
        return kExitFailed;
    }
    std::printf("%s\n%s\n", ValidUtf8(word).c_str(), answer.text.c_str());
    return kExitOk;
}

}  // namespace lexiscope::cli
