// The Yahoo engine (engine type 3, "MLS_Yahoo"): a dictionary-only engine for
// English with Japanese and English with Traditional Chinese. It fetches the
// service's Japanese or Taiwanese dictionary search page and cuts the entry
// out of the page by fixed markers.
//
//   dictionaryWithString     routes a language pair to one of the two page readers
//   jpDictionaryWithString   the Japanese page: the DSm sections in a fixed order
//   twDictionaryWithString   the Taiwanese page: the left column without its bottom lists
//   dictionaryURLWithString  the page address for a text and two service codes
//
// Notes:
//  1. Addresses: http://<jp host>/search?ei=UTF-8&p=<text> and
//     http://<tw host>/search?p=<text>&ei=UTF-8&nojs=1, the hosts from the
//     settings kYahooJapaneseHostSettingKey and kYahooTaiwaneseHostSettingKey,
//     the text escaped as one query component.
//  2. The entry is page markup: after the entities are replaced and the
//     percent escapes undone it is rewritten as safe markup (no scripts,
//     styles, frames, forms, images or event attributes), so the result view
//     shows only text and formatting from the page.
//  3. Answers longer than kMaxOnlineAnswerBytes give none; requests time out after 15 seconds.
#pragma once

#include <optional>
#include <string>

#include "app/dictionary/online_base_dictionary_translation_engine.h"

namespace lexiscope::dictionary {

inline constexpr const char* kYahooJapaneseHostSettingKey = "YahooDictionaryTranslationEngine_JapaneseHost";
inline constexpr const char* kYahooTaiwaneseHostSettingKey = "YahooDictionaryTranslationEngine_TaiwaneseHost";
inline constexpr const char* kYahooJapaneseDefaultHost = "dic.search.yahoo.co.jp";
inline constexpr const char* kYahooTaiwaneseDefaultHost = "tw.dictionary.search.yahoo.com";
inline constexpr double kYahooRequestTimeoutSeconds = 15;

class YahooDictionaryTranslationEngine : public OnlineBaseDictionaryTranslationEngine {
public:
    static YahooDictionaryTranslationEngine& sharedInstance();
    std::string className() const override { return "YahooDictionaryTranslationEngine"; }
    std::optional<std::string> fileNameOfPlist() const override { return std::string("YahooEngine"); }
    std::optional<std::string> engineName() const override { return std::string("MLS_Yahoo"); }
    std::string dictionaryHTMLHeaderFileName() const override { return "Header_YahooTW"; }
    std::string dictionaryHTMLBodyFileName() const override { return "BodyDictionary_Yahoo"; }

    static std::optional<std::string> dictionaryWithString(const std::optional<std::string>& text,
                                                           const std::optional<std::string>& fromLanguage,
                                                           const std::optional<std::string>& toLanguage,
                                                           foundation::KDErrorRef* error);
    static std::optional<std::string> jpDictionaryWithString(const std::optional<std::string>& text,
                                                             const std::optional<std::string>& fromLanguage,
                                                             const std::optional<std::string>& toLanguage,
                                                             foundation::KDErrorRef* error);
    static std::optional<std::string> twDictionaryWithString(const std::optional<std::string>& text,
                                                             const std::optional<std::string>& fromLanguage,
                                                             const std::optional<std::string>& toLanguage,
                                                             foundation::KDErrorRef* error);
    // The entries of a Japanese and a Taiwanese page as safe markup; none for
    // a no-result page or one without the entry's markers.
    static std::optional<std::string> entryOfJapanesePage(const std::string& page);
    static std::optional<std::string> entryOfTaiwanesePage(const std::string& page);
    // The page address, or none: code 2 for a missing argument, 3 when the page's host is not reachable.
    static std::optional<std::string> dictionaryURLWithString(const std::optional<std::string>& text,
                                                              const std::optional<std::string>& fromCode,
                                                              const std::optional<std::string>& toCode,
                                                              foundation::KDErrorRef* error);
};

}  // namespace lexiscope::dictionary
