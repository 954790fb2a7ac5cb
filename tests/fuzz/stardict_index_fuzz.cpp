// libFuzzer target for the sorted StarDict index reader: the input is written
// as the index file and opened with a small definition text; when the open
// check lets it through, every record's word is looked up singly and as a
// list and its definition read, so that a range the check missed shows up
// under AddressSanitizer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/stardict/sorted_index.h"

using namespace lexiscope::stardict;

namespace {

constexpr int kTextBytes = 300;
constexpr int kMaxRecordsPerBucket = 64;  // keeps each run quick on large inputs

void WriteFile(const std::string& path, const void* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = "/tmp/lexiscope_stardict_fuzz_" + std::to_string(getpid());
    static const std::string textPath = [] {
        std::string text(kTextBytes, 'd');
        for (int i = 0; i < kTextBytes; i += 7) text[size_t(i)] = '\0';
        const std::string path = base + ".dict";
        WriteFile(path, text.data(), text.size());
        return path;
    }();
    const std::string indexPath = base + ".idx.dat";
    WriteFile(indexPath, data, size);
    if (OpenStarDictMapping(indexPath.c_str(), textPath.c_str()) == 1) {
        const StarDictMapping& open = CurrentStarDictMapping();
        std::vector<char> definition;
        for (int length = 1; length <= kMaxWordUnits; ++length) {
            const int32_t start = length == 1 ? 0 : Le32(open.index + 8 + 4 * (length - 2));
            const int32_t end = Le32(open.index + 8 + 4 * (length - 1));
            const int32_t bytes = IndexRecordBytes(length);
            int records = 0;
            for (int64_t at = start; at < end && records < kMaxRecordsPerBucket; at += bytes, ++records) {
                const uint8_t* record = open.index + kIndexHeaderSize + at;
                uint16_t query[kMaxWordUnits + 1];
                int n = 0;
                for (; n < length; ++n) {
                    query[n] = uint16_t(record[2 * n] | record[2 * n + 1] << 8);
                    if (query[n] == 0) break;
                }
                query[n] = 0;
                StarDictEntry entries[kMaxListEntries];
                if (LookupStarDict(query, &entries[0]) == 0) {
                    definition.assign(size_t(entries[0].size) + 1, 0);
                    ReadStarDictDefinition(entries[0].offset, entries[0].size, definition.data());
                }
                const int count = LookupStarDictList(query, entries);
                for (int i = 0; i < count; ++i) {
                    definition.assign(size_t(entries[i].size) + 1, 0);
                    ReadStarDictDefinition(entries[i].offset, entries[i].size, definition.data());
                }
            }
        }
    }
    CloseStarDictMapping();
    std::remove(indexPath.c_str());
    return 0;
}
