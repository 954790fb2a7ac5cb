// Process-wide engine state: data folder, version text and the cancel flag.
#include "engine/api/engine_state.h"

#include <cstdio>
#include <cstring>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/code_tables.h"
#include "engine/api/phrase_at_point.h"
#include "engine/postprocess/post_process.h"
#include "engine/stardict/sorted_index.h"

namespace lexiscope::api {

namespace {
// Empty until SetEngineDataDirectory stores a path. A stored path ends in a separator, which lets
// DataFilePath join the two parts by plain concatenation.
char gDataDirectory[kEngineDataDirectorySize] = {0};
constexpr const char kVersionText[] = "OcrEngine Version : Dec  1 2017";
}  // namespace

std::atomic<int> CancelFlag{0};

const char* EngineDataDirectory() { return gDataDirectory; }

bool SetEngineDataDirectory(const char* path) {
    if (!path) return false;
    size_t len = std::strlen(path);
    bool hasSeparator = len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\');
    // Counts the path, a slash if it lacks one, and the terminator: "data" and "data/" both need 6
    // bytes. The size is checked before anything is copied, so a refused path leaves the previous
    // folder in place.
    size_t needed = len + (hasSeparator ? 0 : 1) + 1;
    if (needed > kEngineDataDirectorySize) return false;
    std::memcpy(gDataDirectory, path, len);
    if (!hasSeparator) gDataDirectory[len++] = '/';
    gDataDirectory[len] = '\0';
    return true;
}

bool DataFilePath(const char* fileName, char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    if (!fileName) return false;
    int n = std::snprintf(out, capacity, "%s%s", gDataDirectory, fileName);
    // snprintf returns the length it wanted to write, so a result equal to capacity already means
    // a cut path. The output is emptied then, so no caller opens a shortened name.
    if (n < 0 || size_t(n) >= capacity) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int GetEngineVersion(char* buffer) {
    if (!buffer) return 0;
    static_assert(sizeof(kVersionText) <= kEngineVersionBufferSize);
    std::memcpy(buffer, kVersionText, sizeof(kVersionText));
    return int(sizeof(kVersionText) - 1);
}

int RequestCancel() {
    CancelFlag.store(1);
    return 1;
}

// Reading and clearing are one atomic step, so a request stored by another thread cannot be lost
// between them. Several requests before one poll count as one.
int PollCancelFlag() { return CancelFlag.exchange(0) != 0 ? 1 : 0; }

void ResetEngineStateForTests() {
    // Everything a call can leave behind: the current image and dispatch flags,
    // mapped dictionaries and code tables, the recogniser instances' state.
    ResetPhraseStateForTests();
    lexiscope::postprocess::UnloadPhraseDictionary();
    lexiscope::alphabetic::UnloadWordDictionary();
    UnloadCodeTable();
    lexiscope::stardict::CloseStarDictMapping();
    lexiscope::alphabetic::ResetEnginesForTests();
    lexiscope::alphabetic::ResetInstanceStatesForTests();
    gDataDirectory[0] = '\0';
    CancelFlag.store(0);
}

}  // namespace lexiscope::api
