// libFuzzer target for the JSON parser: any input is parsed with small
// limits. Beyond what the sanitizers report: a text that parses keeps within
// the depth limit and every string in it is UTF-8.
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

void Check(const JsonValue& value, int depth) {
    if (depth > kDepth) abort();
    if (value.IsString() && !g_utf8_validate(value.string.data(), gssize(value.string.size()), nullptr)) abort();
    for (const JsonValue& element : value.array) Check(element, depth + 1);
    for (const auto& [key, member] : value.object) {
        if (!g_utf8_validate(key.data(), gssize(key.size()), nullptr)) abort();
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
