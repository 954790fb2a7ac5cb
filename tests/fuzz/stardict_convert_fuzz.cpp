// libFuzzer target for the StarDict .idx converter: the input is written as a
// StarDict word index, converted to the sorted index, and the result opened
// with a 4,096-byte definition text, then
// searched for a few words, so that the parser's block edges and the writer's
// bucket arithmetic are exercised under AddressSanitizer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/stardict/sorted_index.h"

using namespace lexiscope::stardict;

namespace {

constexpr size_t kMaxInput = 1 << 16;

void WriteFile(const std::string& path, const void* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    static const std::string base = "/tmp/lexiscope_stardict_convert_fuzz_" + std::to_string(getpid());
    static const std::string textPath = [] {
        const std::string text(4096, 't');
        const std::string path = base + ".dict";
        WriteFile(path, text.data(), text.size());
        return path;
    }();
    const std::string sourcePath = base + ".idx";
    const std::string targetPath = base + ".idx.dat";
    WriteFile(sourcePath, data, size);
    if (ConvertStarDictIndex(sourcePath.c_str(), targetPath.c_str()) == 0 &&
        OpenStarDictMapping(targetPath.c_str(), textPath.c_str()) == 1) {
        static const char16_t* const kWords[] = {u"a", u"A", u"hello", u"\u00C1b", u"\U0001F600",
                                                 u"abcdefghijklmnopqrstuvwxyzabcdefghijklmn"};
        for (const char16_t* word : kWords) {
            StarDictEntry entries[kMaxListEntries];
            LookupStarDict(reinterpret_cast<const uint16_t*>(word), &entries[0]);
            const int count = LookupStarDictList(reinterpret_cast<const uint16_t*>(word), entries);
            char buffer[64];
            for (int i = 0; i < count; ++i) {
                if (entries[i].size >= 0 && entries[i].size < int32_t(sizeof buffer)) {
                    ReadStarDictDefinition(entries[i].offset, entries[i].size, buffer);
                }
            }
        }
    }
    CloseStarDictMapping();
    std::remove(sourcePath.c_str());
    std::remove(targetPath.c_str());
    return 0;
}
