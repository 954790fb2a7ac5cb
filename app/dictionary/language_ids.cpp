// Language identifier tables: the language-code table is written out below;
// the two KD tables are derived from its "MLS_" rows once per process.
#include "app/dictionary/language_ids.h"

#include <string_view>

namespace lexiscope::dictionary {

namespace {

// Translates dictionary language ids between three spellings by looking them up in sorted maps.
// The constant rows are the single source: the service-code table is their union, the "MLS_" to KD
// table is computed from the "MLS_" rows, and the reverse table is that one turned round. The
// lookups answer with the table's entry or hand the id back unchanged, so an unknown id passes
// through instead of failing. Two further conversions work on the text of the id alone, cutting
// off or adding an orientation suffix.
struct LanguagePair {
    const char* id;
    const char* code;
};

// "MLS_" language ids.
constexpr LanguagePair kMlsLanguageCodes[] = {
    {"MLS_Afrikaans", "af"}, {"MLS_Albanian", "sq"}, {"MLS_Arabic", "ar"}, {"MLS_Armenian", "hy"},
    {"MLS_Azerbaijani", "az"}, {"MLS_Basque", "eu"}, {"MLS_Belarusian", "be"}, {"MLS_Bengali", "bn"},
    {"MLS_Bulgarian", "bg"}, {"MLS_Catalan", "ca"}, {"MLS_ChineseHongKong", "zh-TW"},
    {"MLS_ChineseHongKong(Landscape)", "zh-TW"}, {"MLS_ChineseHongKong(Portrait)", "zh-TW"},
    {"MLS_ChineseSimplified", "zh-CN"}, {"MLS_ChineseSimplified(Landscape)", "zh-CN"},
    {"MLS_ChineseSimplified(Portrait)", "zh-CN"}, {"MLS_ChineseTraditional", "zh-TW"},
    {"MLS_ChineseTraditional(Landscape)", "zh-TW"}, {"MLS_ChineseTraditional(Portrait)", "zh-TW"},
    {"MLS_Croatian", "hr"}, {"MLS_Czech", "cs"}, {"MLS_Danish", "da"}, {"MLS_Dutch", "nl"},
    {"MLS_English", "en"}, {"MLS_Esperanto", "eo"}, {"MLS_Estonian", "et"}, {"MLS_Filipino", "tl"},
    {"MLS_Finnish", "fi"}, {"MLS_French", "fr"}, {"MLS_Galician", "gl"}, {"MLS_Georgian", "ka"},
    {"MLS_German", "de"}, {"MLS_Greek", "el"}, {"MLS_Gujarati", "gu"}, {"MLS_HaitianCreole", "ht"},
    {"MLS_Hebrew", "iw"}, {"MLS_Hindi", "hi"}, {"MLS_HmongDaw", "mww"}, {"MLS_Hungarian", "hu"},
    {"MLS_Icelandic", "is"}, {"MLS_Indonesian", "id"}, {"MLS_Irish", "ga"}, {"MLS_Italian", "it"},
    {"MLS_Japanese", "ja"}, {"MLS_Japanese(Landscape)", "ja"}, {"MLS_Japanese(Portrait)", "ja"},
    {"MLS_Kannada", "kn"}, {"MLS_Korean", "ko"}, {"MLS_Korean+Hanja", "ko"}, {"MLS_Lao", "lo"},
    {"MLS_Latin", "la"}, {"MLS_Latvian", "lv"}, {"MLS_Lithuanian", "lt"}, {"MLS_Macedonian", "mk"},
    {"MLS_Malay", "ms"}, {"MLS_Maltese", "mt"}, {"MLS_Norwegian", "no"}, {"MLS_Persian", "fa"},
    {"MLS_Polish", "pl"}, {"MLS_Portuguese", "pt"}, {"MLS_Romanian", "ro"}, {"MLS_Russian", "ru"},
    {"MLS_Serbian", "sr"}, {"MLS_Slovak", "sk"}, {"MLS_Slovenian", "sl"}, {"MLS_Spanish", "es"},
    {"MLS_Swahili", "sw"}, {"MLS_Swedish", "sv"}, {"MLS_Tamil", "ta"}, {"MLS_Telugu", "te"},
    {"MLS_Thai", "th"}, {"MLS_Turkish", "tr"}, {"MLS_Ukrainian", "uk"}, {"MLS_Urdu", "ur"},
    {"MLS_Vietnamese", "vi"}, {"MLS_Welsh", "cy"}, {"MLS_Yiddish", "yi"},
};
// English language names and codes.
constexpr LanguagePair kNamedLanguageCodes[] = {
    {"Afrikaans", "af"}, {"Albanian", "sq"}, {"ar", "ar"}, {"Armenian", "hy"}, {"Azerbaijani", "az"},
    {"Basque", "eu"}, {"Belarusian", "be"}, {"Bulgarian", "bg"}, {"Catalan", "ca"}, {"zh-CN", "zh-CN"},
    {"zh-TW", "zh-TW"}, {"Croatian", "hr"}, {"Czech", "cs"}, {"da", "da"}, {"nl", "nl"}, {"en", "en"},
    {"Estonian", "et"}, {"Filipino", "tl"}, {"fi", "fi"}, {"fr", "fr"}, {"Galician", "gl"},
    {"Georgian", "ka"}, {"de", "de"}, {"Greek", "el"}, {"Haitian Creole", "ht"}, {"iw", "iw"},
    {"Hindi", "hi"}, {"Hungarian", "hu"}, {"Icelandic", "is"}, {"Indonesian", "id"}, {"Irish", "ga"},
    {"it", "it"}, {"ja", "ja"}, {"ko", "ko"}, {"Latin", "la"}, {"Latvian", "lv"}, {"Lithuanian", "lt"},
    {"Macedonian", "mk"}, {"Malay", "ms"}, {"Maltese", "mt"}, {"no", "no"}, {"fa", "fa"}, {"pl", "pl"},
    {"pt", "pt"}, {"Romanian", "ro"}, {"ru", "ru"}, {"Serbian", "sr"}, {"Slovak", "sk"}, {"Slovenian", "sl"},
    {"es", "es"}, {"Swahili", "sw"}, {"sv", "sv"}, {"Thai", "th"}, {"Turkish", "tr"}, {"Ukrainian", "uk"},
    {"ur", "ur"}, {"Vietnamese", "vi"}, {"Welsh", "cy"}, {"yi", "yi"},
};
// KD orientation ids.
constexpr LanguagePair kOrientationLanguageCodes[] = {
    {"zh-TW_Landscape", "zh-TW"}, {"zh-TW_Portrait", "zh-TW"}, {"zh-CN_Landscape", "zh-CN"},
    {"zh-CN_Portrait", "zh-CN"}, {"ja_Landscape", "ja"}, {"ja_Portrait", "ja"},
};

// "MLS_" ids with no KD id of their own (their codes belong to other languages).
constexpr std::string_view kWithoutKdId[] = {"MLS_ChineseHongKong", "MLS_ChineseHongKong(Landscape)",
                                             "MLS_ChineseHongKong(Portrait)", "MLS_Korean+Hanja"};

// Orientation variants of an "MLS_" id and the KD suffix each becomes.
constexpr struct {
    // An id can end with at most one of these suffixes, so the order of the rows does not matter.
    std::string_view mlsSuffix;
    std::string_view kdSuffix;
} kOrientations[] = {{"(Landscape)", "_Landscape"}, {"(Portrait)", "_Portrait"}};

// The ids "(Landscape)" is appended to.
constexpr std::string_view kOrientedLanguages[] = {"MLS_ChineseHongKong", "MLS_ChineseTraditional",
                                                   "MLS_ChineseSimplified", "MLS_Japanese"};

// Compares whole ids, which is why the Hong Kong orientation variants are listed one by one beside
// the plain id. A new id that shares its code with another language has to be listed too, or the
// reverse table would have two candidates for one KD id.
bool HasKdId(std::string_view id) {
    for (std::string_view excluded : kWithoutKdId) {
        if (id == excluded) return false;
    }
    return true;
}

// Joins the service code with the KD form of the id's orientation: "MLS_Japanese(Portrait)" with
// "ja" gives "ja_Portrait", while "MLS_Japanese" matches no suffix and gives plain "ja".
std::string KdIdOf(std::string_view id, std::string_view code) {
    for (const auto& orientation : kOrientations) {
        if (id.ends_with(orientation.mlsSuffix)) return std::string(code) + std::string(orientation.kdSuffix);
    }
    return std::string(code);
}

// Filters the "MLS_" rows through HasKdId and computes each KD id from the row's code, so a new
// language row shows up here without a second list to maintain.
LanguageTable BuildMlsToKd() {
    LanguageTable table;
    for (const LanguagePair& pair : kMlsLanguageCodes) {
        if (HasKdId(pair.id)) table.emplace(pair.id, KdIdOf(pair.id, pair.code));
    }
    return table;
}

// Swaps key and value of each entry. This loses nothing as long as the KD ids are distinct,
// because emplace keeps the first entry for a key. If the Hong Kong id were not excluded, it would
// sort before "MLS_ChineseTraditional" and take over "zh-TW".
LanguageTable BuildKdToMls() {
    LanguageTable table;
    for (const auto& [mls, kd] : BuildMlsToKd()) table.emplace(kd, mls);
    return table;
}

// The entry of id in table, or id itself.
std::string LookUpOrKeep(const LanguageTable& table, const std::string& id) {
    // One search serves both the test and the result; the answer is a copy, so callers hold no
    // reference into the table.
    const auto found = table.find(id);
    return found == table.end() ? id : found->second;
}

}  // namespace

// The three key sets do not overlap ("MLS_" prefix, plain name or code, orientation suffix), so
// the order of the loops has no effect on the result.
LanguageTable UniversalLanguageIDTranslateController::dictionaryOfLanguageIDMapping() {
    LanguageTable table;
    for (const LanguagePair& pair : kMlsLanguageCodes) table.emplace(pair.id, pair.code);
    for (const LanguagePair& pair : kNamedLanguageCodes) table.emplace(pair.id, pair.code);
    for (const LanguagePair& pair : kOrientationLanguageCodes) table.emplace(pair.id, pair.code);
    return table;
}

std::optional<std::string> UniversalLanguageIDTranslateController::languageIDbyLanguageID(
    const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    // Built on first use and kept; the static's initialisation is thread-safe.
    static const LanguageTable table = dictionaryOfLanguageIDMapping();
    // "Greek" becomes "el" through the table; "el" is not a key and comes back as it is, so
    // translating twice does no harm.
    return LookUpOrKeep(table, *id);
}

// The reference stays valid for the rest of the process, since the map behind it is a
// function-local static.
const LanguageTable& UniversalLanguageIDTranslateController::dictionaryOfKDLanguageIDMappingMLS() {
    static const LanguageTable table = BuildKdToMls();
    return table;
}

const LanguageTable& UniversalLanguageIDTranslateController::dictionaryOfMLSLanguageIDMappingKD() {
    static const LanguageTable table = BuildMlsToKd();
    return table;
}

// "ja_Portrait" gives "MLS_Japanese(Portrait)", and "zh-TW" gives "MLS_ChineseTraditional" rather
// than the Hong Kong id.
std::optional<std::string> UniversalLanguageIDTranslateController::mLSLanguageIDbyKDLanguageID(
    const std::optional<std::string>& kdId) {
    if (!kdId) return std::nullopt;
    return LookUpOrKeep(dictionaryOfKDLanguageIDMappingMLS(), *kdId);
}

// The ids in kWithoutKdId have no entry, so "MLS_Korean+Hanja" comes back with its "MLS_" spelling
// and not as "ko".
std::optional<std::string> UniversalLanguageIDTranslateController::kdLanguageIDbyMLSLanguageID(
    const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    return LookUpOrKeep(dictionaryOfMLSLanguageIDMappingKD(), *id);
}

std::optional<std::string> UniversalLanguageIDTranslateController::protoLanguageCodeFromMLSLanguageID(
    const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    // Without a "(" find gives npos, and substr then takes the whole id.
    return id->substr(0, id->find('('));
}

std::optional<std::string> UniversalLanguageIDTranslateController::landscapeMLSLanguageIDFromProtoLanguage(
    const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    for (std::string_view language : kOrientedLanguages) {
        // The match is on the whole id, so "MLS_Japanese(Landscape)" does not get a second suffix
        // and "MLS_Japanese(Portrait)" stays portrait. To change the orientation, strip it first
        // with protoLanguageCodeFromMLSLanguageID.
        if (*id == language) return *id + "(Landscape)";
    }
    return *id;
}

}  // namespace lexiscope::dictionary
