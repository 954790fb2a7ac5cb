// libFuzzer target for the Baidu answer parser: the input is an answer. Beyond
// what the sanitizers report: no markup from the answer reaches the entry
// fragment (no "<script" or "<img" can appear in it, since every value is
// escaped).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dictionary/baidu_dictionary_translation_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    const lexiscope::dictionary::BaiduJSONParser parser(answer);
    if (const auto& html = parser.dictionaryString()) {
        if (html->find("<script") != std::string::npos || html->find("<img") != std::string::npos) abort();
    }
    return 0;
}
