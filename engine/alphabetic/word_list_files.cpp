// The word-list files, each mapped once (see word_list_files.h): one table of
// the mapped files with their users.
#include "engine/alphabetic/word_list_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/file_map.h"

namespace lexiscope::alphabetic {
namespace {

// What tells one file at a path from another put there later.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(const char* path, FileIdentity& identity) {
    struct stat st {};
    if (stat(path, &st) != 0) return false;
    identity = FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    return true;
}

struct MappedFile {
    std::string path;
    FileIdentity identity;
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
    // A file replaced at the same path since it was mapped is mapped afresh:
    // its readers must see the new bytes and size, not the old mapping.
    FileIdentity identity;
    if (!IdentityOf(path, identity)) return MappedWordList{};
    for (MappedFile& file : gFiles.mapped) {
        if (file.path == path && file.identity == identity) {
            ++file.users;
            return file.list;
        }
    }
    int32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(base::MapFileReadOnly(path, fileName, nullptr, &size));
    if (bytes == nullptr) return MappedWordList{};
    gFiles.mapped.push_back(MappedFile{path, identity, MappedWordList{bytes, size}, 1});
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
