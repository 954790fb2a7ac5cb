// libFuzzer target for the system-facts readers: arbitrary bytes as an
// os-release text, a locale name and a version text. Every value read must
// come from the input, and a locale's parts must have their documented shapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/system_facts.h"

using namespace lexiscope::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : ParseOsRelease(text)) {
        if (key.empty() || key.size() > size || value.size() > size) std::abort();
        if (text.find(key) == std::string_view::npos) std::abort();
    }
    std::optional<std::string> language, script, country;
    ParseLocaleName(text, &language, &script, &country);
    if (language && (language->size() < 2 || language->size() > 3)) std::abort();
    if (country && country->size() != 2 && country->size() != 3) std::abort();
    int64_t major, minor, patch;
    ParseVersionNumbers(text, &major, &minor, &patch);
    if (major < 0 || minor < 0 || patch < 0) std::abort();
    return 0;
}
