// Process-wide engine state: data folder, version text and the cancel flag.
#include "engine/base/engine_state.h"

#include <cstdio>
#include <cstring>


namespace lexiscope::base {

namespace {
char gDataDirectory[kEngineDataDirectorySize] = {0};
constexpr const char kVersionText[] = "OcrEngine Version : Dec  1 2017";

// What the last request reports beside its status.
struct RequestReport {
    StatusCause cause = StatusCause::kNone;
    int analysisScale = 1;
};
RequestReport gReport;
}  // namespace

void SetStatusCause(StatusCause cause) {
    if (gReport.cause == StatusCause::kNone) gReport.cause = cause;
}
void ClearStatusCause() { gReport.cause = StatusCause::kNone; }
StatusCause LastStatusCause() { return gReport.cause; }
void SetAnalysisScale(int scale) { gReport.analysisScale = scale == 2 ? 2 : 1; }
int LastAnalysisScale() { return gReport.analysisScale; }

std::atomic<int> CancelFlag{0};

const char* EngineDataDirectory() { return gDataDirectory; }

bool SetEngineDataDirectory(const char* path) {
    if (!path) return false;
    size_t len = std::strlen(path);
    bool hasSeparator = len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\');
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

int PollCancelFlag() { return CancelFlag.exchange(0) != 0 ? 1 : 0; }

void ResetBaseStateForTests() {
    gDataDirectory[0] = '\0';
    CancelFlag.store(0);
    gReport = RequestReport{};
}

}  // namespace lexiscope::base
