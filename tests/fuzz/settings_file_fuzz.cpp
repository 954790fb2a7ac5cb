// libFuzzer target for the settings-file reader: arbitrary bytes go through
// the XML property-list parser, which must answer as the libxml2 reader alone
// does; a value it accepts must be writable again and read back to an equal
// value (reals that are NaN aside).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/property_list.h"

using namespace lexiscope::platform;

namespace {

bool HasNaN(const PlistValue& v) {
    if (const double* d = v.As<double>()) return std::isnan(*d);
    if (const PlistArray* a = v.As<PlistArray>())
        for (const PlistValue& e : *a)
            if (HasNaN(e)) return true;
    if (const PlistDict* m = v.As<PlistDict>())
        for (const auto& [k, e] : *m)
            if (HasNaN(e)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error, libxmlError;
    std::optional<PlistValue> value = ParsePropertyListXml(text, &error);
    // The reader of our own form answers as libxml2 does.
    std::optional<PlistValue> full = ParsePropertyListXmlWithLibxml(text, &libxmlError);
    if (value.has_value() != full.has_value() || error != libxmlError) std::abort();
    if (value && !HasNaN(*value) && !(*full == *value)) std::abort();
    if (!value) return 0;
    if (!IsRepresentable(*value)) return 0;
    std::optional<PlistValue> again = ParsePropertyListXml(WritePropertyListXml(*value), &error);
    if (!again) std::abort();
    if (!HasNaN(*value) && !(*again == *value)) std::abort();
    return 0;
}
