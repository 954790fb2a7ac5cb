// libFuzzer target for the safe-markup writer and the class lookup of parsed
// pages: the input is a page. Beyond what the sanitizers report: the safe
// markup never opens a script, style, frame or image element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/html_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    const std::string safe = lexiscope::platform::SanitizeHtmlFragment(page);
    std::string lower = safe;
    for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const char* tag : {"<script", "<style", "<iframe", "<img"})
        if (lower.find(tag) != std::string::npos) abort();
    if (auto doc = lexiscope::platform::HtmlDocument::Parse(page)) {
        (void)doc->TextOfFirstElementWithClass("gt-cd-c");
        (void)doc->SafeInnerHtmlOfFirstElementWithClass("gt-cc");
    }
    return 0;
}
