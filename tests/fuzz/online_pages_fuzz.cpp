// libFuzzer target for the page readers of the web engines: the input is a
// Google translation page and a Yahoo Japanese and Taiwanese dictionary page.
// Beyond what the sanitizers report: an entry never opens a script element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dictionary/google_dictionary_translation_engine.h"
#include "app/dictionary/yahoo_dictionary_translation_engine.h"

using lexiscope::dictionary::GoogleDictionaryTranslationEngine;
using lexiscope::dictionary::YahooDictionaryTranslationEngine;

namespace {

void CheckEntry(const std::optional<std::string>& entry) {
    if (!entry) return;
    std::string lower = *entry;
    for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower.find("<script") != std::string::npos) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    (void)GoogleDictionaryTranslationEngine::translatedTextOfPage(page);
    CheckEntry(YahooDictionaryTranslationEngine::entryOfJapanesePage(page));
    CheckEntry(YahooDictionaryTranslationEngine::entryOfTaiwanesePage(page));
    return 0;
}
