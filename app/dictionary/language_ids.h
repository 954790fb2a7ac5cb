// Language identifier tables of the dictionary subsystem: conversions between
// the application's "MLS_" language ids (with "(Landscape)" and "(Portrait)"
// variants for Chinese and Japanese), the short KD ids used for dictionary data
// paths ("zh-CN_Landscape", "ja") and web translation service codes ("zh-CN").
//
//   tables       dictionaryOfLanguageIDMapping, dictionaryOfKDLanguageIDMappingMLS,
//                dictionaryOfMLSLanguageIDMappingKD
//   conversions  languageIDbyLanguageID, mLSLanguageIDbyKDLanguageID,
//                kdLanguageIDbyMLSLanguageID, protoLanguageCodeFromMLSLanguageID,
//                landscapeMLSLanguageIDFromProtoLanguage
//
// Every conversion answers none (std::nullopt) for a missing argument. The
// tables that are kept are built once, thread-safely, and never change.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace lexiscope::dictionary {

using LanguageTable = std::map<std::string, std::string>;

class UniversalLanguageIDTranslateController {
public:
    UniversalLanguageIDTranslateController() = delete;

    // Language id (an "MLS_" id, an English language name or code, or a KD
    // orientation id) to service code: 142 entries, built anew at each call.
    static LanguageTable dictionaryOfLanguageIDMapping();

    // The service code of id, or id itself when the table has no entry.
    static std::optional<std::string> languageIDbyLanguageID(const std::optional<std::string>& id);

    // KD id to "MLS_" id, and its exact inverse: 73 entries each, every "MLS_"
    // id except the Hong Kong ones and "MLS_Korean+Hanja".
    static const LanguageTable& dictionaryOfKDLanguageIDMappingMLS();
    static const LanguageTable& dictionaryOfMLSLanguageIDMappingKD();

    // The "MLS_" id of a KD id, or the argument itself when it has no entry.
    static std::optional<std::string> mLSLanguageIDbyKDLanguageID(const std::optional<std::string>& kdId);

    // The KD id of an "MLS_" id, or the argument itself when it has no entry.
    static std::optional<std::string> kdLanguageIDbyMLSLanguageID(const std::optional<std::string>& id);

    // The text before the first "(" ("MLS_Japanese(Portrait)" -> "MLS_Japanese");
    // an id without "(" is returned unchanged.
    static std::optional<std::string> protoLanguageCodeFromMLSLanguageID(const std::optional<std::string>& id);

    // "(Landscape)" appended to the Hong Kong, Traditional and Simplified
    // Chinese and the Japanese ids; any other id unchanged.
    static std::optional<std::string> landscapeMLSLanguageIDFromProtoLanguage(const std::optional<std::string>& id);
};

}  // namespace lexiscope::dictionary
