// The root of every dictionary, translation and speech engine: the engine's
// property list of languages and service codes, the names of its HTML
// fragments, and the assembly of the styled result page the dictionary view
// shows (header + body filled with the result + footer).
//
//   BaseDictionaryTranslationEngine         property list, language queries, page assembly
//   OfflineBaseDictionaryTranslationEngine  parent of the user-dictionary and speech engines
//
// Property list (bundle resource "<fileNameOfPlist>.plist", a dictionary):
//   "DictionaryFromLanguages"   source id -> { "DictionaryToLanguages": [target ids] }
//   "TranslationFromLanguages"  source id -> { "TranslationToLanguages": [target ids] }
//   "TextToSpeechLanguages"     [ids the engine can speak]
//   "Code"                      id -> the service's language code
//
// Notes:
//  1. The body and footer fragments are format texts: "%@" takes the
//     inserted text, "%%" is a literal percent sign; any other "%" sequence
//     is copied as it stands, and a second "%@" takes the empty text.
//  2. The dictionary result is an HTML fragment and goes into the page as it
//     is; the translation result and the no-result text are plain text and
//     are HTML-escaped first, except the translation result of an engine
//     that answers both requests with fragments (the user dictionaries).
//  3. Errors use the engine's class name as domain. The page assembly writes
//     its error whenever an error slot is given.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/kd_error.h"
#include "platform/property_list.h"

namespace lexiscope::platform {
class Bundle;
}

namespace lexiscope::dictionary {

// Property-list keys.
inline constexpr const char* kEngineKeyDictionaryFromLanguages = "DictionaryFromLanguages";
inline constexpr const char* kEngineKeyDictionaryToLanguages = "DictionaryToLanguages";
inline constexpr const char* kEngineKeyTranslationFromLanguages = "TranslationFromLanguages";
inline constexpr const char* kEngineKeyTranslationToLanguages = "TranslationToLanguages";
inline constexpr const char* kEngineKeyTextToSpeechLanguages = "TextToSpeechLanguages";
inline constexpr const char* kEngineKeyCode = "Code";

// Bundle resources of the page assembly.
inline constexpr const char* kDefaultHTMLHeaderFileName = "Header_Default";
inline constexpr const char* kDefaultHTMLBodyFileName = "BodyDictionary_Default";
inline constexpr const char* kHTMLFooterFileName = "Footer";
inline constexpr const char* kNoResultKey = "MLS_DictionaryNoResult";
inline constexpr const char* kNoResultTable = "KDDictionaryTranslationController";
// Largest HTML fragment read from the bundle.
inline constexpr size_t kMaxHTMLFragmentBytes = size_t(1) << 20;

class BaseDictionaryTranslationEngine {
public:
    BaseDictionaryTranslationEngine() = default;
    virtual ~BaseDictionaryTranslationEngine() = default;
    BaseDictionaryTranslationEngine(const BaseDictionaryTranslationEngine&) = delete;
    BaseDictionaryTranslationEngine& operator=(const BaseDictionaryTranslationEngine&) = delete;

    // The single instance of this class, made on first use.
    static BaseDictionaryTranslationEngine& sharedInstance();

    // The class name: the domain of the engine's errors.
    virtual std::string className() const { return "BaseDictionaryTranslationEngine"; }
    // The property list's resource name (none here; each engine names its own).
    virtual std::optional<std::string> fileNameOfPlist() const { return std::nullopt; }
    // The engine's "MLS_" name (none here).
    virtual std::optional<std::string> engineName() const { return std::nullopt; }

    // The property list, loaded on first use and kept; none without a name or
    // when it cannot be read as a dictionary (then tried again on the next call).
    std::shared_ptr<const platform::PlistDict> engineDictionary();

    // Language queries over the property list; none when a step is missing.
    std::optional<std::vector<std::string>> supportDictionaryFromLanguages();
    std::optional<std::vector<std::string>> supportDictionaryToLanguagesWithFromLanguage(const std::string& from);
    std::optional<std::vector<std::string>> supportTranslationFromLanguages();
    std::optional<std::vector<std::string>> supportTranslationToLanguagesWithFromLanguage(const std::string& from);
    std::optional<std::vector<std::string>> supportTextToSpeechLanguages();
    std::optional<std::string> codeWithLanguage(const std::optional<std::string>& language);

    // Names (without ".html") of the header and body fragments.
    virtual std::string dictionaryHTMLHeaderFileName() const { return kDefaultHTMLHeaderFileName; }
    virtual std::string dictionaryHTMLBodyFileName() const { return kDefaultHTMLBodyFileName; }

    // The styled page "<html>" header body footer "</html>" of a dictionary
    // result (an HTML fragment) or else a translation result (plain text) or
    // else the localised no-result text. The languages are not used here.
    // Answers none, with code 1 in `*error` (when given), when a fragment is missing.
    virtual std::optional<std::string> styledHTMLResultWithDictionaryResult(
        const std::optional<std::string>& dictionaryResult, const std::optional<std::string>& translationResult,
        const std::optional<std::string>& fromLanguage, const std::optional<std::string>& toLanguage,
        foundation::KDErrorRef* error);

    // True for the user-dictionary engines.
    virtual bool isSpecialDictionary() const { return false; }
    // True when the translation result is an HTML fragment like the
    // dictionary result: the user-dictionary engines answer a translation
    // request with the same fragment as a dictionary request.
    virtual bool translationResultIsHTML() const { return isSpecialDictionary(); }

    // The bundle the engine reads its resources from (the main bundle unless
    // set; null restores it). Not owned. Setting it drops the loaded property list.
    const platform::Bundle& bundle() const;
    void setBundle(const platform::Bundle* bundle);

private:
    std::optional<std::vector<std::string>> KeysOf(const char* key);
    std::optional<std::vector<std::string>> TargetsOf(const char* sourcesKey, const char* targetsKey,
                                                      const std::string& from);

    mutable std::mutex mutex_;
    std::shared_ptr<const platform::PlistDict> engineDictionary_;
    const platform::Bundle* bundle_ = nullptr;
};

// Offline engines (user dictionaries, system speech): no behaviour of their own.
class OfflineBaseDictionaryTranslationEngine : public BaseDictionaryTranslationEngine {
public:
    static OfflineBaseDictionaryTranslationEngine& sharedInstance();
    std::string className() const override { return "OfflineBaseDictionaryTranslationEngine"; }
};

// A format text with "%@" filled by `argument` (a further "%@" by the empty
// text) and "%%" made "%"; every other character copied as it stands.
std::string FillFormat(const std::string& format, const std::string& argument);

// `text` with "&", "<", ">", double and single quotes as HTML character references.
std::string EscapeHTML(const std::string& text);

}  // namespace lexiscope::dictionary
