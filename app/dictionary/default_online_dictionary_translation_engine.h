// The default online engine (engine type 9, "MLS_OnlineDictionary"): no
// service of its own; dictionary lookups go to Yahoo (type 3) for English
// with Japanese or Traditional Chinese and to Google (type 2) otherwise, every
// translation goes to Google, and the page is styled like the engine that answered.
//
//   engineTypeOfDefaultOnlineEngineWithFromLanguage   3 for the Yahoo pairs, else 2
//   dictionaryWithString, translationWithString       the routed requests
//   styledHTMLResultWithDictionaryResult              Yahoo's page for a Yahoo answer, else Google's
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "app/dictionary/online_base_dictionary_translation_engine.h"

namespace lexiscope::dictionary {

class DefaultOnlineDictionaryTranslationEngine : public OnlineBaseDictionaryTranslationEngine {
public:
    // The engine types the routing answers.
    static constexpr int32_t kRoutedToGoogle = 2;
    static constexpr int32_t kRoutedToYahoo = 3;

    static DefaultOnlineDictionaryTranslationEngine& sharedInstance();
    std::string className() const override { return "DefaultOnlineDictionaryTranslationEngine"; }
    std::optional<std::string> fileNameOfPlist() const override { return std::string("DefaultOnlineEngine"); }
    std::optional<std::string> engineName() const override { return std::string("MLS_OnlineDictionary"); }

    // 3 (Yahoo) for the pairs of the routing table, 2 (Google) for every other pair.
    int32_t engineTypeOfDefaultOnlineEngine(const std::optional<std::string>& fromLanguage,
                                            const std::optional<std::string>& toLanguage) const;
    static int32_t engineTypeOfDefaultOnlineEngineWithFromLanguage(const std::optional<std::string>& fromLanguage,
                                                                   const std::optional<std::string>& toLanguage);

    static std::optional<std::string> dictionaryWithString(const std::optional<std::string>& text,
                                                           const std::optional<std::string>& fromLanguage,
                                                           const std::optional<std::string>& toLanguage,
                                                           foundation::KDErrorRef* error);
    static std::optional<std::string> translationWithString(const std::optional<std::string>& text,
                                                            const std::optional<std::string>& fromLanguage,
                                                            const std::optional<std::string>& toLanguage,
                                                            foundation::KDErrorRef* error);

    std::optional<std::string> styledHTMLResultWithDictionaryResult(
        const std::optional<std::string>& dictionaryResult, const std::optional<std::string>& translationResult,
        const std::optional<std::string>& fromLanguage, const std::optional<std::string>& toLanguage,
        foundation::KDErrorRef* error) override;

    // Kept for callers that record the engine in use; nothing reads it here.
    int32_t currentUseEngineType() const { return currentUseEngineType_; }
    void setCurrentUseEngineType(int32_t type) { currentUseEngineType_ = type; }

private:
    std::atomic<int32_t> currentUseEngineType_{0};
};

}  // namespace lexiscope::dictionary
