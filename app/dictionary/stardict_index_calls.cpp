// The StarDict index calls: paths and words in, engine sorted-index functions
// under one lock, definitions out as UTF-8 text.
#include "app/dictionary/stardict_index_calls.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "app/foundation/kd_string.h"

// The engine's sorted-index entry points (engine/stardict), declared here
// with the record they fill; the bridge header that exports them replaces this.
namespace lexiscope::stardict {
// The engine fills an array of these directly, so field order and widths must match its own
// record. The 42 word units take 84 bytes, which puts offset on a 4-byte boundary without padding
// and makes the record 96 bytes.
struct StarDictEntry {
    uint16_t word[42];
    int32_t offset;
    int32_t size;
    int32_t length;
};
int ConvertStarDictIndex(const char* sourcePath, const char* targetPath);
// Success is 1 here, while conversion and definition reading below are treated as successful on 0.
int OpenStarDictMapping(const char* indexPath, const char* textPath);
void CloseStarDictMapping();
int LookupStarDictList(const uint16_t* query, StarDictEntry entries[3]);
int ReadStarDictDefinition(int32_t offset, int32_t size, char* buffer);
}  // namespace lexiscope::stardict

namespace lexiscope::dictionary {

namespace {

constexpr const char* kDomain = "KDOCRController";

// Recursive, so a thread that already holds the lock can enter another of these calls without
// blocking itself.
std::recursive_mutex& IndexMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Which file a path named when it was opened: a file replaced or changed
// since has another identity.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has a negative size, so a default identity never equals one taken from disk.
    off_t size = -1;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// None when the file cannot be examined; the opener then neither reuses nor remembers a mapping
// for it.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

// The mapping kept while a StarDictMappingHold lives (all under IndexMutex).
struct KeptMapping {
    int holds = 0;
    // Set only by an open made while a hold lives. The paths and identities below mean something
    // only while this is true.
    bool mapped = false;  // the engine has the files below mapped
    std::string idxPath, dictPath;
    FileIdentity idx, dict;
};
KeptMapping& Kept() {
    static KeptMapping kept;
    return kept;
}

// Text as valid UTF-8: each byte that does not start a valid sequence becomes U+FFFD.
std::string ValidUtf8(const char* bytes, size_t size) {
    if (g_utf8_validate(bytes, gssize(size), nullptr)) return std::string(bytes, size);
    gchar* fixed = g_utf8_make_valid(bytes, gssize(size));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

}  // namespace

bool ConvertStarDictIdxFile(const std::string& source, const std::string& target, foundation::KDErrorRef* error) {
    std::lock_guard<std::recursive_mutex> lock(IndexMutex());
    const int code = stardict::ConvertStarDictIndex(source.c_str(), target.c_str());
    if (code == 0) return true;
    foundation::KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                   std::nullopt, false, false, "error while converting idx file, errorCode:%i", code);
    return false;
}

bool OpenStarDictFileMapping(const std::string& idxPath, const std::string& dictPath, foundation::KDErrorRef*) {
    std::lock_guard<std::recursive_mutex> lock(IndexMutex());
    KeptMapping& kept = Kept();
    // Identities are taken before the engine opens the files. If one is replaced in between, the
    // remembered identity is the old one, so the next open sees a difference and maps again
    // instead of trusting a stale match.
    const std::optional<FileIdentity> idx = IdentityOf(idxPath), dict = IdentityOf(dictPath);
    if (kept.holds > 0 && kept.mapped && idx && dict && kept.idxPath == idxPath && kept.dictPath == dictPath &&
        kept.idx == *idx && kept.dict == *dict)
        return true;  // the same files, already mapped and checked
    // Cleared before the engine call, so a failed open cannot leave the earlier files recorded as
    // mapped.
    kept.mapped = false;
    if (stardict::OpenStarDictMapping(idxPath.c_str(), dictPath.c_str()) != 1) return false;
    // Without a hold, or with an identity missing, nothing is remembered and the next close unmaps
    // at once.
    if (kept.holds > 0 && idx && dict) {
        kept.mapped = true;
        kept.idxPath = idxPath;
        kept.dictPath = dictPath;
        kept.idx = *idx;
        kept.dict = *dict;
    }
    return true;
}

void CloseStarDictFileMapping() {
    std::lock_guard<std::recursive_mutex> lock(IndexMutex());
    if (Kept().holds > 0 && Kept().mapped) return;  // unmapped when the last hold ends
    stardict::CloseStarDictMapping();
}

// Taking a hold maps nothing, and a mapping opened before the first hold is not kept by it.
StarDictMappingHold::StarDictMappingHold() {
    std::lock_guard<std::recursive_mutex> lock(IndexMutex());
    ++Kept().holds;
}

StarDictMappingHold::~StarDictMappingHold() {
    std::lock_guard<std::recursive_mutex> lock(IndexMutex());
    KeptMapping& kept = Kept();
    // Holds may overlap: going from 2 to 1 leaves the mapping alone, and going from 1 to 0
    // releases it.
    if (--kept.holds > 0) return;
    if (kept.mapped) stardict::CloseStarDictMapping();
    kept.mapped = false;
}

// Searches whichever dictionary is currently mapped, so OpenStarDictFileMapping must have
// succeeded first.
std::optional<std::vector<std::string>> DictionaryResultArrayFromStarDict(const std::string& phrase,
                                                                          foundation::KDErrorRef* error) {
    if (phrase.empty()) {
        foundation::KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                       std::nullopt, false, false, "sourcePhrase:%s is nil or length 0",
                                       phrase.c_str());
        return std::nullopt;
    }
    std::u16string units = foundation::KDString::Utf16(phrase);
    if (units.empty()) {
        foundation::KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                       std::nullopt, false, false, "sourcePhrase:%s convert to cString is NULL",
                                       phrase.c_str());
        return std::nullopt;
    }
    // Held across the search and the reads, so the offsets found are used against the same
    // mapping.
    std::lock_guard<std::recursive_mutex> lock(IndexMutex());
    stardict::StarDictEntry entries[3] = {};
    // No length is passed, so the query relies on the terminating zero unit that c_str() supplies.
    const int count = stardict::LookupStarDictList(reinterpret_cast<const uint16_t*>(units.c_str()), entries);
    if (count < 1) {
        foundation::KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                       std::nullopt, false, false, "error while searching StarDict");
        return std::nullopt;
    }
    std::vector<std::string> definitions;
    for (int i = 0; i < count && i < 3; ++i) {
        if (entries[i].size < 0) continue;
        // One byte more than the definition: a size of 5 gives a 6-byte buffer, of which only the
        // first 5 are returned.
        std::string buffer(size_t(entries[i].size) + 1, '\0');
        // An entry that cannot be read is skipped, so the list may be shorter than the count, or
        // even empty, without an error being set.
        if (stardict::ReadStarDictDefinition(entries[i].offset, entries[i].size, buffer.data()) != 0) continue;
        definitions.push_back(ValidUtf8(buffer.data(), size_t(entries[i].size)));
    }
    return definitions;
}

}  // namespace lexiscope::dictionary
