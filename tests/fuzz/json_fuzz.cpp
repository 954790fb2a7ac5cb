// libFuzzer target for the JSON parser: any input is parsed with small
// limits. Beyond what the sanitizers report: a text that parses keeps within
// the depth limit and every string in it is UTF-8 ("\u0000" is allowed and
// gives a NUL, which GLib's validator refuses, so NULs are skipped over).
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json.h"

using lexiscope::platform::JsonLimits;
using lexiscope::platform::JsonValue;

namespace {

constexpr int kDepth = 24;

bool ValidUtf8(std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        if (!g_utf8_validate(text.data() + start, gssize(end - start), nullptr)) return false;
        start = end + 1;
    }
    return true;
}

void Check(const JsonValue& value, int depth) {
    if (depth > kDepth) abort();
    if (value.IsString() && !ValidUtf8(value.string)) abort();
    for (const JsonValue& element : value.array) Check(element, depth + 1);
    for (const auto& [key, member] : value.object) {
        if (!ValidUtf8(key)) abort();
        Check(member, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = lexiscope::platform::ParseJson(text, JsonLimits{size_t(1) << 20, kDepth, 100000});
    if (value) Check(*value, 0);
    return 0;
}
