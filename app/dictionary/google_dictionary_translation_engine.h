// The Google engine (engine type 2, "MLS_Google"): the dictionary card of the
// service's mobile translation page and the translation of the classic
// translation page, part by part.
//
//   dictionaryWithString         loads the dictionary page and takes the card ("gt-cd-c", "gt-cc")
//   translationWithString        cuts the translated spans out of each part's translation page
//   dictionaryURLWithString, translationURLWithString, textToSpeechURLWithString   the addresses
//   GoogleDictionarySearchOperation   one page load, cancelled by the next lookup
//
// Notes:
//  1. Addresses: https://<dictionary host>/m/translate?hl=<to>#<from>/<to>/<text>,
//     http://<translation host>/translate_t?hl=zh-tw&oe=UTF8&sl=<from>&tl=<to>&q=<text>
//     (the mainland-China host when the locale's country is CN) and
//     http://<speech host>/translate_tts?ie=UTF8&client=t&tl=<code>&q=<text>.
//     Hosts are settings (the kGoogle...HostSettingKey constants); every value
//     is escaped as one query component.
//  2. The card is page markup: it is rewritten as safe markup (no scripts,
//     styles, frames, forms, images or event attributes). Translations are
//     plain text.
//  3. The page loads through the platform's page loader on the calling
//     thread; a lookup started while another is loading cancels it, and the
//     earlier one answers none.
//  4. Translation answers longer than kMaxOnlineAnswerBytes are skipped.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/dictionary/online_base_dictionary_translation_engine.h"
#include "app/foundation/kd_operation.h"

namespace lexiscope::dictionary {

inline constexpr const char* kGoogleDictionaryHostSettingKey = "GoogleDictionaryTranslationEngine_DictionaryHost";
inline constexpr const char* kGoogleTranslationHostSettingKey = "GoogleDictionaryTranslationEngine_TranslationHost";
inline constexpr const char* kGoogleTranslationHostCNSettingKey = "GoogleDictionaryTranslationEngine_TranslationHostCN";
inline constexpr const char* kGoogleSpeechHostSettingKey = "GoogleDictionaryTranslationEngine_SpeechHost";
inline constexpr const char* kGoogleDictionaryDefaultHost = "translate.google.com";
inline constexpr const char* kGoogleTranslationDefaultHost = "translate.google.com";
inline constexpr const char* kGoogleTranslationCNDefaultHost = "translate.google.cn";
inline constexpr const char* kGoogleSpeechDefaultHost = "translate.google.com";
inline constexpr double kGoogleDictionaryTimeoutSeconds = 5;
inline constexpr double kGoogleTranslationTimeoutSeconds = 5;
// Page markers.
inline constexpr const char* kGoogleCardClass = "gt-cd-c";
inline constexpr const char* kGoogleCardContentClass = "gt-cc";

class GoogleDictionarySearchOperation : public foundation::KDOperation {
public:
    GoogleDictionarySearchOperation(std::string url, double timeoutSeconds)
        : url_(std::move(url)), timeoutSeconds_(timeoutSeconds) {}

    // Loads the page (finishes at once when already cancelled).
    void start() override;
    // Marks the operation cancelled and finished; a load under way gives no result.
    void cancel();

    const std::string& urlRequest() const { return url_; }
    bool webViewDidFinishLoad() const { return didFinishLoad_; }
    std::optional<std::string> resultOfLoadHTML() const;
    foundation::KDErrorRef errorForLoadHTML() const;

private:
    void loadHtmlResponseWithURLRequest();

    const std::string url_;
    const double timeoutSeconds_;
    std::atomic<bool> didFinishLoad_{false};
    mutable std::mutex mutex_;
    std::optional<std::string> result_;
    foundation::KDErrorRef error_;
};

class GoogleDictionaryTranslationEngine : public OnlineBaseDictionaryTranslationEngine {
public:
    static GoogleDictionaryTranslationEngine& sharedInstance();
    std::string className() const override { return "GoogleDictionaryTranslationEngine"; }
    std::optional<std::string> fileNameOfPlist() const override { return std::string("GoogleEngine"); }
    std::optional<std::string> engineName() const override { return std::string("MLS_Google"); }
    std::string dictionaryHTMLHeaderFileName() const override { return "Header_Google"; }
    std::string dictionaryHTMLBodyFileName() const override { return "BodyDictionary_Google"; }

    static std::optional<std::string> dictionaryWithString(const std::optional<std::string>& text,
                                                           const std::optional<std::string>& fromLanguage,
                                                           const std::optional<std::string>& toLanguage,
                                                           foundation::KDErrorRef* error);
    static std::optional<std::string> translationWithString(const std::optional<std::string>& text,
                                                            const std::optional<std::string>& fromLanguage,
                                                            const std::optional<std::string>& toLanguage,
                                                            foundation::KDErrorRef* error);
    static std::optional<std::string> dictionaryURLWithString(const std::optional<std::string>& text,
                                                              const std::optional<std::string>& fromCode,
                                                              const std::optional<std::string>& toCode,
                                                              foundation::KDErrorRef* error);
    static std::optional<std::string> translationURLWithString(const std::optional<std::string>& text,
                                                               const std::optional<std::string>& fromCode,
                                                               const std::optional<std::string>& toCode,
                                                               foundation::KDErrorRef* error);
    static std::optional<std::string> textToSpeechURLWithString(const std::optional<std::string>& text,
                                                                const std::optional<std::string>& languageCode);
    // The translated text of one translation page: its "<span title=" sections
    // joined, else its result box; none when it holds neither.
    static std::optional<std::string> translatedTextOfPage(const std::string& page);
    // The translation host in use (the mainland-China one for the locale country CN).
    static std::string translationHost();
};

}  // namespace lexiscope::dictionary
