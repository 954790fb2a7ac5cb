// PrototypeWordController: base forms (prototype words) for the lookup
// controller, which retries a failed offline lookup with them. One word goes
// to the OCR bridge's base-form service in the mask of its language; a text
// is split at every blank and each piece replaced by its base form.
//
//   prototypeWordFromString      base form of one word
//   prototypeStringFromString    base forms of every blank-separated word
#pragma once

#include <optional>
#include <string>

#include "app/foundation/kd_error.h"

namespace lexiscope::dictionary {

class PrototypeWordController {
public:
    PrototypeWordController() = delete;

    // The domain of its errors.
    static constexpr const char* kClassName = "PrototypeWordController";

    // The base form of one word in the language (an "MLS_" id or its
    // localised name, as the OCR language table takes it); none when the
    // engine knows no base form.
    static std::optional<std::string> prototypeWordFromString(const std::string& word,
                                                              const std::optional<std::string>& languageID);

    // The text with every piece between blanks (" ") replaced by its base form,
    // or kept as it is when it has none; consecutive blanks keep their empty
    // pieces, so the blanks stay as they were. A missing text or language gives
    // none and, in an empty error slot, code 2 "Parameter Invalidity" with the
    // object "string or language is nil".
    static std::optional<std::string> prototypeStringFromString(const std::optional<std::string>& text,
                                                                const std::optional<std::string>& language,
                                                                foundation::KDErrorRef* error);
};

}  // namespace lexiscope::dictionary
