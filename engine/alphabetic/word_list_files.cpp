// The word-list files, each mapped once (see word_list_files.h): one table of
// the mapped files with their users.
#include "engine/alphabetic/word_list_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/file_map.h"

namespace lexiscope::alphabetic {
namespace {

struct MappedFile {
    std::string path;
    MappedWordList list;
    int users = 0;
};

// Every word-list file mapped now; the only owner of these mappings.
struct WordListFiles {
    std::vector<MappedFile> mapped;
};
WordListFiles gFiles;

}  // namespace

MappedWordList AcquireWordListFile(const char* fileName) {
    char path[base::kEngineDataDirectorySize + 64];
    if (fileName == nullptr || !base::DataFilePath(fileName, path, sizeof path)) return MappedWordList{};
    for (MappedFile& file : gFiles.mapped) {
        if (file.path == path) {
            ++file.users;
            return file.list;
        }
    }
    int32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(base::MapFileReadOnly(path, fileName, nullptr, &size));
    if (bytes == nullptr) return MappedWordList{};
    gFiles.mapped.push_back(MappedFile{path, MappedWordList{bytes, size}, 1});
    return MappedWordList{bytes, size};
}

void ReleaseWordListFile(MappedWordList& list) {
    auto it = std::find_if(gFiles.mapped.begin(), gFiles.mapped.end(),
                           [&](const MappedFile& file) { return list.base != nullptr && file.list.base == list.base; });
    if (it != gFiles.mapped.end() && --it->users == 0) {
        base::UnmapFile(it->list.base, nullptr, it->list.size);
        gFiles.mapped.erase(it);
    }
    list = MappedWordList{};
}

int MappedWordListFileCount() { return static_cast<int>(gFiles.mapped.size()); }

void ReleaseWordListFilesForTests() {
    for (MappedFile& file : gFiles.mapped) base::UnmapFile(file.list.base, nullptr, file.list.size);
    gFiles.mapped.clear();
}

}  // namespace lexiscope::alphabetic
