// The Baidu engine (engine type 4, "MLS_Baidu"): dictionary and translation
// over the service's translation interface, which answers JSON; and
// BaiduJSONParser, which turns an answer into the translated text and an
// HTML fragment of the dictionary entry (phonetics, meanings by part of
// speech, inflected forms).
//
//   BaiduDictionaryTranslationEngine::dictionaryWithString    the entry fragment, else the translation
//   BaiduDictionaryTranslationEngine::translationWithString   the translation, part by part
//   BaiduDictionaryTranslationEngine::dictionaryTranslationURLWithString   the request address
//   BaiduJSONParser                                           the answer's two results
//
// Notes:
//  1. Address: http://<host>/v2transapi?from=<code>&to=<code>&query=<text>&translatetype=realtime,
//     the host from the setting kBaiduHostSettingKey (default kBaiduDefaultHost),
//     every value escaped as one query component.
//  2. Every value taken from the answer has its HTML entities replaced and
//     its percent escapes undone as plain text, and is then HTML-escaped into
//     the fragment, so an answer cannot put markup of its own into the page.
//  3. An answer longer than kMaxOnlineAnswerBytes, not JSON, truncated, or
//     nested deeper than kBaiduJsonLimits allow gives no result; a slow one
//     ends at the request's time-out (15 seconds).
//  4. Objects are read in the order of the answer where the fragment lists
//     "every key" (inflections, phonetics of "voice", meanings of "cont").
#pragma once

#include <optional>
#include <string>

#include "app/dictionary/online_base_dictionary_translation_engine.h"
#include "platform/json.h"

namespace lexiscope::dictionary {

inline constexpr const char* kBaiduHostSettingKey = "BaiduDictionaryTranslationEngine_Host";
inline constexpr const char* kBaiduDefaultHost = "fanyi.baidu.com";
inline constexpr double kBaiduRequestTimeoutSeconds = 15;
inline constexpr platform::JsonLimits kBaiduJsonLimits{size_t(2) << 20, 32, size_t(1) << 18};
// The dictionary the simple-means entries come from, credited under the entry.
inline constexpr const char* kBaiduCreditedDictionaryAddress = "http://www.iciba.com/";

class BaiduJSONParser {
public:
    // Stores the answer and parses it at once.
    explicit BaiduJSONParser(std::optional<std::string> jsonString);

    const std::optional<std::string>& jsonString() const { return jsonString_; }
    // The translated lines joined with "\n" (plain text); none without them.
    const std::optional<std::string>& translatedString() const { return translatedString_; }
    // The dictionary entry as an HTML fragment; none without one.
    const std::optional<std::string>& dictionaryString() const { return dictionaryString_; }

    void parse();

    // The entry of `dictResult` in the layout the service codes call for
    // ("content"/"voice" when either code is "jp" or "th", else "simple_means").
    std::optional<std::string> stringByDictResult(const platform::JsonValue* dictResult,
                                                  const std::optional<std::string>& fromCode,
                                                  const std::optional<std::string>& toCode) const;
    std::optional<std::string> stringBySimpleMeans(const platform::JsonValue* simpleMeans) const;
    std::optional<std::string> zhPhoneticHtmlBySimpleMeansSymbol(const platform::JsonValue* symbol) const;
    std::string meaningHtmlBySimpleMeansSymbol(const platform::JsonValue* symbol) const;
    std::string stringBySimpleMeansExchanges(const platform::JsonValue* exchange) const;
    std::optional<std::string> stringByDictResult(const platform::JsonValue* dictResult) const;
    std::optional<std::string> phoneticHtmlByDictResultVoice(const platform::JsonValue* voice) const;
    std::string meaningHtmlByDictResultContent(const platform::JsonValue* content) const;

private:
    std::optional<std::string> jsonString_;
    std::optional<std::string> translatedString_;
    std::optional<std::string> dictionaryString_;
};

class BaiduDictionaryTranslationEngine : public OnlineBaseDictionaryTranslationEngine {
public:
    static BaiduDictionaryTranslationEngine& sharedInstance();
    std::string className() const override { return "BaiduDictionaryTranslationEngine"; }
    std::optional<std::string> fileNameOfPlist() const override { return std::string("BaiduEngine"); }
    std::optional<std::string> engineName() const override { return std::string("MLS_Baidu"); }

    // The request address, or none: code 2 for a missing argument, 3 when the host is not reachable.
    static std::optional<std::string> dictionaryTranslationURLWithString(const std::optional<std::string>& text,
                                                                         const std::optional<std::string>& fromCode,
                                                                         const std::optional<std::string>& toCode,
                                                                         foundation::KDErrorRef* error);
    static std::optional<std::string> dictionaryWithString(const std::optional<std::string>& text,
                                                           const std::optional<std::string>& fromLanguage,
                                                           const std::optional<std::string>& toLanguage,
                                                           foundation::KDErrorRef* error);
    static std::optional<std::string> translationWithString(const std::optional<std::string>& text,
                                                            const std::optional<std::string>& fromLanguage,
                                                            const std::optional<std::string>& toLanguage,
                                                            foundation::KDErrorRef* error);
};

}  // namespace lexiscope::dictionary
