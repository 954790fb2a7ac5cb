// Base forms through the OCR bridge. See prototype_word_controller.h.
#include "app/dictionary/prototype_word_controller.h"

#include "app/ocr/kd_ocr_controller.h"

namespace lexiscope::dictionary {

using foundation::KDError;
using foundation::KDErrorInfoValue;
using ocr::KDOCRController;

// Finds base forms by turning the language into a mode mask and asking the OCR bridge for one
// word; the text form splits at blanks, calls this for each piece and joins the answers again.
std::optional<std::string> PrototypeWordController::prototypeWordFromString(
    const std::string& word, const std::optional<std::string>& languageID) {
    const ocr::ModeMask mask = KDOCRController::modeMaskFromString(languageID);
    return KDOCRController::sharedInstance().prototypeWordFromString(word, mask);
}

std::optional<std::string> PrototypeWordController::prototypeStringFromString(
    const std::optional<std::string>& text, const std::optional<std::string>& language,
    foundation::KDErrorRef* error) {
    if (!text || !language) {
        if (error && !*error)
            *error = KDError::errorWithDomain(kClassName, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                              std::string(foundation::kKDErrorMessageParameterInvalidity),
                                              KDErrorInfoValue(std::string("string or language is nil")));
        return std::nullopt;
    }
    std::string result;
    size_t start = 0;
    while (true) {
        const size_t blank = text->find(' ', start);
        // For "go  on" the blanks at 2 and 3 give the pieces "go", "" and "on"; the last one runs
        // to the end of the text.
        const std::string piece = text->substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        result += prototypeWordFromString(piece, language).value_or(piece);
        result += ' ';
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    // The loop body runs at least once, even for an empty text, so there is always a blank to
    // remove.
    result.pop_back();  // the blank after the last piece
    return result;
}

}  // namespace lexiscope::dictionary
