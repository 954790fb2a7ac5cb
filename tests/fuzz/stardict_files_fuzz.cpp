// libFuzzer target for the readers of a StarDict archive's files: the first
// input byte picks the reader, the rest is its input. The .ifo/.idx check
// takes an .ifo text and an .idx split at the first 0xFF byte and a text size;
// the .dict.dz inflation takes gzip or dictzip bytes under a small output cap,
// and the inflated bytes it hands on must never exceed that cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/dictionary/stardict_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string message;
    if (data[0] & 1) {
        constexpr int64_t kCap = 1 << 20;
        int64_t total = 0;
        lexiscope::dictionary::InflateDictZip(rest, kCap, [&](const uint8_t*, size_t n) {
            total += int64_t(n);
            return true;
        }, &message);
        if (total > kCap) std::abort();
    } else {
        const size_t split = rest.find('\xff');
        const std::string_view ifo = rest.substr(0, split);
        const std::string_view idx = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
        lexiscope::dictionary::StarDictNameFromIfo(ifo, &message);
        lexiscope::dictionary::CheckStarDictIndex(ifo, idx, int64_t(data[0]) * 1000, &message);
    }
    return 0;
}
