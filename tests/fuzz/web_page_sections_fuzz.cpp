// libFuzzer target for the online engines' page tools: the input is cut into
// a page and three tags, and the page is divided, searched for sections from
// a moving range and stripped of a section. Beyond what the sanitizers
// report: every range stays inside the page, and the parts of a division
// join back into the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/dictionary/online_base_dictionary_translation_engine.h"

using lexiscope::dictionary::OnlineBaseDictionaryTranslationEngine;
using lexiscope::foundation::KDRange;
using lexiscope::foundation::KDString;

namespace {

// UTF-16 length of a text that may hold NUL characters.
size_t Utf16Units(const std::string& text) {
    size_t units = 0, start = 0;
    for (;;) {
        const size_t nul = text.find('\0', start);
        units += KDString::Utf16(std::string_view(text).substr(start, nul == std::string::npos ? nul : nul - start)).size();
        if (nul == std::string::npos) return units;
        ++units;
        start = nul + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Fields separated by 0x01: page, start tag, additional tag, end tag.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01 && fields.size() < 4)
            fields.emplace_back();
        else
            fields.back() += char(data[i]);
    }
    fields.resize(4);
    const std::string& page = fields[0];
    const size_t units = Utf16Units(page);

    const int64_t max = size ? int64_t(data[0] % 40) - 2 : 1;
    for (const char* language : {"MLS_English", "MLS_Japanese"}) {
        if (auto parts = OnlineBaseDictionaryTranslationEngine::divideString(page, std::string(language), max)) {
            std::string joined;
            for (const std::string& p : *parts) joined += p;
            if (joined != page) abort();
        }
    }
    for (bool ignore : {false, true}) {
        KDRange range{0, units};
        for (int step = 0; step < 64; ++step) {
            auto section = OnlineBaseDictionaryTranslationEngine::parsingString(page, fields[1], fields[2], fields[3],
                                                                                &range, ignore);
            if (range.location > units || range.location + range.length > units) abort();
            if (!section) break;
        }
        range = {0, units};
        OnlineBaseDictionaryTranslationEngine::parsingString(page, fields[1], fields[3], &range, ignore);
        if (range.location > units || range.location + range.length > units) abort();
        OnlineBaseDictionaryTranslationEngine::removeString(page, fields[1], fields[3], ignore);
    }
    return 0;
}
