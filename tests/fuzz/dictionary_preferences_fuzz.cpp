// libFuzzer target for the stored dictionary preferences: the bytes are read
// as an archived KDSpecialDictionaryPreference and as a KDLanguagePreference.
// Beyond what the sanitizers report, a preference the reader accepts must
// archive again to bytes that read back to the same archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/dictionary/dictionary_models.h"

namespace {

template <class Preference> void CheckStable(const lexiscope::platform::PlistData& data) {
    const auto preference = Preference::unarchiveObjectWithData(data);
    if (!preference) return;
    const auto again = preference->archivedData();
    if (!again) std::abort();  // what was read from a property list can be written to one
    const auto back = Preference::unarchiveObjectWithData(*again);
    if (!back || back->archivedData() != again) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const lexiscope::platform::PlistData bytes(data, data + size);
    CheckStable<lexiscope::dictionary::KDSpecialDictionaryPreference>(bytes);
    CheckStable<lexiscope::dictionary::KDLanguagePreference>(bytes);
    return 0;
}
