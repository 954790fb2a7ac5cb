// Process-wide engine state: data folder, version text, the last request's
// report and the cancel flag, in one struct owned here.
#include "engine/base/engine_state.h"

#include <atomic>
#include <cstdio>
#include <cstring>


namespace lexiscope::base {

namespace {
constexpr const char kVersionText[] = "OcrEngine Version : Dec  1 2017";

// The base engine state, all of it; this file is its only owner.
struct EngineState {
    char dataDirectory[kEngineDataDirectorySize] = {0};  // with its trailing separator; "" when unset
    // What the last request reports beside its status.
    StatusCause cause = StatusCause::kNone;
    int analysisScale = 1;
    // The one value another thread may touch: set by RequestCancel, taken by PollCancelFlag.
    std::atomic<int> cancel{0};
};
EngineState gState;
}  // namespace

void SetStatusCause(StatusCause cause) {
    if (gState.cause == StatusCause::kNone) gState.cause = cause;
}
void ClearStatusCause() { gState.cause = StatusCause::kNone; }
StatusCause LastStatusCause() { return gState.cause; }
void SetAnalysisScale(int scale) { gState.analysisScale = scale == 2 ? 2 : 1; }
int LastAnalysisScale() { return gState.analysisScale; }

const char* EngineDataDirectory() { return gState.dataDirectory; }

bool SetEngineDataDirectory(const char* path) {
    if (!path) return false;
    size_t len = std::strlen(path);
    bool hasSeparator = len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\');
    size_t needed = len + (hasSeparator ? 0 : 1) + 1;
    if (needed > kEngineDataDirectorySize) return false;
    std::memcpy(gState.dataDirectory, path, len);
    if (!hasSeparator) gState.dataDirectory[len++] = '/';
    gState.dataDirectory[len] = '\0';
    return true;
}

bool DataFilePath(const char* fileName, char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    if (!fileName) return false;
    int n = std::snprintf(out, capacity, "%s%s", gState.dataDirectory, fileName);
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
    gState.cancel.store(1);
    return 1;
}

int PollCancelFlag() { return gState.cancel.exchange(0) != 0 ? 1 : 0; }

void ResetBaseStateForTests() {
    gState.dataDirectory[0] = '\0';
    gState.cause = StatusCause::kNone;
    gState.analysisScale = 1;
    gState.cancel.store(0);
}

}  // namespace lexiscope::base
