// The bridge's StarDict operations: the conversion of an imported ".idx"
// into the engine's sorted index, the one open dictionary, and the exact
// lookups with their definitions. Each runs under the bridge lock, which also
// keeps the engine's open mapping to one thread at a time.
//
// Notes
//  1. Every argument check and failure puts its own message into the
//     caller's error slot (replacing what is there), in the order the checks
//     run; a damaged index is refused by the engine when it is opened and
//     gives false with no error.
//  2. A definition is read into a buffer of its size + 1 bytes; the engine
//     ends it with a 0 byte and turns the 0 bytes inside it into line feeds.
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/ocr/kd_ocr_controller.h"
#include "app/ocr/stardict_mapping_hold.h"
#include "engine/api/stardict_entries.h"
#include "engine/base/malloc_block.h"

namespace lexiscope::ocr {
namespace {

using foundation::KDError;
using foundation::KDErrorRef;

constexpr const char* kDomain = "KDOCRController";

// The error of every StarDict failure: code 2, no object, the slot replaced.
#define STARDICT_ERROR(error, ...)                                                                             \
    KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__, std::nullopt, false, \
                       false, __VA_ARGS__)

enum class PathKind { kMissing, kDirectory, kOther };

// What is at a path, following links as the file system does when it opens
// it. A path with a NUL inside names nothing (the system would cut it there).
PathKind KindOf(const std::string& path) {
    if (path.find('\0') != std::string::npos) return PathKind::kMissing;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return PathKind::kMissing;
    return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

// Text for a message: the path as it is when it is UTF-8, else with U+FFFD
// in place of each bad sequence.
std::string Printable(const std::string& text) {
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return text;
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

enum class Definition { kRead, kNoMemory, kUnreadable };

// Reads the definition of an entry (Notes 2) into *text as the raw bytes
// without the final 0 byte.
Definition ReadDefinition(const api::StarDictEntry& entry, std::string* text, KDErrorRef* error) {
    const int32_t size = entry.size;
    if (size < 0) return Definition::kUnreadable;
    base::MallocPtr<char> buffer(static_cast<char*>(std::malloc(size_t(size) + 1)));
    if (!buffer) {
        STARDICT_ERROR(error, "malloc(%i) failed", int(std::min<int64_t>(int64_t(size) + 1, INT32_MAX)));
        return Definition::kNoMemory;
    }
    std::fill_n(buffer.get(), size_t(size), '\0');
    buffer.get()[size] = '\0';
    if (api::ReadStarDictDefinition(entry.offset, size, buffer.get()) != 0) return Definition::kUnreadable;
    text->assign(buffer.get(), size_t(size));
    return Definition::kRead;
}

// The engine's query: the phrase's UTF-16 units with a 0 unit, or none after
// putting the matching error in the slot.
std::optional<std::vector<uint16_t>> QueryOf(const std::optional<std::string>& phrase, KDErrorRef* error) {
    if (!phrase || phrase->empty()) {
        STARDICT_ERROR(error, "sourcePhrase:%s is nil or length 0", phrase ? phrase->c_str() : "(null)");
        return std::nullopt;
    }
    std::optional<std::vector<uint16_t>> units = Utf8ToEngineUnits(*phrase);
    if (!units) STARDICT_ERROR(error, "sourcePhrase:%s convert to cString is NULL", Printable(*phrase).c_str());
    return units;
}

// Which file a path named when it was opened: a file replaced or changed
// since has another identity.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

// The mapping kept while a StarDictMappingHold lives. Guarded by KeptMutex,
// always taken after the bridge lock.
struct KeptMapping {
    int holds = 0;
    bool mapped = false;  // the engine has the files below mapped
    std::string idxPath, dictPath;
    FileIdentity idx, dict;
};
KeptMapping& Kept() {
    static KeptMapping kept;
    return kept;
}
std::mutex& KeptMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

StarDictMappingHold::StarDictMappingHold() {
    std::lock_guard<std::recursive_mutex> bridge(KDOCRController::sharedInstance().lock());
    std::lock_guard<std::mutex> lock(KeptMutex());
    ++Kept().holds;
}

StarDictMappingHold::~StarDictMappingHold() {
    std::lock_guard<std::recursive_mutex> bridge(KDOCRController::sharedInstance().lock());
    std::lock_guard<std::mutex> lock(KeptMutex());
    KeptMapping& kept = Kept();
    if (--kept.holds > 0) return;
    if (kept.mapped) api::CloseStarDictMapping();
    kept.mapped = false;
}

bool KDOCRController::convertStarDictIdxFile(const std::optional<std::string>& sourceIdxFilePath,
                                             const std::optional<std::string>& targetIdxFilePath,
                                             KDErrorRef* error) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!sourceIdxFilePath || sourceIdxFilePath->empty()) {
        STARDICT_ERROR(error, "sourceIdxFilePath:%s is nil or length 0",
                       sourceIdxFilePath ? sourceIdxFilePath->c_str() : "(null)");
        return false;
    }
    const std::string source = Printable(*sourceIdxFilePath);
    switch (KindOf(*sourceIdxFilePath)) {
        case PathKind::kMissing: STARDICT_ERROR(error, "sourceIdxFilePath:%s does not exist.", source.c_str()); return false;
        case PathKind::kDirectory: STARDICT_ERROR(error, "sourceIdxFilePath:%s is directory.", source.c_str()); return false;
        case PathKind::kOther: break;
    }
    if (!targetIdxFilePath || targetIdxFilePath->empty()) {
        STARDICT_ERROR(error, "targetIdxFilePath:%s is nil or length 0",
                       targetIdxFilePath ? targetIdxFilePath->c_str() : "(null)");
        return false;
    }
    const int status = api::ConvertStarDictIndex(sourceIdxFilePath->c_str(), targetIdxFilePath->c_str());
    if (status != 0) {
        STARDICT_ERROR(error, "error while converting idx file, errorCode:%i", status);
        return false;
    }
    return true;
}

bool KDOCRController::openStarDictFileMappingWithIdxFile(const std::optional<std::string>& idxFilePath,
                                                         const std::optional<std::string>& dictFilePath,
                                                         KDErrorRef* error) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    struct Check {
        const char* name;
        const std::optional<std::string>& path;
    } const checks[] = {{"idxFilePath", idxFilePath}, {"dictFilePath", dictFilePath}};
    for (const Check& c : checks) {
        if (!c.path || c.path->empty()) {
            STARDICT_ERROR(error, "%s:%s is nil or length 0", c.name, c.path ? c.path->c_str() : "(null)");
            return false;
        }
        const std::string path = Printable(*c.path);
        switch (KindOf(*c.path)) {
            case PathKind::kMissing: STARDICT_ERROR(error, "%s:%s does not exist.", c.name, path.c_str()); return false;
            case PathKind::kDirectory: STARDICT_ERROR(error, "%s:%s is directory.", c.name, path.c_str()); return false;
            case PathKind::kOther: break;
        }
    }
    std::lock_guard<std::mutex> keptLock(KeptMutex());
    KeptMapping& kept = Kept();
    const std::optional<FileIdentity> idx = IdentityOf(*idxFilePath), dict = IdentityOf(*dictFilePath);
    if (kept.holds > 0 && kept.mapped && idx && dict && kept.idxPath == *idxFilePath &&
        kept.dictPath == *dictFilePath && kept.idx == *idx && kept.dict == *dict)
        return true;  // the same files, already mapped and checked
    kept.mapped = false;
    if (api::OpenStarDictMapping(idxFilePath->c_str(), dictFilePath->c_str()) != 1) return false;
    if (kept.holds > 0 && idx && dict) {
        kept.mapped = true;
        kept.idxPath = *idxFilePath;
        kept.dictPath = *dictFilePath;
        kept.idx = *idx;
        kept.dict = *dict;
    }
    return true;
}

void KDOCRController::closeStarDictFileMapping() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::lock_guard<std::mutex> keptLock(KeptMutex());
    if (Kept().holds > 0 && Kept().mapped) return;  // unmapped when the last hold ends
    api::CloseStarDictMapping();
}

std::optional<std::string> KDOCRController::dictionaryResultFromStarDictWithSourcePhrase(
    const std::optional<std::string>& phrase, KDErrorRef* error) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<std::vector<uint16_t>> query = QueryOf(phrase, error);
    if (!query) return std::nullopt;
    api::StarDictEntry entry{};
    const int status = api::LookupStarDict(query->data(), &entry);
    if (status != 0) {
        STARDICT_ERROR(error, "error while searching StarDict, errorCode:%i", status);
        return std::nullopt;
    }
    std::string text;
    if (ReadDefinition(entry, &text, error) != Definition::kRead) return std::nullopt;
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::nullopt;
    return text;
}

std::optional<std::vector<std::string>> KDOCRController::dictionaryResultArrayFromStarDictWithSourcePhrase(
    const std::optional<std::string>& phrase, KDErrorRef* error) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<std::vector<uint16_t>> query = QueryOf(phrase, error);
    if (!query) return std::nullopt;
    api::StarDictEntry entries[api::kMaxListEntries] = {};
    const int count = api::LookupStarDictList(query->data(), entries);
    if (count < 1) {
        STARDICT_ERROR(error, "error while searching StarDict");
        return std::nullopt;
    }
    std::vector<std::string> definitions;
    for (int i = 0; i < count && i < api::kMaxListEntries; ++i) {
        std::string text;
        const Definition read = ReadDefinition(entries[i], &text, error);
        if (read == Definition::kNoMemory) break;
        if (read == Definition::kUnreadable) continue;
        definitions.push_back(Printable(text));
    }
    return definitions;
}

}  // namespace lexiscope::ocr
